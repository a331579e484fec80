// The setoption command. Table sizes change at once; the other options are
// stored and read when the next search is set up.
#include "shell/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "eval/pawns.h"
#include "search/tt.h"
#include "shell/uci.h"
#include "smp/smp.h"

int hash_option_mb = 128;
int pawn_hash_option_mb = 2;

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

} // namespace

void setoption_command(const char* text) {
    const char* name_at = strstr(text, "name ");
    const char* value_at = strstr(text, "value ");
    if (!name_at || !value_at || name_at >= value_at) return;

    // The name runs up to the blank before "value ".
    const char* name = name_at + 5;
    size_t name_length = value_at > name ? size_t(value_at - name) : 0;
    if (name_length > 0 && name[name_length - 1] == ' ') name_length--;
    const char* value = value_at + 6;
    auto named = [&](const char* option) {
        return strlen(option) == name_length && strncmp(name, option, name_length) == 0;
    };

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
    if (named("Pawn Hash")) pawn_hash_option_mb = pawn_hash_resize(decimal_value(value));
    if (named("Hash")) {
        int v = decimal_value(value);
        if (v >= 4 && v <= 16384) hash_option_mb = hash_resize(v);
    }
}
