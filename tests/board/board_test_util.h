// Test-only helpers for the board tests: a small placement reader, so that
// positions can be built without the FEN and derivation code.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "board/position.h"
#include "board/tables.h"
#include "board/verify.h"
#include "eval/pst.h"
#include "support/engine_fixture.h"

inline uint8_t piece_from_letter(char c, int sq) {
    bool black = c >= 'a' && c <= 'z';
    uint8_t p = 0;
    switch (black ? char(c - 32) : c) {
    case 'P':
        p = W_PAWN;
        break;
    case 'N':
        p = W_KNIGHT;
        break;
    case 'K':
        p = W_KING;
        break;
    case 'B':
        p = (DARK_SQUARES >> sq) & 1 ? W_BISHOP_DARK : W_BISHOP_LIGHT;
        break;
    case 'R':
        p = W_ROOK;
        break;
    case 'Q':
        p = W_QUEEN;
        break;
    }
    return p ? uint8_t(p + (black ? 8 : 0)) : 0;
}

// Sets up `tp` from the first four FEN fields ("placement side castling ep");
// the redundant fields are derived from the board by the verify routines.
inline void place(TestPosition& tp, const std::string& fen) {
    Position& pos = *tp;
    std::memset(tp.pos.get(), 0, sizeof(Position));
    std::memset(tp.stack.get(), 0, sizeof(PositionState) * STATE_STACK_SIZE);
    pos.state_stack = pos.state = tp.stack.get();
    size_t i = 0;
    int r = 7, f = 0;
    for (; i < fen.size() && fen[i] != ' '; i++) {
        char c = fen[i];
        if (c == '/')
            r--, f = 0;
        else if (c >= '1' && c <= '8')
            f += c - '0';
        else
            pos.board[make_square(f, r)] = piece_from_letter(c, make_square(f, r)), f++;
    }
    i++;
    pos.side = i < fen.size() && fen[i] == 'b' ? BLACK : WHITE;
    i += 2;
    uint8_t castling = 0;
    for (; i < fen.size() && fen[i] != ' '; i++) {
        if (fen[i] == 'K') castling |= CASTLE_WK;
        if (fen[i] == 'Q') castling |= CASTLE_WQ;
        if (fen[i] == 'k') castling |= CASTLE_BK;
        if (fen[i] == 'q') castling |= CASTLE_BQ;
    }
    i++;
    uint8_t ep = 0;
    if (i + 1 < fen.size() && fen[i] >= 'a' && fen[i] <= 'h')
        ep = uint8_t(make_square(fen[i] - 'a', fen[i + 1] - '1'));
    pos.state->castling = castling;
    pos.state->ep_square = ep;
    compute_bitboards(pos);
    compute_state_fields(pos);
    pos.key_history_count = 0;
    pos.key_history[0] = pos.state->key;
}
