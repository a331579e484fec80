// The go command and the clock allocation. The limits are only set here; the
// poll compares them with the elapsed time.
#include "shell/go.h"

#include <cstdlib>
#include <cstring>

#include "board/make_move.h"
#include "shell/output.h"
#include "shell/position_cmd.h"
#include "shell/report.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/strength.h"

namespace {

// Numbers are kept within bounds that no controller reaches (a billion
// milliseconds, a million moves to go), so the allocation arithmetic below
// cannot overflow 64 bits whatever the go line says.
constexpr int64_t NUMBER_BOUND = 1000000000;
constexpr int64_t MOVES_TO_GO_BOUND = 1000000;

int64_t bounded(int64_t v, int64_t bound) { return v > bound ? bound : v < -bound ? -bound : v; }

// Next blank-separated token of the line: sets *token and *length, returns
// false at the end of the line.
bool next_token(const char*& p, const char*& token, size_t& length) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) return false;
    token = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    length = size_t(p - token);
    return true;
}

bool token_is(const char* token, size_t length, const char* word) {
    return strlen(word) == length && strncmp(token, word, length) == 0;
}

// The words that start a new item of a go line; they also end a searchmoves list.
bool go_keyword(const char* token, size_t length) {
    static const char* const KEYWORDS[] = {"depth",     "movetime", "wtime",  "btime", "winc", "binc",
                                           "movestogo", "infinite", "ponder", "nodes", "mate", "searchmoves"};
    for (const char* k : KEYWORDS)
        if (token_is(token, length, k)) return true;
    return false;
}

// A token the parser does not know: skipped, with one line that says so (a
// GUI may send keywords this engine does not use; none of them is fatal).
void unknown_token(const char* token, size_t length) {
    int n = length < 200 ? int(length) : 200;
    uci_print("info string ignoring go token %.*s\n", n, token);
}

} // namespace

void allocate_time(int64_t t, int64_t inc, int64_t moves_to_go, int f) {
    // A negative increment means nothing; as 0 it also keeps every divisor
    // below at least 1.
    int64_t i = inc > 0 ? inc : 0;
    int64_t n = moves_to_go > 0 ? moves_to_go : 0;

    // 1. Usable time.
    int64_t r = t - 500000 > t * 9 / 10 ? t - 500000 : t * 9 / 10;
    if (r < 0) r = 1;

    int64_t base;
    int64_t hard;
    if (n > 0) {
        // 2. Moves to the next time control.
        base = i + r / n;
        if (n > 3) {
            hard = (n + 2) * r / (3 * n);
            if (6 * base < hard) hard = 6 * base;
        } else {
            hard = (n + 1) * r / (2 * n);
        }
        if (hard < 10000) hard = 10000;
    } else {
        // 3. Sudden death or increment play.
        int64_t q = r / 40;
        if (q > i) {
            base = i + r / (((48 - f) * r / 40 - 18 * i) / q);
            hard = r / ((5 * r / 40 - 3 * i) / q);
        } else {
            base = i + r / (30 - f / 2);
            hard = r / 2;
        }
        if (r < 500000) {
            base = 5000;
            hard = 10000;
        } else if (r < 1000000 && i < 500000) {
            base = r / 80;
            hard = r / 20;
        } else if (r < 2000000 && i < 500000) {
            hard = r / 10;
        }
    }
    // 4. and 5.
    if (base < 5000) base = 5000;
    hard_limit_us = hard;
    soft_limit_us = base;
    easy_limit_us = base / 4;
    stable_limit_us = 3 * base / 4;

    // Near an empty clock the floors above (and, with one move to go, the
    // whole usable time) can reach or pass the time left, and the search's own
    // overrun (the poll's granularity) plus the pipe then lose on time. Keep a
    // reserve of a tenth of the clock, at least 30 ms and at most half a
    // second, and no budget beyond the hard limit. From 5 s up the usable time
    // already leaves that half second, so large clocks are untouched. Below
    // 40 ms the budget is a quarter of the clock: the latency around each move
    // is then a large part of what is left, and the increment must be able to
    // refill the clock rather than be spent at once.
    int64_t reserve = t / 10;
    if (reserve < 30000) reserve = 30000;
    if (reserve > 500000) reserve = 500000;
    int64_t cap = t - reserve;
    if (cap < t / 4) cap = t / 4;
    if (hard_limit_us > cap) hard_limit_us = cap;
    if (soft_limit_us > hard_limit_us) soft_limit_us = hard_limit_us;
    if (easy_limit_us > hard_limit_us) easy_limit_us = hard_limit_us;
    if (stable_limit_us > hard_limit_us) stable_limit_us = hard_limit_us;
}

void go_command(Position& pos, const char* line) {
    depth_limit = 255;
    hard_limit_us = soft_limit_us = easy_limit_us = stable_limit_us = TIME_INFINITE;
    pondering = false;
    go_explicit_limit = false;
    go_infinite = false;
    node_limit = 0;
    mate_limit = 0;
    search_move_count = 0;
    multi_pv = multipv_option;
    last_info_us = 0;
    stop_requested = false;
    pos.stop = 0;
    root_position.stop = 0;

    bool time_given[2] = {false, false}; // by side
    int64_t time_us[2] = {0, 0};
    int64_t inc_us[2] = {0, 0};
    int64_t moves_to_go = 0;

    const char* p = line;
    const char* token;
    size_t length;
    next_token(p, token, length); // "go" itself
    while (next_token(p, token, length)) {
        int64_t* target = nullptr;
        int64_t scale = 1000;
        if (token_is(token, length, "infinite")) {
            go_infinite = true;
            continue;
        }
        if (token_is(token, length, "ponder")) {
            // Accepted with or without the Ponder option: several GUIs send it
            // without setting the option (which only sets the ponder reserve).
            pondering = true;
            continue;
        }
        if (token_is(token, length, "searchmoves")) {
            // Move words up to the next keyword; their legality is the root's
            // business (a word that names no legal move is ignored there).
            const char* before = p;
            while (next_token(p, token, length) && !go_keyword(token, length)) {
                before = p;
                const uint32_t code = move_code_of_word(pos, token, length);
                if (code != 0 && search_move_count < SEARCH_MOVES_SIZE)
                    search_moves[search_move_count++] = Move(code);
            }
            p = before;
            continue;
        }
        bool depth = token_is(token, length, "depth");
        bool nodes = token_is(token, length, "nodes");
        bool mate = token_is(token, length, "mate");
        bool movetime = token_is(token, length, "movetime");
        if (token_is(token, length, "wtime")) target = &time_us[WHITE];
        if (token_is(token, length, "btime")) target = &time_us[BLACK];
        if (token_is(token, length, "winc")) target = &inc_us[WHITE];
        if (token_is(token, length, "binc")) target = &inc_us[BLACK];
        if (token_is(token, length, "movestogo")) target = &moves_to_go, scale = 1;
        if (!depth && !movetime && !nodes && !mate && !target) {
            unknown_token(token, length);
            continue;
        }

        // A keyword that ends the line has no number: it is ignored.
        const char* number;
        size_t number_length;
        if (!next_token(p, number, number_length)) break;
        int64_t v = bounded(strtoll(number, nullptr, 10), NUMBER_BOUND);
        if (depth) {
            depth_limit = int(v < 1 ? 1 : v);
            go_explicit_limit = true;
        } else if (nodes) {
            // Node counts go beyond the time bound; a count below 1 means 1.
            const long long n = strtoll(number, nullptr, 10);
            node_limit = n < 1 ? 1 : uint64_t(n);
            go_explicit_limit = true;
        } else if (mate) {
            // Alone on the line the search runs as "infinite" until the mate is
            // found; other limits end it as they would.
            mate_limit = int(v < 1 ? 1 : v > 500 ? 500 : v);
        } else if (movetime) {
            hard_limit_us = ((v < 1 ? 1 : v) - 10 - move_overhead_ms) * 1000;
            go_explicit_limit = true;
        } else {
            if (target == &moves_to_go) v = bounded(v, MOVES_TO_GO_BOUND);
            *target = v * scale;
            if (target == &time_us[WHITE] || target == &time_us[BLACK]) time_given[target - time_us] = true;
        }
    }

    int side = pos.side == WHITE ? WHITE : BLACK;
    if (time_given[side]) {
        int f = 0;
        if (ponder_option) f = ponderhit_mode == 3 ? 8 : ponderhit_mode == 2 ? 6 : 0;
        // The overhead (GUI, pipe, network) is time the clock loses outside the
        // search: the allocation sees only what is left after it.
        allocate_time(time_us[side] - int64_t(move_overhead_ms) * 1000, inc_us[side], moves_to_go, f);
    }
    // Analysis is a search without a clock and without a node count of its
    // own: "infinite", "depth" and "mate" alone. A node count without
    // "infinite" is how match runners play fixed-node games, so such a search
    // runs as a clocked game does, with the count as its only limit.
    no_time_limit = hard_limit_us == TIME_INFINITE && (node_limit == 0 || go_infinite);
    // Under a second the search may overrun its budget by a whole poll
    // interval (some 10 to 20 ms when the table is cold): poll more often.
    poll_mask = hard_limit_us < 1000000 ? POLL_MASK_SHORT : POLL_INTERVAL - 1;
    strength_go(pos); // limited strength narrows the limits above
}
