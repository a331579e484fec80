// Limited strength ("UCI_LimitStrength", "UCI_Elo"): the search of a weaker
// player. With the limit on, the go command gives the search a record of caps
// (search/limits.h): a node budget and a depth that grow with the level and
// with the time the clock gives the move, a few root moves with exact scores,
// and the rule that draws the move played among those within a level-dependent
// margin of the best. The bestmove is held back for a think time that follows
// the position (fast for a forced move or an obvious recapture, longer where the
// best move changed or the scores are close). With the limit off the record is
// off and nothing here takes part in the search.
#pragma once

#include <cstdint>

#include "board/position.h"

// The announced range of "UCI_Elo". The maximum is the level at which full
// strength scores about 50 % against the reference at 10 s + 0.1 s (README,
// "Limited strength"); a value outside is clamped.
constexpr int ELO_MIN = 1350;
constexpr int ELO_MAX = 2250;

extern bool limit_strength; // "UCI_LimitStrength"
extern int uci_elo;         // "UCI_Elo", ELO_MIN..ELO_MAX

// What a level means for the search at the reference clock (10 s + 0.1 s).
// Interpolated between the calibrated anchor levels (strength.cpp).
struct StrengthLevel {
    uint64_t nodes;  // node budget of a search (0: none)
    int depth;       // iteration limit in plies (255: none)
    int lines;       // root moves searched with exact scores
    int temperature; // centipawns: a move this much worse is e (2.718...) times less likely
    int margin;      // centipawns: moves further below the best are never played
    double growth;   // the budgets grow with the move's time to this power (see strength_budget_scale)
};
StrengthLevel strength_level(int elo);

// How much the budgets of a level grow with the time the move is given:
// (allocation / reference allocation) ^ growth, within bounds (allocation_us:
// the clock's normal allocation, or the movetime; 0 for a search without a
// time, which keeps the reference budgets).
double strength_budget_scale(int64_t allocation_us, double growth);

// The think time of a limited move: what the finished search tells about the
// position, and the rule that turns it into the time the bestmove waits for.
struct PaceSigns {
    int legal_moves;    // root moves
    bool recapture;     // the best move takes back on the square of the last capture
    int best_plies;     // the iteration in which the best move became best
    int searched_plies; // the last complete iteration
    int gap;            // centipawns between the best and the second line (large if only one)
};
// allocation_us: the normal allocation (or the movetime); hard_us: the hard
// limit, which the result never reaches; random: a uniform draw in [0, 1).
int64_t strength_think_time_us(const PaceSigns& signs, int64_t allocation_us, int64_t hard_us, double random);

// The go command's part: with the limit on, fills the search's record of caps
// (strength_limits), raises the root lines and the poll rate, and prepares the
// think time; with the limit off, switches the record off.
void strength_go(Position& pos);

// Milliseconds the bestmove of the finished limited search still waits (0:
// none). Decided once, when first asked after the search (or, pondering, after
// "ponderhit"), from the search's results.
int strength_think_time_left_ms();

// Seeds the random draws (clock and process), once at start-up.
void strength_init();
