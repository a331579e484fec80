// Pawn structure, king shelter and the pawn hash.
#include "eval/pawns.h"

#include <cstdlib>
#include <cstring>

#include "board/colour.h"
#include "board/tables.h"
#include "eval/kpk.h"
#include "platform/memory.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// The pawn hash. The built-in table serves until the first resize and whenever
// 2 MB is asked for, so the pointer is never null and the start-up size needs
// no allocation.

namespace {
constexpr uint64_t ENTRIES_PER_MB = 32768;
constexpr uint64_t BUILTIN_ENTRIES = 2 * ENTRIES_PER_MB;
alignas(HUGE_PAGE_BYTES) PawnHashSlot builtin_pawn_hash[BUILTIN_ENTRIES];
} // namespace

PawnHashSlot* pawn_hash = builtin_pawn_hash;
uint64_t pawn_hash_entry_count = BUILTIN_ENTRIES;

void pawn_hash_clear() {
    const size_t bytes = pawn_hash_entry_count * sizeof(PawnHashSlot);
    zero_memory(static_cast<void*>(pawn_hash), bytes, false, zero_memory_threads(bytes));
}

int pawn_hash_resize(int megabytes) {
    int m = megabytes < 1 ? 1 : megabytes > PAWN_HASH_MAX_MB ? PAWN_HASH_MAX_MB : megabytes;
    int size = 1;
    while (size * 2 <= m) size *= 2;
    uint64_t count = uint64_t(size) * ENTRIES_PER_MB;
    if (count != pawn_hash_entry_count) {
        PawnHashSlot* table = builtin_pawn_hash;
        if (count != BUILTIN_ENTRIES) {
            // On huge pages like the built-in table: probes land anywhere in it.
            const size_t bytes = count * sizeof(PawnHashSlot);
            table = static_cast<PawnHashSlot*>(
                std::aligned_alloc(HUGE_PAGE_BYTES, (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1)));
            if (table) advise_huge_pages(table, table + count);
        }
        if (table) {
            if (pawn_hash != builtin_pawn_hash) std::free(pawn_hash);
            pawn_hash = table;
            pawn_hash_entry_count = count;
        }
    }
    pawn_hash_clear();
    return int(pawn_hash_entry_count / ENTRIES_PER_MB);
}

bool pawn_hash_probe(const Position& pos, PawnHashEntry& entry) {
    const PawnHashSlot& slot = pawn_hash[pos.state->pawn_key & (pawn_hash_entry_count - 1)];
    // Four separate words stored one by one: a copy through an array made the
    // compiler read it back with wider loads, which cannot take the values from
    // the narrower stores still in flight and wait for them.
    const uint64_t w0 = slot.word[0].load(), w1 = slot.word[1].load(), w2 = slot.word[2].load(),
                   w3 = slot.word[3].load();
    char* dst = reinterpret_cast<char*>(&entry);
    std::memcpy(dst, &w0, 8);
    std::memcpy(dst + 8, &w1, 8);
    std::memcpy(dst + 16, &w2, 8);
    std::memcpy(dst + 24, &w3, 8);
    return (w0 ^ w1 ^ w2 ^ w3) == pos.state->pawn_key;
}

static void pawn_hash_store(const Position& pos, PawnHashEntry& entry) {
    uint64_t w[4];
    std::memcpy(w, static_cast<const void*>(&entry), sizeof w);
    w[0] = pos.state->pawn_key ^ w[1] ^ w[2] ^ w[3];
    entry.lock = w[0];
    PawnHashSlot& slot = pawn_hash[pos.state->pawn_key & (pawn_hash_entry_count - 1)];
    for (int i = 0; i < 4; i++) slot.word[i].store(w[i]);
}

// ---------------------------------------------------------------------------
// Shelter records: for each king file the three files whose pawns shelter it.

namespace {

struct ShelterRecord {
    Bitboard outer, middle, inner;
    int group; // 0 for a king on the a- or h-file ... 3 for the d- or e-file
};

constexpr int SHELTER_OUTER[8] = {30, 0, 5, 15, 20, 25, 25, 25};
constexpr int SHELTER_MIDDLE[8] = {55, 0, 15, 40, 50, 55, 55, 55};
constexpr int SHELTER_INNER[8] = {30, 0, 10, 20, 25, 30, 30, 30};
constexpr int STORM_OUTER[8] = {5, 0, 35, 15, 5, 0, 0, 0};
constexpr int STORM_MIDDLE[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr int STORM_INNER[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr int DIAGONAL[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10}, // king on the a- or h-file
    {8, 0, 2, 4, 6, 7, 8, 8},    // b or g
    {6, 0, 2, 3, 4, 5, 6, 6},    // c or f
    {4, 0, 1, 2, 3, 4, 4, 4},    // d or e
};

// Outer, middle and inner file by king file.
constexpr int SHELTER_FILES[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                                     {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};

ShelterRecord shelter_records[8];

// Centre weight of a square for the pawn colour counts.
constexpr uint8_t CENTRE_WEIGHT[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 2, 2, 2, 2, 1, 1, //
    1, 2, 3, 3, 3, 3, 2, 1, //
    1, 2, 3, 5, 5, 3, 2, 1, //
    1, 2, 3, 5, 5, 3, 2, 1, //
    1, 2, 3, 3, 3, 3, 2, 1, //
    1, 1, 2, 2, 2, 2, 1, 1, //
    0, 0, 0, 0, 0, 0, 0, 0, //
};

// Passed-pawn tables by rank index from the pawn's own side.
constexpr int32_t PASSED[8] = {
    0, 0, 0, make_score(10, 10), make_score(20, 25), make_score(40, 50), make_score(60, 75), 0};
constexpr int32_t PROTECTED[8] = {0, 0, 0, 0, make_score(5, 10), make_score(10, 15), make_score(15, 25), 0};
constexpr int32_t ONE_WING[8] = {0, 0, 0, 0, make_score(2, 5), make_score(5, 10), make_score(10, 20), 0};
constexpr int32_t CONNECTED[8] = {0, 0, 0, 0, make_score(5, 10), make_score(10, 15), make_score(20, 30), 0};
constexpr int32_t CANDIDATE[8] = {0, 0, 0, make_score(5, 5), make_score(10, 12), make_score(20, 25), 0, 0};
constexpr int ENEMY_KING_MULT[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int OWN_KING_MULT[8] = {0, 0, 0, 1, 2, 3, 5, 0};

template <Side Us> inline Bitboard pawn_attacks(Bitboard pawns) {
    constexpr Bitboard NOT_A = ~FILE_A, NOT_H = ~(FILE_A << 7);
    if constexpr (Us == WHITE)
        return ((pawns & NOT_A) << 7) | ((pawns & NOT_H) << 9);
    else
        return ((pawns & NOT_A) >> 9) | ((pawns & NOT_H) >> 7);
}

// Attacks of a pawn of side Us standing on sq.
template <Side Us> inline Bitboard pawn_attacks_from(int sq) {
    return Us == WHITE ? WHITE_PAWN_ATTACKS[sq] : BLACK_PAWN_ATTACKS[sq];
}

template <Side Us> inline Bitboard forward_file(int sq) {
    return Us == WHITE ? RAY_NORTH[sq] : RAY_SOUTH[sq];
}

// Squares on absolute rank `rank` and every rank behind it, seen from Us.
template <Side Us> inline Bitboard ranks_behind_incl(int rank) {
    return Us == WHITE ? ~RANKS_ABOVE[rank] : ~RANKS_BELOW[rank];
}

// Squares on absolute rank `rank` and every rank in front of it, seen from Us.
template <Side Us> inline Bitboard ranks_ahead_incl(int rank) {
    return Us == WHITE ? ~RANKS_BELOW[rank] : ~RANKS_ABOVE[rank];
}

// Of a set of pawns on one line, the one nearest to Us's back rank.
template <Side Us> inline int nearest_to_home(Bitboard b) { return Us == WHITE ? lsb(b) : msb(b); }

// Weighted king distance from king k to square s for a pawn of side Us.
template <Side Us> inline int weighted_distance(int k, int s) {
    int df = file_of(s) - file_of(k), dr = rank_of(s) - rank_of(k);
    df = df < 0 ? -df : df;
    dr = dr < 0 ? -dr : dr;
    bool ahead = Us == WHITE ? s < k : s > k;
    int a = 6 * df, b = (ahead ? 3 : 6) * dr;
    return a > b ? a : b;
}

// The walk over one side's pawns. Returns the score in Us's view; own_min and
// enemy_min track the smallest weighted distances of Us's king and the enemy
// king to the pawns.
template <Side Us> int32_t pawn_walk(const Position& pos, PawnHashEntry& e, int& own_min, int& enemy_min) {
    using C = Colour<Us>;
    constexpr Side Them = opposite(Us);
    constexpr int up = C::up;
    const Bitboard own = pos.piece_bb[C::pawn];
    const Bitboard enemy = pos.piece_bb[C::enemy_pawn];
    const Bitboard enemy_attacks = pawn_attacks<Them>(enemy);
    const int own_king = C::king_sq(pos), enemy_king = C::enemy_king_sq(pos);
    int32_t score = 0;
    int light = 0, dark = 0;
    Bitboard passed = 0;
    unsigned passed_files = 0, files = 0;

    for (Bitboard b = own; b;) {
        const int s = pop_lsb(b);
        const int f = file_of(s);
        const int r = C::relative_rank(rank_of(s));
        files |= 1u << f;

        int d = weighted_distance<Us>(own_king, s);
        if (d < own_min) own_min = d;
        d = weighted_distance<Us>(enemy_king, s);
        if (d < enemy_min) enemy_min = d;

        int weight = CENTRE_WEIGHT[s];
        if (enemy & bit(s + up)) weight *= 2;
        if (bit(s) & DARK_SQUARES)
            dark += weight;
        else
            light += weight;

        const Bitboard behind_incl = ranks_behind_incl<Us>(rank_of(s));
        if (f >= 2 && (own & bit(s - 2)) && !(own & FILE_MASK[f - 1] & ranks_ahead_incl<Us>(rank_of(s))))
            score -= make_score(1, 2);

        const bool doubled = (own & FILE_MASK[f] & ~bit(s)) != 0;
        const bool neighbours = (own & ADJACENT_FILES[f]) != 0;
        const bool backward_candidate = !(own & ADJACENT_FILES[f] & behind_incl);
        bool backward = false;
        if (backward_candidate && neighbours) {
            int target;
            if (own & pawn_attacks_from<Us>(s))
                target = s + up;
            else if (own & pawn_attacks_from<Us>(s + up))
                target = s + 2 * up;
            else
                target = s + 3 * up;
            int steps = (target - s) / up;
            backward = r + steps <= 7 && (enemy_attacks & bit(target));
        }

        if ((own | enemy) & forward_file<Us>(s)) {
            if (doubled) score -= neighbours ? make_score(2, 4) : make_score(4, 8);
            if (!neighbours)
                score -= make_score(5, 8);
            else if (backward)
                score -= make_score(5, 5);
            continue;
        }

        if (doubled) score -= neighbours ? make_score(4, 8) : make_score(10, 18);
        if (!neighbours)
            score -= make_score(15, 20);
        else if (backward)
            score -= make_score(10, 15);

        const Bitboard sentries = enemy & (Us == WHITE ? PASSED_MASK_WHITE[s] : PASSED_MASK_BLACK[s]);
        const Bitboard attacked = pawn_attacks_from<Us>(s);
        const Bitboard defenders = own & pawn_attacks_from<Them>(s);
        if (sentries && ((sentries & ~attacked) || popcount(defenders) < popcount(sentries & attacked))) {
            score += CANDIDATE[r];
            continue;
        }

        int32_t g = PASSED[r];
        if (defenders) g += PROTECTED[r];
        if (!(enemy & FILES_LEFT[f]) || !(enemy & FILES_RIGHT[f])) g += ONE_WING[r];
        Bitboard near = RANK_MASK[rank_of(s)];
        if (rank_of(s) > 0) near |= RANK_MASK[rank_of(s) - 1];
        if (rank_of(s) > 1) near |= RANK_MASK[rank_of(s) - 2];
        if (rank_of(s) < 7) near |= RANK_MASK[rank_of(s) + 1];
        if (rank_of(s) < 6) near |= RANK_MASK[rank_of(s) + 2];
        Bitboard partners = passed & ADJACENT_FILES[f] & near;
        for (int k = 0; k < 2 && partners; k++) {
            int q = pop_lsb(partners);
            g += CONNECTED[r] + CONNECTED[C::relative_rank(rank_of(q))];
        }
        passed |= bit(s);
        passed_files |= 1u << f;
        score += g;
        if (r >= 3) {
            const int ahead = s + up;
            score += ENEMY_KING_MULT[r] * weighted_distance<Us>(enemy_king, ahead) -
                     OWN_KING_MULT[r] * weighted_distance<Us>(own_king, ahead);
        }
    }

    // Islands: each run of neighbouring pawn files.
    score -= make_score(0, 3) * popcount(files & ~(files << 1));

    if constexpr (Us == WHITE) {
        e.white_light_pawns = uint8_t(light);
        e.white_dark_pawns = uint8_t(dark);
        e.white_passed_files = uint8_t(passed_files);
        e.white_pawn_files = uint8_t(popcount(files));
    } else {
        e.black_light_pawns = uint8_t(light);
        e.black_dark_pawns = uint8_t(dark);
        e.black_passed_files = uint8_t(passed_files);
        e.black_pawn_files = uint8_t(popcount(files));
    }
    return score;
}

// Shelter and storm penalty of a king of side Us on square k.
template <Side Us> int king_shelter(const Position& pos, int k) {
    using C = Colour<Us>;
    const ShelterRecord& rec = shelter_records[file_of(k)];
    const Bitboard own = pos.piece_bb[C::pawn] & ranks_ahead_incl<Us>(rank_of(k));
    const Bitboard enemy = pos.piece_bb[C::enemy_pawn];
    auto index = [](Bitboard b) { return b ? C::relative_rank(rank_of(nearest_to_home<Us>(b))) : 0; };

    const int ro = index(own & rec.outer), rm = index(own & rec.middle), ri = index(own & rec.inner);
    int v = SHELTER_OUTER[ro] + SHELTER_MIDDLE[rm] + SHELTER_INNER[ri];
    if (v == 0) v = 10;
    v += DIAGONAL[rec.group][index(own & SHELTER_DIAGONALS[k])];

    const int eo = index(enemy & rec.outer), em = index(enemy & rec.middle), ei = index(enemy & rec.inner);
    v += eo == ro + 1 ? STORM_OUTER[eo] / 2 : STORM_OUTER[eo];
    v += em == rm + 1 ? STORM_MIDDLE[em] / 2 : STORM_MIDDLE[em];
    v += ei == ri + 1 ? STORM_INNER[ei] / 2 : STORM_INNER[ei];
    return v;
}

} // namespace

void init_shelter_tables() {
    for (int f = 0; f < 8; f++) {
        ShelterRecord& rec = shelter_records[f];
        rec.outer = FILE_MASK[SHELTER_FILES[f][0]];
        rec.middle = FILE_MASK[SHELTER_FILES[f][1]];
        rec.inner = FILE_MASK[SHELTER_FILES[f][2]];
        rec.group = f < 4 ? f : 7 - f;
    }
    init_kpk();
}

int king_shelter_white(const Position& pos, int sq) { return king_shelter<WHITE>(pos, sq); }
int king_shelter_black(const Position& pos, int sq) { return king_shelter<BLACK>(pos, sq); }

void evaluate_pawns(Position& pos, PawnHashEntry& e) {
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    const Bitboard wp = pos.piece_bb[W_PAWN], bp = pos.piece_bb[B_PAWN];
    const int wk = pos.white_king_sq, bk = pos.black_king_sq;
    int white_min = 30000, black_min = 30000;

    int32_t score = pawn_walk<WHITE>(pos, e, white_min, black_min);
    score -= pawn_walk<BLACK>(pos, e, black_min, white_min);

    unsigned white_files = 0, black_files = 0;
    for (int f = 0; f < 8; f++) {
        if (wp & FILE_MASK[f]) white_files |= 1u << f;
        if (bp & FILE_MASK[f]) black_files |= 1u << f;
    }
    auto fc = [](int n) { return n < 6 ? 6 - n : 0; };
    e.white_draw_weight = uint8_t(fc(e.white_pawn_files) * fc(popcount(white_files & ~black_files)));
    e.black_draw_weight = uint8_t(fc(e.black_pawn_files) * fc(popcount(black_files & ~white_files)));

    if (wp | bp) score += black_min - white_min;
    if (bp & KING_ATTACKS[wk] & ~pawn_attacks<BLACK>(bp)) score += 5;
    if (wp & KING_ATTACKS[bk] & ~pawn_attacks<WHITE>(wp)) score -= 5;
    const uint8_t castling = pos.state->castling;
    score += make_score(5, 0) *
             (popcount(castling & (CASTLE_WK | CASTLE_WQ)) - popcount(castling & (CASTLE_BK | CASTLE_BQ)));
    e.pawn_score = score;

    int ws = king_shelter<WHITE>(pos, wk);
    if (castling & CASTLE_WK) {
        int v = king_shelter<WHITE>(pos, G1) + 5;
        if (v < ws) ws = v;
    }
    if (castling & CASTLE_WQ) {
        int v = king_shelter<WHITE>(pos, C1) + 5;
        if (v < ws) ws = v;
    }
    int bs = king_shelter<BLACK>(pos, bk);
    if (castling & CASTLE_BK) {
        int v = king_shelter<BLACK>(pos, G8) + 5;
        if (v < bs) bs = v;
    }
    if (castling & CASTLE_BQ) {
        int v = king_shelter<BLACK>(pos, C8) + 5;
        if (v < bs) bs = v;
    }
    e.white_shelter = make_score(ws, 0);
    e.black_shelter = make_score(bs, 0);

    pawn_hash_store(pos, e);
}
