// The transposition table and the PV table.
//
// Shared and written during a search by every search thread, without locks
// (each field through a relaxed atomic access): an entry may be read while
// another thread writes it and so combine the fields of two stores. That is tolerated because every value is only a bound the searches
// accept as a hint, and every move taken from an entry is tested for
// pseudo-legality before it is played. "ucinewgame" clears both tables.
//
// The main table is an array of 16-byte entries grouped in buckets of four (one
// 64-byte cache line). Each entry keeps a lower and an upper bound with their own
// depths, so a position searched from both sides of its value keeps both results.
// Flag bits record which kind of node stored each bound, so that a bound that came
// from an unexpected outcome (a cut node failing low, an all node failing high)
// can be kept apart from the ordinary ones.
//
// The PV table keeps only exact results of PV nodes under the full 64-bit key,
// so that the principal variation can be printed after the search even when the
// main table has overwritten the entries along it.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "platform/relaxed.h"

// Flag bits of HashEntry::flags.
constexpr uint8_t HASH_LOWER = 1;     // a lower bound is present
constexpr uint8_t HASH_UPPER = 2;     // an upper bound is present
constexpr uint8_t HASH_UPPER_CUT = 4; // the upper bound came from a cut node failing low
constexpr uint8_t HASH_LOWER_ALL = 8; // the lower bound came from an all node failing high
constexpr uint8_t HASH_EXACT = 16;    // both bounds are one exact PV value; no other bit

// One main-table record. A depth of 0 means that bound is absent.
// Every field is read and written with relaxed atomic accesses (Relaxed), so
// that the tables' sharing is well defined; a record may still mix fields of
// two stores.
struct HashEntry {
    Relaxed<uint32_t> lock; // upper 32 bits of the position key
    Relaxed<uint8_t> flags;
    Relaxed<uint8_t> age; // hash_generation when last written or refreshed
    Relaxed<uint8_t> depth_upper;
    Relaxed<uint8_t> depth_lower;
    Relaxed<int16_t> value_lower;
    Relaxed<int16_t> value_upper;
    Relaxed<uint16_t> move; // move of the lower bound or exact value, 0 = none
};
static_assert(sizeof(HashEntry) == 16, "four entries make one 64-byte bucket");

// A private copy of a shared entry, each field loaded once (the fields may
// come from different stores; the searches check what they use).
struct HashEntryValue {
    uint32_t lock;
    uint8_t flags;
    uint8_t age;
    uint8_t depth_upper;
    uint8_t depth_lower;
    int16_t value_lower;
    int16_t value_upper;
    uint16_t move;
};
inline HashEntryValue hash_entry_copy(const HashEntry& e) {
    return HashEntryValue{e.lock, e.flags, e.age, e.depth_upper, e.depth_lower, e.value_lower, e.value_upper, e.move};
}

// One PV-table record, keyed by the full position key.
struct PvHashEntry {
    Relaxed<uint64_t> key;
    Relaxed<int32_t> value;
    Relaxed<uint16_t> move;
    Relaxed<uint8_t> depth;
    Relaxed<uint8_t> age;
};
static_assert(sizeof(PvHashEntry) == 16, "PV entries are 16 bytes");

constexpr int HASH_BUCKET_SIZE = 4;
constexpr uint64_t HASH_ENTRIES_PER_MB = 65536;
constexpr int HASH_DEFAULT_MB = 128;
constexpr int PV_HASH_SIZE = 65536;
constexpr uint64_t PV_HASH_MASK = 0xfffc; // first entry of a PV bucket

// The table state (see the comment at the top for the sharing rules).
// hash_entry_count is a power of two; hash_mask = hash_entry_count - 4, so it
// clears the two low bits and buckets never overlap. hash_generation counts the
// searches modulo 256; only its low 8 bits are ever compared with an entry age.
extern HashEntry* hash_table;
extern uint64_t hash_entry_count;
extern uint64_t hash_mask;
extern uint32_t hash_generation;
extern PvHashEntry pv_hash[PV_HASH_SIZE];

// Sizes the table to the largest power of two of megabytes not above `megabytes`
// (at least 1) and returns the megabytes in use. The new table is empty, every
// page of it already mapped (so no search pays for that), and the generation
// restarts at 0. If the memory cannot be had, the previous table stays
// (cleared) and its size is returned; at start-up the size is halved until an
// allocation succeeds, so the table is never missing.
int hash_resize(int megabytes);

// The entry count hash_resize gives a table of `megabytes`, before any
// allocation fails.
uint64_t hash_entries_for(int megabytes);

// Empties both tables (in place: the main table stays resident) and sets the
// generation to 0.
void hash_clear();

// Drops every stored bound whose value lies in [low, high] or [-high, -low]
// (both tables): the tablebase values when the tables or their settings
// change. Between searches only.
void hash_clear_values_between(int low, int high);

// Permille of main-table entries in use by the current search (generation),
// from a sample of the first thousand entries: cheap enough for every report.
int hash_full_permille();

// Advances the generation by one, modulo 256 (called once per search).
inline void hash_next_generation() { hash_generation = (hash_generation + 1) & 255; }

// The first entry of the key's bucket.
inline HashEntry* hash_bucket(uint64_t key) { return hash_table + (uint32_t(key) & hash_mask); }
inline uint32_t hash_lock(uint64_t key) { return uint32_t(key >> 32); }

// Asks the processor to bring the key's bucket into cache ahead of the probe.
inline void hash_prefetch(uint64_t key) { __builtin_prefetch(hash_bucket(key)); }

// Store operations. The move is truncated to its low 15 bits; depth and value are
// stored unchanged (no mate-distance adjustment).
void hash_store_lower(uint64_t key, uint32_t move, int depth, int value);
void hash_store_upper(uint64_t key, int depth, int value);
void hash_store_lower_all(const Position& pos, uint32_t move, int depth, int value);
void hash_store_upper_cut(const Position& pos, int depth, int value);
void hash_store_exact(const Position& pos, uint32_t move, int depth, int value);
void pv_hash_store(const Position& pos, uint32_t move, int depth, int value);

// The move stored in the PV table for the full key, 0 if none.
uint32_t pv_hash_move(uint64_t key);

// Replacement score of an entry: older entries first (one search ago scores
// highest), then the shallower one. Always at least 1.
inline int hash_replace_score(uint8_t age, int depth) {
    return int(uint8_t(age - uint8_t(hash_generation))) * 256 + 256 - depth;
}
