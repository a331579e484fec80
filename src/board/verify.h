// From-scratch computation of a Position's redundant fields from its board
// array, and a consistency check of the incremental fields against it. The
// position set-up derives its fields with these; tests run the check after
// make and unmake.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"

// Key of the placement, side to move, castling rights and en-passant square
// (castling and ep_square taken from pos.state).
uint64_t compute_key(const Position& pos);
// Pawns and both kings, castling rights and the fixed offset.
uint64_t compute_pawn_key(const Position& pos);
// Sum of the material increments over the board, with MATERIAL_UNUSUAL set when
// any count exceeds what the material table can express (2 queens, 3 rooks, 2
// bishops of one square colour, 3 knights of one side).
uint32_t compute_material_index(const Position& pos);
// Sum of the piece-square entries over the board.
int32_t compute_pst_score(const Position& pos);
// piece_bb (with the colour unions), the four occupancy orders and the king
// squares, all from `board`.
void compute_bitboards(Position& pos);
// Fills key, pawn_key, material_index and pst_score of pos.state from scratch.
void compute_state_fields(Position& pos);

// True when every redundant field agrees with the board. Otherwise writes a
// short reason into `why` (n bytes) and returns false. MATERIAL_UNUSUAL may be
// set incrementally while the counts are in range (a promotion sets it when the
// side already has such a piece; it is cleared only by the evaluation), so the
// check requires it only where the from-scratch count demands it.
// Also checked: bishop codes against square colours, castling rights against
// king and rook squares, the en-passant square against the pawn that made the
// double step, and key_history[key_history_count] against the key.
bool position_consistent(const Position& pos, char* why, size_t n);
