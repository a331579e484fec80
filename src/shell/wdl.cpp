// Win/draw/loss chances from the score and the material.
#include "shell/wdl.h"

#include <cmath>
#include <cstdio>

#include "eval/evaluate.h"
#include "search/syzygy.h"

bool show_wdl = false;

// Printed by tools/wdl_fit.py from the engine's self-play games (README,
// "Win/draw/loss").
const WdlConstants WDL_MODEL = {180.8828, -1.75166, 48.6130, -0.06293};

namespace {

constexpr int MATE_SCORE = 28976; // beyond this a score is a proven mate

// What the material alone says for one side: it cannot win. A side without
// mating material (no pawn and at most one minor piece), two knights against
// a bare king, and the lone-minor endings the evaluation knows as draws (the
// wrong bishop, the knight against a rook pawn on the seventh).
bool cannot_win(const Position& pos, Side us) {
    const int o = us == WHITE ? 0 : 8;
    const Bitboard* bb = pos.piece_bb;
    if (bb[W_ROOK + o] | bb[W_QUEEN + o]) return false;
    const int pawns = popcount(bb[W_PAWN + o]);
    const int knights = popcount(bb[W_KNIGHT + o]);
    const int minors = knights + popcount(bb[W_BISHOP_LIGHT + o] | bb[W_BISHOP_DARK + o]);
    if (pawns == 0 && minors <= 1) return true;
    if (pawns == 0 && knights == 2 && minors == 2) {
        const int e = 8 - o;
        const Bitboard enemy = bb[W_PAWN + e] | bb[W_KNIGHT + e] | bb[W_BISHOP_LIGHT + e] |
                               bb[W_BISHOP_DARK + e] | bb[W_ROOK + e] | bb[W_QUEEN + e];
        return enemy == 0;
    }
    return minors == 1 && lone_minor_cannot_win(pos, us);
}

} // namespace

int wdl_material(const Position& pos) {
    static constexpr int VALUE[8] = {0, 1, 3, 0, 3, 3, 5, 9}; // by piece kind, king 0
    int m = 0;
    for (int sq = 0; sq < 64; sq++) m += VALUE[pos.board[sq] & 7];
    return m;
}

Wdl wdl_of_score(int score, int material, const WdlConstants& c) {
    if (score > MATE_SCORE) return {1000, 0, 0};
    if (score < -MATE_SCORE) return {0, 0, 1000};
    const int m = material < 0 ? 0 : material > 78 ? 78 : material;
    double a = c.a0 + c.a1 * m;
    double b = c.b0 + c.b1 * m;
    if (a < 0) a = 0;
    if (b < 1) b = 1;
    const double s = score;
    const int win = int(std::lround(1000.0 / (1.0 + std::exp((a - s) / b))));
    const int loss = int(std::lround(1000.0 / (1.0 + std::exp((a + s) / b))));
    // With a >= 0 the two never sum above 1000 (before rounding).
    const int draw = 1000 - win - loss;
    if (draw < 0) return {win + draw, 0, loss};
    return {win, draw, loss};
}

Wdl position_wdl(const Position& pos, Move first, int score) {
    const bool mate = score < -MATE_SCORE || score > MATE_SCORE;
    if (!mate) {
        switch (syzygy_root_move_result(first)) {
        case SYZYGY_WIN:
            return {1000, 0, 0};
        case SYZYGY_DRAW:
            return {0, 1000, 0};
        case SYZYGY_LOSS:
            return {0, 0, 1000};
        default:
            break;
        }
    }
    Wdl w = wdl_of_score(score, wdl_material(pos));
    // A side that cannot win keeps its chances as draws (a mate found stands).
    if (!mate) {
        const Side us = pos.side == WHITE ? WHITE : BLACK;
        if (cannot_win(pos, us)) w = {0, w.draw + w.win, w.loss};
        if (cannot_win(pos, us == WHITE ? BLACK : WHITE)) w = {w.win, w.draw + w.loss, 0};
    }
    return w;
}

WdlText wdl_text(const Position& pos, Move first, int score) {
    WdlText t{};
    if (!show_wdl) return t;
    const Wdl w = position_wdl(pos, first, score);
    snprintf(t.s, sizeof(t.s), " wdl %d %d %d", w.win, w.draw, w.loss);
    return t;
}
