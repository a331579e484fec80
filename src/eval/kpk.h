// Exact king-and-pawn-against-king tables, built at start-up by retrograde
// analysis. Index: (attacking king * 64 + defending king) * 6 + pawn rank - 1
// for a pawn moving up the board (rank index 1..6); bit f of the byte is set
// when the position with the pawn on file f is won for the pawn's side.
#pragma once

#include <cstdint>

constexpr int KPK_SIZE = 64 * 64 * 6;
extern uint8_t kpk_attacker_to_move[KPK_SIZE];
extern uint8_t kpk_defender_to_move[KPK_SIZE];

// Builds both tables. Called once at start-up.
void init_kpk();

// True when the position (pawn moving up, rank index 1..6) is won for the
// pawn's side.
inline bool kpk_win(bool attacker_to_move, int attacking_king, int defending_king, int pawn_sq) {
    const uint8_t* t = attacker_to_move ? kpk_attacker_to_move : kpk_defender_to_move;
    return (t[(attacking_king * 64 + defending_king) * 6 + (pawn_sq >> 3) - 1] >> (pawn_sq & 7)) & 1;
}
