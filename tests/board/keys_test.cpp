#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "board/keys.h"
#include "board_test_util.h"

namespace {

// The tempered output stream of the standard library's MT19937 loaded with the
// seeded (not yet regenerated) words of KEY_SEED in MT order.
std::vector<uint32_t> reference_stream(size_t n) {
    std::ostringstream words;
    uint32_t w = KEY_SEED;
    for (int k = 0; k < 624; k++) {
        words << w << ' ';
        w *= 69069u;
    }
    words << 624;
    std::mt19937 mt;
    std::istringstream in(words.str());
    in >> mt;
    EXPECT_TRUE(bool(in));
    std::vector<uint32_t> out(n);
    for (auto& v : out) v = uint32_t(mt());
    return out;
}

uint64_t pair(const std::vector<uint32_t>& e, size_t hi, size_t lo) {
    return (uint64_t(e[hi]) << 32) | e[lo];
}

TEST(KeyGenerator, StateMatchesStandardMersenneTwister) {
    auto e = reference_stream(624);
    KeyGenerator gen;
    key_generator_seed(gen, KEY_SEED);
    EXPECT_TRUE(gen.seeded);
    EXPECT_EQ(gen.countdown, 624);
    for (int k = 0; k < 624; k++) ASSERT_EQ(key_temper(gen.state[623 - k]), e[k]) << "MT word " << k;
}

// Each draw normally skips one word and takes the next two (high, low); the
// rows around the block boundaries pin down the exact counter rule.
TEST(KeyGenerator, DrawRuleAcrossBlockBoundaries) {
    auto e = reference_stream(624 * 5);
    KeyGenerator gen;
    key_generator_seed(gen, KEY_SEED);
    std::vector<uint64_t> keys;
    for (int i = 0; i < 1100; i++) keys.push_back(draw_key(gen));
    struct Row {
        int draw;
        size_t hi, lo;
    } rows[] = {
        {1, 1, 2},
        {2, 4, 5},
        {208, 622, 623},
        {209, 624, 625},
        {210, 627, 628},
        {416, 1245, 1246},
        {417, 1247, 1248},
        {418, 1250, 1251},
        {624, 1868, 1869},
        // The high word is the block's last one: the low word opens the next block.
        {625, 1871, 1872},
        {626, 1874, 1875},
    };
    for (const Row& r : rows) EXPECT_EQ(keys[r.draw - 1], pair(e, r.hi, r.lo)) << "draw " << r.draw;
}

TEST(Keys, DrawOrderOfTheKeyTables) {
    init_engine_tables();
    KeyGenerator gen;
    key_generator_seed(gen, KEY_SEED);
    EXPECT_EQ(zobrist_side, draw_key(gen));
    for (int b = 1; b <= 8; b <<= 1) EXPECT_EQ(zobrist_castle[b], draw_key(gen));
    for (int p = 0; p < 16; p++)
        for (int s = 0; s < 64; s++) ASSERT_EQ(zobrist_piece[p][s], draw_key(gen));
    for (int f = 0; f < 8; f++) EXPECT_EQ(zobrist_ep[f], draw_key(gen));
    // Fixed values: the tables are the same on every run and every build.
    EXPECT_EQ(zobrist_side, 0x1385a127019f2e25ULL);
    EXPECT_EQ(zobrist_piece[W_PAWN][E2], 0x62f87d8c1fd41bc2ULL);
    EXPECT_EQ(zobrist_piece[B_KING][E8], 0x55898cfb90f56d4fULL);
    EXPECT_EQ(zobrist_ep[7], 0x9300d78c9c230c98ULL);
}

TEST(Keys, CastleTableIsXorLinear) {
    init_engine_tables();
    EXPECT_EQ(zobrist_castle[0], 0u);
    for (int c = 0; c < 16; c++) {
        uint64_t k = 0;
        for (int b = 1; b <= 8; b <<= 1)
            if (c & b) k ^= zobrist_castle[b];
        EXPECT_EQ(zobrist_castle[c], k);
    }
    EXPECT_EQ(zobrist_castle[15],
              zobrist_castle[1] ^ zobrist_castle[2] ^ zobrist_castle[4] ^ zobrist_castle[8]);
    // All drawn keys are distinct.
    std::vector<uint64_t> all{zobrist_side};
    for (int b = 1; b <= 8; b <<= 1) all.push_back(zobrist_castle[b]);
    for (auto& row : zobrist_piece)
        for (uint64_t k : row) all.push_back(k);
    for (uint64_t k : zobrist_ep) all.push_back(k);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(Keys, PositionKeyProperties) {
    TestPosition a, b;
    place(a, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
    place(b, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq e3");
    EXPECT_EQ(a->state->key ^ b->state->key, zobrist_side);
    EXPECT_EQ(a->state->pawn_key, b->state->pawn_key);
    TestPosition c;
    place(c, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    EXPECT_EQ(a->state->key ^ c->state->key, zobrist_ep[4]);
    EXPECT_EQ(a->state->pawn_key, c->state->pawn_key);
    TestPosition d;
    place(d, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b - -");
    EXPECT_EQ(c->state->key ^ d->state->key,
              zobrist_castle[1] ^ zobrist_castle[2] ^ zobrist_castle[4] ^ zobrist_castle[8]);
    EXPECT_EQ(c->state->pawn_key ^ d->state->pawn_key, zobrist_castle[15]);
    // The pawn key covers pawns and kings only, plus the fixed offset.
    TestPosition e;
    place(e, "4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(e->state->pawn_key, PAWN_KEY_OFFSET ^ zobrist_piece[W_KING][E1] ^ zobrist_piece[B_KING][E8]);
    TestPosition f;
    place(f, "4k3/8/8/8/8/8/8/Q3K3 w - -");
    EXPECT_EQ(e->state->pawn_key, f->state->pawn_key);
    EXPECT_EQ(e->state->key ^ f->state->key, zobrist_piece[W_QUEEN][A1]);
}

} // namespace
