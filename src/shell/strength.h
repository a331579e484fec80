// Limited strength ("UCI_LimitStrength", "UCI_Elo"): the search of a weaker
// player. With the limit on, each search is cut to a node budget and a depth
// that grow with the level, searches a few root moves with exact scores, and
// the move played is drawn among those within a level-dependent margin of the
// best, weighted by how much worse each is. The bestmove is held back until a
// think time drawn from the clock allocation has passed, so that the engine
// neither moves instantly nor spends a strong engine's time. With the limit
// off nothing here takes part in the search.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr int ELO_MIN = 1350;
constexpr int ELO_MAX = 2850;

extern bool limit_strength; // "UCI_LimitStrength"
extern int uci_elo;         // "UCI_Elo", ELO_MIN..ELO_MAX

// What a level means for the search. Interpolated between the calibrated
// anchor levels (strength.cpp).
struct StrengthLevel {
    uint64_t nodes;  // node budget of a search (0: none)
    int depth;       // iteration limit in plies (255: none)
    int lines;       // root moves searched with exact scores
    int temperature; // centipawns: a move this much worse is e (2.718...) times less likely
    int margin;      // centipawns: moves further below the best are never played
};
StrengthLevel strength_level(int elo);

// Picks the index of the move to play among `count` lines with exact scores,
// best first, for the given level; `random` is a uniform draw in [0, 1).
// A mate for the side to move is always taken, a line that is mated never
// chosen while another exists.
int strength_pick(const int* scores, int count, const StrengthLevel& level, double random);

// The go command's part: with the limit on, tightens the limits just parsed
// (node budget, depth, root lines, poll interval) and draws the think time.
void strength_go(Position& pos);

// Wraps the poll, the hold, the MultiPV report and the bestmove hooks that the
// shell has installed; each wrapper does what it wraps when the limit is off.
void strength_install_hooks();
