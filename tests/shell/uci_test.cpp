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
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "shell/options.h"
#include "shell/strength.h"
#include "shell/uci.h"
#include "shell/wdl.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Fixture for tests that feed command lines to the dispatcher. SetUp clears the search flags
// before each test but puts back no option, so a test that changes MultiPV, the thread count or
// the position has to restore it itself, or later tests in the same process start from its
// leftovers.
struct Shell : ::testing::Test {
    void SetUp() override {
        start_engine_for_test();
        searching = false;
        stop_requested = false;
        root_position.stop = 0;
    }
    // Runs one line and returns what it printed to stdout. A command that is put off because a
    // search runs yields an empty string here, as its effect comes only with run_deferred_command.
    // gtest allows one stdout capture at a time, so this must not be called while another capture
    // is open.
    std::string output_of(const char* line) {
        CaptureStdout();
        dispatch_command(root_position, line);
        return GetCapturedStdout();
    }
};

TEST_F(Shell, UciAnswerListsIdsAndOptionsInOrder) {
    // The uci answer prints the current thread count as the default of both NumCPUs and Threads.
    // Fixing it at 3 makes the text below the same on every machine and shows that both names read
    // one value.
    num_cpus = 3;
    std::string out = output_of("uci");
    // The answer is compared as one string, so a changed order, blank or line end fails as much as
    // a missing option. The four Syzygy lines are expected only where syzygy_available() says so;
    // uciok must follow whatever option came last.
    EXPECT_EQ(out, "id name ostrel 2.4r1_x64\n"
                   "id author the ostrel developers\n"
                   "id build C++20 bitboard alpha-beta searcher\n"
                   "id protocol UCI\n"
                   "option name Hash type spin default 128 min 4 max 16384\n"
                   "option name Pawn Hash type spin min 1 max 1024 default 2\n"
                   "option name MultiProcessing type check default true\n"
                   "option name NumCPUs type spin min 1 max 64 default 3\n"
                   "option name Threads type spin default 3 min 1 max 64\n"
                   "option name Ponder type check default false\n"
                   "option name Move on Ponderhit type combo var Never var Sometimes var Always default "
                   "Sometimes\n"
                   "option name Move Overhead type spin default 0 min 0 max 5000\n"
                   "option name MultiPV type spin default 1 min 1 max 64\n"
                   "option name Clear Hash type button\n"
                   "option name UCI_AnalyseMode type check default false\n"
                   "option name UCI_Chess960 type check default false\n"
                   "option name UCI_LimitStrength type check default false\n"
                   "option name UCI_Elo type spin default 1350 min 1350 max 2250\n"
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

TEST_F(Shell, CommandWordsMatchWhateverTheSpacing) {
    for (const char* line : {"isready ", " isready", "\tisready\t", "  isready  ", "isready\r", "isready\v"})
        EXPECT_EQ(output_of(line), "readyok\n") << '"' << line << '"';
    // The reference is taken from the engine itself, since the text depends on the thread count;
    // only the spacing of the command word differs between the lines compared with it.
    const std::string uci = output_of("uci");
    for (const char* line : {"uci ", " uci", "uci\t", "\t uci \t"}) EXPECT_EQ(output_of(line), uci) << line;
    // Words of a setoption line, spaced any way.
    num_cpus = 4;
    dispatch_command(root_position, " setoption\tname  NumCPUs \t value   2 ");
    EXPECT_EQ(num_cpus, 2);
    // The combo words are stored as numbers counted from 1: Never is 1 and Sometimes, the default
    // put back below, is 2.
    dispatch_command(root_position, "setoption name Move\ton  Ponderhit value Never");
    EXPECT_EQ(ponderhit_mode, 1);
    ponderhit_mode = 2;
    num_cpus = 1;
    // A position line with doubled blanks and tabs.
    dispatch_command(root_position, "  position\tstartpos  moves   e2e4\t e7e5 ");
    EXPECT_EQ(root_position.side, WHITE);
    // Squares count files first, then ranks: e5 is file 4 on rank index 4, so 4 + 8 * 4 = 36. The
    // pawn there shows that the second move was read across the tab and the doubled blanks.
    EXPECT_EQ(root_position.board[36], B_PAWN) << "e5";
    new_game(root_position);
}

TEST_F(Shell, ACommandIsItsFirstWordExactly) {
    struct Case {
        const char* line;
        const char* output;
    };
    // The match is exact and case-sensitive: UCI is unknown although uci is a command, and a known
    // word with one more letter does not count as that word. The answer names only the first word,
    // so "hello world" reports hello. Blank lines, debug and register print nothing.
    const Case cases[] = {
        {"", ""},
        {" \t ", ""},
        {"isready now", "readyok\n"}, // words after a command without arguments are ignored
        {"debug on", ""},
        {"register later", ""},
        {"goodbye", "info string unknown command goodbye\n"},
        {"gox", "info string unknown command gox\n"},
        {"positionx startpos moves e2e4", "info string unknown command positionx\n"},
        {"setoptionX name MultiPV value 3", "info string unknown command setoptionX\n"},
        {"isreadyx", "info string unknown command isreadyx\n"},
        {"quitx", "info string unknown command quitx\n"},
        {"UCI", "info string unknown command UCI\n"},
        {"hello world", "info string unknown command hello\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(output_of(c.line), c.output) << '"' << c.line << '"';
    // Silence alone would not show that the near misses had no effect. MultiPV still at 1 and
    // White still to move prove that setoptionX and positionx were not run as the commands they
    // resemble.
    EXPECT_EQ(multipv_option, 1);
    EXPECT_EQ(root_position.side, WHITE);
}

TEST_F(Shell, CommandsDuringASearchEndItAndRunAfterIt) {
    // Each line ends the "running" search and runs once it is over.
    struct Case {
        const char* line;
        void (*prepare)();
        // Must be false while the search runs and true after the deferred run, so prepare has to
        // set up a state in which it starts out false. For the log file, that means opening a log
        // first; for ucinewgame, a position with Black to move.
        bool (*applied)();
    };
    const Case cases[] = {
        {"setoption name MultiPV value 3", [] {}, [] { return multipv_option == 3; }},
        {"setoption name Debug Log File value <empty>", [] { debug_log_open("/dev/null"); },
         [] { return !debug_log_active(); }},
        {"position startpos moves e2e4", [] {}, [] { return root_position.side == BLACK; }},
        {"ucinewgame", [] { dispatch_command(root_position, "position startpos moves e2e4"); },
         [] { return new_game_pending && root_position.side == WHITE; }},
    };
    for (const Case& c : cases) {
        // This has to come before searching is set: the ucinewgame row dispatches a position
        // command here, which would otherwise be put off itself instead of changing the board.
        c.prepare();
        searching = true;
        stop_requested = false;
        root_position.stop = 0;
        new_game_pending = false;
        EXPECT_EQ(output_of(c.line), "") << c.line;
        EXPECT_TRUE(stop_requested) << c.line;
        EXPECT_EQ(root_position.stop, 1) << c.line;
        EXPECT_FALSE(c.applied()) << c.line;
        // Clearing the flag plays the part of the search ending. The first run_deferred_command
        // then applies the held line and returns true; the second returns false, which shows that
        // a held line is used up and cannot run twice.
        searching = false;
        EXPECT_TRUE(run_deferred_command(root_position)) << c.line;
        EXPECT_TRUE(c.applied()) << c.line;
        EXPECT_FALSE(run_deferred_command(root_position));
    }
    multipv_option = 1;

    // The look-inside commands are refused during a search; it goes on.
    searching = true;
    // Cleared because the loop above leaves it set; otherwise the check that d does not stop the
    // search would fail on an old value.
    stop_requested = false;
    EXPECT_EQ(output_of("d"), "info string d waits for the search to end: send it after bestmove\n");
    EXPECT_FALSE(stop_requested);
    searching = false;

    // Without a search, stop changes nothing.
    stop_requested = false;
    root_position.stop = 0;
    dispatch_command(root_position, "stop");
    EXPECT_EQ(root_position.stop, 0);
    EXPECT_FALSE(stop_requested);
    new_game(root_position);
}

// The value an option shows now ("true", "Never", "64").
std::string shown(const char* name) {
    const UciOption* o = find_option(name);
    if (!o || !o->current) return "?";
    const int v = o->current();
    if (o->type == OptionType::CHECK) return v ? "true" : "false";
    if (o->type == OptionType::COMBO) return o->entries[v];
    return std::to_string(v);
}

TEST_F(Shell, EveryBadOptionInputIsAnsweredByOneRule) {
    // Each line starts from NumCPUs 4, MultiPV 2, Ponder on, Sometimes.
    struct Case {
        const char* line;
        const char* option; // whose value is checked afterwards
        const char* value;
        const char* output;
    };
    // The expected texts are built from the limits, so they hold for builds with other values.
    // These strings must stay alive for the whole loop, because the rows below keep only pointers
    // into them.
    const std::string max_threads = std::to_string(MAX_THREADS);
    const std::string threads_zero = "info string Threads: 0 is outside 1.." + max_threads + ", set to 1\n";
    const std::string threads_minus = "info string Threads: -3 is outside 1.." + max_threads + ", set to 1\n";
    // 99999999999 does not fit in 32 bits. The answer must still show the number as it was sent
    // and clamp it to the upper limit, so a value that wrapped around while being parsed would
    // fail here.
    const std::string threads_huge =
        "info string NumCPUs: 99999999999 is outside 1.." + max_threads + ", set to " + max_threads + "\n";
    const std::string elo_high = "info string UCI_Elo: 9000 is outside " + std::to_string(ELO_MIN) + ".." +
                                 std::to_string(ELO_MAX) + ", set to " + std::to_string(ELO_MAX) + "\n";
    const std::string elo_max = std::to_string(ELO_MAX);
    // Threads and NumCPUs are two names for one value: rows set it by one name and read it by the
    // other, while the message uses the name from the line. A value placed before the name is not
    // used, so "value 3 name NumCPUs" counts as having none. Unknown names are echoed with their
    // blanks reduced to one.
    const Case cases[] = {
        // Good values, silently; names and words in any case and spacing.
        {"setoption name Threads value 6", "NumCPUs", "6", ""},
        {"setoption name numcpus value 3", "Threads", "3", ""},
        {"setoption  NAME  Move on\tPonderhit  VALUE  always ", "Move on Ponderhit", "Always", ""},
        {"setoption name Ponder value FALSE", "Ponder", "false", ""},
        {"setoption name Ponder value no", "Ponder", "false", ""},
        {"setoption name UCI_ShowWDL value TRUE", "UCI_ShowWDL", "true", ""},
        // Numbers out of range: clamped.
        {"setoption name Threads value 0", "NumCPUs", "1", threads_zero.c_str()},
        {"setoption name Threads value -3", "NumCPUs", "1", threads_minus.c_str()},
        {"setoption name NumCPUs value 99999999999", "NumCPUs", max_threads.c_str(), threads_huge.c_str()},
        {"setoption name Hash value 2", "Hash", "4", "info string Hash: 2 is outside 4..16384, set to 4\n"},
        {"setoption name MultiPV value 100", "MultiPV", "64", "info string MultiPV: 100 is outside 1..64, set to 64\n"},
        {"setoption name UCI_Elo value 9000", "UCI_Elo", elo_max.c_str(), elo_high.c_str()},
        // Not a number, not an entry, not true/false, or no value: kept.
        {"setoption name Threads value abc", "NumCPUs", "4", "info string Threads: abc is not a number, kept 4\n"},
        {"setoption name MultiPV value 3x", "MultiPV", "2", "info string MultiPV: 3x is not a number, kept 2\n"},
        {"setoption name Ponder value maybe", "Ponder", "true",
         "info string Ponder: maybe is not true or false, kept true\n"},
        {"setoption name Move on Ponderhit value often", "Move on Ponderhit", "Sometimes",
         "info string Move on Ponderhit: often is not Never, Sometimes or Always, kept Sometimes\n"},
        {"setoption name MultiPV", "MultiPV", "2", "info string MultiPV needs a value, kept 2\n"},
        {"setoption name MultiPV value", "MultiPV", "2", "info string MultiPV needs a value, kept 2\n"},
        {"setoption value 3 name NumCPUs", "NumCPUs", "4", "info string NumCPUs needs a value, kept 4\n"},
        // Unknown names and no name at all.
        {"setoption name Foo", "NumCPUs", "4", "info string ignoring unknown option Foo\n"},
        {"setoption name Skill  Level value 3", "NumCPUs", "4", "info string ignoring unknown option Skill Level\n"},
        {"setoption", "NumCPUs", "4", "info string setoption needs a name: setoption name <option> value <value>\n"},
        {"setoption name", "NumCPUs", "4",
         "info string setoption needs a name: setoption name <option> value <value>\n"},
    };
    for (const Case& c : cases) {
        // Set again for every row, since the "kept" texts quote these values: after the row that
        // sets 6 threads, a later "kept 4" would otherwise not match.
        num_cpus = 4;
        multipv_option = 2;
        ponder_option = true;
        ponderhit_mode = 2;
        EXPECT_EQ(output_of(c.line), c.output) << c.line;
        EXPECT_EQ(shown(c.option), c.value) << c.line;
    }
    num_cpus = 1;
    multipv_option = 1;
    ponder_option = false;
    ponderhit_mode = 2;
    show_wdl = false;
    uci_elo = ELO_MIN;
    // Hash goes back through the command and not by assigning a variable, because the table itself
    // was resized by the row that asked for 2 and got 4.
    setoption_command("name Hash value 128");
}

TEST_F(Shell, StringValuesKeepTheirSpacing) {
    // The command words are matched in any spacing, the path is taken as sent
    // (two blanks inside it stay two), without its outer blanks; also when the
    // line waited for a search to end.
    const std::string path = testing::TempDir() + "ostrel log  two blanks.txt";
    for (bool during_search : {false, true}) {
        // Removed before each pass, so that the access check below proves this pass created the
        // file and not the one before it.
        unlink(path.c_str());
        searching = during_search;
        dispatch_command(root_position, ("setoption  name\tDebug  Log File value  " + path + " \t").c_str());
        searching = false;
        if (during_search) {
            EXPECT_TRUE(run_deferred_command(root_position));
        }
        EXPECT_TRUE(debug_log_active()) << during_search;
        dispatch_command(root_position, "isready");
        // For this string option an empty value is meaningful: it closes the log. The spin, check
        // and combo options keep their value in the same case.
        dispatch_command(root_position, "setoption name Debug Log File value");
        EXPECT_FALSE(debug_log_active());
        EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
    }
    unlink(path.c_str());
    stop_requested = false;
    root_position.stop = 0;
}

TEST_F(Shell, EveryOptionWithAValueKeepsItWithoutOne) {
    // "value" with nothing after it leaves every spin, check and combo option
    // as it was, with one line saying so.
    for (int i = 0; i < UCI_OPTION_COUNT; i++) {
        const UciOption& o = UCI_OPTIONS[i];
        // Skips options with no current value to keep, and those this build does not offer.
        if (!o.current || !option_offered(o)) continue;
        const int before = o.current();
        const std::string line = std::string("setoption name ") + o.name + " value";
        // rfind with position 0 can match only at the start, so this is a prefix test. The kept
        // value at the end is left out because its form depends on the option type.
        EXPECT_EQ(output_of(line.c_str()).rfind(std::string("info string ") + o.name + " needs a value, kept ", 0), 0u)
            << o.name;
        EXPECT_EQ(o.current(), before) << o.name;
    }
}

TEST_F(Shell, QuitEndsTheProcessWithCodeZero) {
    // EXPECT_EXIT runs the statement in a child process, so quit ends the child and the test
    // program goes on.
    EXPECT_EXIT(dispatch_command(root_position, "quit"), ::testing::ExitedWithCode(0), "");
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
    // These two tables are sized at run time, so their bytes are entry count times entry size. For
    // pv_hash and eval_cache sizeof covers the whole table, which holds only as long as they are
    // arrays; for a pointer it would measure just the pointer.
    const size_t main_bytes = size_t(hash_entry_count) * sizeof(HashEntry);
    const size_t pawn_bytes = size_t(pawn_hash_entry_count) * sizeof(PawnHashEntry);
    // The tables must hold something first. Without these checks the test would also pass if the
    // search had never written to them.
    ASSERT_TRUE(any_set(hash_table, main_bytes));
    ASSERT_TRUE(any_set(pv_hash, sizeof(pv_hash)));
    ASSERT_TRUE(any_set(pawn_hash, pawn_bytes));
    ASSERT_TRUE(any_set(eval_cache, sizeof(eval_cache)));
    // Every search thread has an evaluation cache of its own: a thread past
    // the default count that has searched is cleared too.
    const int threads = num_cpus;
    const bool multi = multiprocessing;
    if (MAX_THREADS >= 12) {
        setoption_command("name MultiProcessing value true");
        setoption_command("name Threads value 12");
        output_of("go depth 2");
        ASSERT_GE(thread_tables_ready, 12);
        // Index 11 is the twelfth thread, hence the guard on MAX_THREADS. The entry is written by
        // hand because a depth 2 search need not give that thread any work, and the assertion
        // before it makes sure its tables are ready.
        eval_cache[11][5].store(1);
    }
    EXPECT_EQ(output_of("setoption name Clear Hash"), "");
    EXPECT_FALSE(any_set(hash_table, main_bytes));
    EXPECT_FALSE(any_set(pv_hash, sizeof(pv_hash)));
    EXPECT_FALSE(any_set(pawn_hash, pawn_bytes));
    EXPECT_FALSE(any_set(eval_cache, sizeof(eval_cache)));
    EXPECT_EQ(hash_entry_count, 4 * HASH_ENTRIES_PER_MB); // sizes stay
    num_cpus = threads;
    multiprocessing = multi;
    new_game(root_position);
}

TEST_F(Shell, SetoptionResizesTables) {
    setoption_command("name Pawn Hash value 5");
    // 5 MB is rounded down to the power of two below, 4 MB. With 32768 entries per MB that gives
    // 131072, and the default of 2 MB gives 65536.
    EXPECT_EQ(pawn_hash_option_mb, 4);
    EXPECT_EQ(pawn_hash_entry_count, 131072u);
    setoption_command("name Pawn Hash value 2");
    EXPECT_EQ(pawn_hash_entry_count, 65536u);

    // 20 MB gives the largest power of two below: 16 MB of 65536 entries each.
    setoption_command("name Hash value 20");
    EXPECT_EQ(hash_option_mb, 16);
    EXPECT_EQ(hash_entry_count, uint64_t(16) * 65536);
    setoption_command("name Hash value 3"); // below the range: the least size
    EXPECT_EQ(hash_entry_count, 4 * HASH_ENTRIES_PER_MB);
    // Sets a size other than the least one, so that a bad value falling back to 4 MB could be told
    // from one that leaves the table unchanged.
    setoption_command("name Hash value 16");
    setoption_command("name Hash value x"); // no number: unchanged
    EXPECT_EQ(hash_entry_count, uint64_t(16) * 65536);
    setoption_command("name Hash value 4");
    EXPECT_EQ(hash_entry_count, 4 * HASH_ENTRIES_PER_MB);
}

// Reader tests feed read_command through a pipe.
struct Reader : Shell {
    // -1 marks an end that is not open. A test that closes the write end itself sets it back to
    // -1, so that TearDown does not close the same number twice.
    int fds[2] = {-1, -1};
    void SetUp() override {
        Shell::SetUp();
        ASSERT_EQ(pipe(fds), 0);
        input_set_fd(fds[0]);
    }
    void TearDown() override {
        if (fds[1] >= 0) close(fds[1]);
        close(fds[0]);
        // Input goes back to descriptor 0, as the pipe's read end is closed and its number may be
        // given to another file.
        input_set_fd(0);
    }
};

TEST_F(Reader, AnOverLongLineIsDroppedWhole) {
    // Lines at and around the longest line taken (65535 characters without
    // the line end): each holds a setoption that would apply if the line were
    // cut, and ends in "quit". Only lines within the limit run.
    struct Case {
        size_t length; // without the line end
        const char* line_end;
        bool taken;
    };
    // The carriage return belongs to the line end: 65535 characters with "\r\n" are still taken,
    // and 65537 with "\r\n" are reported as 65537.
    const Case cases[] = {
        {65534, "\n", true},   {65535, "\n", true},    {65535, "\r\n", true},
        {65536, "\n", false},  {65537, "\r\n", false}, {200000, "\n", false},
    };
    for (const Case& c : cases) {
        // "setoption name MultiPV value 3", blanks and "quit": taken whole,
        // its value "3 ... quit" is not a number; cut, its tail would quit.
        std::string line = "setoption name MultiPV value 3";
        // The 4 is the length of "quit". For 65535 the line is 30 characters of setoption, 65501
        // blanks and the 4 of quit.
        line += std::string(c.length - line.size() - 4, ' ') + "quit";
        ASSERT_EQ(line.size(), c.length);
        line += c.line_end;
        line += "isready\n";
        // The longest line is more than a pipe usually holds, so write blocks until the reader
        // drains it; writing from this thread before reading would hang. The lambda refers to
        // line, so the thread has to be joined before line goes out of scope.
        std::thread writer([&] {
            size_t done = 0;
            while (done < line.size()) done += size_t(write(fds[1], line.data() + done, line.size() - done));
        });
        multipv_option = 1;
        CaptureStdout();
        read_command(root_position);
        read_command(root_position);
        const std::string out = GetCapturedStdout();
        writer.join();
        const std::string dropped = "info string dropping a command line of " + std::to_string(c.length) +
                                    " characters; at most 65535 are taken\n";
        if (c.taken) {
            // Only the start and the end are compared, as the echoed value between them holds tens
            // of thousands of blanks.
            EXPECT_EQ(out.rfind("info string MultiPV: 3 ", 0), 0u) << c.length;
            const std::string end = " is not a number, kept 1\nreadyok\n";
            EXPECT_EQ(out.substr(out.size() - end.size()), end) << c.length;
        } else {
            EXPECT_EQ(out, dropped + "readyok\n") << c.length;
        }
    }
    multipv_option = 1;
}

TEST_F(Reader, CarriageReturnsAndEmptyLinesAreHarmless) {
    const char text[] = "isready\r\n\n\r\nisready\n";
    // The - 1 leaves out the string's closing zero byte. This text is short enough for the pipe to
    // take at once, so no writer thread is needed.
    ASSERT_EQ(write(fds[1], text, sizeof(text) - 1), ssize_t(sizeof(text) - 1));
    CaptureStdout();
    // One call for each of the four lines, the two empty ones included; these print nothing, which
    // leaves two answers.
    for (int i = 0; i < 4; i++) read_command(root_position);
    EXPECT_EQ(GetCapturedStdout(), "readyok\nreadyok\n");
}

TEST_F(Reader, EndOfInputWithoutSearchExitsWithCodeZero) {
    // The reader sees the end of input only once no write end is open in any process. It is
    // therefore closed before EXPECT_EXIT starts its child, which would otherwise inherit an open
    // copy and wait.
    close(fds[1]);
    fds[1] = -1;
    EXPECT_EXIT(read_command(root_position), ::testing::ExitedWithCode(0), "");
}

} // namespace
