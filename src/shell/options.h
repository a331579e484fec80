// The UCI options and the setoption command.
#pragma once

// Option values as last set (the table sizes as announced by the tables).
extern int hash_option_mb;
extern int pawn_hash_option_mb;

// Parses the text after "setoption " and applies one option at once. Malformed
// lines, unknown names and unknown values are ignored.
void setoption_command(const char* text);
