// The bench that "ostrel bench [depth]" and ostrel-bench run.
#pragma once

constexpr int BENCH_DEPTH = 12;   // plies, when no depth is given
constexpr int BENCH_HASH_MB = 16; // main table of the bench

// Sets the engine up (one thread, a BENCH_HASH_MB table), searches the bench
// positions to `depth` plies (BENCH_DEPTH when below 1) with fresh tables each,
// prints one line per position, "time T ms" and last "NODES nodes NPS nps".
// Returns the exit code (0; 1 when no silent input could be made).
int run_bench(int depth);
