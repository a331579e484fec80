// The evaluation's terms for the "eval" command: the steps of a full
// evaluation, with the accumulator read between the term functions.
#include "eval/trace.h"

#include "board/tables.h"
#include "eval/activity.h"
#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pst.h"

namespace {

// Weights the opening half by phase and the endgame half by 32 - phase; the division drops the
// fraction towards zero. Opening 10 and endgame 20 at phase 8 give (80 + 480) / 32 = 17.
inline int blend(int32_t packed, int phase) {
    return (score_opening(packed) * phase + score_endgame(packed) * (32 - phase)) / 32;
}

EvalTermScore net(int total) { return {0, 0, total, false}; }

// White's and Black's part of a packed White's-view sum.
EvalTermScore sides(int32_t white_part, int32_t black_part, int phase) {
    // Black's part is negative when it favours Black, hence the sign change: parts blending to 50
    // and -30 give w = 50, b = 30 and a total of 20.
    const int w = blend(white_part, phase), b = -blend(black_part, phase);
    return {w, b, w - b, true};
}

} // namespace

const char* eval_term_name(int group) {
    static const char* const NAMES[TERM_GROUP_COUNT] = {"Material",     "Piece squares", "Pawns",
                                                        "Pieces",       "King safety",   "Passed pawns"};
    // An index outside the groups yields "?" instead of reading past the array.
    return group >= 0 && group < TERM_GROUP_COUNT ? NAMES[group] : "?";
}

void trace_evaluation(Position& pos, EvalTrace& trace) {
    PositionState* st = pos.state;
    trace = EvalTrace{};
    for (EvalTermScore& t : trace.term) t = net(0);

    const MaterialScore material = material_lookup(pos);
    trace.phase = material_phase(st->material_index);
    trace.scale = material.scale;
    trace.term[TERM_MATERIAL] = net(material.value);
    // With phase 0 the block below is skipped, so the other five groups stay at zero.
    trace.pawn_ending = trace.phase == 0;

    if (!trace.pawn_ending) {
        PawnHashEntry entry;
        pawn_entry_for(pos, entry);
        const int phase = trace.phase;

        int32_t pst_white = 0, pst_black = 0;
        for (int sq = 0; sq < 64; sq++) {
            const int piece = pos.board[sq];
            // Bit 3 of the piece code marks Black, whose table rows are already negated, so both
            // sums are in White's view.
            if (piece) (piece & 8 ? pst_black : pst_white) += pst[piece][sq];
        }
        trace.term[TERM_PIECE_SQUARE] = sides(pst_white, pst_black, phase);
        trace.term[TERM_PAWNS] = net(blend(entry.pawn_score, phase));

        // The accumulator of step 8 of the evaluation, read after each call.
        const int wk = pos.white_king_sq, bk = pos.black_king_sq;
        EvalContext ctx;
        start_eval_context(ctx, pos, entry, 0);

        evaluate_pieces_white(pos, ctx);
        const int32_t white_pieces = ctx.score;
        evaluate_pieces_black(pos, ctx);
        const int32_t black_pieces = ctx.score - white_pieces;
        trace.term[TERM_PIECES] = sides(white_pieces, black_pieces, phase);

        ctx.attacks[WHITE] |= KING_ATTACKS[wk];
        ctx.attacks[BLACK] |= KING_ATTACKS[bk];
        // King attacks are symmetric, so one test covers both directions; each king is then
        // entered as a checker for its own side.
        if (KING_ATTACKS[wk] & bit(bk)) {
            ctx.checkers[WHITE] |= bit(wk);
            ctx.checkers[BLACK] |= bit(bk);
        }
        // The accumulator only grows by addition from call to call, so each group is the
        // difference around its call.
        int32_t before = ctx.score;
        evaluate_king_safety(pos, ctx);
        trace.term[TERM_KING_SAFETY] = net(blend(ctx.score - before, phase));
        before = ctx.score;
        evaluate_passed_pawns(pos, ctx);
        trace.term[TERM_PASSED] = net(blend(ctx.score - before, phase));

        // Blended once as a whole: two opening scores of 1 at phase 16 each round to 0 alone, but
        // together give 1.
        const int32_t positional = entry.pawn_score + st->pst_score + ctx.score;
        trace.before_scaling = material.value + blend(positional, phase);
    } else {
        trace.before_scaling = material.value;
    }

    // The result itself: a full window never takes the lazy exit.
    evaluate(pos);
    // The stored score is from the side to move's view, so it is negated when Black is to move.
    trace.final_score = pos.side == WHITE ? st->eval : -st->eval;
}
