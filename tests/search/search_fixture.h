// Shared set-up for the tests of the searches above the low-depth search: the
// engine's start-up, a position from FEN made ready as the driver makes a search
// root, a silent input for the poll, and a snapshot of everything a search must
// give back unchanged.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/engine_setup.h"
#include "shell/go.h"
#include "shell/position_cmd.h"
#include "shell/uci.h"

#if defined(__SANITIZE_ADDRESS__)
#define SEARCH_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEARCH_TEST_SANITIZED 1
#endif
#endif
#ifndef SEARCH_TEST_SANITIZED
#define SEARCH_TEST_SANITIZED 0
#endif

namespace search_test {

// The engine as the program starts it, with an input that never delivers a line
// (the poll reads input during searches) and no console output from the driver.
inline void start() {
    start_engine_for_test();
    static bool silent = false;
    if (!silent) {
        silent = true;
        static int fds[2];
        if (pipe(fds) == 0) input_set_fd(fds[0]);
    }
    multiprocessing = false;
    search_output = false;
}

// "ucinewgame" then "position <text>" (e.g. "fen ..." or "startpos moves e2e4").
inline Position& set_position(const std::string& text) {
    start();
    new_game(root_position);
    position_command(root_position, text.c_str());
    return root_position;
}

// A position ready for a direct call of a search function, as the driver leaves
// the root before its first iteration: key history rebuilt, root on record 1,
// ply 0, a new table generation, the root evaluated.
inline Position& search_root(const std::string& text, bool analysis = false) {
    Position& pos = set_position(text);
    no_time_limit = analysis;
    searching = false;
    prepare_search_root(pos);
    hash_next_generation();
    evaluate(pos);
    return pos;
}

inline Position& fen_root(const char* fen, bool analysis = false) {
    return search_root(std::string("fen ") + fen, analysis);
}

// Everything a search must restore: the Position (its scratch pinner arrays are
// refilled by evaluating the root again; nodes and the stop flag may change),
// the game records and key history up to the current one, and the current
// record except the killers and the null move's saved flags, which the searches
// legitimately update.
struct Snapshot {
    Position pos;
    PositionState records[4];
    int current;

    explicit Snapshot(const Position& p) : pos(p), current(int(p.state - p.state_stack)) {
        for (int i = 0; i < 4; i++) records[i] = p.state_stack[i];
    }

    static void clear_mutable(PositionState& s) {
        s.killer1 = s.killer2 = 0;
        s.saved_flags = 0;
    }

    // Compares `after` with the snapshot. The records are compared as they are;
    // the Position's pinner arrays are scratch that every evaluation below the
    // root overwrites, so the root is evaluated again and the pinners compared on
    // the blocker squares (the record itself is put back as it was afterwards).
    ::testing::AssertionResult same_as(Position& after) const {
        if (after.state != pos.state) return ::testing::AssertionFailure() << "state pointer moved";
        for (int i = 0; i <= current && i < 4; i++) {
            PositionState x = after.state_stack[i], y = records[i];
            if (i == current) {
                clear_mutable(x);
                clear_mutable(y);
            }
            if (std::memcmp(&x, &y, sizeof x)) {
                const unsigned char* px = reinterpret_cast<const unsigned char*>(&x);
                const unsigned char* py = reinterpret_cast<const unsigned char*>(&y);
                size_t off = 0;
                while (off < sizeof x && px[off] == py[off]) off++;
                return ::testing::AssertionFailure() << "state record " << i << " differs at byte " << off;
            }
        }
        const PositionState kept = *after.state;
        evaluate(after);
        const Bitboard black_blockers = kept.black_king_blockers & after.state->black_king_blockers;
        const Bitboard white_blockers = kept.white_king_blockers & after.state->white_king_blockers;
        *after.state = kept;
        for (Bitboard bb = black_blockers; bb;) {
            const int sq = pop_lsb(bb);
            if (after.black_king_pinner[sq] != pos.black_king_pinner[sq])
                return ::testing::AssertionFailure() << "pinners";
        }
        for (Bitboard bb = white_blockers; bb;) {
            const int sq = pop_lsb(bb);
            if (after.white_king_pinner[sq] != pos.white_king_pinner[sq])
                return ::testing::AssertionFailure() << "pinners";
        }
        const Position& a = after;
        const Position& b = pos;
        if (std::memcmp(a.board, b.board, sizeof a.board)) return ::testing::AssertionFailure() << "board";
        if (std::memcmp(a.piece_bb, b.piece_bb, sizeof a.piece_bb))
            return ::testing::AssertionFailure() << "piece_bb";
        if (a.occupied != b.occupied || a.occupied_files != b.occupied_files ||
            a.occupied_a8h1 != b.occupied_a8h1 || a.occupied_a1h8 != b.occupied_a1h8)
            return ::testing::AssertionFailure() << "occupancy";
        if (a.side != b.side || a.white_king_sq != b.white_king_sq || a.black_king_sq != b.black_king_sq ||
            a.ply != b.ply)
            return ::testing::AssertionFailure() << "side, kings or ply";
        if (a.key_history_count != b.key_history_count ||
            std::memcmp(a.key_history, b.key_history, sizeof(uint64_t) * (a.key_history_count + 1)))
            return ::testing::AssertionFailure() << "key history";
        if (a.thread_index != b.thread_index || a.state_stack != b.state_stack)
            return ::testing::AssertionFailure() << "thread index or stack";
        return ::testing::AssertionSuccess();
    }
};

// Runs a whole "go" on root_position (after "ucinewgame" and the position).
inline void go(const std::string& position, const char* go_line) {
    set_position(position);
    go_command(root_position, go_line);
    run_search(root_position);
}

} // namespace search_test
