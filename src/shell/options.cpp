// The setoption command. Table sizes change at once; UCI_Chess960 applies from
// the next position set; the other options are stored and read when the next
// search is set up.
#include "shell/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "board/castling.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "shell/debug_log.h"
#include "shell/report.h"
#include "shell/strength.h"
#include "shell/uci.h"
#include "shell/wdl.h"
#include "smp/smp.h"

int hash_option_mb = 128;
int pawn_hash_option_mb = 2;
int move_overhead_ms = 0;
int multipv_option = 1;
bool analyse_mode = false;

namespace {

// Decimal value as atoi reads it (leading digits, 0 for none), kept in int range.
int decimal_value(const char* text) {
    long long v = strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

// The six spellings of a check option: 1 true, 0 false, -1 anything else.
int check_value(const char* value) {
    if (!strcmp(value, "true") || !strcmp(value, "yes") || !strcmp(value, "1")) return 1;
    if (!strcmp(value, "false") || !strcmp(value, "no") || !strcmp(value, "0")) return 0;
    return -1;
}

int clamped(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// True when the blank-separated word at p is `word` (any case).
bool word_at(const char* p, const char* word) {
    size_t n = strlen(word);
    return strncasecmp(p, word, n) == 0 && (p[n] == ' ' || p[n] == 0);
}

} // namespace

void clear_hash_tables() {
    hash_clear(); // the main table and the PV table
    eval_cache_clear();
    pawn_hash_clear();
}

void setoption_command(const char* text) {
    // The text comes with single blanks between words (the dispatcher's
    // normalisation). The name is every word after "name" up to the word
    // "value" or the end; the value is the rest of the line. Names match in
    // any case, values exactly.
    const char* p = text;
    while (*p && !word_at(p, "name")) {
        p = strchr(p, ' ');
        p = p ? p + 1 : "";
    }
    if (!*p) return;
    const char* name = p[4] ? p + 5 : p + 4;
    const char* value = nullptr;
    size_t name_length = strlen(name);
    for (const char* q = name; *q; q++) {
        if ((q == name || q[-1] == ' ') && word_at(q, "value")) {
            name_length = q > name ? size_t(q - name - 1) : 0;
            value = q[5] ? q + 6 : q + 5;
            break;
        }
    }
    if (name_length == 0) return;
    // Every name tested below that matches marks the line as known; a line
    // with a value that no option takes gets one "info string" line.
    bool known = false;
    auto named = [&](const char* option) {
        const bool match = strlen(option) == name_length && strncasecmp(name, option, name_length) == 0;
        known |= match;
        return match;
    };

    // A button takes no value; any other line without one is ignored.
    if (named("Clear Hash")) {
        clear_hash_tables();
        return;
    }
    // An empty path (no value, "value" alone, or "<empty>" as GUIs send it)
    // stops the log.
    if (named("Debug Log File")) {
        debug_log_open(!value || !strcmp(value, "<empty>") ? "" : value);
        return;
    }
    if (!value) return;
    if (syzygy_available() && named("SyzygyPath")) syzygy_set_path(value, print_info_string);
    // "value" with nothing after it: a string option (a path may be cleared on
    // purpose) takes the empty text, so string options are read above this
    // test; every other option keeps its setting (a number would read as 0).
    if (!*value) return;

    if (named("Ponder")) {
        int v = check_value(value);
        if (v >= 0) ponder_option = v;
    }
    if (named("Move on Ponderhit")) {
        if (!strcmp(value, "Never")) ponderhit_mode = 1;
        if (!strcmp(value, "Sometimes")) ponderhit_mode = 2;
        if (!strcmp(value, "Always")) ponderhit_mode = 3;
    }
    if (named("MultiProcessing")) {
        int v = check_value(value);
        if (v >= 0) multiprocessing = v;
    }
    // "Threads" is the name match runners and GUIs use for the same setting.
    if (named("NumCPUs") || named("Threads")) {
        int v = decimal_value(value);
        num_cpus = v <= 1 ? 1 : v > MAX_THREADS ? MAX_THREADS : v;
    }
    if (named("UCI_Chess960")) {
        int v = check_value(value);
        if (v >= 0) chess960 = v;
    }
    if (named("Pawn Hash")) pawn_hash_option_mb = pawn_hash_resize(decimal_value(value));
    if (named("Hash")) {
        int v = decimal_value(value);
        if (v >= 4 && v <= 16384) hash_option_mb = hash_resize(v);
    }
    if (named("Move Overhead")) move_overhead_ms = clamped(decimal_value(value), 0, 5000);
    if (named("MultiPV")) multipv_option = clamped(decimal_value(value), 1, 64);
    // Accepted so that GUIs can set it; the search is the same either way.
    if (named("UCI_AnalyseMode")) {
        int v = check_value(value);
        if (v >= 0) analyse_mode = v;
    }
    // Endgame tablebases (the path above), only where the engine is built with them.
    if (syzygy_available()) {
        if (named("SyzygyProbeDepth")) syzygy_probe_depth = 2 * clamped(decimal_value(value), 1, 100);
        if (named("Syzygy50MoveRule")) {
            int v = check_value(value);
            if (v >= 0) syzygy_rule50 = v;
        }
        if (named("SyzygyProbeLimit")) syzygy_set_probe_limit(clamped(decimal_value(value), 0, 7));
    }
    if (named("UCI_LimitStrength")) {
        int v = check_value(value);
        if (v >= 0) limit_strength = v;
    }
    if (named("UCI_Elo")) {
        const int v = decimal_value(value);
        uci_elo = clamped(v, ELO_MIN, ELO_MAX);
        if (uci_elo != v) uci_print("info string UCI_Elo %d is out of range %d..%d, using %d\n", v, ELO_MIN, ELO_MAX, uci_elo);
    }
    if (named("UCI_ShowWDL")) {
        int v = check_value(value);
        if (v >= 0) show_wdl = v;
    }
    if (!known) {
        int n = name_length < 200 ? int(name_length) : 200;
        uci_print("info string ignoring unknown option %.*s\n", n, name);
    }
}
