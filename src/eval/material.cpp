// The material table and its lookup.
//
// Every entry is a function of twelve piece counts. The balance is a sum of
// per-side terms held at four phase points and interpolated by the phase; a
// draw factor recognises endings that are hard to win whatever the balance
// says; the scale and the flags tell the rest of the evaluation which ending
// it is in.
//
// The table has 419904 entries and is the largest part of start-up, so
// init_material_table does not evaluate each entry from scratch. The
// signature splits into a piece part (the ten lower digits, 5184 values) and a
// pawn part (the two pawn digits, 81 values). Everything except the pawn terms
// depends on the piece part alone, and the pawn terms are linear in the two
// pawn counts, so the interpolation numerator is n0 + wp*nw + bp*nb with
// per-piece-part coefficients. The draw factor depends on the pawns only
// through a few categories (favoured side's pawns 0, 1 or more; the other side
// has pawns or not), the scale through the larger pawn count and the flags
// through a few more, so those are tabulated per piece part too. The per-entry
// work is then a handful of additions, one shift and one multiply.
// material_entry_for is the plain definition, entry by entry.
#include "eval/material.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"

alignas(HUGE_PAGE_BYTES) MaterialEntry material_table[MATERIAL_TABLE_SIZE];

namespace {

// Counts of one side.
struct SideCounts {
    int p, n, bl, bd, b, r, q;
    int minors; // n + b
    int units;  // n + b + 2r + 4q
};

SideCounts make_counts(int p, int n, int bl, int bd, int r, int q) {
    SideCounts c;
    c.p = p;
    c.n = n;
    c.bl = bl;
    c.bd = bd;
    c.b = bl + bd;
    c.r = r;
    c.q = q;
    c.minors = n + c.b;
    c.units = c.minors + 2 * r + 4 * q;
    return c;
}

// The side's pieces (pawns aside) are exactly `minors` minor pieces, `r` rooks
// and `q` queens.
bool only(const SideCounts& c, int minors, int r, int q) {
    return c.minors == minors && c.r == r && c.q == q;
}
bool none(const SideCounts& c) { return c.units == 0; }
bool lone_minor(const SideCounts& c) { return only(c, 1, 0, 0); }
bool lone_knight(const SideCounts& c) { return lone_minor(c) && c.n == 1; }
bool lone_bishop(const SideCounts& c) { return lone_minor(c) && c.b == 1; }
bool lone_rook(const SideCounts& c) { return only(c, 0, 1, 0); }
bool lone_queen(const SideCounts& c) { return only(c, 0, 0, 1); }
bool two_knights(const SideCounts& c) { return only(c, 2, 0, 0) && c.n == 2; }
bool two_bishops(const SideCounts& c) { return only(c, 2, 0, 0) && c.b == 2; }
bool knight_bishop(const SideCounts& c) { return only(c, 2, 0, 0) && c.n == 1; }
bool opposite_bishops(const SideCounts& a, const SideCounts& b) { return (a.bl && b.bd) || (a.bd && b.bl); }

// Balance terms at phase 32, 24, 8 and 0.
constexpr int PAWN_V[4] = {80, 90, 110, 125};
constexpr int KNIGHT_V[4] = {265, 280, 320, 355};
constexpr int BISHOP_V[4] = {280, 295, 325, 360};
constexpr int ROOK_V[4] = {405, 450, 550, 610};
constexpr int QUEEN_V[4] = {800, 875, 1025, 1150};
constexpr int BISHOP_PAIR[4] = {35, 40, 50, 55};
constexpr int TWO_ROOKS[4] = {-16, -20, -28, -32};
constexpr int HEAVY_PIECES[4] = {-8, -10, -14, -16}; // rooks + queens >= 2
constexpr int MORE_MINORS[4] = {20, 15, 10, 5};
constexpr int KNIGHT_PAWNS[4] = {0, 2, 4, 5}; // per knight per own pawn above 5
constexpr int ROOK_PAWNS[4] = {5, 4, 2, 0};   // per rook per own pawn below 5

// Terms of one side that do not depend on its pawn count, at lane i. The pawn
// dependent part of a side is p * pawn_slope(i) on top of this.
int piece_terms(const SideCounts& me, const SideCounts& other, int i) {
    int v = me.n * KNIGHT_V[i] + me.b * BISHOP_V[i] + me.r * ROOK_V[i] + me.q * QUEEN_V[i];
    if (me.bl && me.bd) v += BISHOP_PAIR[i];
    if (me.r == 2) v += TWO_ROOKS[i];
    if (me.r + me.q >= 2) v += HEAVY_PIECES[i];
    if (me.minors > other.minors) v += MORE_MINORS[i];
    v += -5 * me.n * KNIGHT_PAWNS[i] + 5 * me.r * ROOK_PAWNS[i];
    return v;
}
int pawn_slope(const SideCounts& me, int i) {
    return PAWN_V[i] + me.n * KNIGHT_PAWNS[i] - me.r * ROOK_PAWNS[i];
}

// The interpolation numerator over 16 at phase p: the weights of the two lanes
// around p, doubled where the divisor is 8, so that every entry divides by 16.
struct LaneWeights {
    int lane;   // the lower of the two lanes used
    int w0, w1; // weights of lane and lane + 1
};
LaneWeights lane_weights(int p) {
    if (p >= 24) return {0, 2 * (p - 24), 2 * (32 - p)};
    if (p >= 8) return {1, p - 8, 24 - p};
    return {2, 2 * p, 2 * (8 - p)};
}

// The divisions of the interpolation formula, written as they are defined.
int interpolate_lanes(const int l[4], int p) {
    if (p >= 24) return ((p - 24) * l[0] + (32 - p) * l[1]) / 8;
    if (p >= 8) return ((p - 8) * l[1] + (24 - p) * l[2]) / 16;
    return (p * l[2] + (8 - p) * l[3]) / 8;
}

int phase_of(const SideCounts& c) { return 6 * c.q + 3 * c.r + c.b + c.n; }

// Draw factor (0 to 10, in tenths) for the favoured side s against the other
// side w. white_favoured tells which colour s is; one row depends on it.
int draw_factor(const SideCounts& s, const SideCounts& w, bool white_favoured) {
    if (s.p >= 2) return 10;
    const int us = s.units, uw = w.units;

    if (s.p == 1) {
        if (none(w)) return 10;
        if (lone_minor(w)) {
            if (lone_minor(s)) return 3;
            if (lone_rook(s)) return 7;
            if (two_knights(s)) return w.p > 0 ? 5 : 3;
            return 10;
        }
        if (lone_rook(w)) return lone_rook(s) ? 8 : 10;
        if (only(w, 2, 0, 0)) return us == 2 ? 4 : 10;
        // uW >= 3 from here on.
        if (us != uw) return 10;
        if (w.minors > 0) return 3;
        if (lone_queen(w)) return 7;
        return 5; // rooks and queens only
    }

    // The favoured side has no pawns.
    if (us == 0) return 10;
    if (lone_minor(s)) return 0;
    if (two_knights(s) && none(w)) return white_favoured && w.p > 0 ? 3 : 0;
    if ((lone_rook(s) || knight_bishop(s) || two_bishops(s)) && none(w)) return 10;
    if (lone_rook(s) && lone_knight(w)) return 2;
    if (lone_rook(s) && lone_bishop(w)) return 1;
    if (two_bishops(s) && lone_knight(w)) return 8;
    if (only(s, 2, 0, 0) && lone_minor(w)) return 1;
    if (us == 2) return uw == 2 ? 1 : 10; // uW is 2 or at least 3 here

    if (only(s, 3, 0, 0)) { // three minors
        if (lone_rook(w)) return s.b == 2 ? 7 : 2;
        if (only(w, 2, 0, 0)) return s.b == 2 && w.n == 2 ? 4 : 2;
        if (uw == 3) return 2;
        return 10;
    }
    if (only(s, 1, 1, 0)) { // rook and minor
        if (lone_rook(w)) return 1;
        if (s.b == 1 && two_knights(w)) return 6;
        if (s.b == 1 && knight_bishop(w) && opposite_bishops(s, w)) return 7;
        if (only(w, 2, 0, 0)) return 2;
        if (uw == 3) return 2;
        return 10;
    }
    if (lone_queen(s)) {
        if (uw == 3 || uw == 4) return 1;
        if (two_knights(w)) return 2;
        if (knight_bishop(w)) return 8;
        if (two_bishops(w) || lone_rook(w)) return 7;
        return 10;
    }
    if (only(s, 0, 2, 0)) { // two rooks
        if (lone_rook(w)) return 10;
        if (only(w, 2, 0, 0)) return 7;
        if (uw == 3) return 2;
        if (uw == 4) return 1;
        return 10;
    }
    if (only(s, 2, 1, 0)) { // rook and two minors
        if (uw == 3 && w.r > 0) return 3;
        if (uw == 3 || uw == 4) return 2;
        return 10;
    }
    if (only(s, 4, 0, 0)) { // four minors
        if (uw == 3) return w.r > 0 ? 4 : 2;
        if (uw == 4) return w.q > 0 ? 8 : 1;
        return 10;
    }
    if (only(s, 1, 0, 1)) { // queen and minor
        if (uw == 5) return 1;
        if (only(w, 0, 2, 0)) return s.b == 1 ? 7 : 3;
        if (uw == 4) return 2;
        return 10;
    }
    if (only(s, 3, 1, 0)) { // rook and three minors
        if (uw == 5) return 2;
        if (only(w, 0, 2, 0)) return 7;
        if (only(w, 2, 1, 0)) return 3;
        if (lone_queen(w)) return 9;
        if (only(w, 4, 0, 0)) return 1;
        return 10;
    }
    if (only(s, 1, 2, 0)) { // two rooks and minor
        if (uw == 5) return 1;
        if (only(w, 0, 2, 0)) return 3;
        if (only(w, 2, 1, 0)) return 2;
        if (only(w, 4, 0, 0)) return 1;
        if (lone_queen(w)) return s.n == 1 ? 7 : 8;
        return 10;
    }
    if (only(s, 4, 1, 0)) { // rook and four minors
        if (uw == 6 && w.q == 0) return 1;
        if (only(w, 0, 1, 1)) return 4;
        if (only(w, 2, 0, 1)) return 2;
        if (only(w, 1, 2, 0)) return 3;
        if (only(w, 3, 1, 0)) return 2;
        if (only(w, 1, 0, 1)) return 9;
        return 10;
    }
    if (only(s, 2, 2, 0)) { // two rooks and two minors
        if (uw == 5) return w.q > 0 ? 7 : w.r == 2 ? 2 : 1;
        if (uw == 6) return 1;
        return 10;
    }
    if (only(s, 0, 1, 1)) { // queen and rook
        if (only(w, 4, 0, 0)) return 2;
        if (only(w, 2, 1, 0)) return 6;
        if (only(w, 0, 2, 0)) return 3;
        if (lone_queen(w)) return 10;
        if (uw == 5 || uw == 6) return 1;
        return 10;
    }
    if (only(s, 2, 0, 1)) {                   // queen and two minors
        if (uw == 5) return w.r == 1 ? 1 : 2; // rook and three minors : two rooks and minor, queen and minor
        if (uw == 4) return w.q > 0 || w.r > 0 ? 10 : 5;
        if (uw == 6) return 1;
        return 10;
    }
    if (us < 7) return 10; // no other shapes exist below 7 units

    const int d = (9 * s.q + 5 * s.r + 3 * s.b + 3 * s.n) - (9 * w.q + 5 * w.r + 3 * w.b + 3 * w.n);
    if (d < 2) return 1;
    if (d == 2) return 2;
    if (d == 3) return 4;
    if (d == 4) return 7;
    return 9;
}

// Scale in 128ths: base + slope * (larger pawn count).
struct ScaleRule {
    int base, slope;
};
ScaleRule scale_rule(const SideCounts& w, const SideCounts& b) {
    if (lone_knight(w) && lone_knight(b)) return {128, 1};
    if (lone_queen(w) && lone_queen(b)) return {112, 1};
    if (lone_rook(w) && lone_rook(b)) return {96, 2};
    if (lone_bishop(w) && lone_bishop(b))
        return opposite_bishops(w, b) ? ScaleRule{48, 4} : ScaleRule{120, 2};
    if (none(w) && none(b)) return {192, -8};
    if (only(w, 1, 1, 0) && w.b == 1 && only(b, 1, 1, 0) && b.b == 1 && opposite_bishops(w, b))
        return {112, 1};
    return {SCALE_NORMAL, 0};
}

uint8_t ending_class(const SideCounts& w, const SideCounts& b) {
    if (lone_queen(w) && lone_queen(b)) return EC_QUEENS;
    if (lone_rook(w) && lone_rook(b)) return EC_ROOKS;
    if (lone_bishop(w) && lone_bishop(b))
        return opposite_bishops(w, b) ? EC_BISHOPS_OPPOSITE : EC_BISHOPS_SAME;
    if (lone_knight(w) && lone_knight(b)) return EC_KNIGHTS;
    if ((lone_knight(w) && lone_bishop(b)) || (lone_bishop(w) && lone_knight(b))) return EC_KNIGHT_BISHOP;
    if (none(w) && none(b) && w.p + b.p == 1) return EC_SINGLE_PAWN;
    return 0;
}

uint8_t material_flags_for(const SideCounts& w, const SideCounts& b) {
    const bool few_pawns = std::max(w.p, b.p) <= 4;
    uint8_t flags = ending_class(w, b);
    if (!none(w) && !(lone_minor(w) && few_pawns)) flags |= MF_WHITE_PIECES;
    if (!none(b) && !(lone_minor(b) && few_pawns)) flags |= MF_BLACK_PIECES;
    if (lone_minor(w)) flags |= MF_WHITE_LONE_MINOR;
    if (lone_minor(b)) flags |= MF_BLACK_LONE_MINOR;
    if (w.p + b.p == 0 && ((knight_bishop(w) && none(b)) || (knight_bishop(b) && none(w)))) flags |= MF_KBNK;
    return flags;
}

// Twelve counts of a signature, by the place values of material.h.
void decode(uint32_t sig, SideCounts& w, SideCounts& b) {
    const int wq = sig % 2, bq = sig / 2 % 2, wr = sig / 4 % 3, br = sig / 12 % 3;
    const int wbl = sig / 36 % 2, wbd = sig / 72 % 2, bbl = sig / 144 % 2, bbd = sig / 288 % 2;
    const int wn = sig / 576 % 3, bn = sig / 1728 % 3, wp = sig / 5184 % 9, bp = sig / 46656 % 9;
    w = make_counts(wp, wn, wbl, wbd, wr, wq);
    b = make_counts(bp, bn, bbl, bbd, br, bq);
}

constexpr int PIECE_PARTS = 5184; // signatures below the first pawn digit
constexpr int PAWN_PARTS = 81;
static_assert(PIECE_PARTS == int(SIG_W_PAWN) && PIECE_PARTS * PAWN_PARTS == MATERIAL_TABLE_SIZE);

// What init_material_table needs of the piece parts, one array per item so
// that the per-entry loop runs over plain arrays.
struct PieceParts {
    int32_t n0[PIECE_PARTS], nw[PIECE_PARTS], nb[PIECE_PARTS]; // numerator over 16: n0 + wp*nw + bp*nb
    // Draw factor when White (Black) is favoured, by favoured_category.
    uint8_t factor_white[6][PIECE_PARTS], factor_black[6][PIECE_PARTS];
    uint8_t flags[4][PIECE_PARTS]; // by flags_category
    int16_t scale_base[PIECE_PARTS], scale_slope[PIECE_PARTS];
};
// One pawn pair's worth of entries, assembled as words before the copy into
// the table (value in the low half, then scale, then flags).
uint32_t row[PIECE_PARTS];

// The draw factor sees the pawns as: the favoured side has 0, 1 or more; the
// other side has some or none.
int favoured_category(int favoured_pawns, int other_pawns) {
    return std::min(favoured_pawns, 2) * 2 + (other_pawns > 0);
}
// Flags see them as: no pawn at all, exactly one, more (at most 4 on each
// side), more than 4 on a side. Representative counts for each.
int flags_category(int wp, int bp) {
    if (std::max(wp, bp) > 4) return 3;
    const int total = wp + bp;
    return total < 2 ? total : 2;
}
constexpr int CATEGORY_PAWNS[4][2] = {{0, 0}, {1, 0}, {1, 1}, {5, 0}};

// Scratch for the build, filled and used only inside init_material_table.
PieceParts parts;

void build_piece_part(int k) {
    SideCounts w, b;
    decode(uint32_t(k), w, b);
    const LaneWeights lw = lane_weights(phase_of(w) + phase_of(b));
    const int i = lw.lane, j = lw.lane + 1;
    parts.n0[k] = lw.w0 * (piece_terms(w, b, i) - piece_terms(b, w, i)) +
                  lw.w1 * (piece_terms(w, b, j) - piece_terms(b, w, j));
    parts.nw[k] = lw.w0 * pawn_slope(w, i) + lw.w1 * pawn_slope(w, j);
    parts.nb[k] = -(lw.w0 * pawn_slope(b, i) + lw.w1 * pawn_slope(b, j));

    for (int fp = 0; fp < 3; fp++)
        for (int op = 0; op < 2; op++) {
            const int c = favoured_category(fp, op);
            w.p = fp;
            b.p = op;
            parts.factor_white[c][k] = uint8_t(fp == 2 ? 10 : draw_factor(w, b, true));
            w.p = op;
            b.p = fp;
            parts.factor_black[c][k] = uint8_t(fp == 2 ? 10 : draw_factor(b, w, false));
        }
    for (int c = 0; c < 4; c++) {
        w.p = CATEGORY_PAWNS[c][0];
        b.p = CATEGORY_PAWNS[c][1];
        parts.flags[c][k] = material_flags_for(w, b);
    }
    const ScaleRule rule = scale_rule(w, b);
    parts.scale_base[k] = int16_t(rule.base);
    parts.scale_slope[k] = int16_t(rule.slope);
}

} // namespace

MaterialEntry material_entry_for(uint32_t signature) {
    SideCounts w, b;
    decode(signature, w, b);
    int lanes[4];
    for (int i = 0; i < 4; i++)
        lanes[i] =
            piece_terms(w, b, i) + w.p * pawn_slope(w, i) - piece_terms(b, w, i) - b.p * pawn_slope(b, i);
    const int e = interpolate_lanes(lanes, phase_of(w) + phase_of(b));
    const bool white_favoured = e > 0;
    const int f = white_favoured ? draw_factor(w, b, true) : draw_factor(b, w, false);
    const ScaleRule rule = scale_rule(w, b);
    MaterialEntry entry;
    entry.value = int16_t(e * f / 10);
    entry.scale = uint8_t(rule.base + rule.slope * std::max(w.p, b.p));
    entry.flags = material_flags_for(w, b);
    return entry;
}

static_assert(std::endian::native == std::endian::little &&
              sizeof row == PIECE_PARTS * sizeof(MaterialEntry));

void init_material_table() {
    for (int k = 0; k < PIECE_PARTS; k++) build_piece_part(k);

    for (int bp = 0; bp < 9; bp++)
        for (int wp = 0; wp < 9; wp++) {
            const int pmax = std::max(wp, bp);
            const uint8_t* factor_white = parts.factor_white[favoured_category(wp, bp)];
            const uint8_t* factor_black = parts.factor_black[favoured_category(bp, wp)];
            const uint8_t* flags = parts.flags[flags_category(wp, bp)];
            for (int k = 0; k < PIECE_PARTS; k++) {
                const int e = (parts.n0[k] + wp * parts.nw[k] + bp * parts.nb[k]) / 16;
                const int fw = factor_white[k], fb = factor_black[k]; // both read: keeps the loop branch-free
                const int f = e > 0 ? fw : fb;
                const int scale = parts.scale_base[k] + parts.scale_slope[k] * pmax;
                row[k] = uint32_t(uint16_t(e * f / 10)) | uint32_t(scale) << 16 | uint32_t(flags[k]) << 24;
            }
            std::memcpy(material_table + PIECE_PARTS * (wp + 9 * bp), row, sizeof row);
        }
}

int32_t unusual_material_value(const Position& pos) {
    const Bitboard* bb = pos.piece_bb;
    auto side = [bb](int o) {
        int v = 325 * (popcount(bb[W_KNIGHT + o]) + popcount(bb[W_BISHOP_LIGHT + o]) +
                       popcount(bb[W_BISHOP_DARK + o])) +
                975 * popcount(bb[W_QUEEN + o]) + 500 * popcount(bb[W_ROOK + o]) +
                100 * popcount(bb[W_PAWN + o]);
        if (bb[W_BISHOP_LIGHT + o] && bb[W_BISHOP_DARK + o]) v += 50;
        return v;
    };
    return side(0) - side(8);
}

namespace {

// Every count within the table's digits. Pawns are included for safety: the
// position set-up already rejects more than eight.
bool counts_in_table(const Position& pos) {
    const Bitboard* bb = pos.piece_bb;
    for (int o = 0; o <= 8; o += 8)
        if (popcount(bb[W_QUEEN + o]) > 1 || popcount(bb[W_ROOK + o]) > 2 ||
            popcount(bb[W_BISHOP_LIGHT + o]) > 1 || popcount(bb[W_BISHOP_DARK + o]) > 1 ||
            popcount(bb[W_KNIGHT + o]) > 2 || popcount(bb[W_PAWN + o]) > 8)
            return false;
    return true;
}

bool has_pieces(const Position& pos, int o) {
    const Bitboard* bb = pos.piece_bb;
    return (bb[W_KNIGHT + o] | bb[W_BISHOP_LIGHT + o] | bb[W_BISHOP_DARK + o] | bb[W_ROOK + o] |
            bb[W_QUEEN + o]) != 0;
}

} // namespace

MaterialScore material_lookup(Position& pos) {
    PositionState* st = pos.state;
    const uint32_t index = st->material_index;
    // Under MATERIAL_UNUSUAL the signature may lie beyond the table (a set-up
    // with many knights, say), so the entry is read only once the counts are
    // known to be in range.
    if ((index & MATERIAL_UNUSUAL) && !counts_in_table(pos)) [[unlikely]] {
        uint8_t flags = 0;
        if (has_pieces(pos, 0)) flags |= MF_WHITE_PIECES;
        if (has_pieces(pos, 8)) flags |= MF_BLACK_PIECES;
        st->material_flags = flags;
        return {unusual_material_value(pos), SCALE_NORMAL};
    }
    st->material_index = index & ~MATERIAL_UNUSUAL;
    const MaterialEntry entry = material_table[material_signature(index)];
    st->material_flags = entry.flags;
    return {entry.value, entry.scale};
}
