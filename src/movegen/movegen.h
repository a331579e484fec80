// Pseudo-legal move generators. Every generator writes 32-bit move-list entries
// (move in bits 0-14, a generator-specific flag in bit 15, ordering key in bits
// 16-31) into a caller-supplied array with room for 256 entries, ends the list
// with a 0 entry and returns a pointer to that terminator. Pins are ignored:
// the caller makes each move and rejects it when its own king is left attacked.
// The generators read the attack and checker sets that the evaluation (or
// compute_attack_maps) left in the current PositionState.
#pragma once

#include "board/position.h"

// ---------------------------------------------------------------------------
// Ordering keys of captures, indexed 16 * (attacker code - 1) + victim code.
// Entry = order byte << 24 | exchange category << 20 | flag << 15. Shared and
// read-only after start-up.
extern uint32_t capture_order[256];
void init_capture_order();

constexpr uint32_t ORDER_SHIFT = 24;
constexpr uint32_t CATEGORY_SHIFT = 20;
constexpr uint32_t CATEGORY_MASK = 0x300000; // non-zero: capture accepted without exchange test
constexpr uint32_t ENTRY_FLAG = 0x8000;      // bit 15 of a move-list entry

inline uint32_t capture_key(int attacker, int victim) { return capture_order[16 * (attacker - 1) + victim]; }

// ---------------------------------------------------------------------------
// Each search thread's own tables, indexed by the Position's thread_index: only
// the thread with that index reads and writes its record during a search.
//   history: per piece code and destination, the quiet-move history (picker.h).
//   gain: per piece code and from * 64 + to, the expected positional gain of a
//   quiet move, written by the evaluation after each quiet move; cleared at
//   start-up and by "ucinewgame".
// Only the records of threads 0 .. thread_tables_ready - 1 are kept (cleared,
// reset): those of the default thread count from start-up, the others from the
// first search that uses their thread (prepare_thread_tables), so that the
// pages of threads never started are never touched.
struct ThreadTables {
    uint16_t history[16][64];
    int16_t gain[16][4096];
};
extern ThreadTables thread_tables[MAX_THREADS];
extern int thread_tables_ready;
void clear_gain();
// Makes the records of threads up to `threads` - 1 ready as "ucinewgame" leaves
// them (between searches, before those threads search).
void prepare_thread_tables(int threads);

// ---------------------------------------------------------------------------
// Captures into `targets` (a subset of the opponent's pieces), every en-passant
// capture, queen promotions and checking knight promotions. Keys from
// capture_order; bit 15 always 0.
template <Side Us> MoveEntry* gen_captures(const Position& pos, MoveEntry* list, Bitboard targets);
MoveEntry* gen_captures_white(const Position& pos, MoveEntry* list, Bitboard targets);
MoveEntry* gen_captures_black(const Position& pos, MoveEntry* list, Bitboard targets);

// Every pseudo-legal move the capture generator leaves out (castling, pushes,
// piece moves to empty squares, safe king steps, under-promotions that do not
// come from the capture generator). Key = history of (piece, destination);
// bit 15 = the moved piece gives check directly. Not for a side in check.
template <Side Us> MoveEntry* gen_quiet(const Position& pos, MoveEntry* list);
MoveEntry* gen_quiet_white(const Position& pos, MoveEntry* list);
MoveEntry* gen_quiet_black(const Position& pos, MoveEntry* list);

// Non-promoting quiet moves whose gain value is at least `threshold`, keyed by
// that gain and sorted best first.
template <Side Us> MoveEntry* gen_quiet_by_gain(const Position& pos, MoveEntry* list, int threshold);
MoveEntry* gen_quiet_by_gain_white(const Position& pos, MoveEntry* list, int threshold);
MoveEntry* gen_quiet_by_gain_black(const Position& pos, MoveEntry* list, int threshold);

// Answers to a check: safe king steps, captures of the checker, interpositions,
// destinations restricted to `mask` (all squares, or the opponent's pieces for
// capturing evasions only). Bit 15 marks a non-capturing evasion by a piece
// other than the king. Only for a side in check.
template <Side Us> MoveEntry* gen_evasions(const Position& pos, MoveEntry* list, Bitboard mask);
MoveEntry* gen_evasions_white(const Position& pos, MoveEntry* list, Bitboard mask);
MoveEntry* gen_evasions_black(const Position& pos, MoveEntry* list, Bitboard mask);

// Checking moves to squares that are neither own pieces nor in `mask`:
// discovered checks, then direct checks that pass cheap safety filters and the
// exchange test. Key 0; a move may appear twice. Not for a side in check.
template <Side Us> MoveEntry* gen_quiet_checks(const Position& pos, MoveEntry* list, Bitboard mask);
MoveEntry* gen_quiet_checks_white(const Position& pos, MoveEntry* list, Bitboard mask);
MoveEntry* gen_quiet_checks_black(const Position& pos, MoveEntry* list, Bitboard mask);
