// The UCI options and the setoption command.
#pragma once

// Option values as last set (the table sizes as announced by the tables).
extern int hash_option_mb;
extern int pawn_hash_option_mb;
extern int move_overhead_ms; // "Move Overhead", 0..5000: taken off the clock before the allocation
extern int multipv_option;   // "MultiPV", 1..64: root moves with exact scores
extern bool analyse_mode;    // "UCI_AnalyseMode": accepted and stored, changes nothing

// Parses the text after "setoption " and applies one option at once. Option
// names are matched in any case; a line with a value for a name the engine
// does not have gets one "info string" line. Malformed lines (no name, or no
// value for an option that takes one) and unknown values are ignored.
void setoption_command(const char* text);

// "Clear Hash": empties the main table, the PV table, the pawn hash and the
// evaluation cache (their sizes stay).
void clear_hash_tables();
