// Derivation of every redundant field from the board array, and the check that
// a position set from outside is one the engine can search. Failures end the
// process; the tests run in a fixed order so that the first fault is reported.
#include "board/derive.h"

#include "board/castling.h"
#include "board/colour.h"
#include "board/tables.h"
#include "board/verify.h"
#include "platform/fatal.h"

bool position_valid = false;

namespace {

[[noreturn]] void reject(const char* reason) { fatal_error("errore posizionale: %s\n", reason); }

// The pieces of side Us that attack square sq, read backwards from the square:
// a pawn of Us attacks it from where an enemy pawn on it would capture.
template <Side Us> Bitboard attackers_of(const Position& pos, int sq) {
    using C = Colour<Us>;
    const Bitboard diagonal =
        pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark] | pos.piece_bb[C::queen];
    const Bitboard straight = pos.piece_bb[C::rook] | pos.piece_bb[C::queen];
    const Bitboard pawn_from = Us == WHITE ? BLACK_PAWN_ATTACKS[sq] : WHITE_PAWN_ATTACKS[sq];
    return (KNIGHT_ATTACKS[sq] & pos.piece_bb[C::knight]) | (KING_ATTACKS[sq] & pos.piece_bb[C::king]) |
           (pawn_from & pos.piece_bb[C::pawn]) | (bishop_attacks(pos, sq) & diagonal) |
           (rook_attacks(pos, sq) & straight);
}

struct CountLimit {
    int piece; // piece code, or a colour union code (0 / 8) for "all pieces"
    int limit;
    const char* reason;
};

} // namespace

void derive_and_check(Position& pos) {
    PositionState* st = pos.state;

    // 1-4, 6. Bitboards, occupancies, king squares, keys, material word (with
    // MATERIAL_UNUSUAL) and piece-square sum, all from the board.
    position_valid = false;
    compute_bitboards(pos);
    compute_state_fields(pos);

    // 5. Piece counts.
    auto count = [&](int code) { return popcount(pos.piece_bb[code]); };
    if (count(W_KING) != 1) reject("re bianco != 1");
    if (count(B_KING) != 1) reject("re nero != 1");
    static const CountLimit limits[] = {
        {W_QUEEN, 9, "donna bianca > 9"},         {B_QUEEN, 9, "donna nera > 9"},
        {W_ROOK, 10, "torre bianco > 10"},        {B_ROOK, 10, "torre nero > 10"},
        {W_BISHOP_LIGHT, 9, "chiaro bianco > 9"}, {B_BISHOP_LIGHT, 9, "chiaro nero > 9"},
        {W_BISHOP_DARK, 9, "scuro bianco > 9"},   {B_BISHOP_DARK, 9, "scuro nero > 9"},
    };
    for (const CountLimit& l : limits)
        if (count(l.piece) > l.limit) reject(l.reason);
    if (count(W_BISHOP_LIGHT) + count(W_BISHOP_DARK) > 10) reject("alfiere bianco > 10");
    if (count(B_BISHOP_LIGHT) + count(B_BISHOP_DARK) > 10) reject("alfiere nero > 10");
    static const CountLimit more[] = {
        {W_KNIGHT, 10, "cavallo bianco > 10"},   {B_KNIGHT, 10, "cavallo nero > 10"},
        {W_PAWN, 8, "pedone bianco > 8"},        {B_PAWN, 8, "pedone nero > 8"},
        {WHITE_PIECES, 16, "pezzo bianco > 16"}, {BLACK_PIECES, 16, "pezzo nero > 16"},
    };
    for (const CountLimit& l : more)
        if (count(l.piece) > l.limit) reject(l.reason);
    if ((pos.piece_bb[W_PAWN] | pos.piece_bb[B_PAWN]) & (RANK_MASK[0] | RANK_MASK[7]))
        reject("pedone traversa prima o ottava");

    // 7. Every castling right needs its king and rook at home: e1 with a1 or h1
    // (e8, a8, h8) in standard chess, the squares the FEN named in Chess960.
    for (int i = 0; i < CASTLING_RIGHTS; i++) {
        const CastlingRule& r = castling.rule[i];
        const uint8_t king = i < 2 ? W_KING : B_KING, rook = i < 2 ? W_ROOK : B_ROOK;
        if ((st->castling & (1 << i)) && (pos.board[r.king_from] != king || pos.board[r.rook_from] != rook))
            reject("arrocco illegale");
    }

    // 9, 10. The side to move must not be able to take the enemy king. (The
    // attack maps of the record are left to the evaluation that the caller
    // runs next.)
    if (pos.side == WHITE && attackers_of<WHITE>(pos, pos.black_king_sq)) reject("bianco cattura re");
    if (pos.side == BLACK && attackers_of<BLACK>(pos, pos.white_king_sq)) reject("nero catture re");

    // 11.
    position_valid = true;
}
