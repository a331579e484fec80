// The tables that make reads to keep the evaluation's incremental fields of a
// record up to date (the material word and the piece-square sum), and the
// evaluation cache, whose slot make requests ahead of the evaluation that
// follows it. They are owned here, below the evaluation, so that the board
// needs nothing from the layers above it; the evaluation fills the
// piece-square table at start-up and reads and writes the cache.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "platform/relaxed.h"

// ---------------------------------------------------------------------------
// The material word (PositionState::material_index):
//   bits 0-7   phase: 6 per queen, 3 per rook, 1 per minor, both sides
//   bits 8-26  signature: mixed-radix piece counts, index into material_table
//   bit 31     MATERIAL_UNUSUAL (position.h)
constexpr int PHASE_MAX = 32;
constexpr uint32_t MATERIAL_PHASE_MASK = 0xff;
constexpr int MATERIAL_SIGNATURE_SHIFT = 8;
constexpr uint32_t MATERIAL_SIGNATURE_MASK = 0x7ffff; // 19 bits, after the shift
constexpr int MATERIAL_TABLE_SIZE = 419904;           // 2*2*3*3*2*2*2*2*3*3*9*9

constexpr int material_phase(uint32_t index) { return int(index & MATERIAL_PHASE_MASK); }
constexpr uint32_t material_signature(uint32_t index) {
    return (index >> MATERIAL_SIGNATURE_SHIFT) & MATERIAL_SIGNATURE_MASK;
}

// Place values of the signature digits, lowest digit first, with their radix
// (the most of that kind the table can express, plus one).
constexpr uint32_t SIG_W_QUEEN = 1;          // radix 2
constexpr uint32_t SIG_B_QUEEN = 2;          // radix 2
constexpr uint32_t SIG_W_ROOK = 4;           // radix 3
constexpr uint32_t SIG_B_ROOK = 12;          // radix 3
constexpr uint32_t SIG_W_BISHOP_LIGHT = 36;  // radix 2
constexpr uint32_t SIG_W_BISHOP_DARK = 72;   // radix 2
constexpr uint32_t SIG_B_BISHOP_LIGHT = 144; // radix 2
constexpr uint32_t SIG_B_BISHOP_DARK = 288;  // radix 2
constexpr uint32_t SIG_W_KNIGHT = 576;       // radix 3
constexpr uint32_t SIG_B_KNIGHT = 1728;      // radix 3
constexpr uint32_t SIG_W_PAWN = 5184;        // radix 9
constexpr uint32_t SIG_B_PAWN = 46656;       // radix 9

// Per piece code: signature weight << 8 plus phase weight. Added when a piece
// enters the board, subtracted when it leaves. Codes 0 and 8 (colour unions)
// and the kings hold 0.
constexpr int32_t material_increment[16] = {
    0,                                    // (white pieces)
    int32_t(SIG_W_PAWN << 8),             // W_PAWN          0x144000
    int32_t(SIG_W_KNIGHT << 8) + 1,       // W_KNIGHT        0x24001
    0,                                    // W_KING
    int32_t(SIG_W_BISHOP_LIGHT << 8) + 1, // W_BISHOP_LIGHT  0x2401
    int32_t(SIG_W_BISHOP_DARK << 8) + 1,  // W_BISHOP_DARK   0x4801
    int32_t(SIG_W_ROOK << 8) + 3,         // W_ROOK          0x403
    int32_t(SIG_W_QUEEN << 8) + 6,        // W_QUEEN         0x106
    0,                                    // (black pieces)
    int32_t(SIG_B_PAWN << 8),             // B_PAWN          0xb64000
    int32_t(SIG_B_KNIGHT << 8) + 1,       // B_KNIGHT        0x6c001
    0,                                    // B_KING
    int32_t(SIG_B_BISHOP_LIGHT << 8) + 1, // B_BISHOP_LIGHT  0x9001
    int32_t(SIG_B_BISHOP_DARK << 8) + 1,  // B_BISHOP_DARK   0x12001
    int32_t(SIG_B_ROOK << 8) + 3,         // B_ROOK          0xc03
    int32_t(SIG_B_QUEEN << 8) + 6,        // B_QUEEN         0x206
};
static_assert(material_increment[W_PAWN] == 0x144000 && material_increment[B_PAWN] == 0xb64000);
static_assert(material_increment[W_KNIGHT] == 0x24001 && material_increment[B_QUEEN] == 0x206);

// ---------------------------------------------------------------------------
// Material flags (MaterialEntry::flags, copied into PositionState::material_flags
// by the evaluation; a null move clears the two piece bits).
constexpr uint8_t MF_BLACK_PIECES = 0x01; // Black has a piece (a lone minor only with > 4 pawns on a side)
constexpr uint8_t MF_WHITE_PIECES = 0x02; // the same for White
constexpr uint8_t MF_CLASS_MASK = 0x1c;   // ending class, one of EC_* (eval/material.h) or 0
constexpr uint8_t MF_WHITE_LONE_MINOR = 0x20; // White's only piece is one knight or one bishop
constexpr uint8_t MF_BLACK_LONE_MINOR = 0x40; // the same for Black
constexpr uint8_t MF_KBNK = 0x80;             // bishop + knight, no pawns, against a bare king

// ---------------------------------------------------------------------------
// Piece-square tables: an opening and an endgame bonus for every piece code on
// every square, packed as opening * 65536 + endgame (eval/pst.h computes them).
// Shared and read-only after start-up. Rows 0 and 8 (no piece) are zero; a
// Black row is the negated White row of the same kind on the vertically
// mirrored square: pst[c + 8][s] == -pst[c][s ^ 56].
extern int32_t pst[16][64];

// ---------------------------------------------------------------------------
// Evaluation cache: one 64-bit word per slot, the high 48 bits of the key and
// the final eval (side to move's view, signed 16 bits) in the low 16 bits. One
// cache per search thread, indexed by the Position's thread_index: nearly every
// node writes a slot, and with one cache for all threads each write sent its
// line away from the cores of the other threads (at 8 threads a cache each
// searched 4.5 % more nodes per second). A word is read and written whole, and
// the 48-bit key check makes a word written for another position harmless.
// Zero at start-up (static, so the pages of threads never started are never
// touched); "ucinewgame" clears those of the threads used so far
// (eval_cache_clear in eval/evaluate.h).
constexpr int EVAL_CACHE_SIZE = 32768;
extern Relaxed<uint64_t> eval_cache[MAX_THREADS][EVAL_CACHE_SIZE];
