// Passed pawns against the pieces.
#include "eval/passed.h"

#include "board/colour.h"
#include "board/tables.h"
#include "eval/material.h"

namespace {

constexpr int32_t S(int o, int e) { return make_score(o, e); }

// By rank index from the pawn's own side.
constexpr int32_t AHEAD_EMPTY[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
constexpr int32_t NO_OWN_AHEAD[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
constexpr int32_t NO_ENEMY_AHEAD[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
constexpr int32_t PATH_FREE[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
constexpr int32_t QUEEN_ENDING[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

constexpr Bitboard A_FILE_BITS = 0x0101010101010101ULL;
constexpr Bitboard B_FILE_BITS = 0x0202020202020202ULL;
constexpr Bitboard G_FILE_BITS = 0x4040404040404040ULL;
constexpr Bitboard H_FILE_BITS = 0x8080808080808080ULL;

// The terms of Us's passed pawns, in Us's view.
template <Side Us> int32_t passed_terms(const Position& pos, const EvalContext& ctx, unsigned files) {
    using C = Colour<Us>;
    constexpr Side Them = opposite(Us);
    // material_lookup must have stored this position's flags first. Outside the table it sets no
    // ending class, so neither the rook nor the queen branch below runs.
    const uint8_t ending = pos.state->material_flags & MF_CLASS_MASK;
    const Bitboard pawns = pos.piece_bb[C::pawn];
    const int king = C::king_sq(pos);
    int32_t score = 0;
    for (; files; files &= files - 1) {
        const Bitboard on_file = pawns & FILE_MASK[__builtin_ctz(files)];
        if (!on_file) continue;
        // Only the front pawn of a file is scored, so a doubled pawn behind it adds nothing. The
        // empty test above matters because the bit scan needs a set bit.
        const int sq = Us == WHITE ? msb(on_file) : lsb(on_file);
        const int r = C::relative_rank(rank_of(sq));
        // The bonus tables are all zero below index 3, and this also skips the rook-ending
        // penalties for such pawns.
        if (r < 3) continue;
        const Bitboard ahead = Us == WHITE ? RAY_NORTH[sq] : RAY_SOUTH[sq];

        if (ending == EC_ROOKS) {
            // With a white pawn on e7 and its rook on e8, the path terms give at most S(25, 50) +
            // S(20, 40), so the total ends at S(-55, -10) or lower.
            if (pos.piece_bb[C::rook] & ahead) score -= r == 6 ? S(100, 100) : r == 5 ? S(25, 25) : 0;
            if (ahead & bit(king)) {
                const Bitboard enemy_rooks = pos.piece_bb[C::enemy_rook];
                if (((bit(king) & A_FILE_BITS) && (enemy_rooks & B_FILE_BITS)) ||
                    ((bit(king) & H_FILE_BITS) && (enemy_rooks & G_FILE_BITS)))
                    score -= 1 << (r - 1);
            }
        }
        if (!(pos.occupied & bit(sq + C::up))) score += AHEAD_EMPTY[r];
        if (!(pos.piece_bb[C::pieces] & ahead)) score += NO_OWN_AHEAD[r];
        if (!(pos.piece_bb[C::enemy_pieces] & ahead)) score += NO_ENEMY_AHEAD[r];
        // Passes when each square ahead that the enemy attacks is also attacked by Us; occupancy
        // is not tested. Both sides' attack maps must be complete by now.
        if (!(ahead & ctx.attacks[Them] & ~ctx.attacks[Us])) score += PATH_FREE[r];
        if (ending == EC_QUEENS) {
            // A queen blocking on the last rank still leaves S(30, 30) of the S(40, 40) below.
            if (r == 6 && (pos.piece_bb[C::queen] & ahead)) score -= S(10, 10);
            score += QUEEN_ENDING[r];
        }
    }
    return score;
}

} // namespace

void evaluate_passed_pawns(Position& pos, EvalContext& ctx) {
    ctx.score += passed_terms<WHITE>(pos, ctx, ctx.pawns->white_passed_files);
    // Each side is scored in its own view, so Black's total is subtracted to keep ctx.score in
    // White's.
    ctx.score -= passed_terms<BLACK>(pos, ctx, ctx.pawns->black_passed_files);
}
