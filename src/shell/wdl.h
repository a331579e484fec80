// Win/draw/loss chances for the info lines ("UCI_ShowWDL"). A logistic model
// of the score whose centre and slope depend on the material on the board,
// fitted to the engine's own self-play games by tools/wdl_fit.py:
//
//   W = 1 / (1 + exp((a - s) / b)),  L = 1 / (1 + exp((a + s) / b)),  D = 1 - W - L
//   a = A0 + A1 * m,  b = B0 + B1 * m
//
// with s the score in centipawns from the side to move's view and m the
// material of both sides in pawns (P 1, N and B 3, R 5, Q 9; 0..78).
#pragma once

#include "board/position.h"

extern bool show_wdl; // "UCI_ShowWDL"

struct WdlConstants {
    double a0, a1, b0, b1;
};
// The fitted constants.
extern const WdlConstants WDL_MODEL;

// Permille, from the side to move's view; win + draw + loss = 1000.
struct Wdl {
    int win, draw, loss;
};

// Material of both sides in pawns, as the model counts it.
int wdl_material(const Position& pos);

// The model (mate scores give 1000 0 0 and 0 0 1000).
Wdl wdl_of_score(int score, int material, const WdlConstants& model = WDL_MODEL);

// The chances reported for a line of the searched position that begins with
// `first` and scores `score`: the result the search's root ranking gave that
// move where the tables ranked the root (any score but a mate), else the
// model of the line's own score, with no win for a side that the material
// leaves without one (no mating material, two knights against a bare king,
// the lone-minor draws the evaluation knows).
Wdl position_wdl(const Position& pos, Move first, int score);

// " wdl W D L" (with its leading blank) when the option is on, else "".
struct WdlText {
    char s[32];
};
WdlText wdl_text(const Position& pos, Move first, int score);
