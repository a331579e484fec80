// The material table: everything the evaluation knows about the material
// balance alone (piece values that shift with the amount of material left, the
// bishop pair, rook/knight/pawn interplay, drawish endings) is computed once at
// start-up for every material distribution, so the search pays one 4-byte read
// per evaluated node. make/unmake keep the index into it up to date with one
// addition per piece that enters or leaves the board.
#pragma once

#include <cstdint>

#include "board/incremental.h"
#include "board/position.h"

// ---------------------------------------------------------------------------
// The material word's layout and increments, and the material flags (MF_*),
// are in board/incremental.h: make keeps the word and clears flags.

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
