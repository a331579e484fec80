// One iteration of iterative deepening over the root move list: the first move
// with the full window, the others with a zero-window test and a re-search when
// they beat alpha. Keeps root_best_move, root_score and root_depth current,
// prints the progress lines, raises the flags the time control reads and leaves
// the list ordered by this iteration's scores for the next one.
#include "platform/platform.h"
#include "search/limits.h"
#include "search/nonpv.h"
#include "search/syzygy.h"
#include "smp/smp.h"

namespace {

// The info line for a new best move: exact below beta, a lower bound at beta.
bool report_due(int depth) {
    return (depth >= 13 && depth <= 80) || depth == 100 || depth == 120 || depth == 140 || depth == 160 ||
           depth == 180 || no_time_limit;
}

// Stable insertion sort of root_moves by their score keys, best first.
void sort_root_moves() {
    for (int i = 1; root_moves[i]; i++) {
        const MoveEntry e = root_moves[i];
        int j = i;
        while (j > 0 && (root_moves[j - 1] >> 16) < (e >> 16)) {
            root_moves[j] = root_moves[j - 1];
            j--;
        }
        root_moves[j] = e;
    }
}

// Makes root move i (m) and returns the depth its reply is searched to: one
// ply less, plus one half-ply for a capture, a check or a passed pawn reaching
// the fourth rank. Sets `check` when m gives check; prints the currmove line
// when one is due.
template <Side Us> int make_root_move(Position& pos, Move m, int depth, int i, bool& check) {
    const int piece = pos.board[move_from(m)];
    const int to = move_to(m);
    const bool capture =
        (pos.board[to] != EMPTY && move_kind(m) != MOVE_CASTLE) || move_kind(m) == MOVE_EP;

    make_move<Us>(pos, m);
    evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, m);
    check = gives_check<Us>(pos);
    const int ext = (capture || check || passed_pawn_move<Us>(pos, piece, to, 3)) ? 1 : 0;

    if (search_output && (no_time_limit || (depth >= 24 && search_elapsed_us() > 4000000)))
        search_hooks.report_currmove(m, i + 1);
    return depth - 2 + ext;
}

} // namespace

template <Side Us> int search_root(Position& pos, int alpha, int beta, int depth) {
    constexpr Side Them = Colour<Us>::them;

    // 1-3.
    const int beta1 = std::min(beta, VALUE_MATE);
    alpha = std::max(alpha, -VALUE_MATE);
    const int alpha0 = alpha;
    if (search_output && depth >= 9 && depth <= 70) search_hooks.report_depth(depth / 2);
    for (MoveEntry* p = root_moves; *p; p++) *p &= MOVE_MASK;
    int best = VALUE_NONE;

    // 4. The moves in list order.
    for (int i = 0; root_moves[i]; i++) {
        const Move m = Move(root_moves[i] & MOVE_MASK);
        bool check;
        const int d = make_root_move<Us>(pos, m, depth, i, check);

        int t;
        if (best == VALUE_NONE || depth <= 2) {
            t = -search_pv<Them>(pos, -beta1, -alpha, d, check);
        } else {
            // Zero-window test against alpha, then the re-searches.
            int u = alpha;
            bool confirmed = false; // the analysis probes already re-searched it as PV
            if (d <= 7) {
                u = check ? -search_low_check<Them>(pos, -alpha, d) : -search_low<Them>(pos, -alpha, d);
            } else {
                bool probed = false;
                if (d >= 16 && no_time_limit) {
                    // In analysis, climb to the full depth with cheap PV probes
                    // first, so that a move which beats alpha is known early.
                    probed = true;
                    for (int dd = d - 12; dd <= d; dd += 4) {
                        u = -search_pv<Them>(pos, -alpha - 1, -alpha, dd, check);
                        if (pos.stop || u <= alpha) {
                            probed = false;
                            break;
                        }
                    }
                }
                if (probed) {
                    best_move_changed = true;
                    easy_move = false;
                    confirmed = true;
                } else if (!pos.stop) {
                    u = check ? -search_node_check<Them, NODE_KIND_CUT>(pos, -alpha, d, 0)
                              : -search_node<Them, NODE_KIND_CUT>(pos, -alpha, d, 0);
                }
            }
            if (!confirmed && u > alpha && !pos.stop) {
                best_move_changed = true;
                easy_move = false;
                u = -search_pv<Them>(pos, -alpha - 1, -alpha, d, check);
            }
            if (u > alpha && !pos.stop) {
                t = -search_pv<Them>(pos, -beta1, -alpha, d, check);
                if (t <= alpha) t = alpha;
            } else {
                t = alpha;
            }
        }

        // 6. A stop discards the unfinished move. Where the tables ranked the
        // root and their order stands, every kept move has the tables' value
        // unless it mates (syzygy_root_score).
        unmake_move<Us>(pos, m);
        if (pos.stop) return 0;
        t = syzygy_root_score(t);

        // 7. Ordering key for the next iteration: the score offset by 32768.
        root_moves[i] = m | (uint32_t((t > alpha ? t : alpha0) + 32768) << 16);

        // 8. A new best move.
        if (t > best) {
            best = t;
            if (t > alpha) {
                root_best_move = m;
                root_score = t;
                root_depth = depth;
                if (search_output && report_due(depth)) {
                    if (t < beta1)
                        search_hooks.report_pv(pos, search_elapsed_us(), alpha0, t, beta1);
                    else
                        search_hooks.report_pv(pos, search_elapsed_us(), alpha0, beta1, alpha);
                }
                if (t < previous_iteration_score - 25) {
                    score_dropped = true;
                    easy_move = false;
                } else {
                    score_dropped = false;
                }
            }
        }
        if (t <= alpha && i == 0) {
            score_dropped = true;
            easy_move = false;
        }
        if (t > alpha) alpha = t;
        if (t >= beta1) break;
    }

    // 5. Stable re-sort by the score keys; unsearched moves keep key 0 and go last.
    sort_root_moves();

    // 6.
    root_depth = depth;
    return best;
}

// MultiPV: one iteration that gives the best multi_pv root moves exact scores.
// The first K moves are searched with the full window; every later move is
// tested against the K-th best score so far and, when it beats it, searched
// again for its exact score and takes that place. The list is then re-sorted
// by the scores (the K exact lines first, best first), and the lines are
// reported once the iteration is complete. No aspiration window.
template <Side Us> void search_root_multi(Position& pos, int depth) {
    constexpr Side Them = Colour<Us>::them;
    if (search_output && depth >= 9 && depth <= 70) search_hooks.report_depth(depth / 2);
    int count = 0;
    for (MoveEntry* p = root_moves; *p; p++, count++) *p &= MOVE_MASK;
    const int k_lines = std::min(multi_pv, count);
    const Move previous_best = root_best_move;

    int top[MULTI_PV_MAX]; // the best scores so far, best first
    int top_count = 0;
    for (int i = 0; root_moves[i]; i++) {
        const Move m = Move(root_moves[i] & MOVE_MASK);
        bool check;
        const int d = make_root_move<Us>(pos, m, depth, i, check);

        int t;
        bool exact = true;
        if (top_count < k_lines || depth <= 2) {
            t = -search_pv<Them>(pos, -VALUE_MATE, VALUE_MATE, d, check);
        } else {
            const int floor = top[k_lines - 1];
            int u;
            if (d <= 7)
                u = check ? -search_low_check<Them>(pos, -floor, d) : -search_low<Them>(pos, -floor, d);
            else
                u = check ? -search_node_check<Them, NODE_KIND_CUT>(pos, -floor, d, 0)
                          : -search_node<Them, NODE_KIND_CUT>(pos, -floor, d, 0);
            t = floor;
            if (u > floor && !pos.stop) t = -search_pv<Them>(pos, -VALUE_MATE, -floor, d, check);
            if (t <= floor) {
                t = floor;
                exact = false;
            }
        }
        unmake_move<Us>(pos, m);
        if (pos.stop) return;
        t = syzygy_root_score(t);

        root_moves[i] = m | (uint32_t(t + 32768) << 16);
        if (exact && (top_count < k_lines || t > top[k_lines - 1])) {
            int j = top_count < k_lines ? top_count++ : k_lines - 1;
            while (j > 0 && top[j - 1] < t) {
                top[j] = top[j - 1];
                j--;
            }
            top[j] = t;
        }
    }

    // Stable re-sort by the score keys: a move that only tied the K-th score
    // comes after the exact one that set it, which it followed in the list.
    sort_root_moves();

    root_best_move = Move(root_moves[0] & MOVE_MASK);
    root_score = top[0];
    root_depth = depth;
    if (root_best_move != previous_best) {
        best_move_changed = true;
        easy_move = false;
    }
    if (root_score < previous_iteration_score - 25) {
        score_dropped = true;
        easy_move = false;
    }
    multi_pv_count = k_lines;
    for (int k = 0; k < k_lines; k++) {
        multi_pv_moves[k] = Move(root_moves[k] & MOVE_MASK);
        multi_pv_scores[k] = top[k];
    }
    if (search_output) search_hooks.report_lines(pos, search_elapsed_us());
}

template void search_root_multi<WHITE>(Position&, int);
template void search_root_multi<BLACK>(Position&, int);

template int search_root<WHITE>(Position&, int, int, int);
template int search_root<BLACK>(Position&, int, int, int);

int search_root_white(Position& pos, int alpha, int beta, int depth) {
    return search_root<WHITE>(pos, alpha, beta, depth);
}
int search_root_black(Position& pos, int alpha, int beta, int depth) {
    return search_root<BLACK>(pos, alpha, beta, depth);
}
