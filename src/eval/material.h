// The material table: everything the evaluation knows about the material
// balance alone (piece values that shift with the amount of material left, the
// bishop pair, rook/knight/pawn interplay, drawish endings) is computed once at
// start-up for every material distribution, so the search pays one 4-byte read
// per evaluated node. make/unmake keep the index into it up to date with one
// addition per piece that enters or leaves the board.
#pragma once

#include <cstdint>

#include "board/position.h"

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
// Material flags (MaterialEntry::flags, copied into PositionState::material_flags).
constexpr uint8_t MF_BLACK_PIECES = 0x01; // Black has a piece (a lone minor only with > 4 pawns on a side)
constexpr uint8_t MF_WHITE_PIECES = 0x02; // the same for White
constexpr uint8_t MF_CLASS_MASK = 0x1c;   // ending class, one of EC_* or 0
constexpr uint8_t MF_WHITE_LONE_MINOR = 0x20; // White's only piece is one knight or one bishop
constexpr uint8_t MF_BLACK_LONE_MINOR = 0x40; // the same for Black
constexpr uint8_t MF_KBNK = 0x80;             // bishop + knight, no pawns, against a bare king

// Ending classes (pieces named are all the pieces on the board, pawns aside).
constexpr uint8_t EC_QUEENS = 0x04;           // one queen each
constexpr uint8_t EC_ROOKS = 0x08;            // one rook each
constexpr uint8_t EC_BISHOPS_SAME = 0x0c;     // one bishop each, same square colour
constexpr uint8_t EC_BISHOPS_OPPOSITE = 0x10; // one bishop each, opposite square colours
constexpr uint8_t EC_KNIGHTS = 0x14;          // one knight each
constexpr uint8_t EC_KNIGHT_BISHOP = 0x18;    // a knight against a bishop
constexpr uint8_t EC_SINGLE_PAWN = 0x1c;      // no pieces, exactly one pawn on the board

// Scale factors are in 128ths of the evaluation.
constexpr int SCALE_NORMAL = 128;

// One entry per signature.
struct MaterialEntry {
    int16_t value; // White's view, centipawns, phase-interpolated, draw factor applied
    uint8_t scale; // factor on the whole evaluation, in 128ths
    uint8_t flags; // MF_* bits
};
static_assert(sizeof(MaterialEntry) == 4);

// Shared and read-only after start-up: written only by init_material_table,
// read by every search thread without locks.
extern MaterialEntry material_table[MATERIAL_TABLE_SIZE];

// Fills every entry of material_table. Called once at start-up, before the
// piece-square tables and before any evaluation.
void init_material_table();

// The entry of one signature (0 .. MATERIAL_TABLE_SIZE-1), computed directly
// from its decoded counts. init_material_table builds the same entries with
// shared per-count sub-terms; this is the plain form, kept for checking.
MaterialEntry material_entry_for(uint32_t signature);

// Result of the material step of the evaluation.
struct MaterialScore {
    int32_t value; // White's view
    int32_t scale; // 128ths
};

// Material step of evaluate: looks up the entry of the current material word,
// stores its flags into pos.state->material_flags and returns its value and
// scale. Under MATERIAL_UNUSUAL it recounts the board: counts back in range
// clear the bit and use the table; otherwise the plain count of
// unusual_material_value with scale 128 and only the two piece bits as flags.
MaterialScore material_lookup(Position& pos);

// Plain material count for positions outside the table, White's view.
int32_t unusual_material_value(const Position& pos);
