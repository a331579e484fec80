// Quiet move generators: every non-capture the capture generator leaves out,
// keyed by history and flagged when the moved piece gives check, and the
// gain-filtered subset used near the horizon.
#include <cstring>

#include "board/castling.h"
#include "board/colour.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"

ThreadTables thread_tables[MAX_THREADS];
int thread_tables_ready = DEFAULT_MAX_THREADS;

void clear_gain() {
    for (int t = 0; t < thread_tables_ready; t++)
        std::memset(thread_tables[t].gain, 0, sizeof(thread_tables[t].gain));
}

void prepare_thread_tables(int threads) {
    for (; thread_tables_ready < threads && thread_tables_ready < MAX_THREADS; thread_tables_ready++) {
        ThreadTables& thread = thread_tables[thread_tables_ready];
        for (auto& piece : thread.history)
            for (auto& v : piece) v = HISTORY_START;
        std::memset(thread.gain, 0, sizeof(thread.gain));
    }
}

namespace {

// Destinations of one piece: key = history of (piece, destination), bit 15 when
// the destination is among the squares from which this piece would check.
inline MoveEntry* write_quiet(MoveEntry* list, const uint16_t* hist, int from, Bitboard dest,
                              Bitboard check_squares) {
    const uint32_t base = uint32_t(from) << 6;
    while (dest) {
        const int to = pop_lsb(dest);
        const uint32_t flag = (check_squares >> to & 1) << 15;
        *list++ = (uint32_t(hist[to]) << 16) | flag | base | uint32_t(to);
    }
    return list;
}

} // namespace

template <Side Us> MoveEntry* gen_quiet(const Position& pos, MoveEntry* list) {
    using C = Colour<Us>;
    constexpr int up = C::up;
    const PositionState* st = pos.state;
    const uint16_t(*hist)[64] = thread_tables[pos.thread_index].history;
    const Bitboard occ = pos.occupied;
    const Bitboard empty = ~occ;
    const Bitboard enemy_att = C::enemy_attacks(st);
    const int king_from = C::king_sq(pos);

    // 1-2. Castling, short then long: the squares king and rook pass empty, the
    // king's unattacked (in standard chess f1 and g1; b1, c1 and d1 empty with
    // only c1 and d1 unattacked), keyed by the history of the move's destination.
    if (st->castling & C::castle_k) {
        const CastlingRule& r = castling.rule[SHORT_CASTLING<Us>];
        if (castling_path_clear<Us>(pos, r, enemy_att))
            *list++ = (uint32_t(hist[C::king][move_to(r.move)]) << 16) | r.move;
    }
    if (st->castling & C::castle_q) {
        const CastlingRule& r = castling.rule[LONG_CASTLING<Us>];
        if (castling_path_clear<Us>(pos, r, enemy_att))
            *list++ = (uint32_t(hist[C::king][move_to(r.move)]) << 16) | r.move;
    }

    // 3. Squares from which each kind of piece would check the enemy king.
    const int ek = C::enemy_king_sq(pos);
    const Bitboard pawn_checks = Us == WHITE ? BLACK_PAWN_ATTACKS[ek] : WHITE_PAWN_ATTACKS[ek];
    const Bitboard queens = pos.piece_bb[C::queen];
    const Bitboard rooks = pos.piece_bb[C::rook];
    const Bitboard bishops = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark];
    const Bitboard orth_checks = (queens | rooks) ? rook_attacks(pos, ek) : 0;
    const Bitboard diag_checks = (queens | bishops) ? bishop_attacks(pos, ek) : 0;
    const Bitboard knight_checks = KNIGHT_ATTACKS[ek];

    // 4. Pawn pushes below the promotion rank by ascending single-step
    // destination, the double step first.
    const Bitboard pawns = pos.piece_bb[C::pawn];
    const Bitboard low = pawns & ~RANK_MASK[C::relative_rank(6)];
    Bitboard single = (Us == WHITE ? low << 8 : low >> 8) & empty;
    const Bitboard third = RANK_MASK[C::relative_rank(2)];
    const uint16_t* hist_pawn = hist[C::pawn];
    while (single) {
        const int d = pop_lsb(single);
        const uint32_t from = uint32_t(d - up) << 6;
        if ((third >> d & 1) && !pos.board[d + up]) {
            const int to = d + up;
            *list++ = (uint32_t(hist_pawn[to]) << 16) | ((pawn_checks >> to & 1) << 15) | from | uint32_t(to);
        }
        *list++ = (uint32_t(hist_pawn[d]) << 16) | ((pawn_checks >> d & 1) << 15) | from | uint32_t(d);
    }

    // 5-9. Queens, rooks, bishops, the king (unattacked squares only), knights.
    for (Bitboard b = queens; b;) {
        const int s = pop_lsb(b);
        list = write_quiet(list, hist[C::queen], s, queen_attacks(pos, s) & empty, orth_checks | diag_checks);
    }
    for (Bitboard b = rooks; b;) {
        const int s = pop_lsb(b);
        list = write_quiet(list, hist[C::rook], s, rook_attacks(pos, s) & empty, orth_checks);
    }
    for (Bitboard b = bishops; b;) {
        const int s = pop_lsb(b);
        list = write_quiet(list, hist[pos.board[s]], s, bishop_attacks(pos, s) & empty, diag_checks);
    }
    list = write_quiet(list, hist[C::king], king_from, KING_ATTACKS[king_from] & empty & ~enemy_att, 0);
    for (Bitboard b = pos.piece_bb[C::knight]; b;) {
        const int s = pop_lsb(b);
        list = write_quiet(list, hist[C::knight], s, KNIGHT_ATTACKS[s] & empty, knight_checks);
    }

    // 10. Under-promotions: knight (unless it checks, the capture generator has
    // that one), rook, bishop; by push, then by capture towards the a-file and
    // towards the h-file.
    const Bitboard enemy = C::enemy(pos);
    for (Bitboard b = pawns & RANK_MASK[C::relative_rank(6)]; b;) {
        const int s = pop_lsb(b);
        const uint32_t from = uint32_t(s) << 6;
        const int push = s + up;
        auto under = [&](int to) {
            const uint32_t key = (uint32_t(hist_pawn[to]) << 16) | from | uint32_t(to);
            if (!(KNIGHT_ATTACKS[to] & bit(ek))) *list++ = key | MOVE_PROMO_N;
            *list++ = key | MOVE_PROMO_R;
            *list++ = key | MOVE_PROMO_B;
        };
        if (!pos.board[push]) under(push);
        if (file_of(s) != 0 && (enemy & bit(push - 1))) under(push - 1);
        if (file_of(s) != 7 && (enemy & bit(push + 1))) under(push + 1);
    }

    *list = 0;
    return list;
}

namespace {

inline MoveEntry* write_gain(MoveEntry* list, const int16_t* g, int from, Bitboard dest, int threshold) {
    const int base = from << 6;
    while (dest) {
        const int to = pop_lsb(dest);
        const int v = g[base | to];
        if (v >= threshold) *list++ = (uint32_t(v) << 16) | uint32_t(base | to);
    }
    return list;
}

} // namespace

template <Side Us> MoveEntry* gen_quiet_by_gain(const Position& pos, MoveEntry* list, int threshold) {
    using C = Colour<Us>;
    constexpr int up = C::up;
    const int16_t(*g)[4096] = thread_tables[pos.thread_index].gain;
    const Bitboard empty = ~pos.occupied;
    MoveEntry* const first = list;

    // 1. Pawn pushes below the promotion rank, the double step before the single.
    const Bitboard low = pos.piece_bb[C::pawn] & ~RANK_MASK[C::relative_rank(6)];
    Bitboard single = (Us == WHITE ? low << 8 : low >> 8) & empty;
    const Bitboard third = RANK_MASK[C::relative_rank(2)];
    const int16_t* gp = g[C::pawn];
    while (single) {
        const int d = pop_lsb(single);
        const int from = (d - up) << 6;
        if ((third >> d & 1) && !pos.board[d + up]) {
            const int v = gp[from | (d + up)];
            if (v >= threshold) *list++ = (uint32_t(v) << 16) | uint32_t(from | (d + up));
        }
        const int v = gp[from | d];
        if (v >= threshold) *list++ = (uint32_t(v) << 16) | uint32_t(from | d);
    }

    // 2. Knights, light bishops, dark bishops, rooks, queens.
    for (Bitboard b = pos.piece_bb[C::knight]; b;) {
        const int s = pop_lsb(b);
        list = write_gain(list, g[C::knight], s, KNIGHT_ATTACKS[s] & empty, threshold);
    }
    for (Bitboard b = pos.piece_bb[C::bishop_light]; b;) {
        const int s = pop_lsb(b);
        list = write_gain(list, g[C::bishop_light], s, bishop_attacks(pos, s) & empty, threshold);
    }
    for (Bitboard b = pos.piece_bb[C::bishop_dark]; b;) {
        const int s = pop_lsb(b);
        list = write_gain(list, g[C::bishop_dark], s, bishop_attacks(pos, s) & empty, threshold);
    }
    for (Bitboard b = pos.piece_bb[C::rook]; b;) {
        const int s = pop_lsb(b);
        list = write_gain(list, g[C::rook], s, rook_attacks(pos, s) & empty, threshold);
    }
    for (Bitboard b = pos.piece_bb[C::queen]; b;) {
        const int s = pop_lsb(b);
        list = write_gain(list, g[C::queen], s, queen_attacks(pos, s) & empty, threshold);
    }
    // 3. The king, to unattacked squares.
    const int k = C::king_sq(pos);
    list = write_gain(list, g[C::king], k, KING_ATTACKS[k] & empty & ~C::enemy_attacks(pos.state), threshold);
    *list = 0;

    // 4. Insertion sort, best first: from the last entry backwards, each entry is
    // carried towards the end past every greater entry that follows it.
    const long n = list - first;
    for (long i = n - 1; i >= 0; i--) {
        const MoveEntry e = first[i];
        long j = i;
        for (; j + 1 < n && first[j + 1] > e; j++) first[j] = first[j + 1];
        first[j] = e;
    }
    return list;
}

template MoveEntry* gen_quiet<WHITE>(const Position&, MoveEntry*);
template MoveEntry* gen_quiet<BLACK>(const Position&, MoveEntry*);
template MoveEntry* gen_quiet_by_gain<WHITE>(const Position&, MoveEntry*, int);
template MoveEntry* gen_quiet_by_gain<BLACK>(const Position&, MoveEntry*, int);

MoveEntry* gen_quiet_white(const Position& pos, MoveEntry* list) { return gen_quiet<WHITE>(pos, list); }
MoveEntry* gen_quiet_black(const Position& pos, MoveEntry* list) { return gen_quiet<BLACK>(pos, list); }
MoveEntry* gen_quiet_by_gain_white(const Position& pos, MoveEntry* list, int threshold) {
    return gen_quiet_by_gain<WHITE>(pos, list, threshold);
}
MoveEntry* gen_quiet_by_gain_black(const Position& pos, MoveEntry* list, int threshold) {
    return gen_quiet_by_gain<BLACK>(pos, list, threshold);
}
