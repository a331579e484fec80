// Set-up shared by the unit tests: the engine's precomputed tables, a Position
// with its own state stack (empty or set from FEN), and move text both ways.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/castling.h"
#include "board/fen.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"

// The precomputed tables in the program's start-up order (the shelter tables
// bring the KPK tables with them), history and gains at their start values.
// Built once per program; thread-safe (the perft test sets positions up from
// several threads).
inline void init_engine_tables() {
    static const bool done = [] {
        init_capture_order();
        init_board_tables();
        set_standard_castling();
        init_shelter_tables();
        init_material_table();
        init_pst();
        reset_history();
        clear_gain();
        return true;
    }();
    (void)done;
}

// A zeroed Position with its own zeroed state stack, the current record on the
// first one; the tables are ready. Thread slot 0, as the program's root.
struct TestPosition {
    std::unique_ptr<Position> pos{new Position()};
    std::unique_ptr<PositionState[]> stack{new PositionState[STATE_STACK_SIZE]()};

    TestPosition() {
        init_engine_tables();
        pos->state_stack = pos->state = stack.get();
    }
    Position& operator*() { return *pos; }
    Position* operator->() { return pos.get(); }
};

// A TestPosition set from FEN and evaluated (which fills the maps the
// generators read), in thread slot 1 so that White's make never polls
// input (only the main thread, slot 0, does).
struct FenPosition : TestPosition {
    explicit FenPosition(const std::string& fen) {
        pos->thread_index = 1;
        set_fen(*pos, fen.c_str());
        evaluate(*pos);
    }
};

// "e4" -> square.
inline int square_of(const char* s) { return make_square(s[0] - 'a', s[1] - '1'); }

// A move from coordinate text ("e2e4", "e7e8q"); `kind` gives the kind of a
// castling or en passant move (a promotion letter overrides it).
inline Move move_of(const char* text, int kind = MOVE_NORMAL) {
    switch (text[4]) {
    case 'n':
        kind = MOVE_PROMO_N;
        break;
    case 'b':
        kind = MOVE_PROMO_B;
        break;
    case 'r':
        kind = MOVE_PROMO_R;
        break;
    case 'q':
        kind = MOVE_PROMO_Q;
        break;
    }
    return make_move_code(square_of(text), square_of(text + 2), kind);
}

// Coordinate text of a move or list entry (the key bits are ignored).
inline std::string move_text(uint32_t m) {
    const int from = move_from(m), to = move_to(m);
    std::string s{char('a' + file_of(from)), char('1' + rank_of(from)), char('a' + file_of(to)),
                  char('1' + rank_of(to))};
    if (is_promotion(m)) s += "nbrq"[(move_kind(m) >> 12) - 4];
    return s;
}
