// Attack, pin and check maps of the current PositionState: the squares each side
// attacks, the pieces standing alone between a slider and the enemy king (with
// the slider's square in the Position's pinner arrays) and the pieces giving
// check. The evaluation builds the same maps while it scores the pieces; this
// routine builds them without scoring, for nodes where the evaluation takes a
// shortcut, for the position command and for perft.
#pragma once

#include "board/position.h"

// Fills white_attacks, black_attacks, both blocker sets, both checker sets of
// pos.state and the pinner entries of the squares entered into the blocker sets.
void compute_attack_maps(Position& pos);
