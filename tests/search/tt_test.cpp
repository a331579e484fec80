// Transposition table: sizing, memory behaviour, the store operations with their
// update tests, fresh-entry rules and replacement scores, and the PV table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "search/tt.h"
#include "support/mapping_flags.h"

#if defined(__SANITIZE_ADDRESS__)
#define TT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TT_TEST_SANITIZED 1
#endif
#endif

namespace {

// Keys of one bucket: the same low half (bucket index), different upper halves.
constexpr uint64_t BUCKET_INDEX = 0x1230;
uint64_t key_of(uint32_t lock) { return (uint64_t(lock) << 32) | BUCKET_INDEX; }

// A Position with only what the store operations read: the current key.
struct KeyedPosition {
    Position pos{};
    PositionState st[2]{};
    explicit KeyedPosition(uint64_t key) {
        pos.state_stack = st;
        pos.state = st;
        st[0].key = key;
    }
};

bool entry_is_zero(const HashEntry& e) {
    return e.lock == 0 && e.flags == 0 && e.depth_lower == 0 && e.depth_upper == 0 && e.value_lower == 0 &&
           e.value_upper == 0 && e.move == 0;
}

long resident_kb() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = 0;
    if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
    fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}


long minor_faults() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

class TransTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hash_resize(1);
        hash_generation = 1; // as in the first search after a resize
    }
    HashEntry* bucket() { return hash_bucket(BUCKET_INDEX); }
};

} // namespace

TEST(TransTableSize, PowerOfTwoMegabytes) {
    struct Case {
        int requested;
        int used;
    };
    const Case cases[] = {{1, 1}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {100, 64}, {128, 128}, {200, 128}, {0, 1}};
    for (const Case& c : cases) {
        hash_generation = 7;
        EXPECT_EQ(hash_resize(c.requested), c.used) << c.requested;
        EXPECT_EQ(hash_entry_count, uint64_t(c.used) * 65536) << c.requested;
        EXPECT_EQ(hash_mask, hash_entry_count - 4);
        EXPECT_EQ(hash_generation, 0u);
        ASSERT_NE(hash_table, nullptr);
    }
    EXPECT_EQ(hash_resize(4), 4);
    EXPECT_EQ(hash_entry_count, 262144u);
}

TEST(TransTableSize, LargeSizesWithoutAllocating) {
    // A resize makes the whole table resident, so the largest sizes are
    // checked without one.
    struct Case {
        int requested;
        uint64_t entries;
    };
    const Case cases[] = {{16384, uint64_t(1) << 30}, {16383, uint64_t(1) << 29}, {1 << 20, uint64_t(1) << 32},
                          {-5, 65536}};
    for (const Case& c : cases) EXPECT_EQ(hash_entries_for(c.requested), c.entries) << c.requested;
}

TEST(TransTableSize, AllocationFailureKeepsPreviousTable) {
#ifdef TT_TEST_SANITIZED
    GTEST_SKIP() << "address-space limits conflict with the sanitizer's shadow memory";
#else
    ASSERT_EQ(hash_resize(4), 4);
    hash_store_lower(key_of(9), 77, 4, 5);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0;
    ASSERT_EQ(fscanf(f, "%ld", &pages), 1);
    fclose(f);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (64 << 20); // 64 MB above current use
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const int used = hash_resize(1024);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(hash_entry_count, 262144u);
    ASSERT_NE(hash_table, nullptr);
    // The kept table is usable and was cleared like any resized table.
    EXPECT_TRUE(entry_is_zero(*hash_bucket(key_of(9))));
    hash_store_lower(key_of(9), 77, 4, 5);
    EXPECT_EQ(hash_bucket(key_of(9))->move, 77);
#endif
}

// A table on huge pages stays resident through a clear: the search after
// "ucinewgame" must not fault its pages in again inside its clock.
TEST(TransTableMemory, ClearedHugePageTableNeedsNoFaults) {
    ASSERT_EQ(hash_resize(16), 16);
    for (uint64_t i = 0; i < hash_entry_count; i += 64) hash_store_lower((uint64_t(i + 1) << 32) | i, 1, 2, 3);
    hash_clear();
    const long faults = minor_faults();
    for (uint64_t i = 0; i < hash_entry_count; i += 64) {
        ASSERT_TRUE(entry_is_zero(hash_table[i])) << i;
        hash_store_lower((uint64_t(i + 1) << 32) | i, 1, 2, 3);
    }
    EXPECT_LT(minor_faults() - faults, 4); // dropped pages: 8 huge or 4096 small faults
    hash_clear();
    hash_resize(1);
}

// The resize maps and zeroes every page of a fresh table (on several threads
// at this size), so the first search after it faults none in its clock; a
// clear keeps them. The writes touch every small page: 131072 faults without
// that. A table this large is given huge pages too, never refused them.
TEST(TransTableMemory, ResizedTableIsResidentBeforeTheFirstSearch) {
    hash_resize(1);
    const long before = resident_kb();
    ASSERT_EQ(hash_resize(512), 512);
    EXPECT_GT(resident_kb() - before, 500 * 1024) << "the fresh table must be resident";
    const std::string flags = mapping_flags(hash_table);
    EXPECT_EQ(flags.find(" nh"), std::string::npos) << "huge pages refused:" << flags;
    FILE* thp = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    char mode[128] = "";
    if (thp) {
        if (!std::fgets(mode, sizeof mode, thp)) mode[0] = 0;
        std::fclose(thp);
    }
    if (std::strstr(mode, "[madvise]") || std::strstr(mode, "[always]")) {
        EXPECT_NE(flags.find(" hg"), std::string::npos) << "huge pages not asked for:" << flags;
    }
    const uint64_t stride = 4096 / sizeof(HashEntry);
    for (int round = 0; round < 2; round++) {
        const long faults = minor_faults();
        for (uint64_t i = 0; i < hash_entry_count; i += stride) {
            ASSERT_TRUE(entry_is_zero(hash_table[i])) << i;
            hash_store_lower((uint64_t(i + 1) << 32) | i, 1, 2, 3);
        }
        EXPECT_LT(minor_faults() - faults, 64) << "round " << round;
        hash_clear();
    }
    EXPECT_EQ(hash_generation, 0u);
    hash_resize(1);
}

TEST_F(TransTableTest, EmptyEntriesScoreHighestInTheFirstSearch) {
    EXPECT_EQ(hash_replace_score(0, 0), 255 * 256 + 256);
    hash_generation = 5;
    EXPECT_EQ(hash_replace_score(5, 10), 246);             // current search
    EXPECT_EQ(hash_replace_score(4, 10), 255 * 256 + 246); // one search ago: the first to go
    EXPECT_EQ(hash_replace_score(3, 10), 254 * 256 + 246);
    hash_generation = 0;
    EXPECT_EQ(hash_replace_score(255, 0), 255 * 256 + 256); // across the wrap
    EXPECT_EQ(hash_replace_score(0, 255), 1);               // never below 1
}

TEST_F(TransTableTest, ReplacementPrefersOlderThenShallower) {
    hash_generation = 5;
    struct Case {
        uint8_t age[4];
        uint8_t depth[4];
        int victim;
    };
    const Case cases[] = {
        {{5, 4, 3, 5}, {2, 20, 1, 1}, 1},   // one search ago beats two searches ago and current
        {{5, 5, 5, 5}, {5, 3, 7, 3}, 1},    // all current: shallowest, earlier on a tie
        {{3, 3, 5, 3}, {9, 4, 1, 4}, 1},    // same age: shallowest, earlier on a tie
        {{5, 5, 5, 133}, {1, 1, 1, 60}, 3}, // an erased entry (age generation ^ 128) is old
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; i++) {
            bucket()[i] = HashEntry{};
            bucket()[i].lock = 100 + i;
            bucket()[i].age = c.age[i];
            bucket()[i].depth_lower = c.depth[i];
        }
        hash_store_upper(key_of(7), 6, -40);
        for (int i = 0; i < 4; i++) EXPECT_EQ(bucket()[i].lock == 7, i == c.victim) << i;
    }
}

TEST_F(TransTableTest, LowerBoundUpdatesInPlaceOnlyWhenNotShallower) {
    const uint64_t k = key_of(42);
    hash_store_lower(k, 0x1234, 10, 50);
    const HashEntry first = bucket()[0];
    EXPECT_EQ(first.lock, 42u);
    EXPECT_EQ(first.flags, HASH_LOWER);
    EXPECT_EQ(first.depth_lower, 10);
    EXPECT_EQ(first.value_lower, 50);
    EXPECT_EQ(first.move, 0x1234);
    EXPECT_EQ(first.depth_upper, 0);
    EXPECT_EQ(first.age, 1);

    // Shallower: a fresh entry in the best-scored slot (the first empty one).
    hash_store_lower(k, 0x0222, 8, 30);
    EXPECT_EQ(bucket()[0].depth_lower, 10);
    EXPECT_EQ(bucket()[1].lock, 42u);
    EXPECT_EQ(bucket()[1].depth_lower, 8);

    // Equal depth: the first matching entry that passes is updated in place.
    hash_store_lower(k, 0x8333, 10, 60); // move truncated to 15 bits
    EXPECT_EQ(bucket()[0].value_lower, 60);
    EXPECT_EQ(bucket()[0].move, 0x0333);
    EXPECT_EQ(bucket()[1].value_lower, 30);
    EXPECT_EQ(bucket()[2].lock, 0u);
}

TEST_F(TransTableTest, UpperThenLowerShareOneEntry) {
    const uint64_t k = key_of(3);
    hash_store_upper(k, 6, -20);
    EXPECT_EQ(bucket()[0].flags, HASH_UPPER);
    EXPECT_EQ(bucket()[0].move, 0);
    EXPECT_EQ(bucket()[0].depth_lower, 0); // never supplies a hash move
    hash_store_lower(k, 0x0101, 4, -30);
    EXPECT_EQ(bucket()[0].flags, HASH_UPPER | HASH_LOWER);
    EXPECT_EQ(bucket()[0].depth_upper, 6);
    EXPECT_EQ(bucket()[0].value_upper, -20);
    EXPECT_EQ(bucket()[0].depth_lower, 4);
    EXPECT_EQ(bucket()[0].move, 0x0101);
    // An upper bound keeps the stored move.
    hash_store_upper(k, 8, -25);
    EXPECT_EQ(bucket()[0].move, 0x0101);
    EXPECT_EQ(bucket()[0].depth_upper, 8);
    EXPECT_EQ(bucket()[1].lock, 0u);
}

TEST_F(TransTableTest, ExactEntriesAreNotUpdatedByPlainBounds) {
    const uint64_t k = key_of(11);
    KeyedPosition p(k);
    hash_store_exact(p.pos, 0x0abc, 6, 15);
    EXPECT_EQ(bucket()[0].flags, HASH_EXACT);
    EXPECT_EQ(bucket()[0].depth_lower, 6);
    EXPECT_EQ(bucket()[0].depth_upper, 6);
    EXPECT_EQ(bucket()[0].value_lower, 15);
    EXPECT_EQ(bucket()[0].value_upper, 15);
    hash_store_lower(k, 0x0def, 20, 90);
    hash_store_upper(k, 20, -90);
    EXPECT_EQ(bucket()[0].flags, HASH_EXACT);
    EXPECT_EQ(bucket()[0].value_lower, 15);
    EXPECT_EQ(bucket()[1].flags, HASH_LOWER | HASH_UPPER); // fresh entry, then updated in place
    EXPECT_EQ(bucket()[1].depth_lower, 20);
    EXPECT_EQ(bucket()[1].value_upper, -90);
}

TEST_F(TransTableTest, ExactStoreUpdatesFirstAndErasesLaterDuplicates) {
    const uint64_t k = key_of(21);
    KeyedPosition p(k);
    hash_store_lower(k, 0x0111, 10, 40);
    hash_store_lower(k, 0x0222, 8, 30); // duplicate in slot 1
    hash_store_upper(key_of(99), 3, 0); // another position in slot 2
    hash_generation = 9;
    hash_store_exact(p.pos, 0x0333, 12, 35);
    EXPECT_EQ(bucket()[0].flags, HASH_EXACT);
    EXPECT_EQ(bucket()[0].move, 0x0333);
    EXPECT_EQ(bucket()[0].age, 9);
    EXPECT_TRUE(entry_is_zero(bucket()[1]));
    EXPECT_EQ(bucket()[1].age, 9 ^ 128);
    EXPECT_EQ(bucket()[2].lock, 99u);

    // A deeper duplicate before a shallower one: the shallower is updated, the
    // deeper one stays.
    hash_resize(1);
    hash_generation = 1;
    hash_store_lower(k, 0x0111, 10, 40);
    hash_store_lower(k, 0x0222, 8, 30);
    hash_store_exact(p.pos, 0x0333, 9, 35);
    EXPECT_EQ(bucket()[0].flags, HASH_LOWER);
    EXPECT_EQ(bucket()[0].depth_lower, 10);
    EXPECT_EQ(bucket()[1].flags, HASH_EXACT);
    EXPECT_EQ(bucket()[1].depth_upper, 9);

    // No entry deep enough to update: a fresh exact entry.
    hash_store_exact(p.pos, 0x0444, 5, 1);
    EXPECT_EQ(bucket()[2].flags, HASH_EXACT);
    EXPECT_EQ(bucket()[2].depth_lower, 5);
}

TEST_F(TransTableTest, NodeTypeMarksOnlyReplaceTheirOwnKind) {
    const uint64_t k = key_of(5);
    KeyedPosition p(k);
    // Fresh marked entries.
    hash_store_lower_all(p.pos, 0x0123, 8, 70);
    EXPECT_EQ(bucket()[0].flags, HASH_LOWER | HASH_LOWER_ALL);
    hash_store_upper_cut(p.pos, 8, -70);
    EXPECT_EQ(bucket()[0].flags, HASH_LOWER | HASH_LOWER_ALL | HASH_UPPER | HASH_UPPER_CUT);
    // A marked bound of the same kind is replaced in place by a deeper marked one.
    hash_store_lower_all(p.pos, 0x0124, 9, 72);
    EXPECT_EQ(bucket()[0].depth_lower, 9);
    EXPECT_EQ(bucket()[0].move, 0x0124);
    // An ordinary bound replaces the marked one and clears the mark.
    hash_store_lower(k, 0x0125, 10, 75);
    hash_store_upper(k, 10, -75);
    EXPECT_EQ(bucket()[0].flags, HASH_LOWER | HASH_UPPER);
    EXPECT_EQ(bucket()[1].lock, 0u);
    // A marked bound never overwrites an ordinary one: fresh entries instead.
    hash_store_lower_all(p.pos, 0x0126, 12, 80);
    EXPECT_EQ(bucket()[0].depth_lower, 10);
    EXPECT_EQ(bucket()[1].flags, HASH_LOWER | HASH_LOWER_ALL);
    hash_store_upper_cut(p.pos, 12, -80);
    EXPECT_EQ(bucket()[0].depth_upper, 10);
    // ... slot 1 has no upper bound yet, so the cut-node bound fills it.
    EXPECT_EQ(bucket()[1].flags, HASH_LOWER | HASH_LOWER_ALL | HASH_UPPER | HASH_UPPER_CUT);
    EXPECT_EQ(bucket()[1].depth_upper, 12);
    // A marked store fills the empty bound of an ordinary entry.
    const uint64_t k2 = key_of(6);
    KeyedPosition p2(k2);
    hash_store_upper(k2, 4, 0);
    hash_store_lower_all(p2.pos, 0x0127, 4, 10);
    EXPECT_EQ(bucket()[2].flags, HASH_UPPER | HASH_LOWER | HASH_LOWER_ALL);
    EXPECT_EQ(bucket()[3].lock, 0u);
}

TEST_F(TransTableTest, PvTableKeepsExactResultsByFullKey) {
    const uint64_t k = 0x123456789abcdef0ULL;
    KeyedPosition p(k);
    EXPECT_EQ(pv_hash_move(k), 0u);
    hash_store_exact(p.pos, 0x0f0f, 20, 33);
    EXPECT_EQ(pv_hash_move(k), 0x0f0fu);
    const PvHashEntry* e = pv_hash + (k & 0xfffc);
    EXPECT_EQ(e->key, k);
    EXPECT_EQ(e->depth, 20);
    EXPECT_EQ(e->value, 33);
    // Overwritten in place whatever its depth.
    pv_hash_store(p.pos, 0x0101, 2, -5);
    EXPECT_EQ(e->depth, 2);
    EXPECT_EQ(pv_hash_move(k), 0x0101u);
    EXPECT_EQ(e[1].key, 0u);
    // Another key of the same bucket goes to a free slot; the same low half
    // with a different high half is a different position here.
    KeyedPosition q(k ^ 0xff00000000000000ULL);
    pv_hash_store(q.pos, 0x0202, 4, 1);
    EXPECT_EQ(e[1].key, k ^ 0xff00000000000000ULL);
    EXPECT_EQ(pv_hash_move(k ^ 0xff00000000000000ULL), 0x0202u);
    // Replacement by score: all current, the shallowest goes.
    KeyedPosition r(k ^ 0x1100000000000000ULL), s(k ^ 0x2200000000000000ULL);
    pv_hash_store(r.pos, 0x0303, 9, 1);
    KeyedPosition t(k ^ 0x3300000000000000ULL);
    pv_hash_store(s.pos, 0x0404, 1, 1);
    EXPECT_EQ(e[3].key, s.st[0].key);
    pv_hash_store(t.pos, 0x0505, 7, 1); // replaces s (depth 1)
    EXPECT_EQ(e[3].key, t.st[0].key);
    EXPECT_EQ(pv_hash_move(s.st[0].key), 0u);
    hash_clear();
    EXPECT_EQ(pv_hash_move(k), 0u);
    EXPECT_EQ(e->key, 0u);
}
