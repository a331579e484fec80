// Piece-square tables: an opening and an endgame bonus for every piece code on
// every square, packed as opening * 65536 + endgame. Computed at start-up from
// small per-file, per-rank and per-diagonal vectors. make/unmake keep the sum
// over all pieces in PositionState::pst_score.
#pragma once

#include <cstdint>

// Shared and read-only after start-up. Rows 0 and 8 (no piece) are zero; a
// Black row is the negated White row of the same kind on the vertically
// mirrored square: pst[c + 8][s] == -pst[c][s ^ 56].
extern int32_t pst[16][64];

// Fills pst. Called once at start-up, right after init_material_table and
// before any position is set up.
void init_pst();
