/*
 * Defines the search limits with defaults that restrict nothing, and picks a strength-limited
 * search's move by weighted draw.
 */
#include "search/limits.h"

#include <cmath>

int depth_limit = 255;
int64_t hard_limit_us = TIME_INFINITE;
int64_t soft_limit_us = TIME_INFINITE;
int64_t easy_limit_us = TIME_INFINITE;
int64_t stable_limit_us = TIME_INFINITE;
bool no_time_limit = true;
bool go_explicit_limit = false;
bool go_infinite = false;

bool searching = false;
bool pondering = false;

uint64_t node_limit = 0;
int mate_limit = 0;
Move search_moves[SEARCH_MOVES_SIZE];
int search_move_count = 0;
int multi_pv = 1;

StrengthLimits strength_limits = {false, 0, 255, MULTI_PV_MAX, 0, 0, 0.0};

int pick_root_line(const int* scores, int count, const StrengthLimits& limits) {
    constexpr int MATE_SCORE = 28976; // beyond this a score is a proven mate
    // Leaving on a zero temperature also keeps the division below defined.
    if (count <= 1 || scores[0] > MATE_SCORE || limits.temperature <= 0) return 0;
    if (count > MULTI_PV_MAX) count = MULTI_PV_MAX;
    double weights[MULTI_PV_MAX];
    double total = 0;
    for (int i = 0; i < count; i++) {
        const int loss = scores[0] - scores[i];
        const bool allowed = loss <= limits.margin && scores[i] >= -MATE_SCORE;
        weights[i] = allowed ? std::exp(-double(loss) / limits.temperature) : 0.0;
        total += weights[i];
    }
    // The total is zero when even the best line is mated.
    if (total <= 0) return 0;
    double x = limits.draw * total;
    // Temperature 50, margin 50, scores 30 and -20: weights 1 and 0.368; draw 0.8 gives x = 1.094,
    // so index 1 is returned.
    for (int i = 0; i < count; i++) {
        if (x < weights[i]) return i;
        x -= weights[i];
    }
    // Rounding may carry x past the last weight; the best line then stands.
    return 0;
}
