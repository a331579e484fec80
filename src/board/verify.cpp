// From-scratch derivation of the redundant board fields and the consistency
// check built on it.
#include "board/verify.h"

#include <cstdio>
#include <cstring>

#include "board/castling.h"
#include "board/incremental.h"
#include "board/keys.h"
#include "board/tables.h"

// Rebuilds the redundant fields of a Position from its board array and compares them with the
// stored ones. The compute functions each walk the 64 squares and trust only the board, plus the
// castling and en-passant fields of pos.state, which therefore must be set first. Position set-up
// stores their results, while position_consistent recomputes them without changing the position
// and stops at the first difference. The key functions also read the global castling rules and
// hash keys, so those have to be filled before any call.
uint64_t compute_key(const Position& pos) {
    uint64_t k = 0;
    for (int s = 0; s < 64; s++)
        if (pos.board[s]) k ^= zobrist_piece[pos.board[s]][s];
    k ^= castling.key[pos.state->castling & 15];
    // Zero can mean no en-passant square because a1 is never one. The file alone is enough, since
    // the side to move fixes the rank.
    if (pos.state->ep_square) k ^= zobrist_ep[file_of(pos.state->ep_square)];
    if (pos.side == WHITE) k ^= zobrist_side;
    return k;
}

uint64_t compute_pawn_key(const Position& pos) {
    uint64_t k = PAWN_KEY_OFFSET ^ castling.key[pos.state->castling & 15];
    for (int s = 0; s < 64; s++) {
        uint8_t p = pos.board[s];
        // Masking with 7 drops the colour bit, so one test covers both sides; an empty square
        // gives 0 and matches neither.
        if ((p & 7) == W_PAWN || (p & 7) == W_KING) k ^= zobrist_piece[p][s];
    }
    return k;
}

uint32_t compute_material_index(const Position& pos) {
    uint32_t m = 0;
    int count[16] = {};
    for (int s = 0; s < 64; s++) {
        uint8_t p = pos.board[s];
        m += uint32_t(material_increment[p & 15]);
        count[p & 15]++;
    }
    // Black's codes are White's plus 8, so c selects the side.
    for (int c = 0; c <= 8; c += 8)
        if (count[W_QUEEN + c] >= 2 || count[W_ROOK + c] >= 3 || count[W_BISHOP_LIGHT + c] >= 2 ||
            count[W_BISHOP_DARK + c] >= 2 || count[W_KNIGHT + c] >= 3)
            m |= MATERIAL_UNUSUAL;
    return m;
}

// Both colours are added alike, so any difference in sign must already be in the pst entries.
int32_t compute_pst_score(const Position& pos) {
    int32_t v = 0;
    for (int s = 0; s < 64; s++)
        if (pos.board[s]) v += pst[pos.board[s] & 15][s];
    return v;
}

void compute_bitboards(Position& pos) {
    // Everything is cleared first because the loop only ORs bits in.
    for (auto& b : pos.piece_bb) b = 0;
    pos.occupied = pos.occupied_files = pos.occupied_a8h1 = pos.occupied_a1h8 = 0;
    for (int s = 0; s < 64; s++) {
        uint8_t p = pos.board[s];
        if (!p) continue;
        pos.piece_bb[p & 15] |= SET_BIT[s];
        // p & 8 is 0 or 8, two codes no piece uses, so those slots hold the White and Black
        // unions.
        pos.piece_bb[p & 8] |= SET_BIT[s];
        occupancy_set(pos, s);
        if (p == W_KING) pos.white_king_sq = uint8_t(s);
        if (p == B_KING) pos.black_king_sq = uint8_t(s);
    }
}

void compute_state_fields(Position& pos) {
    pos.state->key = compute_key(pos);
    pos.state->pawn_key = compute_pawn_key(pos);
    pos.state->material_index = compute_material_index(pos);
    pos.state->pst_score = compute_pst_score(pos);
}

namespace {
// Returns false so a caller can report and leave in one statement. The arguments are widened to
// long long, so formats must use %lld or %llx.
bool fail(char* why, size_t n, const char* text, long long a = 0, long long b = 0) {
    if (why && n) std::snprintf(why, n, text, a, b);
    return false;
}
} // namespace

bool position_consistent(const Position& pos, char* why, size_t n) {
    if (pos.side > 1) return fail(why, n, "side %lld", pos.side);
    Bitboard bb[16] = {};
    uint64_t files = 0, a8h1 = 0, a1h8 = 0;
    int kings[16] = {};
    for (int s = 0; s < 64; s++) {
        uint8_t p = pos.board[s];
        if (!p) continue;
        // Code 8 is a colour bit without a piece; anything above 15 would overrun the local arrays
        // and the tables indexed later.
        if (p > 15 || p == 8) return fail(why, n, "bad code %lld on square %lld", p, s);
        bb[p] |= bit(s);
        bb[p & 8] |= bit(s);
        // For e4 (square 28) the three rotated bits are 36, 32 and 24.
        files |= bit(ROT_FILES[s]);
        a8h1 |= bit(ROT_A8H1[s]);
        a1h8 |= bit(ROT_A1H8[s]);
        if ((p & 7) == W_KING) kings[p]++;
        bool dark = (DARK_SQUARES >> s) & 1;
        if (((p & 7) == W_BISHOP_LIGHT && dark) || ((p & 7) == W_BISHOP_DARK && !dark))
            return fail(why, n, "bishop code %lld on square %lld", p, s);
    }
    for (int c = 0; c < 16; c++)
        if (bb[c] != pos.piece_bb[c]) return fail(why, n, "piece_bb[%lld] differs from the board", c);
    if (pos.occupied != (bb[WHITE_PIECES] | bb[BLACK_PIECES])) return fail(why, n, "occupied");
    if (pos.occupied_files != files) return fail(why, n, "occupied_files");
    if (pos.occupied_a8h1 != a8h1) return fail(why, n, "occupied_a8h1");
    if (pos.occupied_a1h8 != a1h8) return fail(why, n, "occupied_a1h8");
    if (kings[W_KING] != 1 || kings[B_KING] != 1)
        return fail(why, n, "king counts %lld %lld", kings[W_KING], kings[B_KING]);
    if (pos.board[pos.white_king_sq] != W_KING) return fail(why, n, "white_king_sq %lld", pos.white_king_sq);
    if (pos.board[pos.black_king_sq] != B_KING) return fail(why, n, "black_king_sq %lld", pos.black_king_sq);

    const PositionState* st = pos.state;
    // Checked here because the key functions mask with 15 and would hide a stray higher bit.
    if (st->castling > 15) return fail(why, n, "castling %lld", st->castling);
    if (st->ep_square) {
        int want_rank = pos.side == WHITE ? 5 : 2;
        int pawn_sq = pos.side == WHITE ? st->ep_square - 8 : st->ep_square + 8;
        uint8_t pawn = pos.side == WHITE ? B_PAWN : W_PAWN;
        // The rank test comes first, which keeps pawn_sq on the board before it is used as an
        // index. With White to move and e6 (44), the black pawn must stand on e5 (36).
        if (rank_of(st->ep_square) != want_rank || pos.board[pawn_sq] != pawn || pos.board[st->ep_square])
            return fail(why, n, "ep_square %lld", st->ep_square);
    }
    for (int i = 0; i < CASTLING_RIGHTS; i++) {
        const CastlingRule& r = castling.rule[i];
        // Bits 0 and 1 are White's rights, bits 2 and 3 Black's.
        const uint8_t king = i < 2 ? W_KING : B_KING, rook = i < 2 ? W_ROOK : B_ROOK;
        if ((st->castling & (1 << i)) && (pos.board[r.king_from] != king || pos.board[r.rook_from] != rook))
            return fail(why, n, "castling right %lld without king and rook", 1 << i);
    }
    if (st->key != compute_key(pos)) return fail(why, n, "key");
    if (st->pawn_key != compute_pawn_key(pos)) return fail(why, n, "pawn_key");
    uint32_t m = compute_material_index(pos);
    if ((st->material_index & ~MATERIAL_UNUSUAL) != (m & ~MATERIAL_UNUSUAL))
        return fail(why, n, "material_index %llx, from the board %llx", st->material_index, m);
    if ((m & MATERIAL_UNUSUAL) && !(st->material_index & MATERIAL_UNUSUAL))
        return fail(why, n, "MATERIAL_UNUSUAL missing");
    if (st->pst_score != compute_pst_score(pos))
        return fail(why, n, "pst_score %lld, from the board %lld", st->pst_score, compute_pst_score(pos));
    // Bounds the count before it indexes key_history, whose entry at that index is the current
    // position's key.
    if (pos.key_history_count >= KEY_HISTORY_SIZE)
        return fail(why, n, "key_history_count %lld", pos.key_history_count);
    if (pos.key_history[pos.key_history_count] != st->key) return fail(why, n, "key_history");
    return true;
}
