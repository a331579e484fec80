// Limited strength. The search itself is the ordinary one; this file only
// fills the search's record of caps at "go" (node budget, depth, root lines,
// pick rule) and decides how long the bestmove waits.
#include "shell/strength.h"

#include <cmath>

#include "board/make_move.h"
#include "platform/platform.h"
#include "search/search.h"
#include "shell/poll.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/wdl.h"

bool limit_strength = false;
int uci_elo = ELO_MIN;

namespace {

// Calibrated anchor levels (README, "Limited strength"): between two anchors
// the node budget is interpolated geometrically, the rest linearly. The top
// anchor has no node budget: it is full strength with a small choice among
// near-equal moves, so that its games differ.
struct Anchor {
    int elo;
    StrengthLevel level;
};
constexpr Anchor ANCHORS[] = {
    {1350, {3500, 6, 4, 40, 145, 0.125}},
    {1600, {10000, 7, 4, 29, 110, 0.15}},
    {2000, {150000, 15, 2, 5, 28, 0.1875}},
    {ELO_MAX, {0, 255, 2, 5, 15, 0.1875}},
};
constexpr int ANCHOR_COUNT = int(sizeof(ANCHORS) / sizeof(ANCHORS[0]));
static_assert(ANCHORS[ANCHOR_COUNT - 2].elo < ELO_MAX);

// Towards the top anchor the budget grows to this (about half of what full
// strength searches in a move at the reference clock on one thread), and the
// depth limit to twice the last one.
constexpr double FULL_STRENGTH_NODES = 500000;

// The top level's choice among its lines applies while both sides' material
// (P 1, N and B 3, R 5, Q 9; 78 at the start) is at least this.
constexpr int TOP_CHOICE_MATERIAL = 70;

// The reference clock's allocation: the budgets are those of a move given this
// much time (about the middle of a 10 s + 0.1 s game). A move given more time
// gets larger budgets, by a small power of the ratio (the anchors' growth):
// the reference's own levels gain from a longer clock mostly through a fuller
// table, much less than in proportion to the time, and its low levels less
// than its high ones. At 60 s + 0.6 s (moves of about 2 s) budgets grown by
// the fourth root left 1350 at 72 % against its reference in 29 games and
// budgets grown by the eighth root left 2000 at 33 % in 30.
constexpr double REFERENCE_ALLOCATION_US = 250000;
constexpr double BUDGET_SCALE_MIN = 0.25;
constexpr double BUDGET_SCALE_MAX = 8.0;

// The running search's think time (main thread only).
struct Think {
    bool on;              // the bestmove waits (a clock or a movetime)
    bool decided;         // target_us is set
    int64_t allocation_us;
    int64_t target_us;    // the bestmove waits until this much time has passed
    int recapture_square; // where the last move captured (-1: it did not)
};
Think think{};

// The move choice's and the think time's random draws, seeded at start-up from
// the clock and the process, so that games differ from one run to the next and
// between two processes started together.
uint64_t random_state = 1;

// Uniform in [0, 1); xorshift64*.
double random_unit() {
    random_state ^= random_state >> 12;
    random_state ^= random_state << 25;
    random_state ^= random_state >> 27;
    return double((random_state * 0x2545f4914f6cdd1dull) >> 11) / 9007199254740992.0;
}

// What the finished search says about the position.
PaceSigns pace_signs() {
    PaceSigns s;
    s.legal_moves = 0;
    while (root_moves[s.legal_moves]) s.legal_moves++;
    const Move best = multi_pv_count > 0 ? multi_pv_moves[0] : root_best_move;
    s.recapture = best && think.recapture_square >= 0 && int(move_to(best)) == think.recapture_square;
    s.best_plies = best_move_plies;
    s.searched_plies = root_depth / 2;
    s.gap = multi_pv_count > 1 ? multi_pv_scores[0] - multi_pv_scores[1] : 1000;
    return s;
}

} // namespace

StrengthLevel strength_level(int elo) {
    if (elo <= ANCHORS[0].elo) return ANCHORS[0].level;
    if (elo >= ANCHORS[ANCHOR_COUNT - 1].elo) return ANCHORS[ANCHOR_COUNT - 1].level;
    int i = 0;
    while (ANCHORS[i + 1].elo <= elo) i++;
    const Anchor& a = ANCHORS[i];
    const Anchor& b = ANCHORS[i + 1];
    const double t = double(elo - a.elo) / double(b.elo - a.elo);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    StrengthLevel l;
    const double nodes_a = double(a.level.nodes);
    const double nodes_b = b.level.nodes ? double(b.level.nodes) : FULL_STRENGTH_NODES;
    l.nodes = uint64_t(std::lround(nodes_a * std::pow(nodes_b / nodes_a, t)));
    l.depth = b.level.depth == 255 ? mix(a.level.depth, 2 * a.level.depth) : mix(a.level.depth, b.level.depth);
    l.lines = mix(a.level.lines, b.level.lines);
    l.temperature = mix(a.level.temperature, b.level.temperature);
    l.margin = mix(a.level.margin, b.level.margin);
    l.growth = a.level.growth + (b.level.growth - a.level.growth) * t;
    return l;
}

double strength_budget_scale(int64_t allocation_us, double growth) {
    if (allocation_us <= 0) return 1.0;
    const double s = std::pow(double(allocation_us) / REFERENCE_ALLOCATION_US, growth);
    return s < BUDGET_SCALE_MIN ? BUDGET_SCALE_MIN : s > BUDGET_SCALE_MAX ? BUDGET_SCALE_MAX : s;
}

int64_t strength_think_time_us(const PaceSigns& s, int64_t allocation_us, int64_t hard_us, double random) {
    double share;
    if (s.legal_moves <= 1) {
        share = 0.04 + 0.08 * random; // forced: at once
    } else if (s.recapture && s.best_plies <= 2 && s.gap >= 100) {
        share = 0.08 + 0.17 * random; // the obvious recapture
    } else {
        share = 0.35 + 0.6 * random;
        const bool close = s.gap <= 15;
        const bool changed_late = s.searched_plies >= 4 && s.best_plies >= 3 && s.best_plies >= s.searched_plies - 1;
        if (close && changed_late)
            share *= 3.0; // the critical moves: a player sits on them
        else if (close || changed_late)
            share *= 1.7;
        else if (s.gap >= 150 && s.best_plies <= 2)
            share *= 0.5; // one move stands out from the start
    }
    int64_t t = int64_t(double(allocation_us) * share);
    if (t > 4 * allocation_us) t = 4 * allocation_us;
    if (t > hard_us * 9 / 10) t = hard_us * 9 / 10;
    return t < 0 ? 0 : t;
}

void strength_go(Position& pos) {
    think = Think{};
    strength_limits = {false, 0, 255, MULTI_PV_MAX, 0, 0, 0.0};
    if (!limit_strength) return;
    const StrengthLevel level = strength_level(uci_elo);

    // The time the move is given: the clock's normal allocation, or the
    // movetime. Without either the reference budgets stand.
    int64_t allocation = 0;
    if (soft_limit_us != TIME_INFINITE)
        allocation = soft_limit_us;
    else if (hard_limit_us != TIME_INFINITE)
        allocation = hard_limit_us;
    const double scale = strength_budget_scale(allocation, level.growth);

    strength_limits.on = true;
    if (level.nodes) {
        strength_limits.node_cap = uint64_t(std::llround(double(level.nodes) * scale));
        if (strength_limits.node_cap < 1) strength_limits.node_cap = 1;
    }
    if (level.depth < 255) {
        const int depth = level.depth + int(std::lround(std::log2(scale)));
        strength_limits.depth_cap = depth < 1 ? 1 : depth > 254 ? 254 : depth;
    }
    strength_limits.lines_shown = multi_pv;
    // The top level chooses among its lines only in the opening: searching two
    // exact lines costs full strength about a ply and a half (it scored 35 %
    // where full strength scores 52 %), and the opening is where the same game
    // would otherwise come back every time.
    const int lines = !level.nodes && wdl_material(pos) < TOP_CHOICE_MATERIAL ? 1 : level.lines;
    if (lines > multi_pv) multi_pv = lines;
    strength_limits.temperature = level.temperature;
    strength_limits.margin = level.margin;
    strength_limits.draw = random_unit();
    // The budget is checked by the poll; a small one needs it often.
    if (strength_limits.node_cap && strength_limits.node_cap < 20000)
        poll_mask = 63;
    else if (strength_limits.node_cap && strength_limits.node_cap < 10000000)
        poll_mask = POLL_MASK_SHORT;

    // The think time, under a clock or a movetime; analysis ("infinite",
    // "depth" or "nodes" alone) does not wait.
    think.on = hard_limit_us != TIME_INFINITE;
    think.allocation_us = allocation;
    const PositionState* st = pos.state;
    think.recapture_square = st > pos.state_stack && st->move && st->captured ? int(move_to(st->move)) : -1;
}

int strength_think_time_left_ms() {
    if (!think.on || !searching || stop_requested || pondering) return 0;
    if (!think.decided) {
        think.target_us = strength_think_time_us(pace_signs(), think.allocation_us, hard_limit_us, random_unit());
        think.decided = true;
    }
    const int64_t left_us = think.target_us - search_elapsed_us();
    return left_us <= 0 ? 0 : int((left_us + 999) / 1000);
}

void strength_init() {
    think_time_left_hook = strength_think_time_left_ms;
    random_state = ((uint64_t(tick_count_ms()) * 0x9e3779b97f4a7c15ull) ^ (process_id() * 0xbf58476d1ce4e5b9ull)) | 1;
}
