// Helpers shared by the evaluation tests: a full evaluation from scratch and a
// FEN writer with its colour-flipped mirror image.
#pragma once

#include <memory>
#include <string>

#include "board/fen.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "support/engine_fixture.h"

// A Position with its own state stack, set from FEN (thread slot 1).
using EvalPosition = FenPosition;

// Full evaluation from scratch: whole window, no move, empty caches.
inline int fresh_eval(Position& pos) {
    eval_cache_clear();
    pawn_hash_clear();
    evaluate(pos);
    return pos.state->eval;
}

inline int fresh_eval(const std::string& fen) {
    EvalPosition ep(fen);
    return fresh_eval(*ep);
}

// FEN of the position (en passant left out, counters from `reversible`). With
// `mirror` the colours are exchanged and the board turned upside down.
inline std::string fen_of(const Position& pos, bool mirror) {
    static const char LETTERS[] = " PNKBBRQ pnkbbrq";
    std::string s;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int sq = make_square(file, mirror ? 7 - rank : rank);
            int code = pos.board[sq];
            if (!code) {
                empty++;
                continue;
            }
            if (empty) s += char('0' + empty), empty = 0;
            if (mirror) code ^= 8;
            s += LETTERS[code];
        }
        if (empty) s += char('0' + empty);
        if (rank) s += '/';
    }
    const bool white = (pos.side == WHITE) != mirror;
    s += white ? " w " : " b ";
    uint8_t c = pos.state->castling;
    if (mirror) c = uint8_t(((c & 3) << 2) | ((c >> 2) & 3));
    std::string rights;
    if (c & CASTLE_WK) rights += 'K';
    if (c & CASTLE_WQ) rights += 'Q';
    if (c & CASTLE_BK) rights += 'k';
    if (c & CASTLE_BQ) rights += 'q';
    s += rights.empty() ? "-" : rights;
    s += " - " + std::to_string(pos.state->reversible) + " 1";
    return s;
}
