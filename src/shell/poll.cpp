// Input polling during a search. The engine has no input thread: the search
// calls poll_input every 4096 White moves of the main thread and after each
// iteration, and the poll checks the clock and runs the waiting command lines.
#include "shell/poll.h"

#include "platform/platform.h"
#include "search/search.h"
#include "shell/report.h"
#include "shell/session.h"
#include "smp/smp.h"

namespace {

// No more commands will come. A search that ends by a limit of its own runs
// on and reports; one that would wait for "stop" for ever (infinite, no depth
// or clock, or pondering) is ended as by "stop". The command loop exits after.
void input_ended_during_search() {
    if (pondering || (no_time_limit && !go_explicit_limit)) abort_search();
}

// Reads and runs the waiting lines until none is left or the search has been
// told to stop: after that, lines wait in the input for the command loop.
void run_waiting_lines(Position& pos) {
    while (!stop_requested && input_available()) {
        if (input_at_end()) {
            input_ended_during_search();
            return;
        }
        poll_read_command(pos);
    }
}

} // namespace

int (*think_time_left_hook)() = [] { return 0; };

void (*read_command_hook)(Position& pos) = nullptr;

void poll_read_command(Position& pos) {
    if (read_command_hook) read_command_hook(pos);
}

bool input_available() { return input_line_waiting(); }

void poll_input(Position& pos, int depth) {
    if (!searching || stop_requested) return;
    polled_position = &pos;

    const int64_t elapsed = search_elapsed_us();

    // A level's node cap ends the search, pondering or not, without a "stop":
    // the result still waits for "ponderhit" or the level's think time.
    if (strength_limits.node_cap && first_iteration_complete && !pos.stop &&
        total_nodes() >= strength_limits.node_cap) {
        abort_search();
        stop_requested = false;
    }
    if (!pondering) {
        if (depth == depth_limit) abort_search();
        if (elapsed - last_info_us > 1000000) print_info_time(elapsed);
        // The time and node limits wait for the first complete iteration (a
        // one-ply search takes well under a millisecond): a spent budget
        // still plays a searched move, not the first one generated.
        if (first_iteration_complete) {
            if (elapsed > hard_limit_us) abort_search();
            if (node_limit && total_nodes() >= node_limit) abort_search();
        }
        // After an iteration: a proven mate within the asked number of moves.
        if (mate_limit && depth > 0 && root_score <= VALUE_MATE &&
            root_score >= VALUE_MATE + 1 - 2 * mate_limit)
            abort_search();
        if (depth < 0 || depth >= 8) {
            if (!score_dropped && elapsed >= soft_limit_us) abort_search();
            if (easy_move && elapsed >= easy_limit_us) abort_search();
            if (!best_move_changed && elapsed >= stable_limit_us && !score_dropped) abort_search();
        }
    }
    run_waiting_lines(pos);
}

bool result_on_hold() {
    return searching && !stop_requested &&
           (pondering || ((go_infinite || mate_limit) && no_time_limit && !go_explicit_limit) ||
            think_time_left_hook() > 0);
}

void wait_for_stop(Position& pos) {
    polled_position = &pos;
    while (result_on_hold()) {
        const int think_ms = think_time_left_hook();
        // A think time that ran out since the test above ends the wait now,
        // not after a full wait for input.
        if (think_ms == 0 && !result_on_hold()) break;
        input_wait(think_ms > 0 && think_ms < 250 ? think_ms : 250);
        poll_input(pos, 0);
    }
}
