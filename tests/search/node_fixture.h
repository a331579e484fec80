// Set-up shared by the tests that call one search function directly (the
// quiescence and low-depth searches): the tables sized for them, a position made
// ready as the driver leaves the root, the test fixture, a snapshot of what a
// search must give back, and the table entry of a position.
//
// Everything here is in an unnamed namespace, so each test file gets its own
// copy and with it its own once-flag: a file's first test starts with a freshly
// sized table and history whatever ran before it in the program.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/tt.h"
#include "support/engine_fixture.h"

namespace {

// The start-up tables, then a 2 MB pawn table, a 16 MB main table and fresh
// history and gains for this file.
void init_tables_once() {
    static bool done = false;
    if (done) return;
    done = true;
    init_engine_tables();
    pawn_hash_resize(2);
    hash_resize(16);
    reset_history();
    clear_gain();
}

// A position set up as the driver leaves it at the start of a search: the root
// on the second record of its own state stack, ply 0, thread slot 1 (so that
// White's moves never poll input), maps filled by a full evaluation.
struct SearchPosition : TestPosition {
    explicit SearchPosition(const char* fen) {
        init_tables_once();
        set_fen(*pos, fen);
        stack[1] = stack[0];
        stack[0] = PositionState{};
        pos->state = &stack[1];
        pos->ply = 0;
        pos->thread_index = 1;
        evaluate(*pos);
    }
    int eval() const { return pos->state->eval; }
};

// Each test starts with the tables ready, the main table empty, generation 1.
class NodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        init_tables_once();
        hash_clear();
        hash_generation = 1;
    }
};

// Everything a search must give back: the placement, the side, the ply, the
// stacks and the current record. (The killers of the current record and the
// pinner arrays are search scratch and may change.)
struct Snapshot {
    std::unique_ptr<Position> pos{new Position()};
    PositionState st{};
    explicit Snapshot(const Position& p) {
        memcpy(static_cast<void*>(pos.get()), &p, sizeof(Position));
        st = *p.state;
    }
};

void expect_intact(const Snapshot& s, const Position& p) {
    const Position& q = *s.pos;
    EXPECT_EQ(memcmp(q.board, p.board, sizeof p.board), 0);
    EXPECT_EQ(memcmp(q.piece_bb, p.piece_bb, sizeof p.piece_bb), 0);
    EXPECT_EQ(q.occupied, p.occupied);
    EXPECT_EQ(q.occupied_files, p.occupied_files);
    EXPECT_EQ(q.occupied_a8h1, p.occupied_a8h1);
    EXPECT_EQ(q.occupied_a1h8, p.occupied_a1h8);
    EXPECT_EQ(q.side, p.side);
    EXPECT_EQ(q.white_king_sq, p.white_king_sq);
    EXPECT_EQ(q.black_king_sq, p.black_king_sq);
    EXPECT_EQ(q.ply, p.ply);
    EXPECT_EQ(q.state, p.state);
    EXPECT_EQ(q.state_stack, p.state_stack);
    ASSERT_EQ(q.key_history_count, p.key_history_count);
    EXPECT_EQ(memcmp(q.key_history, p.key_history, (p.key_history_count + 1) * 8), 0);
    EXPECT_EQ(q.thread_index, p.thread_index);
    const PositionState& a = s.st;
    const PositionState& b = *p.state;
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.pawn_key, b.pawn_key);
    EXPECT_EQ(a.material_index, b.material_index);
    EXPECT_EQ(a.pst_score, b.pst_score);
    EXPECT_EQ(a.castling, b.castling);
    EXPECT_EQ(a.reversible, b.reversible);
    EXPECT_EQ(a.ep_square, b.ep_square);
    EXPECT_EQ(a.captured, b.captured);
    EXPECT_EQ(a.white_attacks, b.white_attacks);
    EXPECT_EQ(a.black_attacks, b.black_attacks);
    EXPECT_EQ(a.white_king_blockers, b.white_king_blockers);
    EXPECT_EQ(a.black_king_blockers, b.black_king_blockers);
    EXPECT_EQ(a.white_king_checkers, b.white_king_checkers);
    EXPECT_EQ(a.black_king_checkers, b.black_king_checkers);
    EXPECT_EQ(a.eval, b.eval);
    EXPECT_EQ(a.eval_positional, b.eval_positional);
    EXPECT_EQ(a.move, b.move);
    EXPECT_EQ(a.lazy_count, b.lazy_count);
    EXPECT_EQ(a.material_flags, b.material_flags);
}

// The table entry of the position's key with a given flag, or null.
const HashEntry* find_entry(const Position& pos, uint8_t flag) {
    const HashEntry* b = hash_bucket(pos.state->key);
    for (int i = 0; i < 4; i++)
        if (b[i].lock == hash_lock(pos.state->key) && (b[i].flags & flag)) return &b[i];
    return nullptr;
}

} // namespace
