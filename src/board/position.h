// The board data model shared by every subsystem: squares, piece codes, the
// Position record with its per-ply PositionState stack, the 15-bit move code and
// the 32-bit move-list entry. Plain data only; the operations live in
// make_move, fen, derive, evaluate and the generators.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/relaxed.h"

typedef uint64_t Bitboard;
typedef uint16_t Move;

// ---------------------------------------------------------------------------
// Sides. side == 1 is White, 0 is Black (the Position's own encoding).
enum Side : int { BLACK = 0, WHITE = 1 };
constexpr Side opposite(Side s) { return s == WHITE ? BLACK : WHITE; }

// ---------------------------------------------------------------------------
// Squares: rank * 8 + file, a1 = 0, h8 = 63.
enum Square : int {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
};

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int make_square(int file, int rank) { return rank * 8 + file; }

constexpr Bitboard DARK_SQUARES = 0xaa55aa55aa55aa55ULL;
constexpr Bitboard LIGHT_SQUARES = ~DARK_SQUARES;

// ---------------------------------------------------------------------------
// Piece codes: colour bit = code & 8, kind = code & 7. Bishops carry the colour of
// their square in the code and keep it for life.
enum Piece : uint8_t {
    EMPTY = 0,
    W_PAWN = 1,
    W_KNIGHT = 2,
    W_KING = 3,
    W_BISHOP_LIGHT = 4,
    W_BISHOP_DARK = 5,
    W_ROOK = 6,
    W_QUEEN = 7,
    B_PAWN = 9,
    B_KNIGHT = 10,
    B_KING = 11,
    B_BISHOP_LIGHT = 12,
    B_BISHOP_DARK = 13,
    B_ROOK = 14,
    B_QUEEN = 15,
};

// piece_bb indices 0 and 8 hold the union of each colour's pieces.
constexpr int WHITE_PIECES = 0;
constexpr int BLACK_PIECES = 8;

// ---------------------------------------------------------------------------
// Castling rights.
constexpr uint8_t CASTLE_WK = 1;
constexpr uint8_t CASTLE_WQ = 2;
constexpr uint8_t CASTLE_BK = 4;
constexpr uint8_t CASTLE_BQ = 8;

// ---------------------------------------------------------------------------
// Moves: bits 0-5 destination, 6-11 origin, 12-14 kind. 0 means no move.
constexpr Move MOVE_NORMAL = 0x0000;
constexpr Move MOVE_CASTLE = 0x1000;
constexpr Move MOVE_EP = 0x3000;
constexpr Move MOVE_PROMO_N = 0x4000;
constexpr Move MOVE_PROMO_B = 0x5000;
constexpr Move MOVE_PROMO_R = 0x6000;
constexpr Move MOVE_PROMO_Q = 0x7000;
constexpr Move MOVE_KIND_MASK = 0x7000;
constexpr Move MOVE_PROMO_FLAG = 0x4000;  // alone marks a promotion
constexpr Move MOVE_SPECIAL_MASK = 0x6000; // en passant or promotion
constexpr uint32_t MOVE_MASK = 0x7fff;    // move part of a move-list entry

constexpr int move_to(uint32_t m) { return m & 63; }
constexpr int move_from(uint32_t m) { return (m >> 6) & 63; }
constexpr int move_kind(uint32_t m) { return m & MOVE_KIND_MASK; }
constexpr bool is_promotion(uint32_t m) { return (m & MOVE_PROMO_FLAG) != 0; }
constexpr Move make_move_code(int from, int to, int kind = MOVE_NORMAL) {
    return Move((from << 6) | to | kind);
}

// Move-list entry: move in bits 0-14, ordering key in bits 15-31; compared as
// unsigned numbers, lists end with a 0 entry.
typedef uint32_t MoveEntry;

// Mate and draw scores.
constexpr int VALUE_MATE = 30000;

// Time values are signed microseconds; an unset limit is TIME_INFINITE.
constexpr int64_t TIME_INFINITE = 0x0fffffffffffffffLL;

constexpr int STATE_STACK_SIZE = 1024;
constexpr int KEY_HISTORY_SIZE = 1024;

// ---------------------------------------------------------------------------
// One record per ply. The first block (key .. captured) is copied forward by
// make; a null move also copies the four attack and blocker sets. The rest is
// written afresh for each record by the code that owns it.
struct PositionState {
    uint64_t key;
    uint64_t pawn_key;
    uint32_t material_index;
    int32_t pst_score;
    uint8_t castling;
    uint8_t reversible;
    uint8_t ep_square;
    uint8_t captured;
    // (end of the block make copies forward)
    Bitboard white_attacks;
    Bitboard black_attacks;
    Bitboard black_king_blockers;
    Bitboard white_king_blockers;
    int32_t eval;
    int32_t eval_positional;
    uint16_t killer1;
    uint16_t killer2;
    uint16_t move;
    uint8_t lazy_count;
    uint8_t saved_flags;
    uint8_t material_flags;
    Bitboard white_king_checkers;
    Bitboard black_king_checkers;
};

// Bit 31 of material_index: a side has more pieces of a kind than the material
// table counts.
constexpr uint32_t MATERIAL_UNUSUAL = 0x80000000u;

struct SplitPoint;

// Most search threads a search may use (the main thread counted; the Threads
// option's maximum); per-thread tables (history, gains) and the parallel
// search's records are sized by it, and a thread's share of them is paid for
// only once a search has used the thread. The build can change it (CMake:
// OSTREL_MAX_THREADS, at most 64). The default thread count is the processors
// of the affinity mask, but at most DEFAULT_MAX_THREADS.
#ifndef OSTREL_MAX_THREADS
#define OSTREL_MAX_THREADS 64
#endif
constexpr int MAX_THREADS = OSTREL_MAX_THREADS;
constexpr int DEFAULT_MAX_THREADS = MAX_THREADS < 8 ? MAX_THREADS : 8;

// The position one search thread works on. The board is held redundantly so
// that every consumer finds the form it needs: the square array, a bitboard per
// piece code and the occupancy in four bit orders (plain, files contiguous and
// the two diagonal orders) so that a slider's attacks are one table lookup.
//
// The parallel search copies a position into another thread's slot as the
// fields before `state`, two state records and the key history: every field
// that describes the board must come before `state`. A thread's slots lie side
// by side, and other threads write the parallel-search fields at the end of a
// master slot while its thread searches the next slot: each Position starts on
// a cache line of its own, so that those writes do not land on the board the
// thread is searching.
struct alignas(64) Position {
    uint8_t board[64];
    Bitboard piece_bb[16];
    Bitboard occupied;
    uint64_t occupied_files;
    uint64_t occupied_a8h1;
    uint64_t occupied_a1h8;
    uint8_t black_king_pinner[64];
    uint8_t white_king_pinner[64];
    uint8_t side;
    uint8_t white_king_sq;
    uint8_t black_king_sq;
    uint8_t ply;
    PositionState* state;
    PositionState* state_stack;
    uint64_t key_history[KEY_HISTORY_SIZE];
    uint64_t key_history_count;
    uint64_t thread_index;
    // Nodes searched on this Position; written by its own thread, read by the
    // reports on the main thread while the search runs.
    Relaxed<uint64_t> nodes;
    // Parallel-search fields (smp/smp.h). `stop` is the flag every search
    // function tests after each child: once set, the searches return 0 and
    // unwind through their normal unmakes. Other threads set it (a fail high
    // at a split point, the end of the search), hence the atomic access.
    Relaxed<uint8_t> stop;
    Relaxed<uint8_t> in_use; // a search slot is taken
    // Slots still working for this Position as the master of a split point.
    Relaxed<uint32_t> worker_count;
    Position* parent;     // a worker slot: the master Position it works for
    Position* workers[MAX_THREADS]; // a master: its worker slot in each thread, or none
    SplitPoint* split_point; // a worker slot: the split point it works at
};

// Widths the move code and the move-list entry rely on.
static_assert(sizeof(Move) == 2, "moves are stored in 16 bits");
static_assert(sizeof(MoveEntry) == 4, "move-list entries are 32 bits");
static_assert(sizeof(PositionState::key) == 8 && sizeof(PositionState::pawn_key) == 8);
static_assert(sizeof(PositionState::material_index) == 4 && sizeof(PositionState::pst_score) == 4);
static_assert(sizeof(PositionState::castling) == 1 && sizeof(PositionState::reversible) == 1 &&
              sizeof(PositionState::ep_square) == 1 && sizeof(PositionState::captured) == 1);
static_assert(sizeof(PositionState::killer1) == 2 && sizeof(PositionState::move) == 2);
static_assert(offsetof(PositionState, captured) + 1 <= offsetof(PositionState, white_attacks),
              "the block make copies forward comes first");
static_assert(sizeof(Position::board) == 64 && sizeof(Position::piece_bb) == 16 * 8);

// ---------------------------------------------------------------------------
// Bit helpers on the processor's popcount and bit-scan instructions.
inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
inline int lsb(Bitboard b) { return __builtin_ctzll(b); }
inline int msb(Bitboard b) { return 63 - __builtin_clzll(b); }
inline int pop_lsb(Bitboard& b) {
    int s = lsb(b);
    b &= b - 1;
    return s;
}
constexpr Bitboard bit(int sq) { return 1ULL << sq; }

// Deepest ply a search line may reach (ply is 8 bits and the state stack must
// hold the game's records plus the longest line); searches return the static
// evaluation once they get here.
constexpr int MAX_PLY = 120;
