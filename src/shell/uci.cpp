// The command loop's machinery: protocol output, the reader, the dispatcher,
// "uci" and "ucinewgame".
#include "shell/uci.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/castling.h"
#include "board/derive.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "shell/debug_log.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/poll.h"
#include "shell/position_cmd.h"
#include "shell/report.h"
#include "shell/strength.h"
#include "smp/smp.h"

Position root_position;
PositionState root_state_stack[STATE_STACK_SIZE];

bool new_game_pending = false;
bool stop_requested = false;

bool ponder_option = false;
int ponderhit_mode = 2;

Position* polled_position = nullptr;

namespace {

// The line the reader fills; one more byte than the longest command.
char command_line[COMMAND_BUFFER_SIZE];

// A "position" or "go" line that arrived during a search: the search was
// stopped and the line runs once the search is over.
char deferred_line[COMMAND_BUFFER_SIZE];
bool deferred_pending = false;

// The line with every run of blanks and tabs (and any other white space) made
// one blank, and none at either end: commands and their words are matched on
// this form, whatever spacing the GUI sends.
void normalise_line(const char* line, char* out, size_t size) {
    size_t n = 0;
    bool blank = false;
    for (const char* p = line; *p && n + 1 < size; p++) {
        const bool space = *p == ' ' || (*p >= '\t' && *p <= '\r');
        if (space) {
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

void defer_line(const char* line) {
    size_t n = strlen(line);
    if (n >= sizeof(deferred_line)) n = sizeof(deferred_line) - 1;
    memcpy(deferred_line, line, n);
    deferred_line[n] = 0;
    deferred_pending = true;
}

} // namespace

void uci_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (debug_log_active()) {
        char text[8192];
        va_list copy;
        va_copy(copy, args);
        const int n = vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        if (n > 0) debug_log_output(text, size_t(n) < sizeof(text) ? size_t(n) : sizeof(text) - 1);
    }
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

void read_command(Position& pos) {
    int n = input_read_line(command_line, COMMAND_BUFFER_SIZE);
    if (n < 0) {
        // End of input: no more commands will come. During a search the poll
        // decides how the search ends; the command loop exits afterwards.
        if (!searching) exit(0);
        return;
    }
    // Drop the newline. A line that filled the buffer loses its last character
    // and its remainder is read as the next command; a last line cut off by
    // the end of input keeps all of its text.
    if (command_line[n - 1] == '\n' || n == COMMAND_BUFFER_SIZE - 1) command_line[--n] = 0;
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
    if (strncmp(line, "setoption", 9) == 0) {
        if (searching)
            abort_search();
        else
            setoption_command(argument_text(line, 9));
    }
    if (strcmp(line, "ponderhit") == 0) {
        pondering = false;
        // A limited level thinks from the opponent's move on, whatever the
        // mode: its clock restarts and its think time is drawn from now.
        if (ponderhit_mode == 3 && !strength_limits.on) {
            abort_search();
        } else if (ponderhit_mode == 1 || strength_limits.on) {
            smp_lock_enter();
            search_start_us = tick_count_ms() * 1000 - 10000;
            smp_lock_leave();
        }
    }
    if (strcmp(line, "uci") == 0) send_uci_id();
    if (strcmp(line, "quit") == 0) exit(0);
    if (strcmp(line, "stop") == 0) abort_search();
    if (strcmp(line, "isready") == 0) uci_print("readyok\n");
    if (strcmp(line, "ucinewgame") == 0) {
        if (searching)
            abort_search();
        else
            new_game(pos);
    }
    // "position" and "go" never touch a position under search: the search
    // ends as by "stop" and the line runs after its bestmove.
    if (strncmp(line, "position", 8) == 0) {
        if (searching) {
            abort_search();
            defer_line(line);
        } else {
            position_command(pos, argument_text(line, 8));
        }
    }
    if (strncmp(line, "go", 2) == 0) {
        if (searching) {
            abort_search();
            defer_line(line);
        } else {
            go_command(pos, line);
            if (position_valid) run_search(pos);
        }
    }
}

void send_uci_id() {
    uci_print("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    uci_print("id author the ostrel developers\n");
    uci_print("id build C++20 bitboard alpha-beta searcher\n");
    uci_print("id protocol UCI\n");
    uci_print("option name Hash type spin default 128 min 4 max 16384\n");
    uci_print("option name Pawn Hash type spin min 1 max 1024 default 2\n");
    uci_print("option name MultiProcessing type check default true\n");
    uci_print("option name NumCPUs type spin min 1 max %d default %d\n", MAX_THREADS, num_cpus);
    uci_print("option name Threads type spin default %d min 1 max %d\n", num_cpus, MAX_THREADS);
    uci_print("option name Ponder type check default false\n");
    uci_print(
        "option name Move on Ponderhit type combo var Never var Sometimes var Always default Sometimes\n");
    uci_print("option name Move Overhead type spin default 0 min 0 max 5000\n");
    uci_print("option name MultiPV type spin default 1 min 1 max 64\n");
    uci_print("option name Clear Hash type button\n");
    uci_print("option name UCI_AnalyseMode type check default false\n");
    uci_print("option name UCI_Chess960 type check default false\n");
    uci_print("option name UCI_LimitStrength type check default false\n");
    uci_print("option name UCI_Elo type spin default %d min %d max %d\n", ELO_MIN, ELO_MIN, ELO_MAX);
    uci_print("option name UCI_ShowWDL type check default false\n");
    uci_print("option name Debug Log File type string default <empty>\n");
    if (syzygy_available()) {
        uci_print("option name SyzygyPath type string default <empty>\n");
        uci_print("option name SyzygyProbeDepth type spin default 1 min 1 max 100\n");
        uci_print("option name Syzygy50MoveRule type check default true\n");
        uci_print("option name SyzygyProbeLimit type spin default 7 min 0 max 7\n");
    }
    uci_print("uciok\n");
}

void new_game(Position& pos) {
    // 1. Empty board, fresh state stack.
    memset(pos.board, 0, sizeof(pos.board));
    memset(pos.state_stack, 0, 256 * sizeof(PositionState));
    pos.state = pos.state_stack;
    pos.side = WHITE;
    pos.ply = 0;
    pos.state->castling = 15;
    set_standard_castling();
    pos.state->ep_square = 0;
    pos.state->reversible = 0;
    pos.key_history_count = 0;

    // 2. The values the search carries from one search to the next.
    previous_root_depth = 1000;
    instant_move_allowed = 0;
    new_game_pending = true;

    // 3. The initial position.
    static constexpr uint8_t back_rank[8] = {W_ROOK, W_KNIGHT,       W_BISHOP_DARK, W_QUEEN,
                                             W_KING, W_BISHOP_LIGHT, W_KNIGHT,      W_ROOK};
    static constexpr uint8_t black_back_rank[8] = {B_ROOK, B_KNIGHT,      B_BISHOP_LIGHT, B_QUEEN,
                                                   B_KING, B_BISHOP_DARK, B_KNIGHT,       B_ROOK};
    for (int f = 0; f < 8; f++) {
        pos.board[make_square(f, 0)] = back_rank[f];
        pos.board[make_square(f, 1)] = W_PAWN;
        pos.board[make_square(f, 6)] = B_PAWN;
        pos.board[make_square(f, 7)] = black_back_rank[f];
    }

    // 4. Every redundant field and key.
    derive_and_check(pos);
    evaluate(pos);

    // 5. Fresh tables ("ucinewgame" keeps their sizes).
    hash_clear();
    eval_cache_clear();
    clear_gain();
    pawn_hash_clear();
    reset_history();
}

void abort_search() {
    if (!searching) return;
    stop_requested = true;
    root_position.stop = 1;
    if (polled_position) polled_position->stop = 1;
    smp_stop_search();
}

void engine_init() {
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
    // narrow), not the machine's: more threads than those only take turns.
    int processors = usable_processor_count();
    ponder_option = false;
    ponderhit_mode = 2;
    multiprocessing = true;
    num_cpus = processors < MAX_THREADS ? processors : MAX_THREADS;
    chess960 = false;

    // 4. to 7. Search threads, pawn hash, transposition table, history.
    smp_init(search_split_point);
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
