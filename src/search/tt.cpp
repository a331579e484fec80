#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define OSTREL_HASH_MMAP 1
#endif

HashEntry* hash_table = nullptr;
uint64_t hash_entry_count = 0;
uint64_t hash_mask = 0;
uint32_t hash_generation = 0;
alignas(64) PvHashEntry pv_hash[PV_HASH_SIZE];

namespace {

// The table memory comes straight from the system as fresh zero pages (an
// anonymous mapping, on huge pages where the system has them), or from calloc
// where no such mapping exists. Either way the resize touches every page at
// once, so that the system's mapping and zeroing of the fresh memory (a few
// hundred milliseconds for a large table when the kernel must first gather
// free huge pages) is paid there and never inside a search's clock; a clear
// zeroes the table in place and keeps it resident. Both are shared among
// several threads for a large table.
bool hash_mapped = false;
// The PV table is written only by exact stores (PV nodes), so a flag costs
// nothing there and lets a clear skip a table that was never written.
Relaxed<bool> pv_hash_dirty = {false};
// Last resort when not even one megabyte can be allocated at start-up: a static
// one-megabyte table (untouched BSS pages cost no memory until used).
alignas(64) HashEntry fallback_table[HASH_ENTRIES_PER_MB];

HashEntry* allocate_entries(uint64_t count, bool& mapped) {
    const size_t bytes = size_t(count * sizeof(HashEntry));
#ifdef OSTREL_HASH_MMAP
    // Without MAP_NORESERVE: the table is touched whole at once, so a size the
    // system cannot back should fail here (the old table stays) rather than
    // later, page by page.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
        // Every probe lands on a random page, so with small pages nearly every
        // probe also misses the address-translation cache; huge pages spare
        // the search that (about a tenth of its time), at any table size.
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        mapped = true;
        return static_cast<HashEntry*>(p);
    }
#endif
    mapped = false;
    return static_cast<HashEntry*>(calloc(size_t(count), sizeof(HashEntry)));
}

void free_entries(HashEntry* table, uint64_t count, bool mapped) {
    if (!table || table == fallback_table) return;
#ifdef OSTREL_HASH_MMAP
    if (mapped) {
        munmap(table, size_t(count * sizeof(HashEntry)));
        return;
    }
#endif
    (void)count;
    (void)mapped;
    free(table);
}

// Zeroes the table in place (pages handed back to the system would be faulted
// in again, and zeroed by it, inside the next search's clock), or, for `fresh`
// memory, touches every page once.
void zero_entries(bool fresh) {
    const size_t bytes = size_t(hash_entry_count * sizeof(HashEntry));
    zero_memory(static_cast<void*>(hash_table), bytes, fresh, zero_memory_threads(bytes));
}

void clear_pv_hash() {
    if (pv_hash_dirty) memset(static_cast<void*>(pv_hash), 0, sizeof(pv_hash));
    pv_hash_dirty = false;
}

} // namespace

uint64_t hash_entries_for(int megabytes) {
    uint64_t p = 1;
    while (p * 2 <= uint64_t(megabytes > 1 ? megabytes : 1)) p *= 2;
    uint64_t count = p * HASH_ENTRIES_PER_MB;
    const uint64_t cap = uint64_t(1) << 32;
    return count > cap ? cap : count;
}

int hash_resize(int megabytes) {
    uint64_t count = hash_entries_for(megabytes);
    bool mapped = false;
    HashEntry* table = nullptr;
    if (count != hash_entry_count || !hash_table) {
        table = allocate_entries(count, mapped);
        // With no table yet there is nothing to fall back on: settle for less.
        while (!table && !hash_table && count > HASH_ENTRIES_PER_MB) {
            count /= 2;
            table = allocate_entries(count, mapped);
        }
    }
    if (table) {
        free_entries(hash_table, hash_entry_count, hash_mapped);
        hash_table = table;
        hash_entry_count = count;
        hash_mask = count - HASH_BUCKET_SIZE;
        hash_mapped = mapped;
        zero_entries(true);
    } else if (hash_table) {
        zero_entries(false); // same size requested, or the new size could not be had
    } else {
        hash_table = fallback_table;
        hash_entry_count = HASH_ENTRIES_PER_MB;
        hash_mask = HASH_ENTRIES_PER_MB - HASH_BUCKET_SIZE;
        hash_mapped = false;
        zero_entries(false);
    }
    clear_pv_hash();
    hash_generation = 0;
    return int(hash_entry_count / HASH_ENTRIES_PER_MB);
}

int hash_full_permille() {
    // The first thousand entries stand for the table (at least 4 MB, so there
    // are always that many): an entry counts when it holds a bound written or
    // refreshed by the current search.
    int used = 0;
    for (int i = 0; i < 1000; i++) {
        const HashEntry& e = hash_table[i];
        if ((e.depth_lower || e.depth_upper) && e.age == (hash_generation & 255)) used++;
    }
    return used;
}

void hash_clear() {
    zero_entries(false);
    clear_pv_hash();
    hash_generation = 0;
}

void hash_clear_values_between(int low, int high) {
    auto inside = [low, high](int v) { return (v >= low && v <= high) || (v <= -low && v >= -high); };
    for (uint64_t i = 0; i < hash_entry_count; i++) {
        HashEntry& e = hash_table[i];
        const HashEntryValue c = hash_entry_copy(e);
        const bool lower = c.depth_lower != 0 && inside(c.value_lower);
        const bool upper = c.depth_upper != 0 && inside(c.value_upper);
        if (!lower && !upper) continue;
        if ((c.flags & HASH_EXACT) || (lower && upper)) {
            e.lock = 0;
            e.flags = 0;
            e.depth_lower = 0;
            e.depth_upper = 0;
            e.move = 0;
        } else if (lower) {
            e.flags = uint8_t(c.flags & ~(HASH_LOWER | HASH_LOWER_ALL));
            e.depth_lower = 0;
            e.move = 0;
        } else {
            e.flags = uint8_t(c.flags & ~(HASH_UPPER | HASH_UPPER_CUT));
            e.depth_upper = 0;
        }
    }
    for (PvHashEntry& e : pv_hash)
        if (e.key != 0 && inside(e.value)) {
            e.key = 0;
            e.depth = 0;
            e.move = 0;
        }
}

// Each store walks the bucket once: the first entry passing the store's own
// update test is updated in place; every entry that fails is scored, and if none
// passes the fresh entry overwrites the best-scored one (the earlier on a tie).

namespace {

// The deeper of an entry's two bounds.
inline int entry_depth(const HashEntry& e) {
    const int lower = e.depth_lower, upper = e.depth_upper;
    return lower > upper ? lower : upper;
}

// Lower-bound stores. A plain one updates an entry holding no exact value and
// clears its all-node mark; an all node's one (`all`) updates an entry whose
// lower bound is absent or already from an all node, and sets the mark.
template <bool all> inline void store_lower(uint64_t key, uint32_t move, int depth, int value) {
    constexpr uint8_t flags = all ? HASH_LOWER | HASH_LOWER_ALL : HASH_LOWER;
    const uint32_t lock = hash_lock(key);
    const uint8_t gen = uint8_t(hash_generation);
    HashEntry* e = hash_bucket(key);
    HashEntry* victim = e;
    int best = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++) {
        const bool may_update =
            all ? e->depth_lower == 0 || (e->flags & HASH_LOWER_ALL) : !(e->flags & HASH_EXACT);
        if (e->lock == lock && may_update && e->depth_lower <= depth) {
            e->depth_lower = uint8_t(depth);
            e->move = uint16_t(move & MOVE_MASK);
            e->value_lower = int16_t(value);
            e->age = gen;
            e->flags = uint8_t((e->flags & ~HASH_LOWER_ALL) | flags);
            return;
        }
        const int s = hash_replace_score(e->age, entry_depth(*e));
        if (s > best) best = s, victim = e;
    }
    victim->lock = lock;
    victim->depth_lower = uint8_t(depth);
    victim->value_lower = int16_t(value);
    victim->move = uint16_t(move & MOVE_MASK);
    victim->depth_upper = 0;
    victim->value_upper = 0;
    victim->age = gen;
    victim->flags = flags;
}

// Upper-bound stores, the mirror image: a cut node's one (`cut`) updates an entry
// whose upper bound is absent or already from a cut node and sets that mark.
template <bool cut> inline void store_upper(uint64_t key, int depth, int value) {
    constexpr uint8_t flags = cut ? HASH_UPPER | HASH_UPPER_CUT : HASH_UPPER;
    const uint32_t lock = hash_lock(key);
    const uint8_t gen = uint8_t(hash_generation);
    HashEntry* e = hash_bucket(key);
    HashEntry* victim = e;
    int best = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++) {
        const bool may_update =
            cut ? e->depth_upper == 0 || (e->flags & HASH_UPPER_CUT) : !(e->flags & HASH_EXACT);
        if (e->lock == lock && may_update && e->depth_upper <= depth) {
            e->depth_upper = uint8_t(depth);
            e->value_upper = int16_t(value);
            e->age = gen;
            e->flags = uint8_t((e->flags & ~HASH_UPPER_CUT) | flags);
            return;
        }
        const int s = hash_replace_score(e->age, entry_depth(*e));
        if (s > best) best = s, victim = e;
    }
    victim->lock = lock;
    victim->depth_upper = uint8_t(depth);
    victim->value_upper = int16_t(value);
    victim->depth_lower = 0;
    victim->value_lower = 0;
    victim->move = 0;
    victim->age = gen;
    victim->flags = flags;
}

} // namespace

void hash_store_lower(uint64_t key, uint32_t move, int depth, int value) {
    store_lower<false>(key, move, depth, value);
}
void hash_store_upper(uint64_t key, int depth, int value) { store_upper<false>(key, depth, value); }
void hash_store_lower_all(const Position& pos, uint32_t move, int depth, int value) {
    store_lower<true>(pos.state->key, move, depth, value);
}
void hash_store_upper_cut(const Position& pos, int depth, int value) {
    store_upper<true>(pos.state->key, depth, value);
}

void hash_store_exact(const Position& pos, uint32_t move, int depth, int value) {
    pv_hash_store(pos, move, depth, value);
    const uint64_t key = pos.state->key;
    const uint32_t lock = hash_lock(key);
    const uint8_t gen = uint8_t(hash_generation);
    HashEntry* const bucket = hash_bucket(key);
    HashEntry* victim = bucket;
    int best = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++) {
        HashEntry* e = bucket + i;
        const int d = entry_depth(*e);
        if (e->lock == lock && d <= depth) {
            e->depth_lower = uint8_t(depth);
            e->depth_upper = uint8_t(depth);
            e->move = uint16_t(move & MOVE_MASK);
            e->value_lower = int16_t(value);
            e->value_upper = int16_t(value);
            e->age = gen;
            e->flags = HASH_EXACT;
            // A later duplicate of this position no deeper than the new value is
            // now worthless: erase it and age it so it is replaced first.
            for (int j = i + 1; j < HASH_BUCKET_SIZE; j++) {
                HashEntry* f = bucket + j;
                if (f->lock == lock && entry_depth(*f) <= depth) {
                    f->lock = 0;
                    f->flags = 0;
                    f->depth_upper = 0;
                    f->depth_lower = 0;
                    f->value_lower = 0;
                    f->value_upper = 0;
                    f->move = 0;
                    f->age = uint8_t(gen ^ 128);
                }
            }
            return;
        }
        const int s = hash_replace_score(e->age, d);
        if (s > best) best = s, victim = e;
    }
    victim->lock = lock;
    victim->depth_lower = uint8_t(depth);
    victim->depth_upper = uint8_t(depth);
    victim->value_lower = int16_t(value);
    victim->value_upper = int16_t(value);
    victim->move = uint16_t(move & MOVE_MASK);
    victim->age = gen;
    victim->flags = HASH_EXACT;
}

void pv_hash_store(const Position& pos, uint32_t move, int depth, int value) {
    const uint64_t key = pos.state->key;
    const uint8_t gen = uint8_t(hash_generation);
    PvHashEntry* e = pv_hash + (key & PV_HASH_MASK);
    PvHashEntry* victim = e;
    int best = 0;
    pv_hash_dirty = true;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++) {
        if (e->key == key) {
            e->depth = uint8_t(depth);
            e->value = value;
            e->move = uint16_t(move & MOVE_MASK);
            e->age = gen;
            return;
        }
        const int s = hash_replace_score(e->age, e->depth);
        if (s > best) best = s, victim = e;
    }
    victim->key = key;
    victim->depth = uint8_t(depth);
    victim->move = uint16_t(move & MOVE_MASK);
    victim->value = value;
    victim->age = gen;
}

uint32_t pv_hash_move(uint64_t key) {
    const PvHashEntry* e = pv_hash + (key & PV_HASH_MASK);
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++)
        if (e->key == key) return e->move;
    return 0;
}
