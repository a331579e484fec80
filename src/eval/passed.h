// Passed-pawn terms that depend on the pieces: the path ahead of each passed
// pawn recorded in the pawn-hash entry (free, blocked, controlled), with the
// rook-ending and queen-ending corrections. Runs last in a full evaluation,
// on the completed attack maps.
#pragma once

#include "eval/activity.h"

void evaluate_passed_pawns(Position& pos, EvalContext& ctx);
