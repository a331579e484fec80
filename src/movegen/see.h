// Static exchange test: does a move of the side to move survive the captures
// on its destination square? A threshold test (no worse than -60 centipawns
// for the mover), not a value; it stops as soon as the answer is certain.
#pragma once

#include "board/position.h"

// Only the origin and destination of `move` are read (kind and key bits are
// ignored, so a move-list entry may be passed as it is). The attack, blocker
// and pinner data of the current record must be filled (evaluate or
// compute_attack_maps). The position is not changed.
template <Side Us> bool see(const Position& pos, uint32_t move);
extern template bool see<WHITE>(const Position&, uint32_t);
extern template bool see<BLACK>(const Position&, uint32_t);
bool see_white(const Position& pos, uint32_t move);
bool see_black(const Position& pos, uint32_t move);

// Exchange values by piece code (both colours); the king's entry is its value
// as the moving piece.
extern const int SEE_VALUE[16];
