// Limited strength. The search itself is the ordinary one; this file only
// narrows its limits at "go", stops it at the level's node budget or depth
// through the poll, holds the bestmove for the think time, and picks the move
// played among the root lines.
#include "shell/strength.h"

#include <cmath>

#include "board/make_move.h"
#include "platform/platform.h"
#include "search/search.h"
#include "shell/poll.h"
#include "shell/report.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "smp/smp.h"

bool limit_strength = false;
int uci_elo = ELO_MIN;

namespace {

// Calibrated anchor levels (README, "Limited strength"): between two anchors
// the node budget is interpolated geometrically, the rest linearly.
struct Anchor {
    int elo;
    StrengthLevel level;
};
constexpr Anchor ANCHORS[] = {
    {1350, {3500, 6, 4, 40, 145}},
    {1600, {7000, 7, 4, 29, 110}},
    {2000, {150000, 15, 2, 5, 28}},
    {2200, {0, 255, 1, 0, 0}}, // full strength from here up
};
constexpr int ANCHOR_COUNT = int(sizeof(ANCHORS) / sizeof(ANCHORS[0]));

// The state of the running search (main thread only).
bool active = false;        // the limit applies to this search
StrengthLevel current{};    // its level
int64_t think_target_us = 0; // the bestmove waits until this much time has passed

void (*previous_make_poll)(Position&, int) = nullptr;
void (*previous_search_poll)(Position&, int) = nullptr;
bool (*previous_hold)() = nullptr;
void (*previous_wait)(Position&) = nullptr;
void (*previous_lines)(Position&, int64_t) = nullptr;
void (*previous_bestmove)(Position&) = nullptr;

// The move choice's and the think time's random draws: seeded from the clock
// at start-up, so that games differ from one run to the next.
uint64_t random_state = 1;

// Uniform in [0, 1); xorshift64*.
double random_unit() {
    random_state ^= random_state >> 12;
    random_state ^= random_state << 25;
    random_state ^= random_state >> 27;
    return double((random_state * 0x2545f4914f6cdd1dull) >> 11) / 9007199254740992.0;
}

// Ends the search at the level's budget. Unlike a "stop", this leaves the
// bestmove to wait for the think time (stop_requested stays clear, so a
// later "stop" still ends the wait at once).
void capped_poll(Position& pos, int depth, void (*previous)(Position&, int)) {
    // As the other limits, the budget waits for the first complete iteration:
    // the move played is always a searched one.
    if (active && searching && !stop_requested && !pondering && !pos.stop && first_iteration_complete) {
        const bool over = (current.nodes && total_nodes() >= current.nodes) || (depth > 0 && depth >= current.depth);
        if (over) {
            pos.stop = 1;
            abort_search();
            stop_requested = false;
        }
    }
    previous(pos, depth);
}
void capped_make_poll(Position& pos, int depth) { capped_poll(pos, depth, previous_make_poll); }
void capped_search_poll(Position& pos, int depth) { capped_poll(pos, depth, previous_search_poll); }

bool thinking() {
    return active && searching && !stop_requested && !pondering && search_elapsed_us() < think_target_us;
}

bool held() { return previous_hold() || thinking(); }

// The think time: commands are answered as they come ("stop", a new
// "position" or "go" end it; "quit" ends the process), the end of input ends
// it too.
void wait_for_think_time(Position& pos) {
    if (previous_hold()) previous_wait(pos);
    while (thinking()) {
        if (input_available()) {
            if (input_at_end()) break;
            poll_read_command(pos);
            continue;
        }
        // Never a negative wait: that would wait for input without limit.
        const int64_t left_ms = (think_target_us - search_elapsed_us()) / 1000 + 1;
        input_wait(int(left_ms < 1 ? 1 : left_ms > 50 ? 50 : left_ms));
    }
}

// The root lines shown are those the MultiPV option asks for; the extra
// lines searched for the choice stay hidden.
void limited_lines(Position& pos, int64_t elapsed_us) {
    const int saved = multi_pv_count;
    if (active && multi_pv_count > multipv_option) multi_pv_count = multipv_option;
    previous_lines(pos, elapsed_us);
    multi_pv_count = saved;
}

void limited_bestmove(Position& pos) {
    if (active && multi_pv_count > 1 && root_best_move == multi_pv_moves[0])
        root_best_move = multi_pv_moves[strength_pick(multi_pv_scores, multi_pv_count, current, random_unit())];
    previous_bestmove(pos);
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
    // The last anchor has no budget: towards it the budget keeps growing at
    // the rate of the step before, and the depth and the lines follow.
    double nodes_a = double(a.level.nodes);
    double nodes_b = b.level.nodes ? double(b.level.nodes)
                                   : nodes_a * nodes_a / double(ANCHORS[i - 1].level.nodes);
    l.nodes = uint64_t(std::lround(nodes_a * std::pow(nodes_b / nodes_a, t)));
    l.depth = b.level.depth == 255 ? mix(a.level.depth, 2 * a.level.depth) : mix(a.level.depth, b.level.depth);
    l.lines = mix(a.level.lines, b.level.lines);
    l.temperature = mix(a.level.temperature, b.level.temperature);
    l.margin = mix(a.level.margin, b.level.margin);
    return l;
}

int strength_pick(const int* scores, int count, const StrengthLevel& level, double random) {
    constexpr int MATE_SCORE = 28976;
    if (count <= 1 || scores[0] > MATE_SCORE || level.temperature <= 0) return 0;
    double weights[MULTI_PV_MAX];
    double total = 0;
    for (int i = 0; i < count && i < MULTI_PV_MAX; i++) {
        const int loss = scores[0] - scores[i];
        const bool allowed = loss <= level.margin && scores[i] >= -MATE_SCORE;
        weights[i] = allowed ? std::exp(-double(loss) / level.temperature) : 0.0;
        total += weights[i];
    }
    if (total <= 0) return 0;
    double x = random * total;
    for (int i = 0; i < count && i < MULTI_PV_MAX; i++) {
        if (x < weights[i]) return i;
        x -= weights[i];
    }
    return 0;
}

void strength_go(Position&) {
    active = limit_strength;
    if (!active) return;
    current = strength_level(uci_elo);
    if (current.lines > multi_pv) multi_pv = current.lines;
    // The budget is checked by the poll; a small one needs it often.
    if (current.nodes && current.nodes < 10000000) poll_mask = POLL_MASK_SHORT;
    // The think time: a share of the allocation, drawn anew for each move,
    // never past the hard limit. Without a clock or a movetime (analysis, or
    // "depth" or "nodes" alone) the bestmove does not wait.
    think_target_us = 0;
    if (hard_limit_us != TIME_INFINITE && !pondering) {
        const int64_t base = soft_limit_us != TIME_INFINITE ? soft_limit_us : hard_limit_us;
        think_target_us = int64_t(double(base) * (0.35 + 0.65 * random_unit()));
        if (think_target_us > hard_limit_us * 9 / 10) think_target_us = hard_limit_us * 9 / 10;
    }
}

void strength_install_hooks() {
    random_state = uint64_t(tick_count_ms()) * 0x9e3779b97f4a7c15ull | 1;
    previous_make_poll = make_poll_hook;
    make_poll_hook = capped_make_poll;
    previous_search_poll = search_hooks.poll;
    search_hooks.poll = capped_search_poll;
    previous_hold = search_hooks.result_on_hold;
    search_hooks.result_on_hold = held;
    previous_wait = search_hooks.wait_for_stop;
    search_hooks.wait_for_stop = wait_for_think_time;
    previous_lines = search_hooks.report_lines;
    search_hooks.report_lines = limited_lines;
    previous_bestmove = search_hooks.report_bestmove;
    search_hooks.report_bestmove = limited_bestmove;
}
