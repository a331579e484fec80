// Piece-square tables: an opening and an endgame bonus for every piece code on
// every square, packed as opening * 65536 + endgame. Computed at start-up from
// small per-file, per-rank and per-diagonal vectors into the table the board
// owns (board/incremental.h). make/unmake keep the sum over all pieces in
// PositionState::pst_score.
#pragma once

#include <cstdint>

#include "board/incremental.h"

// Fills pst. Called once at start-up, right after init_material_table and
// before any position is set up.
void init_pst();
