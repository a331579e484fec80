// Builds every redundant field of a Position and its current record from the
// board array, side, castling, en passant and half-move clock, and checks that
// the position is one the engine can search; an impossible one ends the process
// with "errore posizionale: <reason>". Sets position_valid on success. The
// record's evaluation and its attack, blocker and checker maps are left to the
// caller, which evaluates the position next (eval/evaluate.h).
#pragma once

#include "board/position.h"

// The last position set passed the check (false while one is being checked).
// Written by the command loop's thread only; the "go" command searches only a
// valid position.
extern bool position_valid;

void derive_and_check(Position& pos);
