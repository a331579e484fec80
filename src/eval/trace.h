// The evaluation taken apart, for the "eval" command: the score of each group
// of terms, for White and for Black where the evaluation computes the two
// sides apart, and the final score. Filled only on request, by its own walk
// through the same term functions the evaluation calls, so that the
// evaluation itself carries no bookkeeping.
#pragma once

#include "board/position.h"

enum EvalTermGroup {
    TERM_MATERIAL,     // the material table's value
    TERM_PIECE_SQUARE, // the piece-square tables
    TERM_PAWNS,        // pawn structure and king shelter (the pawn-hash entry)
    TERM_PIECES,       // mobility, threats, files, outposts, pins, blocked pawns
    TERM_KING_SAFETY,  // attacks on the king zone, loose pawns, shut-in rooks, double threats
    TERM_PASSED,       // the passed pawns' paths
    TERM_GROUP_COUNT
};

// One group in centipawns, its opening and endgame halves already blended by
// the game phase. `white` and `black` are each seen from that side (positive
// is good for it) and only meaningful when `split`; total = white - black.
struct EvalTermScore {
    int white, black, total;
    bool split;
};

struct EvalTrace {
    EvalTermScore term[TERM_GROUP_COUNT];
    int phase;           // 32 with every piece on, 0 with kings and pawns only
    int scale;           // the material table's scale, in 128ths
    bool pawn_ending;    // only kings and pawns: the pawn-ending evaluation replaced the terms
    int before_scaling;  // material plus the blended positional sum, White's view
    int final_score;     // the evaluation's result, White's view
};

// Traces the current position of pos (any side to move). Runs evaluate as
// well, whose result is final_score; the rows' sum differs from it by the
// scaling, the damping and the draw rules (and by the rounding of each row).
void trace_evaluation(Position& pos, EvalTrace& trace);

// Names of the groups as the "eval" table prints them.
const char* eval_term_name(int group);
