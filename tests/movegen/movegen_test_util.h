// Helpers shared by the generator tests: a Position set from FEN with its attack
// maps, the legal-move walk the searches use, a deterministic random playout for
// positions off the beaten track, and list descriptions for comparisons.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/colour.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "eval/attack_maps.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "movegen/picker.h"
#include "support/engine_fixture.h"

// A Position with its own state stack set from FEN (thread slot 1), attack maps
// built.
struct GenPosition : FenPosition {
    explicit GenPosition(const std::string& fen) : FenPosition(fen) { compute_attack_maps(*pos); }
};

// The list from `begin` up to the terminator, which must be at `end`.
inline std::vector<MoveEntry> to_vector(const MoveEntry* begin, const MoveEntry* end) {
    return std::vector<MoveEntry>(begin, end);
}

inline std::vector<std::string> texts(const std::vector<MoveEntry>& list) {
    std::vector<std::string> out;
    for (MoveEntry e : list) out.push_back(move_text(e));
    return out;
}

// Makes m, builds the maps and reports whether the mover's king is safe; the
// move stays made either way.
template <Side Us> bool make_and_test(Position& pos, Move m) {
    make_move<Us>(pos, m);
    compute_attack_maps(pos);
    return Colour<Us>::own_king_checkers(pos.state) == 0;
}

inline bool make_and_test(Position& pos, Move m) {
    return pos.side == WHITE ? make_and_test<WHITE>(pos, m) : make_and_test<BLACK>(pos, m);
}
inline void unmake(Position& pos, Move m) {
    // After make, pos.side is the opponent of the mover.
    if (pos.side == BLACK)
        unmake_move<WHITE>(pos, m);
    else
        unmake_move<BLACK>(pos, m);
}

// Legal moves of the side to move (as move codes), through the generators.
inline std::vector<Move> legal_moves(Position& pos) {
    MoveEntry list[256];
    MoveEntry* end =
        pos.side == WHITE ? gen_pseudo_legal<WHITE>(pos, list) : gen_pseudo_legal<BLACK>(pos, list);
    std::vector<Move> out;
    for (MoveEntry* e = list; e < end; e++) {
        const Move m = Move(*e & MOVE_MASK);
        if (make_and_test(pos, m)) out.push_back(m);
        unmake(pos, m);
    }
    return out;
}

// Calls visit(pos) on every position of `games` random games of up to
// `max_plies` plies from `fen`; the position is restored afterwards.
template <typename Visit>
void random_playouts(const std::string& fen, int games, int max_plies, uint32_t seed, Visit visit) {
    GenPosition gp(fen);
    Position& pos = *gp;
    std::mt19937 rng(seed);
    for (int g = 0; g < games; g++) {
        std::vector<Move> line;
        for (int ply = 0; ply < max_plies; ply++) {
            visit(pos);
            std::vector<Move> moves = legal_moves(pos);
            if (moves.empty()) break;
            const Move m = moves[rng() % moves.size()];
            make_and_test(pos, m);
            line.push_back(m);
        }
        while (!line.empty()) {
            unmake(pos, line.back());
            line.pop_back();
        }
    }
}

// "move/key" for each entry of a list, key = bits 15-31 in hex, so that a
// failing comparison shows move, order and key together.
inline std::string describe(MoveEntry e) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "/%08x", e & ~MOVE_MASK);
    return move_text(e) + buf;
}
inline std::vector<std::string> described(const MoveEntry* begin, const MoveEntry* end) {
    std::vector<std::string> out;
    for (const MoveEntry* e = begin; e < end; e++) out.push_back(describe(*e));
    return out;
}
// The description of an expected entry: order byte, exchange category, bit 15.
inline std::string keyed(const char* move, uint32_t order, uint32_t category = 0, bool flag = false) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "/%08x", order << 24 | category << 20 | (flag ? 0x8000u : 0u));
    return move + std::string(buf);
}

// The same position with colours exchanged and the board turned upside down.
inline std::string mirror_fen(const std::string& fen) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < fen.size()) {
        size_t end = fen.find(' ', start);
        if (end == std::string::npos) end = fen.size();
        fields.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    auto swap_case = [](std::string s) {
        for (char& c : s) c = std::isupper((unsigned char)c) ? char(std::tolower(c)) : char(std::toupper(c));
        return s;
    };
    std::vector<std::string> ranks;
    start = 0;
    const std::string& placement = fields[0];
    while (true) {
        size_t end = placement.find('/', start);
        ranks.push_back(swap_case(placement.substr(start, end == std::string::npos ? end : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    for (size_t i = ranks.size(); i-- > 0;) out += ranks[i] + (i ? "/" : "");
    out += fields[1] == "w" ? " b " : " w ";
    std::string castle = fields[2] == "-" ? "-" : "";
    if (fields[2] != "-") {
        for (char c : std::string("KQkq"))
            if (fields[2].find(char(std::isupper((unsigned char)c) ? std::tolower(c) : std::toupper(c))) !=
                std::string::npos)
                castle += c;
    }
    out += castle + " ";
    out += fields[3] == "-" ? "-" : std::string{fields[3][0], char('1' + '8' - fields[3][1])};
    for (size_t i = 4; i < fields.size(); i++) out += " " + fields[i];
    return out;
}

// Entry descriptions of a list with every square turned upside down, sorted,
// for comparing a Black list with the White list it mirrors.
inline std::vector<std::string> mirrored_sorted(const MoveEntry* begin, const MoveEntry* end) {
    std::vector<std::string> out;
    for (const MoveEntry* e = begin; e < end; e++) {
        const uint32_t m = *e;
        const uint32_t from = move_from(m) ^ 56, to = move_to(m) ^ 56;
        out.push_back(describe((m & ~0xfffu) | from << 6 | to));
    }
    std::sort(out.begin(), out.end());
    return out;
}
inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}
