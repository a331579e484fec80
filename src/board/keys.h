// Zobrist keys and the fixed pseudo-random generator that draws them. The keys
// are shared and read-only after start-up (init_keys, called from
// init_board_tables). The generator and the draw order are fixed so that keys,
// and with them the search's node counts, are identical on every run.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr uint32_t KEY_SEED = 0x934b29cfu;
constexpr uint64_t PAWN_KEY_OFFSET = 0x74d3c012a8bf965eULL;

// A Mersenne twister (MT19937) whose 624 state words are kept in reverse order:
// MT word k is state[623 - k]. `countdown` walks down through the words.
struct KeyGenerator {
    uint32_t state[624];
    int countdown;
    bool seeded;
};

extern uint64_t zobrist_piece[16][64]; // rows 0 and 8 are drawn but never used
extern uint64_t zobrist_side;          // XORed in when White is to move
extern uint64_t zobrist_castle[16];    // XOR-linear in the rights bits; entry 0 is 0
extern uint64_t zobrist_ep[8];         // by file of the en-passant square
// A Chess960 right whose rook stands on another file than the standard one, by
// right (0 White short, 1 White long, 2 Black short, 3 Black long) and rook
// file; drawn after every other key, so the standard keys are unchanged.
extern uint64_t zobrist_castle_file[4][8];

// Seeds with the 69069 linear congruence and regenerates once.
void key_generator_seed(KeyGenerator& gen, uint32_t seed);
// One full MT19937 step over the 624 words (in MT order).
void key_generator_regenerate(KeyGenerator& gen);
uint32_t key_temper(uint32_t y);
// Next 64-bit key: two tempered words, normally three countdown steps per draw.
uint64_t draw_key(KeyGenerator& gen);

// Seeds a generator with KEY_SEED and draws every key table in fixed order.
void init_keys();
