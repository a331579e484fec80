// Zobrist key tables and their generator.
#include "board/keys.h"

uint64_t zobrist_piece[16][64];
uint64_t zobrist_side;
uint64_t zobrist_castle[16];
uint64_t zobrist_ep[8];
uint64_t zobrist_castle_file[4][8];

namespace {
constexpr int MT_N = 624;
constexpr int MT_M = 397;
constexpr uint32_t MT_MATRIX = 0x9908b0dfu;
constexpr uint32_t MT_UPPER = 0x80000000u;
constexpr uint32_t MT_LOWER = 0x7fffffffu;
} // namespace

void key_generator_seed(KeyGenerator& gen, uint32_t seed) {
    gen.state[MT_N - 1] = seed;
    for (int i = MT_N - 2; i >= 0; i--) gen.state[i] = gen.state[i + 1] * 69069u;
    gen.countdown = MT_N;
    gen.seeded = true;
    key_generator_regenerate(gen);
}

// The standard twist, written on MT word k = state[623 - k].
void key_generator_regenerate(KeyGenerator& gen) {
    uint32_t* s = gen.state;
    auto mt = [s](int k) -> uint32_t& { return s[MT_N - 1 - k]; };
    for (int k = 0; k < MT_N; k++) {
        uint32_t y = (mt(k) & MT_UPPER) | (mt((k + 1) % MT_N) & MT_LOWER);
        mt(k) = mt((k + MT_M) % MT_N) ^ (y >> 1) ^ ((y & 1u) ? MT_MATRIX : 0u);
    }
    gen.countdown = MT_N;
}

uint32_t key_temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

uint64_t draw_key(KeyGenerator& gen) {
    uint32_t hi;
    gen.countdown--;
    if (gen.countdown > 0) {
        hi = gen.state[--gen.countdown];
    } else if (gen.countdown == 0) {
        hi = gen.state[0];
        key_generator_regenerate(gen);
    } else {
        key_generator_regenerate(gen);
        hi = gen.state[--gen.countdown];
    }
    // When the high word was the last one of the block (reached by the second
    // step above), the block is used up: the low word comes from a fresh one
    // instead of reading before the start of the state.
    if (gen.countdown <= 0) key_generator_regenerate(gen);
    uint32_t lo = gen.state[--gen.countdown];
    return (uint64_t(key_temper(hi)) << 32) | key_temper(lo);
}

void init_keys() {
    KeyGenerator gen;
    key_generator_seed(gen, KEY_SEED);
    zobrist_side = draw_key(gen);
    zobrist_castle[0] = 0;
    for (int bit = 1; bit <= 8; bit <<= 1) zobrist_castle[bit] = draw_key(gen);
    for (int c = 1; c < 16; c++) {
        uint64_t k = 0;
        for (int bit = 1; bit <= 8; bit <<= 1)
            if (c & bit) k ^= zobrist_castle[bit];
        zobrist_castle[c] = k;
    }
    for (int p = 0; p < 16; p++)
        for (int s = 0; s < 64; s++) zobrist_piece[p][s] = draw_key(gen);
    for (int f = 0; f < 8; f++) zobrist_ep[f] = draw_key(gen);
    for (auto& right : zobrist_castle_file)
        for (auto& k : right) k = draw_key(gen);
}
