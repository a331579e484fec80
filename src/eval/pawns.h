// Pawn structure evaluation and the pawn hash. Everything that depends only on
// the pawns, the two king squares and the castling rights is computed by
// evaluate_pawns and cached under the PositionState's pawn_key.
#pragma once

#include "board/position.h"
#include "platform/relaxed.h"

// One pawn-hash entry: four 64-bit words. Word 0 is the lock (pawn key xor
// words 1 to 3), so a torn entry written concurrently by another thread fails
// the key check and is recomputed.
struct PawnHashEntry {
    uint64_t lock;
    // word 1
    int32_t white_shelter; // packed score: shelter and storm in the opening half
    uint8_t white_pawn_files;
    uint8_t black_pawn_files;
    uint8_t white_passed_files; // bit f: a White passed pawn on file f
    uint8_t black_passed_files;
    // word 2
    int32_t black_shelter;
    uint8_t white_light_pawns; // centre-weighted pawn counts by square colour
    uint8_t white_dark_pawns;
    uint8_t black_light_pawns;
    uint8_t black_dark_pawns;
    // word 3
    int32_t pawn_score;        // packed, White's view
    uint8_t white_draw_weight; // 0..36, damping of White's advantage
    uint8_t black_draw_weight;
    uint8_t unused[2];
};
static_assert(sizeof(PawnHashEntry) == 32, "a pawn-hash entry is four words");

// A slot of the shared pawn hash: an entry's four words, each loaded and
// stored on its own (relaxed), so that a reader may meet a slot that is half
// old and half new; the lock word rejects it.
struct PawnHashSlot {
    Relaxed<uint64_t> word[4];
};
static_assert(sizeof(PawnHashSlot) == sizeof(PawnHashEntry), "a slot holds one entry");

// The shared pawn hash: pawn_hash_entry_count slots (a power of two), never
// null (a built-in 2 MB table serves until the first resize). Written during
// searches by every thread without locks; see the lock word above.
extern PawnHashSlot* pawn_hash;
extern uint64_t pawn_hash_entry_count;

// Largest pawn hash in megabytes.
constexpr int PAWN_HASH_MAX_MB = 1024;

// Sizes the pawn hash to the largest power of two of megabytes not above
// min(megabytes, PAWN_HASH_MAX_MB) (values below 1 count as 1) and zero-fills it. If the
// allocation fails the old table is kept (and cleared). Returns the megabytes
// in use.
int pawn_hash_resize(int megabytes);
// Zero-fills the pawn hash ("ucinewgame").
void pawn_hash_clear();

// Builds the per-file shelter records and, through init_kpk, the KPK tables of
// the pawn endings. Called once at start-up after init_board_tables.
void init_shelter_tables();

// Copies the slot of the current pawn_key into `entry` (word by word) and
// returns whether its lock matches the key.
bool pawn_hash_probe(const Position& pos, PawnHashEntry& entry);
// Computes every field for the current pawns, kings and castling rights into
// `entry` and stores it into the position's slot.
void evaluate_pawns(Position& pos, PawnHashEntry& entry);
// Whether a copied entry belongs to the current pawn_key.
inline bool pawn_entry_valid(const Position& pos, const PawnHashEntry& entry) {
    uint64_t w[4];
    __builtin_memcpy(w, &entry, sizeof w);
    return (w[0] ^ w[1] ^ w[2] ^ w[3]) == pos.state->pawn_key;
}
// Probe, and evaluate_pawns on a miss.
inline void pawn_entry_for(Position& pos, PawnHashEntry& entry) {
    if (!pawn_hash_probe(pos, entry)) evaluate_pawns(pos, entry);
}

// Shelter-and-storm penalty of a king of that colour standing on square sq.
int king_shelter_white(const Position& pos, int sq);
int king_shelter_black(const Position& pos, int sq);

// Packed scores: opening * 65536 + endgame.
constexpr int32_t make_score(int opening, int endgame) {
    return int32_t(uint32_t(opening) * 65536u) + endgame;
}
constexpr int score_endgame(int32_t s) { return int16_t(uint16_t(uint32_t(s) & 0xffff)); }
constexpr int score_opening(int32_t s) { return (s - score_endgame(s)) / 65536; }
