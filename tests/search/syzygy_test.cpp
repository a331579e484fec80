// The tablebase module's own rules: the value of a WDL result (the
// fifty-move rule turns cursed wins and blessed losses into draws; tablebase
// values lie between the evaluations and the mate scores) and the test that
// decides whether the search probes a node.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "search/syzygy.h"

namespace {

TEST(Syzygy, ResultValues) {
    struct Case {
        int wdl, ply;
        bool rule50;
        int value;
    };
    const Case cases[] = {
        {SYZYGY_WIN, 3, true, VALUE_TB_WIN - 3},
        {SYZYGY_WIN, 3, false, VALUE_TB_WIN - 3},
        {SYZYGY_CURSED_WIN, 3, true, 0},
        {SYZYGY_CURSED_WIN, 3, false, VALUE_TB_WIN - 3},
        {SYZYGY_DRAW, 3, true, 0},
        {SYZYGY_DRAW, 3, false, 0},
        {SYZYGY_BLESSED_LOSS, 4, true, 0},
        {SYZYGY_BLESSED_LOSS, 4, false, 4 - VALUE_TB_WIN},
        {SYZYGY_LOSS, 4, true, 4 - VALUE_TB_WIN},
        {SYZYGY_LOSS, 4, false, 4 - VALUE_TB_WIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syzygy_value(c.wdl, c.ply, c.rule50), c.value) << c.wdl << " " << c.rule50;
    // Above any evaluation the reports print as centipawns, below every mate.
    EXPECT_GT(syzygy_value(SYZYGY_WIN, MAX_PLY, true), 25000);
    EXPECT_LT(syzygy_value(SYZYGY_WIN, 0, true), VALUE_TB_MATE_FLOOR);
    EXPECT_LT(VALUE_TB_MATE_FLOOR, VALUE_MATE - MAX_PLY);
}

TEST(Syzygy, ProbeTest) {
    static Position pos{};
    PositionState stack[4] = {};
    pos.state_stack = stack;
    pos.state = stack;
    const int saved = syzygy_search_pieces;
    syzygy_search_pieces = 4;
    const int saved_depth = syzygy_probe_depth;
    syzygy_probe_depth = 2;
    pos.occupied = 0xfULL; // four pieces
    EXPECT_TRUE(syzygy_probe_due(pos, 2));
    EXPECT_FALSE(syzygy_probe_due(pos, 1)); // below the probe depth
    stack[0].reversible = 1;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // not right after a capture or pawn move
    stack[0].reversible = 0;
    stack[0].castling = CASTLE_WQ;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // a castling right
    stack[0].castling = 0;
    pos.occupied = 0x1fULL;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // five pieces
    syzygy_search_pieces = 0;
    pos.occupied = 0x7ULL;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // no tables
    syzygy_search_pieces = saved;
    syzygy_probe_depth = saved_depth;
}

} // namespace

// The library's first probe of each table is made by the loader: threads that
// all start probing right after a load (under the thread sanitizer in its
// build) find every table set up once, and each WDL file is mapped exactly
// once, also after a second load of the same folder.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "search/tt.h"
#include "support/engine_fixture.h"

namespace {

const std::string TABLES = std::string(OSTREL_TEST_DATA) + "/syzygy";

void quiet_note(const char*) {}

// How many mappings of the process show each of the tables' files.
int mappings_of(const std::string& file) {
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return -1;
    char line[4096];
    int n = 0;
    const std::string tail = "/" + file + "\n";
    while (std::fgets(line, sizeof line, f)) {
        const std::string l = line;
        if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) n++;
    }
    std::fclose(f);
    return n;
}

// A legal position of a table's material ("KRPvKB.rtbw"), either side to
// move: White's king on a1 and its other pieces on d2, e2, f2; Black's king
// on h8 and its others on d7, e7, f7 (no piece there gives check).
std::string table_fen(const std::string& name, bool white_to_move) {
    char board[64];
    std::fill(board, board + 64, '.');
    const int white_squares[] = {11, 12, 13}, black_squares[] = {51, 52, 53};
    board[0] = 'K';
    board[63] = 'k';
    const size_t v = name.find('v');
    for (size_t i = 1; i < v; i++) board[white_squares[i - 1]] = name[i];
    for (size_t i = v + 2; i < name.find('.'); i++) board[black_squares[i - v - 2]] = char(name[i] + 32);
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = board[rank * 8 + file];
            if (c == '.') {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (white_to_move ? " w - - 0 1" : " b - - 0 1");
}

TEST(Syzygy, FirstProbesAreTheLoaders) {
    if (!syzygy_available()) GTEST_SKIP() << "built without the tablebase library";
    struct stat st;
    ASSERT_EQ(stat(TABLES.c_str(), &st), 0) << TABLES;
    std::vector<std::string> wdl_files;
    ASSERT_TRUE(list_folder(
        TABLES.c_str(),
        [](const char* name, void* files) {
            const std::string n = name;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".rtbw") == 0)
                static_cast<std::vector<std::string>*>(files)->push_back(n);
        },
        &wdl_files));
    ASSERT_EQ(wdl_files.size(), 35u);

    for (int load = 0; load < 2; load++) {
        syzygy_set_path(TABLES.c_str(), quiet_note);
        ASSERT_EQ(syzygy_largest, 4);
        // Every thread probes every table's material, from its own start in
        // the list, all at once: each probe is a first one of the threads.
        constexpr int THREADS = 8;
        std::vector<std::vector<std::unique_ptr<FenPosition>>> positions(THREADS);
        for (int t = 0; t < THREADS; t++)
            for (size_t i = 0; i < wdl_files.size(); i++) {
                const std::string& name = wdl_files[(i + size_t(t) * 5) % wdl_files.size()];
                positions[size_t(t)].emplace_back(new FenPosition(table_fen(name, (i + size_t(t)) % 2 == 0)));
                (*positions[size_t(t)].back())->thread_index = uint64_t(t);
            }
        std::vector<int> answered(THREADS, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; t++)
            threads.emplace_back([t, &answered, &positions] {
                for (auto& pos : positions[size_t(t)]) {
                    int value;
                    answered[size_t(t)] += syzygy_probe_search(**pos, value);
                }
            });
        for (std::thread& th : threads) th.join();
        for (int t = 0; t < THREADS; t++) EXPECT_EQ(answered[size_t(t)], int(wdl_files.size()));
        for (const std::string& f : wdl_files) EXPECT_EQ(mappings_of(f), 1) << f << " after load " << load;
    }
    // Unloading frees every mapping.
    syzygy_set_path("", quiet_note);
    for (const std::string& f : wdl_files) EXPECT_EQ(mappings_of(f), 0) << f;
}

} // namespace

namespace {

// A change of any tablebase setting drops the values of tablebase range from
// the transposition table, bounds and exact values alike, and keeps every
// other entry: a new path or probe limit at once, a new probe depth or
// fifty-move rule at the next search's start.
TEST(Syzygy, SettingChangeDropsTableValues) {
    if (!syzygy_available()) GTEST_SKIP() << "built without the tablebase library";
    ASSERT_GE(hash_resize(4), 1);
    FenPosition a("8/8/8/2k5/8/8/8/3QK3 w - - 0 1"), b("8/8/8/2k5/8/8/8/3RK3 b - - 0 1"),
        c("8/8/8/3k4/8/8/3P4/4K3 w - - 0 1"), d("8/8/8/3k4/8/8/3P4/4K3 b - - 0 1");
    auto stored = [](const Position& pos) {
        const HashEntry* h = hash_bucket(pos.state->key);
        for (int i = 0; i < HASH_BUCKET_SIZE; i++, h++)
            if (h->lock == hash_lock(pos.state->key) && (h->depth_lower != 0 || h->depth_upper != 0)) return true;
        return false;
    };
    const int limit = syzygy_probe_limit;
    const bool rule50 = syzygy_rule50;
    struct Change {
        const char* what;
        void (*apply)(int limit, bool rule50);
        bool at_search_start;
    };
    const Change changes[] = {
        {"path emptied", [](int, bool) { syzygy_set_path("", quiet_note); }, false},
        {"path loaded again", [](int, bool) { syzygy_set_path(TABLES.c_str(), quiet_note); }, false},
        {"probe limit", [](int l, bool) { syzygy_set_probe_limit(l - 1); }, false},
        {"fifty-move rule", [](int, bool r) { syzygy_rule50 = !r; }, true},
        {"probe depth", [](int, bool) { syzygy_probe_depth += 2; }, true},
    };
    for (const Change& change : changes) {
        syzygy_set_path(TABLES.c_str(), quiet_note);
        syzygy_new_search(); // a search with tables: it may store their values
        hash_store_exact(*a, 0, 10, VALUE_TB_WIN - 3);
        hash_store_upper(b->state->key, 10, 5 - VALUE_TB_WIN);
        hash_store_exact(*c, 0, 10, 120);
        hash_store_lower(d->state->key, 0, 10, VALUE_MATE - 7); // a mate stays a mate
        syzygy_new_search(); // nothing changed: everything stays
        EXPECT_TRUE(stored(*a) && stored(*b) && stored(*c) && stored(*d)) << change.what;
        change.apply(limit, rule50);
        if (change.at_search_start) {
            EXPECT_TRUE(stored(*a)) << change.what;
            syzygy_new_search();
        }
        EXPECT_FALSE(stored(*a)) << change.what;
        EXPECT_FALSE(stored(*b)) << change.what;
        EXPECT_TRUE(stored(*c)) << change.what;
        EXPECT_TRUE(stored(*d)) << change.what;
        syzygy_set_probe_limit(limit);
        syzygy_rule50 = rule50;
        syzygy_probe_depth = 2;
    }
    syzygy_set_path("", quiet_note);
    syzygy_new_search();
}

} // namespace
