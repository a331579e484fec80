// Placeholder definitions of the look-inside commands: they print nothing yet.
#include "shell/diagnostics.h"

void show_position(const Position&) {}
void show_evaluation(Position&) {}
void flip_position(Position&) {}
void run_perft_command(Position&, int) {}
