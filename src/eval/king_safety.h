// King safety: shelter and storm from the pawn hash, the enemy pieces bearing
// on the king zone (counted by the piece walk), loose pawns next to the king,
// rooks shut in by their own king and kings cut off on the edge file. Runs
// after both piece walks, with the king zones already in the attack maps; also
// adds the double-threat terms.
#pragma once

#include "eval/activity.h"

void evaluate_king_safety(Position& pos, EvalContext& ctx);
