// The UCI options: one table that holds every option once (its name, type,
// default, range or entries, and what setting it does). The "uci" answer, the
// setoption command and the tests all read the table; the README's table of
// options is checked against the "uci" answer.
#pragma once

enum class OptionType { SPIN, CHECK, COMBO, BUTTON, STRING };

struct UciOption {
    const char* name;
    OptionType type;
    // Spin: default and range; check: default 0 or 1; combo: the default's
    // index in `entries`.
    int default_value, min, max;
    const char* const* entries; // combo: the entries, ending in nullptr
    // Spin options announced as "min .. max .. default .." rather than
    // "default .. min .. max ..": the engine's first options, whose text GUIs
    // and old scripts already know.
    bool range_first;
    // The announced default is the current value rather than default_value
    // (the thread count, which depends on the machine and follows setoption).
    bool current_as_default;
    int (*current)();              // spin, check (0/1), combo (index): the value in force
    void (*set)(int value);        // spin, check, combo (index); button: pressed (0)
    void (*set_text)(const char*); // string
    bool (*offered)();             // nullptr: always offered; else offered only while true
};

// The table, in the order "uci" announces it, and its length.
extern const UciOption UCI_OPTIONS[];
extern const int UCI_OPTION_COUNT;

// True when the option is part of this build ("uci" shows it, setoption knows it).
bool option_offered(const UciOption& option);

// The option of that name (any letter case), or nullptr.
const UciOption* find_option(const char* name);

// Prints one "option name ..." line for every offered option, in table order.
void print_option_lines();

// The setoption command on the text after "setoption", as the GUI sent it.
// The name is the words between "name" and "value" (matched in any case, any
// spacing); the value is the rest of the line without its outer blanks, kept
// as sent (a path keeps its inner blanks). One rule for every bad input: a
// number outside the range is clamped to it; a value that is not a number, not
// an entry of the combo (any case) or not true/false (any case; yes/no/1/0 are
// taken as well) leaves the option as it was; a missing value likewise, except
// for a string, which takes the empty text, and a button, which needs none.
// Each of these, a missing name and an unknown name get one "info string".
void setoption_command(const char* text);

// "Clear Hash": empties the main table, the PV table, the pawn hash and the
// evaluation cache (their sizes stay).
void clear_hash_tables();
