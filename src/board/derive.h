// Builds every redundant field of a Position and its current record from the
// board array, side, castling, en passant and half-move clock, and checks that
// the position is one the engine can search; an impossible one ends the process
// with "errore posizionale: <reason>". Sets position_valid on success.
#pragma once

#include "board/position.h"

void derive_and_check(Position& pos);
