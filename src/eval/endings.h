// King and pawn endings: when only kings and pawns are left the whole piece
// evaluation is replaced by these (pawn races, rook-pawn draws, exact KPK).
#pragma once

#include "board/position.h"
#include "eval/pawns.h"

// White / Black to move. m and scale come from the material lookup, entry is
// the caller's copy of the pawn-hash slot (recomputed here on a key mismatch).
// Writes pos.state->eval and the attack maps for pawns and kings.
void evaluate_pawn_ending_white(Position& pos, int m, int scale, PawnHashEntry& entry);
void evaluate_pawn_ending_black(Position& pos, int m, int scale, PawnHashEntry& entry);
