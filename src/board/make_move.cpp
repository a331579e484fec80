// Make and unmake, written once per side as a template on the mover's colour.
#include "board/make_move.h"

#include <cstddef>
#include <cstring>

#include "board/castling.h"
#include "board/colour.h"
#include "board/incremental.h"
#include "board/keys.h"
#include "board/tables.h"

uint64_t poll_counter = 0;
uint64_t poll_mask = POLL_INTERVAL - 1;
void (*make_poll_hook)(Position& pos, int depth) = nullptr;

namespace {
// Bytes of PositionState that a null move copies: the block make carries
// forward (key .. captured, which make writes field by field) up to and
// including the attack and blocker sets.
constexpr size_t NULL_COPY_BYTES = offsetof(PositionState, white_king_blockers) + sizeof(Bitboard);
static_assert(offsetof(PositionState, white_attacks) < offsetof(PositionState, white_king_blockers) &&
                  offsetof(PositionState, black_king_blockers) < offsetof(PositionState, white_king_blockers),
              "the four attack and blocker sets are contiguous after the copied block");

// Moves the king of a castling from kf to kt and its rook from rf to rt in the
// board, the bitboards, the four occupancies and the king square. Both are
// lifted before either is put down, since in Chess960 one may land where the
// other stood, or not move at all. Unmake runs it backwards.
template <Side Us> void shift_castling_pieces(Position& pos, int kf, int kt, int rf, int rt) {
    using C = Colour<Us>;
    pos.board[kf] = 0;
    pos.board[rf] = 0;
    pos.piece_bb[C::pieces] &= CLEAR_BIT[kf] & CLEAR_BIT[rf];
    pos.piece_bb[C::king] &= CLEAR_BIT[kf];
    pos.piece_bb[C::rook] &= CLEAR_BIT[rf];
    occupancy_clear(pos, kf);
    occupancy_clear(pos, rf);
    pos.board[kt] = C::king;
    pos.board[rt] = C::rook;
    pos.piece_bb[C::pieces] |= SET_BIT[kt] | SET_BIT[rt];
    pos.piece_bb[C::king] |= SET_BIT[kt];
    pos.piece_bb[C::rook] |= SET_BIT[rt];
    occupancy_set(pos, kt);
    occupancy_set(pos, rt);
    if constexpr (Us == WHITE)
        pos.white_king_sq = uint8_t(kt);
    else
        pos.black_king_sq = uint8_t(kt);
}

// Stores the block of a new record that make works on in locals (key ..
// captured), each field once.
inline void store_copied_block(PositionState* st, uint64_t key, uint64_t pawn_key, uint32_t material_index,
                               int32_t pst_score, uint8_t castling_rights, uint8_t reversible, uint8_t ep_square,
                               uint8_t captured) {
    st->key = key;
    st->pawn_key = pawn_key;
    st->material_index = material_index;
    st->pst_score = pst_score;
    st->castling = castling_rights;
    st->reversible = reversible;
    st->ep_square = ep_square;
    st->captured = captured;
}

// The rest of a castling move once rights and en passant are done: pieces,
// piece-square sum, both keys (the rook does not enter the pawn key), the
// reversible count and the side to move.
template <Side Us> void make_castle(Position& pos, PositionState* st, const CastlingRule& r) {
    using C = Colour<Us>;
    const int kf = r.king_from, kt = r.king_to, rf = r.rook_from, rt = r.rook_to;
    shift_castling_pieces<Us>(pos, kf, kt, rf, rt);
    st->pst_score += pst[C::king][kt] - pst[C::king][kf] + pst[C::rook][rt] - pst[C::rook][rf];
    const uint64_t king_keys = zobrist_piece[C::king][kf] ^ zobrist_piece[C::king][kt];
    st->key ^= king_keys ^ zobrist_piece[C::rook][rf] ^ zobrist_piece[C::rook][rt] ^ zobrist_side;
    st->pawn_key ^= king_keys;
    st->captured = 0;
    st->reversible = 0;
    pos.side ^= 1;
    pos.ply++;
}
} // namespace

template <Side Us> void make_move(Position& pos, Move m) {
    using C = Colour<Us>;
    const int from = move_from(m), to = move_to(m), kind = move_kind(m);
    const uint8_t p = pos.board[from];

    // 1. Node count; White's moves on the main thread are the engine's clock.
    pos.nodes.add_by_owner(1);
    if constexpr (Us == WHITE) {
        if (pos.thread_index == 0 && (++poll_counter & poll_mask) == 0 && make_poll_hook)
            make_poll_hook(pos, 0);
    }

    // 2. New record. The copied fields are worked on in locals and stored once
    // at the end: the board is updated with byte stores in between, and a byte
    // store may alias any field of the record, which would send every update
    // of a key through memory.
    const PositionState* prev = pos.state;
    PositionState* st = pos.state + 1;
    pos.state = st;
    uint64_t key = prev->key, pawn_key = prev->pawn_key;
    uint32_t material_index = prev->material_index;
    int32_t pst_score = prev->pst_score;
    // The count saturates: a line that runs past 255 reversible plies must stay
    // a fifty-move draw, not wrap back to a fresh count.
    uint8_t reversible = uint8_t(prev->reversible + (prev->reversible != 255));
    uint8_t ep_square = 0;
    st->move = m;

    // 3. Castling rights.
    const uint8_t old_rights = prev->castling;
    const uint8_t new_rights = old_rights & castling.mask[from] & castling.mask[to];
    key ^= castling.key[old_rights ^ new_rights];
    pawn_key ^= castling.key[old_rights ^ new_rights];

    // 4. En passant of the previous move expires.
    if (prev->ep_square) key ^= zobrist_ep[file_of(prev->ep_square)];

    // Castling moves king and rook by the rules of its right (the destination
    // of the code is the king's or, in Chess960, the rook's square).
    if (kind == MOVE_CASTLE) [[unlikely]] {
        store_copied_block(st, key, pawn_key, material_index, pst_score, new_rights, reversible, 0, 0);
        make_castle<Us>(pos, st, castling.rule[castling_index<Us>(from, to)]);
        pos.key_history[++pos.key_history_count] = st->key;
        return;
    }

    // 5. Lift the piece.
    pos.board[from] = 0;
    pos.piece_bb[C::pieces] &= CLEAR_BIT[from];
    pos.piece_bb[p] &= CLEAR_BIT[from];
    occupancy_clear(pos, from);

    // 6. Score and keys of the move itself.
    pst_score += pst[p][to] - pst[p][from];
    const uint64_t z = zobrist_piece[p][from] ^ zobrist_piece[p][to];
    const uint8_t victim = pos.board[to];
    key ^= z;
    if (p == C::pawn) pawn_key ^= z;

    // The evaluation that follows a make probes the evaluation cache first.
    // Its slot is requested here, from the key as it stands after an ordinary
    // move (en passant, promotions and a double step that sets an en passant
    // square change it further), so that the load overlaps the rest of the
    // make. (The pawn key mostly stays as it was; its entry is requested by
    // the evaluation itself.)
    {
        uint64_t k = key ^ zobrist_side;
        if (victim) k ^= zobrist_piece[victim][to];
        __builtin_prefetch(&eval_cache[pos.thread_index][k & (EVAL_CACHE_SIZE - 1)]);
    }

    // 7. Side to move.
    pos.side ^= 1;
    pos.ply++;
    key ^= zobrist_side;

    // 8. King square.
    if (p == C::king) {
        pawn_key ^= z;
        if constexpr (Us == WHITE)
            pos.white_king_sq = uint8_t(to);
        else
            pos.black_king_sq = uint8_t(to);
    }

    // 9. Capture, or an empty destination.
    if (victim) {
        pos.piece_bb[C::enemy_pieces] &= CLEAR_BIT[to];
        pos.piece_bb[victim] &= CLEAR_BIT[to];
        material_index -= material_increment[victim];
        pst_score -= pst[victim][to];
        if (victim == C::enemy_pawn) pawn_key ^= zobrist_piece[victim][to];
        key ^= zobrist_piece[victim][to];
        reversible = 0;
    } else {
        occupancy_set(pos, to);
    }

    // 10. Put the piece down.
    pos.board[to] = p;
    pos.piece_bb[C::pieces] |= SET_BIT[to];
    pos.piece_bb[p] |= SET_BIT[to];

    // 11. Pawn particulars.
    if (p == C::pawn) {
        reversible = 0;
        if (kind == MOVE_EP) {
            const int e = to - C::up;
            pos.piece_bb[C::enemy_pieces] &= CLEAR_BIT[e];
            pos.piece_bb[C::enemy_pawn] &= CLEAR_BIT[e];
            occupancy_clear(pos, e);
            material_index -= material_increment[C::enemy_pawn];
            pst_score -= pst[C::enemy_pawn][e];
            key ^= zobrist_piece[C::enemy_pawn][e];
            pawn_key ^= zobrist_piece[C::enemy_pawn][e];
            pos.board[e] = 0;
        } else if (kind & MOVE_PROMO_FLAG) {
            uint8_t q = uint8_t(PROMO_PIECE[kind >> 12] + C::offset);
            if (q == C::bishop_light && (DARK_SQUARES & SET_BIT[to])) q = C::bishop_dark;
            pos.board[to] = q;
            if (pos.piece_bb[q]) material_index |= MATERIAL_UNUSUAL;
            pos.piece_bb[C::pawn] &= CLEAR_BIT[to];
            pos.piece_bb[q] |= SET_BIT[to];
            material_index += material_increment[q] - material_increment[C::pawn];
            pst_score += pst[q][to] - pst[C::pawn][to];
            key ^= zobrist_piece[q][to] ^ zobrist_piece[C::pawn][to];
            pawn_key ^= zobrist_piece[C::pawn][to];
        } else if ((to ^ from) == 16) {
            const Bitboard neighbours =
                Us == WHITE ? EP_NEIGHBOURS_WHITE[file_of(to)] : EP_NEIGHBOURS_BLACK[file_of(to)];
            if (neighbours & pos.piece_bb[C::enemy_pawn]) {
                ep_square = uint8_t((from + to) / 2);
                key ^= zobrist_ep[file_of(to)];
            }
        }
    }

    // 12. The record's copied block, and the key history.
    store_copied_block(st, key, pawn_key, material_index, pst_score, new_rights, reversible, ep_square, victim);
    pos.key_history[++pos.key_history_count] = key;
}

template <Side Us> void unmake_move(Position& pos, Move m) {
    using C = Colour<Us>;
    const int from = move_from(m), to = move_to(m), kind = move_kind(m);
    const PositionState* st = pos.state;

    pos.side ^= 1;
    pos.ply--;

    if (kind == MOVE_CASTLE) [[unlikely]] {
        const CastlingRule& r = castling.rule[castling_index<Us>(from, to)];
        shift_castling_pieces<Us>(pos, r.king_to, r.king_from, r.rook_to, r.rook_from);
        pos.state--;
        pos.key_history_count--;
        return;
    }

    uint8_t p = pos.board[to];
    if (kind & MOVE_PROMO_FLAG) {
        pos.piece_bb[p] &= CLEAR_BIT[to];
        p = C::pawn;
    }
    const uint8_t victim = st->captured;
    pos.board[from] = p;
    pos.board[to] = victim;
    if (p == C::king) {
        if constexpr (Us == WHITE)
            pos.white_king_sq = uint8_t(from);
        else
            pos.black_king_sq = uint8_t(from);
    }

    pos.piece_bb[C::pieces] = (pos.piece_bb[C::pieces] | SET_BIT[from]) & CLEAR_BIT[to];
    pos.piece_bb[p] = (pos.piece_bb[p] | SET_BIT[from]) & CLEAR_BIT[to];
    occupancy_set(pos, from);

    if (victim) {
        pos.piece_bb[C::enemy_pieces] |= SET_BIT[to];
        pos.piece_bb[victim] |= SET_BIT[to];
    } else {
        occupancy_clear(pos, to);
        if (kind == MOVE_EP) {
            const int e = to - C::up;
            pos.board[e] = C::enemy_pawn;
            pos.piece_bb[C::enemy_pieces] |= SET_BIT[e];
            pos.piece_bb[C::enemy_pawn] |= SET_BIT[e];
            occupancy_set(pos, e);
        }
    }

    pos.state--;
    pos.key_history_count--;
}

template void make_move<WHITE>(Position&, Move);
template void make_move<BLACK>(Position&, Move);
template void unmake_move<WHITE>(Position&, Move);
template void unmake_move<BLACK>(Position&, Move);

void make_move_white(Position& pos, Move m) { make_move<WHITE>(pos, m); }
void make_move_black(Position& pos, Move m) { make_move<BLACK>(pos, m); }
void unmake_move_white(Position& pos, Move m) { unmake_move<WHITE>(pos, m); }
void unmake_move_black(Position& pos, Move m) { unmake_move<BLACK>(pos, m); }

void make_null_move(Position& pos) {
    pos.nodes.add_by_owner(1);
    PositionState* prev = pos.state;
    prev->saved_flags = prev->material_flags;
    PositionState* st = prev + 1;
    std::memcpy(st, prev, NULL_COPY_BYTES);
    pos.state = st;

    st->key ^= zobrist_side;
    pos.side ^= 1;
    pos.ply++;
    st->reversible += st->reversible != 255;
    if (st->ep_square) {
        st->key ^= zobrist_ep[file_of(st->ep_square)];
        st->ep_square = 0;
    }
    st->eval = -5 - prev->eval;
    st->eval_positional = prev->eval_positional;
    st->lazy_count = prev->lazy_count;
    // The searches test these two bits before a null move; clearing them here
    // keeps a second null move in a row from being tried before the new
    // position is evaluated (which rewrites all the flags).
    st->material_flags &= uint8_t(~(MF_BLACK_PIECES | MF_WHITE_PIECES));
    st->move = 0;

    pos.key_history[++pos.key_history_count] = st->key;
}

void unmake_null_move(Position& pos) {
    pos.state--;
    pos.key_history_count--;
    pos.ply--;
    pos.side ^= 1;
    pos.state->material_flags = pos.state->saved_flags;
}
