// Colour traits: everything a side-dependent routine needs to be written once as
// a template on the side. White's twin reads Colour<WHITE>, Black's reads
// Colour<BLACK>, and Black particulars go behind `if constexpr (Us == BLACK)`.
#pragma once

#include "board/position.h"

template <Side Us> struct Colour {
    static constexpr Side them = opposite(Us);
    static constexpr int offset = Us == WHITE ? 0 : 8;       // own piece code = white code + offset
    static constexpr int enemy_offset = Us == WHITE ? 8 : 0; // enemy piece code = white code + this

    static constexpr uint8_t pawn = W_PAWN + offset;
    static constexpr uint8_t knight = W_KNIGHT + offset;
    static constexpr uint8_t king = W_KING + offset;
    static constexpr uint8_t bishop_light = W_BISHOP_LIGHT + offset;
    static constexpr uint8_t bishop_dark = W_BISHOP_DARK + offset;
    static constexpr uint8_t rook = W_ROOK + offset;
    static constexpr uint8_t queen = W_QUEEN + offset;
    static constexpr int pieces = Us == WHITE ? WHITE_PIECES : BLACK_PIECES;

    static constexpr uint8_t enemy_pawn = W_PAWN + enemy_offset;
    static constexpr uint8_t enemy_knight = W_KNIGHT + enemy_offset;
    static constexpr uint8_t enemy_king = W_KING + enemy_offset;
    static constexpr uint8_t enemy_bishop_light = W_BISHOP_LIGHT + enemy_offset;
    static constexpr uint8_t enemy_bishop_dark = W_BISHOP_DARK + enemy_offset;
    static constexpr uint8_t enemy_rook = W_ROOK + enemy_offset;
    static constexpr uint8_t enemy_queen = W_QUEEN + enemy_offset;
    static constexpr int enemy_pieces = Us == WHITE ? BLACK_PIECES : WHITE_PIECES;

    static constexpr int up = Us == WHITE ? 8 : -8; // pawn push
    // Rank r seen from this side: 0 is the own back rank.
    static constexpr int relative_rank(int r) { return Us == WHITE ? r : 7 - r; }
    static constexpr int relative_square(int sq) { return Us == WHITE ? sq : sq ^ 56; }
    static constexpr int promotion_rank = Us == WHITE ? 7 : 0;
    static constexpr int double_step_rank = Us == WHITE ? 3 : 4; // rank a double step lands on
    static constexpr uint8_t castle_k = Us == WHITE ? CASTLE_WK : CASTLE_BK;
    static constexpr uint8_t castle_q = Us == WHITE ? CASTLE_WQ : CASTLE_BQ;
    static constexpr int king_home = Us == WHITE ? E1 : E8;

    static Bitboard own(const Position& p) { return p.piece_bb[pieces]; }
    static Bitboard enemy(const Position& p) { return p.piece_bb[enemy_pieces]; }
    static int king_sq(const Position& p) { return Us == WHITE ? p.white_king_sq : p.black_king_sq; }
    static int enemy_king_sq(const Position& p) { return Us == WHITE ? p.black_king_sq : p.white_king_sq; }
    static Bitboard own_attacks(const PositionState* s) { return Us == WHITE ? s->white_attacks : s->black_attacks; }
    static Bitboard enemy_attacks(const PositionState* s) { return Us == WHITE ? s->black_attacks : s->white_attacks; }
    // Pieces giving check to our king / to the enemy king.
    static Bitboard own_king_checkers(const PositionState* s) {
        return Us == WHITE ? s->white_king_checkers : s->black_king_checkers;
    }
    static Bitboard enemy_king_checkers(const PositionState* s) {
        return Us == WHITE ? s->black_king_checkers : s->white_king_checkers;
    }
    // Blockers between enemy sliders and our king (our pinned pieces among them),
    // and between our sliders and the enemy king (our discovered-check candidates).
    static Bitboard own_king_blockers(const PositionState* s) {
        return Us == WHITE ? s->white_king_blockers : s->black_king_blockers;
    }
    static Bitboard enemy_king_blockers(const PositionState* s) {
        return Us == WHITE ? s->black_king_blockers : s->white_king_blockers;
    }
};
