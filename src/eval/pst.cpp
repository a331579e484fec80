// Piece-square tables built from per-file, per-rank and per-diagonal vectors.
// White rows are computed, Black rows are their negated vertical mirrors, so
// the start position (and any colour-symmetric placement) sums to zero.
#include "eval/pst.h"

#include "board/position.h"

namespace {

constexpr int32_t pack(int opening, int endgame) { return int32_t(uint32_t(opening) * 65536u) + endgame; }

// Index 0 to 7: file a..h, rank 1..8, or distance from a long diagonal.
constexpr int PF[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr int PR[8] = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr int EF[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr int ER[8] = {0, -3, -3, -2, -1, 0, 2, 0};
constexpr int NF[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr int NR[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr int ND[8] = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr int NEF[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
constexpr int NER[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
constexpr int BD[8] = {10, 5, 1, -3, -5, -7, -8, -12};
constexpr int BE[8] = {3, 2, 0, 0, -2, -2, -3, -3};
constexpr int RF[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr int RR[8] = {0, 0, 0, 0, 1, 1, 1, -2};
constexpr int QD[8] = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr int QF[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr int QE[8] = {1, 0, -1, -3, -4, -6, -8, -12};
constexpr int KF[8] = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr int KR[8] = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr int KD[8] = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr int KEF[8] = {-15, 0, 10, 15, 15, 10, 0, -15};
constexpr int KER[8] = {-30, -5, 0, 5, 10, 5, 0, -10};

int abs_int(int x) { return x < 0 ? -x : x; }

} // namespace

void init_pst() {
    for (int s = 0; s < 64; s++) {
        const int f = file_of(s), r = rank_of(s);
        const int a = abs_int(f + r - 7); // distance from the a8-h1 diagonal
        const int b = abs_int(f - r);     // distance from the a1-h8 diagonal
        const bool back_rank = r == 0 || r == 7;
        const int first_rank = r == 0 ? 5 : 0;

        pst[EMPTY][s] = 0;
        pst[W_PAWN][s] = back_rank ? 0 : pack(PF[f] + PR[r], EF[f] + ER[r]);
        pst[W_KNIGHT][s] = pack(s == A8 || s == H8 ? -120 : NF[f] + NR[r], ND[a] + ND[b] + NEF[f] + NER[r]);
        pst[W_BISHOP_LIGHT][s] = pack(BD[a] + BD[b] - first_rank, BE[a] + BE[b]);
        pst[W_BISHOP_DARK][s] = pst[W_BISHOP_LIGHT][s];
        pst[W_ROOK][s] = pack(RF[f], RR[r]);
        pst[W_QUEEN][s] = pack(QD[a] + QD[b] + QF[f] + QF[r] - first_rank, QE[a] + QE[b] + QF[f] + QF[r]);
        pst[W_KING][s] = pack(KF[f] + KR[r], KD[a] + KD[b] + KEF[f] + KER[r]);
    }
    for (int c = 0; c < 8; c++)
        for (int s = 0; s < 64; s++) pst[c + 8][s] = -pst[c][s ^ 56];
}
