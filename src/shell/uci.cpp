// The command loop: the line reader, the dispatcher, the lines kept back
// while a search runs, the answer to "uci" and the start-up.
#include "shell/uci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/castling.h"
#include "board/derive.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/diagnostics.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/poll.h"
#include "shell/position_cmd.h"
#include "shell/report.h"
#include "shell/strength.h"
#include "smp/smp.h"

namespace {

// The line the reader fills; one more byte than the longest command.
char command_line[COMMAND_BUFFER_SIZE];

// A line that had to wait for the running search to end: the search was
// stopped and the line runs once it is over. Once a search has been told to
// stop, the poll reads no further lines, so one such line is the most that
// can wait.
char deferred_line[COMMAND_BUFFER_SIZE];
bool deferred_pending = false;

// Longest piece of an unknown command quoted back.
constexpr int QUOTE_MAX = 200;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The line with every run of blanks and tabs (and any other white space) made
// one blank, and none at either end: commands and their words are matched on
// this form, whatever spacing the GUI sends.
void normalise_line(const char* line, char* out, size_t size) {
    size_t n = 0;
    bool blank = false;
    for (const char* p = line; *p && n + 1 < size; p++) {
        if (is_blank(*p)) {
            blank = n > 0;
            continue;
        }
        if (blank && n + 2 < size) out[n++] = ' ';
        blank = false;
        out[n++] = *p;
    }
    out[n] = 0;
}

// The text after a command word and its blank ("" when the word ends the line).
const char* argument_text(const char* line, size_t word_length) {
    const char* text = line + word_length;
    return *text == ' ' ? text + 1 : text;
}

// The raw line after its first word, as the GUI sent it: the setoption
// values keep their own spacing (a path may hold two blanks in a row).
const char* raw_arguments(const char* line) {
    while (*line && is_blank(*line)) line++;
    while (*line && !is_blank(*line)) line++;
    return line;
}

void defer_line(const char* line) {
    size_t n = strlen(line);
    if (n >= sizeof(deferred_line)) n = sizeof(deferred_line) - 1;
    memcpy(deferred_line, line, n);
    deferred_line[n] = 0;
    deferred_pending = true;
}

// Reads the rest of a line longer than the buffer and drops all of it.
// `first` is the length already read. A line whose remainder is just its line
// end was not too long after all: then false, and the line stands.
bool drop_long_line(int first) {
    static char rest[COMMAND_BUFFER_SIZE];
    long long total = first;
    bool only_line_end = true;
    for (;;) {
        const int n = input_read_line(rest, COMMAND_BUFFER_SIZE);
        if (n < 0) break;
        const bool ends = rest[n - 1] == '\n';
        const int line_end = !ends ? 0 : n >= 2 && rest[n - 2] == '\r' ? 2 : 1;
        if (n != line_end) only_line_end = false;
        total += n - line_end;
        if (ends) break;
    }
    if (only_line_end) return false;
    debug_log_input("(a line too long for the command buffer)");
    uci_print("info string dropping a command line of %lld characters; at most %d are taken\n", total,
              COMMAND_BUFFER_SIZE - 1);
    return true;
}

// True when the first word of the normalised line is `word` exactly; then
// `args` is the text after it.
bool command_is(const char* line, const char* word, const char** args) {
    const size_t n = strlen(word);
    if (strncmp(line, word, n) != 0 || (line[n] != ' ' && line[n] != 0)) return false;
    *args = argument_text(line, n);
    return true;
}

// "go perft N": the move generator's count of every root move to depth N.
void perft_command(Position& pos, const char* args) {
    char* end = nullptr;
    const long depth = strtol(args, &end, 10);
    if (end == args || *end != 0) {
        uci_print("info string go perft needs a depth: go perft 3\n");
        return;
    }
    if (depth > 20) {
        uci_print("info string go perft needs a depth from 0 to 20\n");
        return;
    }
    // Depth 0 (and below) counts the position itself.
    run_perft_command(pos, depth < 0 ? 0 : int(depth));
}

} // namespace

void read_command(Position& pos) {
    int n = input_read_line(command_line, COMMAND_BUFFER_SIZE);
    if (n < 0) {
        // End of input: no more commands will come. During a search the poll
        // decides how the search ends; the command loop exits afterwards.
        if (!searching) exit(0);
        return;
    }
    // A line that filled the buffer without its line end is too long, unless
    // the input ends there or only the line end follows.
    if (command_line[n - 1] != '\n' && n == COMMAND_BUFFER_SIZE - 1 && !input_at_end()) {
        if (drop_long_line(n)) return;
    }
    if (command_line[n - 1] == '\n') command_line[--n] = 0;
    if (n > 0 && command_line[n - 1] == '\r') command_line[--n] = 0;
    debug_log_input(command_line);
    dispatch_command(pos, command_line);
}

bool run_deferred_command(Position& pos) {
    if (!deferred_pending) return false;
    deferred_pending = false;
    static char line[COMMAND_BUFFER_SIZE];
    memcpy(line, deferred_line, sizeof(line));
    dispatch_command(pos, line);
    return true;
}

void dispatch_command(Position& pos, const char* raw_line) {
    char normal[COMMAND_BUFFER_SIZE]; // own copy: a search started below reads further lines
    normalise_line(raw_line, normal, sizeof(normal));
    const char* line = normal;
    const char* args = "";
    if (!*line) return;
    const char* word_stop = strchr(line, ' ');
    const int word_length = word_stop ? int(word_stop - line) : int(strlen(line));
    const int quoted = word_length < QUOTE_MAX ? word_length : QUOTE_MAX;

    // Commands that change the position, the tables or the settings never
    // touch them under a search: the search ends as by "stop" and the line
    // runs after its bestmove.
    const bool changes_state = command_is(line, "setoption", &args) || command_is(line, "ucinewgame", &args) ||
                               command_is(line, "position", &args) || command_is(line, "go", &args);
    if (changes_state && searching) {
        abort_search();
        defer_line(raw_line);
        return;
    }

    if (command_is(line, "setoption", &args)) {
        setoption_command(raw_arguments(raw_line));
    } else if (command_is(line, "ucinewgame", &args)) {
        new_game(pos);
    } else if (command_is(line, "position", &args)) {
        position_command(pos, args);
    } else if (command_is(line, "go", &args)) {
        const char* perft_args = "";
        if (command_is(args, "perft", &perft_args)) {
            perft_command(pos, perft_args);
        } else {
            go_command(pos, line);
            if (position_valid) run_search(pos);
        }
    } else if (command_is(line, "ponderhit", &args)) {
        pondering = false;
        // A limited level thinks from the opponent's move on, whatever the
        // mode: its clock restarts and its think time is drawn from now.
        if (ponderhit_mode == 3 && !strength_limits.on) {
            abort_search();
        } else if (ponderhit_mode == 1 || strength_limits.on) {
            search_start_us = search_clock_us() - 10000;
        }
    } else if (command_is(line, "uci", &args)) {
        send_uci_id();
    } else if (command_is(line, "isready", &args)) {
        uci_print("readyok\n");
    } else if (command_is(line, "stop", &args)) {
        abort_search();
    } else if (command_is(line, "quit", &args)) {
        exit(0);
    } else if (command_is(line, "debug", &args) || command_is(line, "register", &args)) {
        // UCI commands without an effect here: no debug output, nothing to register.
    } else if (command_is(line, "d", &args) || command_is(line, "eval", &args) || command_is(line, "flip", &args)) {
        if (searching) {
            uci_print("info string %.*s waits for the search to end: send it after bestmove\n", quoted, line);
        } else if (line[0] == 'd') {
            show_position(pos);
        } else if (line[0] == 'e') {
            show_evaluation(pos);
        } else {
            flip_position(pos);
        }
    } else {
        uci_print("info string unknown command %.*s\n", quoted, line);
    }
}

void send_uci_id() {
    uci_print("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    uci_print("id author the ostrel developers\n");
    uci_print("id build C++20 bitboard alpha-beta searcher\n");
    uci_print("id protocol UCI\n");
    print_option_lines();
    uci_print("uciok\n");
}

void engine_init() {
    // 0. A closed output ends the process cleanly.
    output_init();

    // 1. Huge pages for the large static tables, before any of them is written.
    advise_huge_pages_for_static_tables();

    // 2. The root position and its state stack.
    memset(static_cast<void*>(&root_position), 0, sizeof(root_position));
    root_position.state_stack = root_state_stack;
    root_position.state = root_state_stack;
    root_position.stop = 0;
    // The search calls up into the shell through hooks: White's moves on the
    // main thread and the iteration ends drive the poll; the reports print.
    make_poll_hook = poll_input;
    read_command_hook = read_command;
    search_hooks.poll = poll_input;
    search_hooks.search_started = report_search_started;
    search_hooks.result_on_hold = result_on_hold;
    search_hooks.wait_for_stop = wait_for_stop;
    search_hooks.report_depth = print_info_depth;
    search_hooks.report_currmove = print_info_currmove;
    search_hooks.report_pv = print_info_pv;
    search_hooks.report_bestmove = print_bestmove;
    search_hooks.report_lines = print_info_lines;
    strength_init();
    fatal_echo = debug_log_output;

    // 3. Option defaults. The thread count is the processors this process may
    // run on (its affinity mask, which taskset, cgroups or a container may
    // narrow), not the machine's: more threads than those only take turns. It
    // stays at eight at most: more are for the user to ask for.
    int processors = usable_processor_count();
    ponder_option = false;
    ponderhit_mode = 2;
    multiprocessing = true;
    num_cpus = processors < DEFAULT_MAX_THREADS ? processors : DEFAULT_MAX_THREADS;
    chess960 = false;

    // 4. to 7. Search threads, pawn hash, transposition table, history.
    smp_init(search_split_point, search_root_helper);
    smp_message_hook = print_info_string;
    smp_poll_hook = [](Position& pos) { poll_input(pos, 0); };
    pawn_hash_option_mb = pawn_hash_resize(2);
    hash_option_mb = hash_resize(128);
    reset_history();

    // 8. to 12. The precomputed tables, in dependency order.
    init_capture_order();
    init_board_tables();   // also draws the hash keys
    init_shelter_tables(); // also builds the KPK tables
    init_material_table();
    init_pst();

    // 13.
    new_game(root_position);
}
