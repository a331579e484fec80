// Win/draw/loss chances from the score and the material.
#include "shell/wdl.h"

#include <cmath>
#include <cstdio>

#include "search/syzygy.h"

bool show_wdl = false;

// Printed by tools/wdl_fit.py from the engine's self-play games (README,
// "Win/draw/loss").
const WdlConstants WDL_MODEL = {164.1858, -1.40228, 62.7663, 0.36687};

namespace {

constexpr int MATE_SCORE = 28976; // beyond this a score is a proven mate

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
    if (score >= -MATE_SCORE && score <= MATE_SCORE) {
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
    return wdl_of_score(score, wdl_material(pos));
}

WdlText wdl_text(const Position& pos, Move first, int score) {
    WdlText t{};
    if (!show_wdl) return t;
    const Wdl w = position_wdl(pos, first, score);
    snprintf(t.s, sizeof(t.s), " wdl %d %d %d", w.win, w.draw, w.loss);
    return t;
}
