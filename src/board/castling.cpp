// Building the castling rules from the king and rook squares.
#include "board/castling.h"

#include "board/keys.h"

bool chess960 = false;
CastlingGeometry castling;

namespace {

// Squares from a to b, both included (same rank).
Bitboard span(int a, int b) {
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    Bitboard s = 0;
    for (int sq = a; sq <= b; sq++) s |= bit(sq);
    return s;
}

CastlingRule make_rule(int index, int king_sq, int rook_file) {
    const bool white = index < 2, short_side = (index & 1) == 0;
    const int rank = white ? 0 : 7;
    CastlingRule r{};
    r.king_from = uint8_t(king_sq);
    r.rook_from = uint8_t(make_square(rook_file, rank));
    r.king_to = uint8_t(make_square(short_side ? 6 : 2, rank));
    r.rook_to = uint8_t(make_square(short_side ? 5 : 3, rank));
    r.empty = (span(r.king_from, r.king_to) | span(r.rook_from, r.rook_to)) &
              ~(bit(r.king_from) | bit(r.rook_from));
    r.crossed = span(r.king_from, r.king_to) & ~bit(r.king_from);
    r.move = make_move_code(r.king_from, chess960 ? r.rook_from : r.king_to, MOVE_CASTLE);
    return r;
}

// Stores `g` unless it is what the record holds already.
void publish(const CastlingGeometry& g) {
    if (!(castling == g)) castling = g;
}

} // namespace

void set_castling(const int king_sq[2], const int rook_file[CASTLING_RIGHTS], uint8_t rights) {
    static constexpr int STANDARD_ROOK_FILE[CASTLING_RIGHTS] = {7, 0, 7, 0};
    static constexpr int STANDARD_KING[2] = {E1, E8};
    CastlingGeometry g{};
    for (int i = 0; i < 64; i++) g.mask[i] = 15;
    g.key[0] = 0;
    uint64_t right_key[CASTLING_RIGHTS];
    for (int i = 0; i < CASTLING_RIGHTS; i++) {
        const bool held = (rights >> i) & 1;
        const int file = held ? rook_file[i] : STANDARD_ROOK_FILE[i];
        const int king = held ? king_sq[i >> 1] : STANDARD_KING[i >> 1];
        g.rule[i] = make_rule(i, king, file);
        // The standard rooks keep the standard keys, so that positions of
        // standard chess hash alike in both modes.
        right_key[i] = file == STANDARD_ROOK_FILE[i] ? zobrist_castle[1 << i] : zobrist_castle_file[i][file];
    }
    // Rights lost by moving (or capturing on) each square: a rook square loses
    // its own right, a king square both rights of its side. A right not held
    // marks no square (it cannot come back, so nothing needs clearing).
    for (int i = 0; i < CASTLING_RIGHTS; i++) {
        if (!((rights >> i) & 1)) continue;
        g.mask[g.rule[i].rook_from] &= uint8_t(~(1 << i));
        g.mask[g.rule[i].king_from] &= uint8_t(~(i < 2 ? CASTLE_WK | CASTLE_WQ : CASTLE_BK | CASTLE_BQ));
    }
    for (int c = 1; c < 16; c++) {
        uint64_t k = 0;
        for (int i = 0; i < CASTLING_RIGHTS; i++)
            if ((c >> i) & 1) k ^= right_key[i];
        g.key[c] = k;
    }
    publish(g);
}

void set_standard_castling() {
    static constexpr int KINGS[2] = {E1, E8};
    static constexpr int ROOKS[CASTLING_RIGHTS] = {7, 0, 7, 0};
    set_castling(KINGS, ROOKS, 15);
}
