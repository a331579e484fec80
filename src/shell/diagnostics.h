// The look-inside commands of the command loop: "d" (the board), "eval" (the
// evaluation's terms), "flip" (the mirrored position) and "go perft N". They
// run only while no search runs.
#pragma once

#include "board/position.h"

void show_position(const Position& pos);
void show_evaluation(Position& pos);
void flip_position(Position& pos);
void run_perft_command(Position& pos, int depth);
