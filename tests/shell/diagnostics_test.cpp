// The "eval" command's last line against the evaluation the search uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/fen.h"
#include "engine_setup.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/trace.h"
#include "shell/diagnostics.h"
#include "shell/uci.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Every path of the evaluation: a full one for either side to move, a pawn
// ending, the KBNK corner, the damping of a long reversible run and the draws
// of a lone minor.
const char* const POSITIONS[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/8/8/3k4/8/8/3PK3/8 w - - 0 1",
    "8/8/4k3/8/8/8/8/KBN5 w - - 0 1",
    "4k3/pp3ppp/8/8/8/8/PP3PPP/R3K3 b - - 80 120",
    "4k3/8/8/8/8/8/7P/4K1N1 w - - 0 1",
    "2r3k1/5ppp/8/8/8/8/5PPP/1Q4K1 w - - 0 1",
};

int final_line_value(const std::string& out) {
    const size_t at = out.rfind("Final evaluation: ");
    EXPECT_NE(at, std::string::npos) << out;
    int value = 0;
    EXPECT_EQ(std::sscanf(out.c_str() + at, "Final evaluation: %d (White's view)", &value), 1) << out;
    return value;
}

TEST(DiagnosticsTest, EvalEndsWithTheStaticEvaluationFromWhitesView) {
    start_engine_for_test();
    for (const char* fen : POSITIONS) {
        SCOPED_TRACE(fen);
        // The search's view of the position: a fresh evaluation from the side to move.
        set_fen(root_position, fen);
        eval_cache_clear();
        pawn_hash_clear();
        evaluate(root_position);
        const int to_move = root_position.state->eval;
        const int white_view = root_position.side == WHITE ? to_move : -to_move;

        CaptureStdout();
        show_evaluation(root_position);
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(final_line_value(out), white_view);
        // Asking changes nothing the search would see.
        EXPECT_EQ(root_position.state->eval, to_move);
    }
}

TEST(DiagnosticsTest, RowsAddUpToTheScoreBeforeScaling) {
    start_engine_for_test();
    for (const char* fen : POSITIONS) {
        SCOPED_TRACE(fen);
        set_fen(root_position, fen);
        evaluate(root_position);
        EvalTrace trace;
        trace_evaluation(root_position, trace);
        int sum = 0;
        for (const EvalTermScore& t : trace.term) {
            if (t.split) {
                EXPECT_EQ(t.white - t.black, t.total);
            }
            sum += t.total;
        }
        // Each row is rounded on its own when the phase blends its halves.
        EXPECT_NEAR(sum, trace.before_scaling, TERM_GROUP_COUNT);
    }
}

} // namespace
