// The option table and the setoption command. Table sizes change at once;
// UCI_Chess960 applies from the next position set; the other options are
// stored and read when the next search is set up.
#include "shell/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "board/castling.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/limits.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "shell/output.h"
#include "shell/settings.h"
#include "shell/strength.h"
#include "shell/wdl.h"
#include "smp/smp.h"

namespace {

constexpr const char* PONDERHIT_ENTRIES[] = {"Never", "Sometimes", "Always", nullptr};

bool tablebases_built() { return syzygy_available(); }

void note_tablebases(const char* text) { uci_print("info string %s\n", text); }

} // namespace

// Each entry: name, type, default, min, max, combo entries, range_first,
// current_as_default, current value, setter, text setter, offered.
const UciOption UCI_OPTIONS[] = {
    {"Hash", OptionType::SPIN, 128, 4, 16384, nullptr, false, false, [] { return hash_option_mb; },
     [](int v) { hash_option_mb = hash_resize(v); }, nullptr, nullptr},
    {"Pawn Hash", OptionType::SPIN, 2, 1, PAWN_HASH_MAX_MB, nullptr, true, false, [] { return pawn_hash_option_mb; },
     [](int v) { pawn_hash_option_mb = pawn_hash_resize(v); }, nullptr, nullptr},
    {"MultiProcessing", OptionType::CHECK, 1, 0, 1, nullptr, false, false, [] { return int(multiprocessing); },
     [](int v) { multiprocessing = v; }, nullptr, nullptr},
    // NumCPUs and Threads (the name match runners and GUIs use) are one setting.
    {"NumCPUs", OptionType::SPIN, 1, 1, MAX_THREADS, nullptr, true, true, [] { return num_cpus; },
     [](int v) { num_cpus = v; }, nullptr, nullptr},
    {"Threads", OptionType::SPIN, 1, 1, MAX_THREADS, nullptr, false, true, [] { return num_cpus; },
     [](int v) { num_cpus = v; }, nullptr, nullptr},
    {"Ponder", OptionType::CHECK, 0, 0, 1, nullptr, false, false, [] { return int(ponder_option); },
     [](int v) { ponder_option = v; }, nullptr, nullptr},
    {"Move on Ponderhit", OptionType::COMBO, 1, 0, 2, PONDERHIT_ENTRIES, false, false,
     [] { return ponderhit_mode - 1; }, [](int v) { ponderhit_mode = v + 1; }, nullptr, nullptr},
    {"Move Overhead", OptionType::SPIN, 0, 0, 5000, nullptr, false, false, [] { return move_overhead_ms; },
     [](int v) { move_overhead_ms = v; }, nullptr, nullptr},
    {"MultiPV", OptionType::SPIN, 1, 1, MULTI_PV_MAX, nullptr, false, false, [] { return multipv_option; },
     [](int v) { multipv_option = v; }, nullptr, nullptr},
    {"Clear Hash", OptionType::BUTTON, 0, 0, 0, nullptr, false, false, nullptr, [](int) { clear_hash_tables(); },
     nullptr, nullptr},
    // Accepted so that GUIs can set it; the search is the same either way.
    {"UCI_AnalyseMode", OptionType::CHECK, 0, 0, 1, nullptr, false, false, [] { return int(analyse_mode); },
     [](int v) { analyse_mode = v; }, nullptr, nullptr},
    {"UCI_Chess960", OptionType::CHECK, 0, 0, 1, nullptr, false, false, [] { return int(chess960); },
     [](int v) { chess960 = v; }, nullptr, nullptr},
    {"UCI_LimitStrength", OptionType::CHECK, 0, 0, 1, nullptr, false, false, [] { return int(limit_strength); },
     [](int v) { limit_strength = v; }, nullptr, nullptr},
    {"UCI_Elo", OptionType::SPIN, ELO_MIN, ELO_MIN, ELO_MAX, nullptr, false, false, [] { return uci_elo; },
     [](int v) { uci_elo = v; }, nullptr, nullptr},
    {"UCI_ShowWDL", OptionType::CHECK, 0, 0, 1, nullptr, false, false, [] { return int(show_wdl); },
     [](int v) { show_wdl = v; }, nullptr, nullptr},
    // "<empty>", as GUIs send the empty default back, stops the log too.
    {"Debug Log File", OptionType::STRING, 0, 0, 0, nullptr, false, false, nullptr, nullptr,
     [](const char* path) { debug_log_open(strcmp(path, "<empty>") == 0 ? "" : path); }, nullptr},
    // Endgame tablebases, only where the engine is built with them.
    {"SyzygyPath", OptionType::STRING, 0, 0, 0, nullptr, false, false, nullptr, nullptr,
     [](const char* path) { syzygy_set_path(path, note_tablebases); }, tablebases_built},
    {"SyzygyProbeDepth", OptionType::SPIN, 1, 1, 100, nullptr, false, false, [] { return syzygy_probe_depth / 2; },
     [](int v) { syzygy_probe_depth = 2 * v; }, nullptr, tablebases_built},
    {"Syzygy50MoveRule", OptionType::CHECK, 1, 0, 1, nullptr, false, false, [] { return int(syzygy_rule50); },
     [](int v) { syzygy_rule50 = v; }, nullptr, tablebases_built},
    {"SyzygyProbeLimit", OptionType::SPIN, 7, 0, 7, nullptr, false, false, [] { return syzygy_probe_limit; },
     [](int v) { syzygy_set_probe_limit(v); }, nullptr, tablebases_built},
};
const int UCI_OPTION_COUNT = int(sizeof(UCI_OPTIONS) / sizeof(UCI_OPTIONS[0]));

namespace {

// Longest piece of a name or value quoted back in an "info string".
constexpr int QUOTE_MAX = 200;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skip_blanks(const char* p) {
    while (*p && is_blank(*p)) p++;
    return p;
}

const char* word_end(const char* p) {
    while (*p && !is_blank(*p)) p++;
    return p;
}

// True when the word [p, end) is `word` in any letter case.
bool word_is(const char* p, const char* end, const char* word) {
    const size_t n = strlen(word);
    return size_t(end - p) == n && strncasecmp(p, word, n) == 0;
}

// The text of a check, spin or combo value as the option shows it.
struct ValueText {
    char s[32];
};
ValueText value_text(const UciOption& o, int v) {
    ValueText t{};
    if (o.type == OptionType::CHECK)
        snprintf(t.s, sizeof(t.s), "%s", v ? "true" : "false");
    else if (o.type == OptionType::COMBO)
        snprintf(t.s, sizeof(t.s), "%s", o.entries[v]);
    else
        snprintf(t.s, sizeof(t.s), "%d", v);
    return t;
}

// A whole decimal number (optional sign, digits, nothing else), saturated to
// the int range. False for anything else.
bool parse_number(const char* text, int& v) {
    const char* p = text;
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') p++;
    if (*p) return false;
    errno = 0;
    const long long n = strtoll(text, nullptr, 10);
    v = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
    return true;
}

// 1 for true, 0 for false (the spellings yes/no/1/0 too), any case; -1 else.
int parse_check(const char* value) {
    for (const char* on : {"true", "yes", "1"})
        if (!strcasecmp(value, on)) return 1;
    for (const char* off : {"false", "no", "0"})
        if (!strcasecmp(value, off)) return 0;
    return -1;
}

void print_entries(const UciOption& o, char* out, size_t size) {
    size_t n = 0;
    out[0] = 0;
    for (int i = 0; o.entries[i] && n < size; i++) {
        const char* sep = i == 0 ? "" : o.entries[i + 1] ? ", " : " or ";
        n += size_t(snprintf(out + n, size - n, "%s%s", sep, o.entries[i]));
    }
}

// Applies `value` (nullptr: none given) to a spin, check or combo option by
// the one rule for bad values.
void set_value(const UciOption& o, const char* value) {
    const ValueText kept = value_text(o, o.current());
    if (!value || !*value) {
        uci_print("info string %s needs a value, kept %s\n", o.name, kept.s);
        return;
    }
    const int n = int(strnlen(value, QUOTE_MAX));
    if (o.type == OptionType::SPIN) {
        int v;
        if (!parse_number(value, v)) {
            uci_print("info string %s: %.*s is not a number, kept %s\n", o.name, n, value, kept.s);
            return;
        }
        if (v < o.min || v > o.max) {
            const int clamped = v < o.min ? o.min : o.max;
            uci_print("info string %s: %.*s is outside %d..%d, set to %d\n", o.name, n, value, o.min, o.max,
                      clamped);
            v = clamped;
        }
        o.set(v);
    } else if (o.type == OptionType::CHECK) {
        const int v = parse_check(value);
        if (v < 0) {
            uci_print("info string %s: %.*s is not true or false, kept %s\n", o.name, n, value, kept.s);
            return;
        }
        o.set(v);
    } else {
        for (int i = 0; o.entries[i]; i++) {
            if (!strcasecmp(value, o.entries[i])) {
                o.set(i);
                return;
            }
        }
        char entries[128];
        print_entries(o, entries, sizeof(entries));
        uci_print("info string %s: %.*s is not %s, kept %s\n", o.name, n, value, entries, kept.s);
    }
}

} // namespace

bool option_offered(const UciOption& option) { return !option.offered || option.offered(); }

const UciOption* find_option(const char* name) {
    for (const UciOption& o : UCI_OPTIONS)
        if (option_offered(o) && !strcasecmp(o.name, name)) return &o;
    return nullptr;
}

void print_option_lines() {
    for (const UciOption& o : UCI_OPTIONS) {
        if (!option_offered(o)) continue;
        const int def = o.current_as_default ? o.current() : o.default_value;
        switch (o.type) {
        case OptionType::SPIN:
            if (o.range_first)
                uci_print("option name %s type spin min %d max %d default %d\n", o.name, o.min, o.max, def);
            else
                uci_print("option name %s type spin default %d min %d max %d\n", o.name, def, o.min, o.max);
            break;
        case OptionType::CHECK:
            uci_print("option name %s type check default %s\n", o.name, def ? "true" : "false");
            break;
        case OptionType::COMBO: {
            char vars[256];
            size_t n = 0;
            vars[0] = 0;
            for (int i = 0; o.entries[i] && n < sizeof(vars); i++)
                n += size_t(snprintf(vars + n, sizeof(vars) - n, " var %s", o.entries[i]));
            uci_print("option name %s type combo%s default %s\n", o.name, vars, o.entries[def]);
            break;
        }
        case OptionType::BUTTON:
            uci_print("option name %s type button\n", o.name);
            break;
        case OptionType::STRING:
            uci_print("option name %s type string default <empty>\n", o.name);
            break;
        }
    }
}

void clear_hash_tables() {
    hash_clear(); // the main table and the PV table
    eval_cache_clear();
    pawn_hash_clear();
}

void setoption_command(const char* text) {
    // Words up to "name" are skipped; the name runs to the word "value".
    const char* p = skip_blanks(text);
    while (*p && !word_is(p, word_end(p), "name")) p = skip_blanks(word_end(p));
    if (!*p) {
        uci_print("info string setoption needs a name: setoption name <option> value <value>\n");
        return;
    }
    p = skip_blanks(word_end(p));
    char name[256];
    size_t length = 0;
    const char* value = nullptr;
    while (*p) {
        const char* end = word_end(p);
        if (word_is(p, end, "value")) {
            value = skip_blanks(end);
            break;
        }
        // The name's words with one blank between them.
        if (length > 0 && length + 1 < sizeof(name)) name[length++] = ' ';
        for (const char* q = p; q < end && length + 1 < sizeof(name); q++) name[length++] = *q;
        p = skip_blanks(end);
    }
    name[length] = 0;
    if (length == 0) {
        uci_print("info string setoption needs a name: setoption name <option> value <value>\n");
        return;
    }
    const UciOption* o = find_option(name);
    if (!o) {
        uci_print("info string ignoring unknown option %.*s\n", QUOTE_MAX, name);
        return;
    }

    // The value without its blanks at the end ("value" alone: the empty text).
    static char value_copy[65536];
    if (value) {
        size_t n = strnlen(value, sizeof(value_copy) - 1);
        while (n > 0 && is_blank(value[n - 1])) n--;
        memcpy(value_copy, value, n);
        value_copy[n] = 0;
        value = value_copy;
    }
    switch (o->type) {
    case OptionType::BUTTON:
        o->set(0);
        break;
    case OptionType::STRING:
        o->set_text(value ? value : "");
        break;
    default:
        set_value(*o, value);
        break;
    }
}
