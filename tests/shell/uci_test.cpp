// The dispatcher, the reader's line splitting and the setoption parser.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "board/castling.h"
#include "engine_setup.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "platform/platform.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "shell/options.h"
#include "shell/uci.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

struct Shell : ::testing::Test {
    void SetUp() override {
        start_engine_for_test();
        searching = false;
        stop_requested = false;
        root_position.stop = 0;
    }
    std::string output_of(const char* line) {
        CaptureStdout();
        dispatch_command(root_position, line);
        return GetCapturedStdout();
    }
};

TEST_F(Shell, UciAnswerListsIdsAndOptionsInOrder) {
    num_cpus = 3;
    std::string out = output_of("uci");
    EXPECT_EQ(out, "id name ostrel 2.4r1_x64\n"
                   "id author the ostrel developers\n"
                   "id build C++20 bitboard alpha-beta searcher\n"
                   "id protocol UCI\n"
                   "option name Hash type spin default 128 min 4 max 16384\n"
                   "option name Pawn Hash type spin min 1 max 1024 default 2\n"
                   "option name MultiProcessing type check default true\n"
                   "option name NumCPUs type spin min 1 max 8 default 3\n"
                   "option name Threads type spin default 3 min 1 max 8\n"
                   "option name Ponder type check default false\n"
                   "option name Move on Ponderhit type combo var Never var Sometimes var Always default "
                   "Sometimes\n"
                   "option name Move Overhead type spin default 0 min 0 max 5000\n"
                   "option name MultiPV type spin default 1 min 1 max 64\n"
                   "option name Clear Hash type button\n"
                   "option name UCI_AnalyseMode type check default false\n"
                   "option name UCI_Chess960 type check default false\n"
                   "option name UCI_LimitStrength type check default false\n"
                   "option name UCI_Elo type spin default 1350 min 1350 max 2300\n"
                   "option name UCI_ShowWDL type check default false\n"
                   "option name Debug Log File type string default <empty>\n" +
                       std::string(syzygy_available()
                                       ? "option name SyzygyPath type string default <empty>\n"
                                         "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
                                         "option name Syzygy50MoveRule type check default true\n"
                                         "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
                                       : "") +
                       "uciok\n");
}

TEST_F(Shell, QuietLinesPrintNothing) {
    for (const char* line : {"", " ", "\t", "hello", "UCI", "quitx", "isreadyx", "setoption",
                             "setoption name", "setoption name Hash", "setoption value 3 name NumCPUs"}) {
        EXPECT_EQ(output_of(line), "") << '"' << line << '"';
    }
    EXPECT_EQ(output_of("isready"), "readyok\n");
}

TEST_F(Shell, CommandWordsMatchWhateverTheSpacing) {
    for (const char* line : {"isready ", " isready", "\tisready\t", "  isready  ", "isready\r", "isready\v"})
        EXPECT_EQ(output_of(line), "readyok\n") << '"' << line << '"';
    const std::string uci = output_of("uci");
    for (const char* line : {"uci ", " uci", "uci\t", "\t uci \t"}) EXPECT_EQ(output_of(line), uci) << line;
    // Words of a setoption line, spaced any way.
    num_cpus = 4;
    dispatch_command(root_position, " setoption\tname  NumCPUs \t value   2 ");
    EXPECT_EQ(num_cpus, 2);
    dispatch_command(root_position, "setoption name Move\ton  Ponderhit value Never");
    EXPECT_EQ(ponderhit_mode, 1);
    ponderhit_mode = 2;
    num_cpus = 1;
    // A position line with doubled blanks and tabs.
    dispatch_command(root_position, "  position\tstartpos  moves   e2e4\t e7e5 ");
    EXPECT_EQ(root_position.side, WHITE);
    EXPECT_EQ(root_position.board[36], B_PAWN) << "e5";
    new_game(root_position);
}

TEST_F(Shell, NewOptionsAndUnknownNames) {
    struct Case {
        const char* text;
        int overhead, multipv;
    };
    const Case cases[] = {
        {"name Move Overhead value 50", 50, 1},
        {"name move overhead value 6000", 5000, 1},
        {"name Move Overhead value -3", 0, 1},
        {"name MultiPV value 3", 0, 3},
        {"name multipv value 0", 0, 1},
        {"name MultiPV value 100", 0, 64},
        {"name UCI_AnalyseMode value true", 0, 1},
    };
    for (const Case& c : cases) {
        move_overhead_ms = 0;
        multipv_option = 1;
        EXPECT_EQ(output_of((std::string("setoption ") + c.text).c_str()), "") << c.text;
        EXPECT_EQ(move_overhead_ms, c.overhead) << c.text;
        EXPECT_EQ(multipv_option, c.multipv) << c.text;
    }
    EXPECT_TRUE(analyse_mode);
    analyse_mode = false;
    EXPECT_EQ(output_of("setoption name Contempt value 4"), "info string ignoring unknown option Contempt\n");
    EXPECT_EQ(output_of("setoption name Skill Level value 3"),
              "info string ignoring unknown option Skill Level\n");
}

TEST_F(Shell, QuitEndsTheProcessWithCodeZero) {
    EXPECT_EXIT(dispatch_command(root_position, "quit"), ::testing::ExitedWithCode(0), "");
}

TEST_F(Shell, CommandsDuringASearchEndItUnapplied) {
    num_cpus = 2;
    searching = true;
    EXPECT_EQ(output_of("setoption name NumCPUs value 5"), "");
    EXPECT_EQ(num_cpus, 2);
    EXPECT_TRUE(stop_requested);
    EXPECT_EQ(root_position.stop, 1);

    // "position" is kept and runs once the search is over.
    stop_requested = false;
    root_position.stop = 0;
    dispatch_command(root_position, "position startpos moves e2e4");
    EXPECT_TRUE(stop_requested);
    EXPECT_EQ(root_position.side, WHITE);
    searching = false;
    EXPECT_TRUE(run_deferred_command(root_position));
    EXPECT_EQ(root_position.side, BLACK);
    EXPECT_FALSE(run_deferred_command(root_position));

    // Without a search, stop changes nothing.
    stop_requested = false;
    root_position.stop = 0;
    dispatch_command(root_position, "stop");
    EXPECT_EQ(root_position.stop, 0);
    EXPECT_FALSE(stop_requested);
    new_game(root_position);
}

TEST_F(Shell, SetoptionParsesNamesAndValues) {
    // Each line starts from NumCPUs 4, Sometimes, MultiProcessing on, Ponder on.
    struct Case {
        const char* text;
        int num_cpus, ponderhit_mode;
        bool multi, ponder;
    };
    const Case cases[] = {
        {"name NumCPUs value 0", 1, 2, true, true},
        {"name NumCPUs value 12", 8, 2, true, true},
        {"name NumCPUs value 3", 3, 2, true, true},
        {"name Threads value 6", 6, 2, true, true},
        {"name Threads value 20", 8, 2, true, true},
        {"name threads value 6", 6, 2, true, true},
        {"name NumCPUs value x", 1, 2, true, true},
        {"value 3 name NumCPUs", 4, 2, true, true}, // value before name: ignored
        {"name NumCPUs", 4, 2, true, true},
        {"name numcpus value 3", 3, 2, true, true}, // names match in any case
        {"name NUMCPUS value 5", 5, 2, true, true},
        {"name Ponder value false", 4, 2, true, false},
        {"name Ponder value no", 4, 2, true, false},
        {"name Ponder value 0", 4, 2, true, false},
        {"name Ponder value False", 4, 2, true, true},
        {"name MultiProcessing value false", 4, 2, false, true},
        {"name MultiProcessing value no", 4, 2, false, true},
        {"name MultiProcessing value maybe", 4, 2, true, true},
        {"name Move on Ponderhit value Never", 4, 1, true, true},
        {"name Move on Ponderhit value Always", 4, 3, true, true},
        {"name Move on Ponderhit value always", 4, 2, true, true},
    };
    for (const Case& c : cases) {
        num_cpus = 4;
        ponderhit_mode = 2;
        multiprocessing = true;
        ponder_option = true;
        setoption_command(c.text);
        EXPECT_EQ(num_cpus, c.num_cpus) << c.text;
        EXPECT_EQ(ponderhit_mode, c.ponderhit_mode) << c.text;
        EXPECT_EQ(multiprocessing, c.multi) << c.text;
        EXPECT_EQ(ponder_option, c.ponder) << c.text;
    }
    // Setting the check options on, and a capital letter changing nothing.
    for (const char* on : {"true", "yes", "1"}) {
        ponder_option = false;
        setoption_command((std::string("name Ponder value ") + on).c_str());
        EXPECT_TRUE(ponder_option) << on;
    }
    ponder_option = false;
    setoption_command("name Ponder value True");
    EXPECT_FALSE(ponder_option);
    num_cpus = 1;
    setoption_command("name UCI_Chess960 value true");
    EXPECT_TRUE(chess960);
    setoption_command("name UCI_Chess960 value maybe");
    EXPECT_TRUE(chess960);
    setoption_command("name UCI_Chess960 value false");
    EXPECT_FALSE(chess960);
}

TEST_F(Shell, EmptyValueLeavesEveryOptionAsItWas) {
    // "value" with nothing after it is no value: a number would read as 0 (and
    // clamp to the minimum), a check or combo option would see a word it does
    // not know. Every option starts away from its default and from its minimum.
    for (const char* s : {"Hash value 16", "Pawn Hash value 4", "NumCPUs value 3", "MultiProcessing value false",
                          "Ponder value true", "Move on Ponderhit value Never", "Move Overhead value 70",
                          "MultiPV value 3", "UCI_AnalyseMode value true", "UCI_Chess960 value true"})
        setoption_command((std::string("name ") + s).c_str());
    auto settings = [] {
        return std::vector<long long>{hash_option_mb,   pawn_hash_option_mb, num_cpus,
                                      multiprocessing,  ponder_option,       ponderhit_mode,
                                      move_overhead_ms, multipv_option,      analyse_mode,
                                      chess960,         (long long)hash_entry_count};
    };
    const std::vector<long long> before = settings();
    ASSERT_EQ(before[2], 3);
    for (const char* name : {"Hash", "Pawn Hash", "NumCPUs", "Threads", "MultiProcessing", "Ponder",
                             "Move on Ponderhit", "Move Overhead", "MultiPV", "UCI_AnalyseMode", "UCI_Chess960"}) {
        EXPECT_EQ(output_of((std::string("setoption name ") + name + " value").c_str()), "") << name;
        EXPECT_EQ(settings(), before) << name;
    }
    for (const char* s : {"Hash value 128", "Pawn Hash value 2", "NumCPUs value 1", "MultiProcessing value true",
                          "Ponder value false", "Move on Ponderhit value Sometimes", "Move Overhead value 0",
                          "MultiPV value 1", "UCI_AnalyseMode value false", "UCI_Chess960 value false"})
        setoption_command((std::string("name ") + s).c_str());
}

// Whether any byte of the memory is set.
bool any_set(const void* p, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; i++)
        if (b[i]) return true;
    return false;
}

TEST_F(Shell, ClearHashEmptiesEveryTable) {
    setoption_command("name Hash value 4");
    output_of("position startpos moves e2e4 e7e5");
    output_of("go depth 6");
    const size_t main_bytes = size_t(hash_entry_count) * sizeof(HashEntry);
    const size_t pawn_bytes = size_t(pawn_hash_entry_count) * sizeof(PawnHashEntry);
    ASSERT_TRUE(any_set(hash_table, main_bytes));
    ASSERT_TRUE(any_set(pv_hash, sizeof(pv_hash)));
    ASSERT_TRUE(any_set(pawn_hash, pawn_bytes));
    ASSERT_TRUE(any_set(eval_cache, sizeof(eval_cache)));
    EXPECT_EQ(output_of("setoption name Clear Hash"), "");
    EXPECT_FALSE(any_set(hash_table, main_bytes));
    EXPECT_FALSE(any_set(pv_hash, sizeof(pv_hash)));
    EXPECT_FALSE(any_set(pawn_hash, pawn_bytes));
    EXPECT_FALSE(any_set(eval_cache, sizeof(eval_cache)));
    EXPECT_EQ(hash_entry_count, 4 * HASH_ENTRIES_PER_MB); // sizes stay
    new_game(root_position);
}

TEST_F(Shell, SetoptionResizesTables) {
    setoption_command("name Pawn Hash value 5");
    EXPECT_EQ(pawn_hash_option_mb, 4);
    EXPECT_EQ(pawn_hash_entry_count, 131072u);
    setoption_command("name Pawn Hash value 2");
    EXPECT_EQ(pawn_hash_entry_count, 65536u);

    // 20 MB gives the largest power of two below: 16 MB of 65536 entries each.
    setoption_command("name Hash value 20");
    EXPECT_EQ(hash_option_mb, 16);
    EXPECT_EQ(hash_entry_count, uint64_t(16) * 65536);
    setoption_command("name Hash value 3"); // below the range: unchanged
    EXPECT_EQ(hash_entry_count, uint64_t(16) * 65536);
    setoption_command("name Hash value 20000"); // above it
    EXPECT_EQ(hash_entry_count, uint64_t(16) * 65536);
    setoption_command("name Hash value 4");
    EXPECT_EQ(hash_entry_count, 4 * HASH_ENTRIES_PER_MB);
}

// Reader tests feed read_command through a pipe.
struct Reader : Shell {
    int fds[2] = {-1, -1};
    void SetUp() override {
        Shell::SetUp();
        ASSERT_EQ(pipe(fds), 0);
        input_set_fd(fds[0]);
    }
    void TearDown() override {
        if (fds[1] >= 0) close(fds[1]);
        close(fds[0]);
        input_set_fd(0);
    }
};

TEST_F(Reader, LongLineIsSplitAndItsLastCharacterOfTheFirstPartDropped) {
    // First part: 65534 characters ending in a setoption that only applies if
    // the 65535th character ('q') is dropped; the rest is "isready".
    std::string tail = "name Move on Ponderhit value Never";
    std::string first = "setoption" + std::string(65534 - 9 - tail.size(), ' ') + tail;
    ASSERT_EQ(first.size(), 65534u);
    std::string line = first + "q" + "isready\n";
    std::thread writer([&] {
        size_t done = 0;
        while (done < line.size()) done += size_t(write(fds[1], line.data() + done, line.size() - done));
    });
    ponderhit_mode = 2;
    CaptureStdout();
    read_command(root_position);
    read_command(root_position);
    std::string out = GetCapturedStdout();
    writer.join();
    EXPECT_EQ(ponderhit_mode, 1);
    EXPECT_EQ(out, "readyok\n");
    ponderhit_mode = 2;

    // A 70000-character line of junk is two ignored commands.
    std::string junk(70000, 'z');
    junk += "\nisready\n";
    std::thread writer2([&] {
        size_t done = 0;
        while (done < junk.size()) done += size_t(write(fds[1], junk.data() + done, junk.size() - done));
    });
    CaptureStdout();
    for (int i = 0; i < 3; i++) read_command(root_position);
    out = GetCapturedStdout();
    writer2.join();
    EXPECT_EQ(out, "readyok\n");
}

TEST_F(Reader, CarriageReturnsAndEmptyLinesAreHarmless) {
    const char text[] = "isready\r\n\n\r\nisready\n";
    ASSERT_EQ(write(fds[1], text, sizeof(text) - 1), ssize_t(sizeof(text) - 1));
    CaptureStdout();
    for (int i = 0; i < 4; i++) read_command(root_position);
    EXPECT_EQ(GetCapturedStdout(), "readyok\nreadyok\n");
}

TEST_F(Reader, EndOfInputWithoutSearchExitsWithCodeZero) {
    close(fds[1]);
    fds[1] = -1;
    EXPECT_EXIT(read_command(root_position), ::testing::ExitedWithCode(0), "");
}

} // namespace
