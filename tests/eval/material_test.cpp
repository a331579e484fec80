// Material table: known entries, the fast builder against the entry-by-entry
// definition, colour symmetry, and the lookup with unusual material.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "eval/material.h"

namespace {

struct MaterialTableTest : ::testing::Test {
    static void SetUpTestSuite() { init_material_table(); }
};

// Material word of a set of pieces given as (piece code, count) pairs.
uint32_t word_of(std::initializer_list<std::pair<int, int>> pieces) {
    uint32_t w = 0;
    for (auto [code, count] : pieces) w += uint32_t(material_increment[code] * count);
    return w;
}

const MaterialEntry& entry_of(uint32_t word) { return material_table[material_signature(word)]; }

// The full set of pieces of one side, pawns given separately.
std::initializer_list<std::pair<int, int>> all_white_pieces = {
    {W_KNIGHT, 2}, {W_BISHOP_LIGHT, 1}, {W_BISHOP_DARK, 1}, {W_ROOK, 2}, {W_QUEEN, 1}};
std::initializer_list<std::pair<int, int>> all_black_pieces = {
    {B_KNIGHT, 2}, {B_BISHOP_LIGHT, 1}, {B_BISHOP_DARK, 1}, {B_ROOK, 2}, {B_QUEEN, 1}};

uint32_t start_word() {
    return word_of(all_white_pieces) + word_of(all_black_pieces) + word_of({{W_PAWN, 8}, {B_PAWN, 8}});
}

TEST(MaterialIncrement, WordsPerPieceCode) {
    const int32_t expected[16] = {0, 0x144000, 0x24001, 0, 0x2401, 0x4801,  0x403, 0x106,
                                  0, 0xb64000, 0x6c001, 0, 0x9001, 0x12001, 0xc03, 0x206};
    for (int c = 0; c < 16; c++) EXPECT_EQ(material_increment[c], expected[c]) << "code " << c;
}

TEST_F(MaterialTableTest, StartPositionIsTheLargestSignature) {
    const uint32_t w = start_word();
    EXPECT_EQ(material_signature(w), uint32_t(MATERIAL_TABLE_SIZE - 1));
    EXPECT_EQ(material_phase(w), PHASE_MAX);
    const MaterialEntry& e = entry_of(w);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.scale, 128);
    EXPECT_EQ(e.flags, MF_WHITE_PIECES | MF_BLACK_PIECES);
}

struct KnownEntry {
    const char* name;
    uint32_t word;
    int value, scale, flags;
};

TEST_F(MaterialTableTest, KnownEntries) {
    const KnownEntry cases[] = {
        {"pawn up, all pieces on", start_word() - uint32_t(material_increment[B_PAWN]), 70, 128,
         MF_WHITE_PIECES | MF_BLACK_PIECES},
        {"KNN v K", word_of({{W_KNIGHT, 2}}), 0, 128, MF_WHITE_PIECES},
        {"KNN v KP", word_of({{W_KNIGHT, 2}, {B_PAWN, 1}}), 159, 128, MF_WHITE_PIECES},
        {"KP v KNN", word_of({{B_KNIGHT, 2}, {W_PAWN, 1}}), 0, 128, MF_BLACK_PIECES},
        // E = (2*635 + 6*695) / 8 = 680, F = 10.
        {"KBN v K (light)", word_of({{W_KNIGHT, 1}, {W_BISHOP_LIGHT, 1}}), 680, 128,
         MF_WHITE_PIECES | MF_KBNK},
        {"K v KBN (dark)", word_of({{B_KNIGHT, 1}, {B_BISHOP_DARK, 1}}), -680, 128,
         MF_BLACK_PIECES | MF_KBNK},
        {"KBN+P v K is no KBNK", word_of({{W_KNIGHT, 1}, {W_BISHOP_DARK, 1}, {W_PAWN, 1}}), 806, 128,
         MF_WHITE_PIECES},
        // Phase 6: L8 = 3*110 + 2*2 - 5*2 = 324, L0 = 375, E = (6*324 + 2*375) / 8 = 336, F = 10.
        {"KRPPP v KR", word_of({{W_ROOK, 1}, {B_ROOK, 1}, {W_PAWN, 3}}), 336, 102, 0x0b},
        {"KP v K", word_of({{W_PAWN, 1}}), 125, 184, EC_SINGLE_PAWN},
        {"KRP v K", word_of({{W_PAWN, 1}, {W_ROOK, 1}}), 709, 128, MF_WHITE_PIECES},
        {"KP v KR", word_of({{W_PAWN, 1}, {B_ROOK, 1}}), -471, 128, MF_BLACK_PIECES},
        {"bare kings", 0, 0, 192, 0},
        // Lone minors: the piece bit appears only with more than 4 pawns on a side.
        {"KNPPPP v K", word_of({{W_KNIGHT, 1}, {W_PAWN, 4}}), 843, 128, MF_WHITE_LONE_MINOR},
        {"KNPPPPP v K", word_of({{W_KNIGHT, 1}, {W_PAWN, 5}}), 971, 128,
         MF_WHITE_PIECES | MF_WHITE_LONE_MINOR},
        {"KB v KPPPPP", word_of({{W_BISHOP_DARK, 1}, {B_PAWN, 5}}), -254, 128,
         MF_WHITE_PIECES | MF_WHITE_LONE_MINOR},
        // One pawn, a lone minor each: E = (2*89 + 6*100) / 8 = 97, F = 3.
        {"KNP v KB same scale", word_of({{W_KNIGHT, 1}, {W_PAWN, 1}, {B_BISHOP_LIGHT, 1}}), 29, 128,
         EC_KNIGHT_BISHOP | MF_WHITE_LONE_MINOR | MF_BLACK_LONE_MINOR},
        // Ending classes and their scales (3 White pawns, 2 Black pawns).
        {"KQ v KQ", word_of({{W_QUEEN, 1}, {B_QUEEN, 1}, {W_PAWN, 3}, {B_PAWN, 2}}), 105, 115,
         EC_QUEENS | MF_WHITE_PIECES | MF_BLACK_PIECES},
        {"KN v KN", word_of({{W_KNIGHT, 1}, {B_KNIGHT, 1}, {W_PAWN, 3}, {B_PAWN, 2}}), 126, 131,
         EC_KNIGHTS | MF_WHITE_LONE_MINOR | MF_BLACK_LONE_MINOR},
        {"KB v KB same", word_of({{W_BISHOP_DARK, 1}, {B_BISHOP_DARK, 1}, {W_PAWN, 3}, {B_PAWN, 2}}), 121,
         126, EC_BISHOPS_SAME | MF_WHITE_LONE_MINOR | MF_BLACK_LONE_MINOR},
        {"KB v KB opposite", word_of({{W_BISHOP_DARK, 1}, {B_BISHOP_LIGHT, 1}, {W_PAWN, 3}, {B_PAWN, 2}}),
         121, 60, EC_BISHOPS_OPPOSITE | MF_WHITE_LONE_MINOR | MF_BLACK_LONE_MINOR},
        {"KRB v KRB opposite",
         word_of(
             {{W_ROOK, 1}, {W_BISHOP_DARK, 1}, {B_ROOK, 1}, {B_BISHOP_LIGHT, 1}, {W_PAWN, 3}, {B_PAWN, 2}}),
         108, 115, MF_WHITE_PIECES | MF_BLACK_PIECES},
        {"KRB v KRB same",
         word_of(
             {{W_ROOK, 1}, {W_BISHOP_DARK, 1}, {B_ROOK, 1}, {B_BISHOP_DARK, 1}, {W_PAWN, 3}, {B_PAWN, 2}}),
         108, 128, MF_WHITE_PIECES | MF_BLACK_PIECES},
        {"KPP v KP", word_of({{W_PAWN, 2}, {B_PAWN, 1}}), 125, 176, 0},
        // No pawns: rook against minor.
        {"KR v KN", word_of({{W_ROOK, 1}, {B_KNIGHT, 1}}), 52, 128, MF_WHITE_PIECES | MF_BLACK_LONE_MINOR},
        {"KR v KB", word_of({{W_ROOK, 1}, {B_BISHOP_LIGHT, 1}}), 23, 128,
         MF_WHITE_PIECES | MF_BLACK_LONE_MINOR},
        {"KBB v KN", word_of({{W_BISHOP_LIGHT, 1}, {W_BISHOP_DARK, 1}, {B_KNIGHT, 1}}), 348, 128,
         MF_WHITE_PIECES | MF_BLACK_LONE_MINOR},
        // Queen and rook against a rook: no row matches, F = 10.
        {"KQR v KR", word_of({{W_QUEEN, 1}, {W_ROOK, 1}, {B_ROOK, 1}}), 974, 128,
         MF_WHITE_PIECES | MF_BLACK_PIECES},
        // Seven units or more use the difference D: Q+R+N v R, D = 12, F = 9; E = 1267.
        {"KQRN v KR", word_of({{W_QUEEN, 1}, {W_ROOK, 1}, {W_KNIGHT, 1}, {B_ROOK, 1}}), 1140, 128,
         MF_WHITE_PIECES | MF_BLACK_PIECES},
    };
    for (const KnownEntry& c : cases) {
        const MaterialEntry& e = entry_of(c.word);
        EXPECT_EQ(e.value, c.value) << c.name;
        EXPECT_EQ(e.scale, c.scale) << c.name;
        EXPECT_EQ(e.flags, c.flags) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Draw factors, row by row. A side is written as letters: Q queen, R rook,
// L light-square bishop, D dark-square bishop, N knight, P pawn. The balance E
// is recomputed here from the term table, and the factor F is the one for
// which the entry holds E * F / 10 (unique while |E| >= 10).

struct Side {
    int p = 0, n = 0, bl = 0, bd = 0, r = 0, q = 0;
};
Side side_of(const char* text) {
    Side s;
    for (; *text; text++) switch (*text) {
        case 'P':
            s.p++;
            break;
        case 'N':
            s.n++;
            break;
        case 'L':
            s.bl++;
            break;
        case 'D':
            s.bd++;
            break;
        case 'R':
            s.r++;
            break;
        case 'Q':
            s.q++;
            break;
        }
    return s;
}
uint32_t word_of(const Side& w, const Side& b) {
    return word_of({{W_PAWN, w.p},
                    {W_KNIGHT, w.n},
                    {W_BISHOP_LIGHT, w.bl},
                    {W_BISHOP_DARK, w.bd},
                    {W_ROOK, w.r},
                    {W_QUEEN, w.q},
                    {B_PAWN, b.p},
                    {B_KNIGHT, b.n},
                    {B_BISHOP_LIGHT, b.bl},
                    {B_BISHOP_DARK, b.bd},
                    {B_ROOK, b.r},
                    {B_QUEEN, b.q}});
}
// One side's terms at the four phase points (32, 24, 8, 0).
void side_terms(const Side& s, const Side& o, int out[4]) {
    const int pawn[4] = {80, 90, 110, 125}, knight[4] = {265, 280, 320, 355},
              bishop[4] = {280, 295, 325, 360};
    const int rook[4] = {405, 450, 550, 610}, queen[4] = {800, 875, 1025, 1150}, pair[4] = {35, 40, 50, 55};
    const int two_rooks[4] = {-16, -20, -28, -32}, heavy[4] = {-8, -10, -14, -16},
              minors[4] = {20, 15, 10, 5};
    const int knight_pawn[4] = {0, 2, 4, 5}, rook_pawn[4] = {5, 4, 2, 0};
    for (int i = 0; i < 4; i++) {
        int v = s.p * pawn[i] + s.n * knight[i] + (s.bl + s.bd) * bishop[i] + s.r * rook[i] + s.q * queen[i];
        if (s.bl && s.bd) v += pair[i];
        if (s.r == 2) v += two_rooks[i];
        if (s.r + s.q >= 2) v += heavy[i];
        if (s.n + s.bl + s.bd > o.n + o.bl + o.bd) v += minors[i];
        v += s.n * (s.p - 5) * knight_pawn[i] + s.r * (5 - s.p) * rook_pawn[i];
        out[i] = v;
    }
}
int balance(const Side& w, const Side& b) {
    int lw[4], lb[4], l[4];
    side_terms(w, b, lw);
    side_terms(b, w, lb);
    for (int i = 0; i < 4; i++) l[i] = lw[i] - lb[i];
    const int p = 6 * (w.q + b.q) + 3 * (w.r + b.r) + w.n + b.n + w.bl + w.bd + b.bl + b.bd;
    if (p >= 24) return ((p - 24) * l[0] + (32 - p) * l[1]) / 8;
    if (p >= 8) return ((p - 8) * l[1] + (24 - p) * l[2]) / 16;
    return (p * l[2] + (8 - p) * l[3]) / 8;
}

struct FactorRow {
    const char* white; // favoured side
    const char* black;
    int factor;
};

TEST_F(MaterialTableTest, DrawFactorRows) {
    // clang-format off
    const FactorRow rows[] = {
        // The favoured side has two or more pawns.
        {"NPP", "L", 10},
        // The favoured side has exactly one pawn.
        {"NP", "", 10}, {"NP", "L", 3}, {"LP", "D", 3}, {"RP", "N", 7}, {"NNP", "L", 3}, {"NNP", "LP", 5},
        {"QP", "N", 10}, {"RP", "R", 8}, {"QP", "R", 10}, {"RP", "NN", 4}, {"LDP", "NN", 4}, {"RLP", "NN", 10},
        {"RNP", "RN", 3}, {"RNP", "NNL", 3}, {"QRP", "Q", 10}, {"RRP", "Q", 7}, {"QP", "Q", 7},
        {"QP", "RR", 5}, {"RRP", "RR", 5}, {"QRP", "QR", 5}, {"QNP", "QN", 3},
        // The favoured side has no pawns.
        {"N", "", 0}, {"L", "P", 0}, {"NN", "", 0}, {"NN", "P", 3}, {"NN", "PPP", 3}, {"R", "", 10},
        {"NL", "", 10}, {"LD", "", 10}, {"R", "N", 2}, {"R", "L", 1}, {"R", "NP", 2}, {"LD", "N", 8},
        {"LD", "L", 1}, {"NN", "D", 1}, {"NL", "N", 1}, {"LD", "R", 1}, {"NL", "NP", 1}, {"NNL", "R", 2},
        {"NLD", "R", 7}, {"NLD", "NN", 4}, {"NLD", "NL", 2}, {"NNL", "LD", 2}, {"NLD", "RN", 2},
        {"NLD", "", 10}, {"RN", "R", 1}, {"RL", "NN", 6}, {"RL", "ND", 7}, {"RL", "NL", 2}, {"RN", "NL", 2},
        {"RN", "LD", 2}, {"RD", "RP", 1}, {"RN", "N", 10}, {"Q", "RN", 1}, {"Q", "NNL", 1}, {"Q", "NN", 2},
        {"Q", "NL", 8}, {"Q", "LD", 7}, {"Q", "R", 7}, {"Q", "N", 10}, {"RR", "R", 10}, {"RR", "NL", 7},
        {"RR", "RN", 2}, {"RR", "Q", 1}, {"RR", "N", 10}, {"RNL", "RN", 3}, {"RNL", "NLD", 2}, {"RNL", "Q", 2},
        {"RNL", "RR", 2}, {"RNL", "R", 10}, {"NNLD", "RN", 4}, {"NNLD", "NNL", 2}, {"NNLD", "Q", 8},
        {"NNLD", "RR", 1}, {"NNLD", "R", 10}, {"QN", "RNL", 2}, {"QL", "RR", 7}, {"QN", "RR", 3},
        {"QN", "Q", 2}, {"QN", "R", 10}, {"RNNL", "RR", 7}, {"RNNL", "RNL", 3}, {"RNNL", "Q", 9},
        {"RNNL", "NNLD", 1}, {"RNNL", "RRP", 7}, {"RRN", "RR", 3}, {"RRN", "RNL", 2}, {"RRN", "NNLD", 1},
        {"RRN", "Q", 7}, {"RRL", "Q", 8}, {"RRL", "R", 10}, {"RNNLD", "RRN", 3}, {"RNNLD", "RNNL", 2},
        {"RNNLD", "QN", 9}, {"RNNLD", "QR", 4}, {"RNNLD", "QNL", 2}, {"RNNLD", "RR", 10}, {"RRNL", "RNNL", 1},
        {"RRNL", "RRN", 2}, {"RRNL", "QN", 7}, {"RRNL", "QR", 1}, {"RRNL", "Q", 10}, {"QR", "NNLD", 2},
        {"QR", "RNL", 6}, {"QR", "RR", 3}, {"QR", "RRN", 1}, {"QR", "RNNL", 1}, {"QR", "R", 10},
        {"QNL", "RRN", 2}, {"QNL", "RNNL", 1}, {"QNL", "QN", 2}, {"QNL", "Q", 10}, {"QNL", "RR", 10},
        {"QNL", "NNLD", 5}, {"QNL", "QR", 1}, {"QNL", "R", 10},
        // Seven units or more: by the difference D of 9Q + 5R + 3B + 3N.
        {"QRN", "QN", 9}, {"QRN", "RRN", 7}, {"QRR", "QR", 9}, {"QRN", "QR", 4}, {"QRR", "QRN", 2},
        {"QRR", "QNNL", 1}, {"QRN", "R", 9},
    };
    // clang-format on
    for (const FactorRow& row : rows) {
        const Side w = side_of(row.white), b = side_of(row.black);
        const int e = balance(w, b);
        const int value = entry_of(word_of(w, b)).value;
        if (e < 10) {
            ADD_FAILURE() << row.white << " v " << row.black << ": the row needs White clearly ahead, E "
                          << e;
            continue;
        }
        int found = -1;
        for (int f = 0; f <= 10; f++)
            if (e * f / 10 == value) found = f;
        EXPECT_EQ(found, row.factor) << row.white << " v " << row.black << ", E " << e << ", value " << value;
    }
}

// The builder shares sub-terms between entries; every entry must still equal
// the plain per-signature definition.
TEST_F(MaterialTableTest, BuilderMatchesPlainDefinitionEverywhere) {
    int mismatches = 0;
    for (uint32_t sig = 0; sig < uint32_t(MATERIAL_TABLE_SIZE); sig++) {
        const MaterialEntry a = material_table[sig], b = material_entry_for(sig);
        if (std::memcmp(&a, &b, sizeof a) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << "signature " << sig << ": table " << a.value << "/" << int(a.scale) << "/"
                          << int(a.flags) << ", plain " << b.value << "/" << int(b.scale) << "/"
                          << int(b.flags);
    }
    EXPECT_EQ(mismatches, 0);
}

// Digits of a signature, lowest first, and their radices.
constexpr int RADIX[12] = {2, 2, 3, 3, 2, 2, 2, 2, 3, 3, 9, 9};

void digits_of(uint32_t sig, int d[12]) {
    for (int i = 0; i < 12; i++) {
        d[i] = int(sig % RADIX[i]);
        sig /= RADIX[i];
    }
}
uint32_t signature_of(const int d[12]) {
    uint32_t sig = 0;
    for (int i = 11; i >= 0; i--) sig = sig * RADIX[i] + uint32_t(d[i]);
    return sig;
}
// White and Black digits exchanged: queens, rooks, bishop pairs, knights, pawns.
uint32_t colour_swapped(uint32_t sig) {
    int d[12], s[12];
    digits_of(sig, d);
    const int swap[12] = {1, 0, 3, 2, 6, 7, 4, 5, 9, 8, 11, 10};
    for (int i = 0; i < 12; i++) s[i] = d[swap[i]];
    return signature_of(s);
}
uint8_t flags_swapped(uint8_t f) {
    uint8_t g = f & (MF_CLASS_MASK | MF_KBNK);
    if (f & MF_WHITE_PIECES) g |= MF_BLACK_PIECES;
    if (f & MF_BLACK_PIECES) g |= MF_WHITE_PIECES;
    if (f & MF_WHITE_LONE_MINOR) g |= MF_BLACK_LONE_MINOR;
    if (f & MF_BLACK_LONE_MINOR) g |= MF_WHITE_LONE_MINOR;
    return g;
}

// The one asymmetric draw-factor row: two knights without pawns against a bare
// king with pawns. With White holding the knights the factor is 3, with Black
// holding them it is 0. Returns true for the White-knights form.
bool white_knights_against_pawns(uint32_t sig) {
    int d[12];
    digits_of(sig, d);
    const bool white_nn = d[0] == 0 && d[2] == 0 && d[4] == 0 && d[5] == 0 && d[8] == 2 && d[10] == 0;
    const bool black_bare = d[1] == 0 && d[3] == 0 && d[6] == 0 && d[7] == 0 && d[9] == 0 && d[11] > 0;
    return white_nn && black_bare;
}

TEST_F(MaterialTableTest, ColourSwapNegatesValueExceptTheAsymmetricRow) {
    int asymmetric = 0;
    for (uint32_t sig = 0; sig < uint32_t(MATERIAL_TABLE_SIZE); sig++) {
        const uint32_t mirror = colour_swapped(sig);
        ASSERT_EQ(colour_swapped(mirror), sig);
        const MaterialEntry& a = material_table[sig];
        const MaterialEntry& b = material_table[mirror];
        EXPECT_EQ(a.scale, b.scale) << sig;
        EXPECT_EQ(flags_swapped(a.flags), b.flags) << sig;
        if (white_knights_against_pawns(sig) && a.value > 0) {
            // Black's knights against White's pawns: factor 0.
            EXPECT_EQ(b.value, 0) << sig;
            asymmetric++;
        } else if (white_knights_against_pawns(mirror) && b.value > 0) {
            EXPECT_EQ(a.value, 0) << sig;
        } else if (a.value != -b.value) {
            ADD_FAILURE() << "signature " << sig << " value " << a.value << ", swapped " << b.value;
        }
    }
    // KNN v K+1..5 pawns, where the knights are still ahead.
    EXPECT_EQ(asymmetric, 5);
}

// ---------------------------------------------------------------------------
// material_lookup on a position.

struct LookupTest : MaterialTableTest {
    Position pos{};
    PositionState states[2]{};

    void SetUp() override {
        pos.state_stack = states;
        pos.state = states;
    }
    // Places pieces and sets the material word the way the position set-up
    // does: the sum of the increments, MATERIAL_UNUSUAL when `unusual`.
    void place(std::initializer_list<std::pair<int, int>> pieces, bool unusual) {
        uint32_t w = 0;
        for (auto [code, sq] : pieces) {
            pos.board[sq] = uint8_t(code);
            pos.piece_bb[code] |= bit(sq);
            pos.piece_bb[code & 8] |= bit(sq);
            w += uint32_t(material_increment[code]);
        }
        pos.state->material_index = w | (unusual ? MATERIAL_UNUSUAL : 0);
    }
    void remove(int code, int sq) {
        pos.board[sq] = 0;
        pos.piece_bb[code] &= ~bit(sq);
        pos.piece_bb[code & 8] &= ~bit(sq);
        pos.state->material_index -= uint32_t(material_increment[code]);
    }
};

TEST_F(LookupTest, UsualMaterialReadsTheTable) {
    place({{W_KING, E1}, {B_KING, E8}, {W_ROOK, A1}, {B_ROOK, H8}, {W_PAWN, E4}, {W_PAWN, F4}, {W_PAWN, G4}},
          false);
    pos.state->material_flags = 0xff;
    const MaterialScore m = material_lookup(pos);
    EXPECT_EQ(m.value, 336);
    EXPECT_EQ(m.scale, 102);
    EXPECT_EQ(pos.state->material_flags, 0x0b);
}

TEST_F(LookupTest, SecondQueenUsesPlainCountUntilItIsGone) {
    place({{W_KING, E1}, {B_KING, E8}, {W_QUEEN, D1}, {W_QUEEN, D8}, {B_ROOK, A8}, {B_PAWN, A7}}, true);
    const uint32_t before = pos.state->material_index;
    MaterialScore m = material_lookup(pos);
    EXPECT_EQ(m.value, 2 * 975 - 500 - 100);
    EXPECT_EQ(m.scale, 128);
    EXPECT_EQ(pos.state->material_flags, MF_WHITE_PIECES | MF_BLACK_PIECES);
    EXPECT_EQ(pos.state->material_index, before) << "the bit stays while the counts are out of range";

    remove(W_QUEEN, D8);
    m = material_lookup(pos);
    EXPECT_EQ(pos.state->material_index & MATERIAL_UNUSUAL, 0u);
    const MaterialEntry& e = entry_of(pos.state->material_index);
    EXPECT_EQ(m.value, e.value);
    EXPECT_EQ(m.scale, e.scale);
    EXPECT_EQ(pos.state->material_flags, e.flags);
}

TEST_F(LookupTest, UnusualFlagsCarryOnlyThePieceBits) {
    // Three White knights, Black with pawns only.
    place({{W_KING, E1}, {B_KING, E8}, {W_KNIGHT, B1}, {W_KNIGHT, G1}, {W_KNIGHT, C3}, {B_PAWN, A7}}, true);
    const MaterialScore m = material_lookup(pos);
    EXPECT_EQ(m.value, 3 * 325 - 100);
    EXPECT_EQ(pos.state->material_flags, MF_WHITE_PIECES);
}

TEST_F(LookupTest, SignatureBeyondTheTableIsNeverRead) {
    // Seven knights and eight pawns a side (a legal set-up count): the summed
    // signature lies past the end of the table, so no entry exists for it and
    // the answer must come from the plain count alone.
    const int wn[7] = {A1, B1, C1, D1, F1, G1, H1}, bn[7] = {A8, B8, C8, D8, F8, G8, H8};
    place({{W_KING, E1}, {B_KING, E8}}, true);
    for (int i = 0; i < 7; i++) place({{W_KNIGHT, wn[i]}, {B_KNIGHT, bn[i]}}, true);
    for (int f = 0; f < 8; f++) place({{W_PAWN, make_square(f, 1)}, {B_PAWN, make_square(f, 6)}}, true);
    uint32_t w = 0;
    for (int sq = 0; sq < 64; sq++) w += uint32_t(material_increment[pos.board[sq]]);
    pos.state->material_index = w | MATERIAL_UNUSUAL;
    ASSERT_GE(material_signature(w), uint32_t(MATERIAL_TABLE_SIZE));
    const MaterialScore m = material_lookup(pos);
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(m.scale, 128);
    EXPECT_EQ(pos.state->material_flags, MF_WHITE_PIECES | MF_BLACK_PIECES);
}

TEST_F(LookupTest, PlainCountWithBishopPairs) {
    place({{W_KING, E1},
           {B_KING, E8},
           {W_BISHOP_LIGHT, F1},
           {W_BISHOP_DARK, C1},
           {W_BISHOP_DARK, E3},
           {B_BISHOP_LIGHT, C8},
           {B_BISHOP_LIGHT, E6},
           {B_PAWN, A7},
           {B_PAWN, B7}},
          true);
    // White 3 bishops + pair, Black 2 bishops of one colour (no pair) + 2 pawns.
    EXPECT_EQ(unusual_material_value(pos), 3 * 325 + 50 - 2 * 325 - 200);
    place({{B_BISHOP_DARK, D6}}, true);
    EXPECT_EQ(unusual_material_value(pos), 3 * 325 + 50 - 3 * 325 - 50 - 200);
}

} // namespace
