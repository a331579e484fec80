// Staged move picker for nodes that are not in check, the pseudo-legality test
// for stored moves (hash move, killers), the quiet-list sort and the history
// and killer bookkeeping of the searches.
#pragma once

#include "board/position.h"
#include "movegen/movegen.h"

// Picker stages. The caller starts a picker at PICK_HASH, PICK_TARGET_HASH,
// PICK_GAIN_HASH, or PICK_LIST after filling `moves` itself.
enum PickStage : int {
    PICK_HASH = 0,
    PICK_CAPTURES_GEN = 1,
    PICK_GOOD_CAPTURES = 2,
    PICK_KILLER2 = 3,
    PICK_QUIET_GEN = 4,
    PICK_QUIET = 5,
    PICK_BAD_CAPTURES = 6,
    PICK_TARGET_HASH = 7,
    PICK_TARGET_GEN = 8,
    PICK_TARGET_CAPTURES = 9,
    PICK_TARGET_CHECKS = 10,
    PICK_LIST = 11,
    PICK_GAIN_HASH = 12,
    PICK_GAIN_GEN = 13,
    PICK_GAIN_CAPTURES = 14,
    PICK_GAIN_CHECKS = 15,
    PICK_GAIN_QUIET = 16,
    PICK_DONE = 17,
};

constexpr int PICKER_LIST_SIZE = 256;

// Per-node picker state, owned by the searching function's frame. The caller
// sets stage, hash_move, target_mask / gain_threshold where used, and
// bad_count = index = 0. bad_captures holds every capture of one position
// (it is a subset of a 256-entry capture list), so it can never overflow.
struct MovePicker {
    int32_t stage;
    int32_t gain_threshold;
    int32_t bad_count;
    int32_t hash_move;
    uint32_t index;
    int32_t excluded_move; // never read by the picker; split-point threads skip it
    uint64_t target_mask;
    MoveEntry moves[PICKER_LIST_SIZE];
    MoveEntry bad_captures[PICKER_LIST_SIZE];
};

// Next move-list entry (move in bits 0-14; mask with MOVE_MASK), 0 when the
// node has no further move. The moves are pseudo-legal. Once it has returned
// 0, further calls answer 0 again; the stage stays where the sequence ended
// (PICK_BAD_CAPTURES, PICK_TARGET_CHECKS, PICK_LIST or PICK_GAIN_QUIET), which
// the searches read to tell the full sequence from the reduced ones.
template <Side Us> uint32_t next_move(Position& pos, MovePicker& mp);
extern template uint32_t next_move<WHITE>(Position&, MovePicker&);
extern template uint32_t next_move<BLACK>(Position&, MovePicker&);
uint32_t next_move_white(Position& pos, MovePicker& mp);
uint32_t next_move_black(Position& pos, MovePicker& mp);

// Whether a stored 15-bit move can be played by the side to move. Reads the
// attack sets of the current record for king steps and castling.
template <Side Us> bool is_pseudo_legal(const Position& pos, uint32_t move);
extern template bool is_pseudo_legal<WHITE>(const Position&, uint32_t);
extern template bool is_pseudo_legal<BLACK>(const Position&, uint32_t);
bool is_pseudo_legal_white(const Position& pos, uint32_t move);
bool is_pseudo_legal_black(const Position& pos, uint32_t move);

// Removes the entries whose move is one of the three and sorts the rest in
// descending order (unsigned). `end` points to the terminating 0 entry; the
// list stays ended by 0 (removed entries become trailing zeros).
void sort_quiet_moves(MoveEntry* begin, MoveEntry* end, uint32_t hash_move, uint32_t killer1,
                      uint32_t killer2);

// History (ThreadTables::history, movegen.h): per thread, per piece code, per
// destination. Written only by its own thread during a search; set to 2048 at
// start-up and by "ucinewgame" (reset_history).
constexpr uint16_t HISTORY_START = 2048;
void reset_history();

// A quiet move caused a cut-off: move its value towards 65280 by depth/256.
void history_reward(Position& pos, int piece, int to, int depth);
// A quiet move was searched without cut-off: move its value towards 0.
void history_penalty(Position& pos, int piece, int to, int depth);
// Record the cut-off move m as the first killer of the node's record.
void update_killers(PositionState* st, Move m);
