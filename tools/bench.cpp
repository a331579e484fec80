// ostrel-bench: the bench (shell/bench.h) as a program of its own; the engine
// runs the same code as "ostrel bench [depth]".
//
// Usage: ostrel-bench [depth]   (default depth in plies: BENCH_DEPTH)
// Last line: "NODES nodes NPS nps".
#include <cstdlib>

#include "shell/bench.h"

int main(int argc, char** argv) { return run_bench(argc > 1 ? std::atoi(argv[1]) : BENCH_DEPTH); }
