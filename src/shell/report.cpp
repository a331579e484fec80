// Search reports. The principal variation is not kept in a list by the search:
// it is walked here, move by move, through the PV table and the main table,
// playing each move on the searched position and taking them all back after.
#include "shell/report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "eval/evaluate.h"
#include "movegen/picker.h"
#include "platform/platform.h"
#include "search/common.h"
#include "search/search.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "shell/output.h"
#include "shell/session.h"
#include "shell/wdl.h"
#include "smp/smp.h"

Move ponder_move = 0;
Move ponder_move_parent = 0;
int64_t last_info_us = 0;
int64_t search_start_clock = 0;

namespace {

constexpr int PV_MAX_KEYS = 250;

// Plays m for the side to move without letting the move count reach the poll:
// the walk is bookkeeping, not search.
void play_quietly(Position& pos, Move m) {
    pos.nodes--;
    if (pos.side == WHITE) {
        if ((poll_counter & poll_mask) != 0) poll_counter--;
        make_move_white(pos, m);
    } else {
        make_move_black(pos, m);
    }
}

// Takes back every record above `base` (a 0 move is a null move).
void take_back_to(Position& pos, PositionState* base) {
    while (pos.state > base) {
        Move m = pos.state->move;
        if (m == 0)
            unmake_null_move(pos);
        else if (pos.side == BLACK)
            unmake_move_white(pos, m);
        else
            unmake_move_black(pos, m);
    }
}

// After a move and the evaluation that fills the attack sets: true when the
// side that moved has left its king attacked.
bool mover_in_check(const Position& pos) {
    if (pos.side == BLACK) return (pos.piece_bb[W_KING] & pos.state->black_attacks) != 0;
    return (pos.piece_bb[B_KING] & pos.state->white_attacks) != 0;
}

bool pseudo_legal(const Position& pos, uint32_t m) {
    return pos.side == WHITE ? is_pseudo_legal_white(pos, m) : is_pseudo_legal_black(pos, m);
}

// The stored reply for a key: the PV table first, then the main table.
Move stored_move(uint64_t key) {
    const PvHashEntry* pv = pv_hash + (key & PV_HASH_MASK);
    for (int i = 0; i < 4; i++)
        if (pv[i].key == key && pv[i].move) return pv[i].move;
    const HashEntry* e = hash_table + (hash_mask & key);
    for (int i = 0; i < 4; i++)
        if (e[i].lock == hash_lock(key) && e[i].move) return e[i].move;
    return 0;
}

// Room for another record on the state stack and in the key history.
bool room_for_move(const Position& pos) {
    return pos.state - pos.state_stack + 2 < STATE_STACK_SIZE && pos.key_history_count + 2 < KEY_HISTORY_SIZE;
}

} // namespace

MoveText move_text(Move m) {
    MoveText t{};
    if (m == 0) {
        strcpy(t.s, "NULL");
        return t;
    }
    int from = move_from(m), to = move_to(m);
    t.s[0] = char('a' + file_of(from));
    t.s[1] = char('1' + rank_of(from));
    t.s[2] = char('a' + file_of(to));
    t.s[3] = char('1' + rank_of(to));
    static constexpr char promo[8] = {0, 0, 0, 0, 'n', 'b', 'r', 'q'};
    t.s[4] = promo[move_kind(m) >> 12];
    return t;
}

ScoreText score_text(int score) {
    ScoreText t{};
    if (score > 28976)
        snprintf(t.s, sizeof(t.s), "mate %d", (30001 - score) / 2);
    else if (score < -28976)
        snprintf(t.s, sizeof(t.s), "mate %d", (-30000 - score) / 2);
    else
        snprintf(t.s, sizeof(t.s), "cp %d", score);
    return t;
}

uint64_t total_nodes() { return smp_total_nodes(root_position); }

namespace {

// " tbhits N" while tables are loaded, else nothing.
struct TbHitsText {
    char s[32];
};
TbHitsText tbhits_text() {
    TbHitsText t{};
    if (syzygy_largest > 0) snprintf(t.s, sizeof(t.s), " tbhits %" PRIu64, syzygy_hits());
    return t;
}

} // namespace

namespace {

// One "info depth ... pv ..." line: the variation from `first` walked through
// the tables, `score` with its bound text. `line` is the MultiPV number (0: no
// multipv token, the ordinary single-line report); only the first line's walk
// sets the ponder move. The final line of a search (no longer `searching`)
// also says how full the main table is.
void print_pv_line(Position& pos, int64_t elapsed_us, Move first, int score, const char* bound, int line) {
    uint64_t nodes = total_nodes();

    // Selective depth: the records the search wrote above its root.
    int seldepth = 0;
    for (int i = 1; i < STATE_STACK_SIZE && pos.state_stack[i].key != 0; i++) seldepth++;
    if (seldepth < 5) seldepth = 0;

    uint64_t time = uint64_t(elapsed_us > 0 ? elapsed_us : 0) / 1000;
    uint64_t nps = time ? nodes / time * 1000 : 0;

    // The principal variation. Only the walk's own second move may become the
    // ponder move: a one-move variation leaves none. The walk ends where the
    // game would: at a position that repeats one earlier in the game or in the
    // line, and after a move that reaches the fifty-move limit.
    static char pv_text[PV_MAX_KEYS * 6 + 8];
    uint64_t keys[PV_MAX_KEYS + 1];
    int key_count = 0;
    PositionState* base = pos.state;
    keys[key_count++] = pos.state->key;
    Move m = first;
    const bool sets_ponder = line <= 1;
    if (sets_ponder) {
        ponder_move = 0;
        ponder_move_parent = m;
    }
    size_t length = 0;
    int played = 0;
    while (m != 0 && room_for_move(pos)) {
        play_quietly(pos, m);
        evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, 0);
        if (mover_in_check(pos)) break; // a stored move that is not legal here ends the line
        played++;
        if (played == 2 && sets_ponder) ponder_move = m;
        MoveText t = move_text(m);
        size_t n = strlen(t.s);
        memcpy(pv_text + length, t.s, n);
        length += n;
        pv_text[length++] = ' ';

        uint64_t key = pos.state->key;
        bool repeated = is_draw(pos);
        for (int i = 0; i < key_count; i++) repeated |= keys[i] == key;
        if (repeated) break;
        keys[key_count++] = key;

        Move next = stored_move(key);
        if (next == 0 || !pseudo_legal(pos, next) || key_count >= PV_MAX_KEYS) break;
        m = next;
    }
    if (length > 0 && pv_text[length - 1] == ' ') length--;
    pv_text[length] = 0;
    take_back_to(pos, base);

    char extra[40] = "";
    if (!searching) snprintf(extra, sizeof(extra), " hashfull %d", hash_full_permille());
    char multipv[24] = "";
    if (line > 0) snprintf(multipv, sizeof(multipv), " multipv %d", line);
    // "wdl W D L" (UCI_ShowWDL) follows the score and its bound.
    const WdlText wdl = wdl_text(pos, first, score);
    char bound_wdl[48];
    snprintf(bound_wdl, sizeof(bound_wdl), "%s%s", bound, *bound ? wdl.s : wdl.s + (*wdl.s ? 1 : 0));
    // Without a move (no legal move at the root) the line has no "pv" part.
    char pv_part[sizeof(pv_text) + 8] = "";
    if (length > 0) snprintf(pv_part, sizeof(pv_part), " pv %s", pv_text);
    const bool bare = !length && !*bound_wdl;
    uci_print("info depth %d seldepth %d time %" PRIu64 " nodes %" PRIu64 " nps %" PRIu64 "%s%s%s score %s%s%s%s\n",
              root_depth / 2, seldepth, time, nodes, nps, tbhits_text().s, extra, multipv, score_text(score).s,
              bare ? "" : " ", bound_wdl, pv_part);
}

} // namespace

// Where the tables ranked the root, a line shows their value (exact), not the
// search's own score that chose among the moves of the same result.
void print_info_pv(Position& pos, int64_t elapsed_us, int alpha, int score, int beta) {
    const int shown = syzygy_shown_score(score);
    const char* bound = shown != score ? "" : score <= alpha ? "upperbound" : score >= beta ? "lowerbound" : "";
    print_pv_line(pos, elapsed_us, root_best_move, shown, bound, 0);
}

void print_info_lines(Position& pos, int64_t elapsed_us) {
    // A strength limit searches more lines than it shows. Its final report ends
    // with the line of the move played (the first one), so that a GUI that
    // keeps the last line annotates the move with its own score.
    const int shown = multi_pv_count < strength_limits.lines_shown ? multi_pv_count : strength_limits.lines_shown;
    const bool played_last = strength_limits.on && !searching;
    for (int i = 0; i < shown; i++) {
        const int k = played_last ? shown - 1 - i : i;
        print_pv_line(pos, elapsed_us, multi_pv_moves[k], syzygy_shown_score(multi_pv_scores[k]), "", k + 1);
    }
}

void print_info_string(const char* text) { uci_print("info string %s\n", text); }

void print_info_depth(int plies) { uci_print("info depth %d\n", plies); }

void print_info_currmove(Move m, int number) {
    uci_print("info currmove %s currmovenumber %d\n", move_text(m).s, number);
}

void report_search_started() {
    new_game_pending = false;
    search_start_clock = process_clock_ms();
    ponder_move = 0;
}

void print_info_time(int64_t elapsed_us) {
    uint64_t nodes = total_nodes();
    last_info_us = elapsed_us;
    uint64_t time = uint64_t(elapsed_us > 0 ? elapsed_us : 0) / 1000;
    uint64_t nps = time ? nodes / time * 1000 : 0;
    int cpuload = time ? int(1000 * (process_clock_ms() - search_start_clock) / int64_t(time)) : 0;
    uci_print("info time %" PRIu64 " nodes %" PRIu64 " nps %lld%s hashfull %d cpuload %d\n", time, nodes,
              (long long)nps, tbhits_text().s, hash_full_permille(), cpuload);
}

void print_bestmove(Position& pos) {
    Move best = root_best_move;
    if (best == 0) {
        uci_print("bestmove 0000\n"); // UCI's null move: no legal move
        return;
    }
    // The ponder move must be a legal reply to the bestmove: the GUI plays it
    // in its next position line. Take the latest variation's second move when
    // that variation began with the bestmove, else the stored reply for the
    // position after it; check it on the board, else leave the ponder part out.
    uint64_t saved_nodes = pos.nodes;
    uint64_t saved_poll_counter = poll_counter;
    PositionState* base = pos.state;
    Move reply = 0;
    if (room_for_move(pos)) {
        play_quietly(pos, best);
        evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, 0);
        Move candidates[2] = {ponder_move_parent == best ? ponder_move : Move(0),
                              stored_move(pos.state->key)};
        PositionState* after_best = pos.state;
        for (Move c : candidates) {
            if (c == 0 || reply != 0 || !pseudo_legal(pos, c)) continue;
            play_quietly(pos, c);
            evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, 0);
            if (!mover_in_check(pos)) reply = c;
            take_back_to(pos, after_best);
        }
        take_back_to(pos, base);
    }
    pos.nodes = saved_nodes;
    poll_counter = saved_poll_counter;
    if (reply)
        uci_print("bestmove %s ponder %s\n", move_text(best).s, move_text(reply).s);
    else
        uci_print("bestmove %s\n", move_text(best).s);
}
