// ostrel: start-up in a fixed order, then the UCI command loop for ever; or,
// with the argument "bench", the bench.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/bench.h"
#include "shell/output.h"
#include "shell/uci.h"

// OSTREL_BUILD_LINE, the banner's line about the build's target (CMake's
// OSTREL_ARCH), comes from the build: "portable build" for a generic target.

int main(int argc, char** argv) {
    // "ostrel bench [depth]": the bench instead of the protocol, for testing
    // frameworks that build the engine and run it this way.
    if (argc > 1 && strcmp(argv[1], "bench") == 0) return run_bench(argc > 2 ? atoi(argv[2]) : BENCH_DEPTH);

    // 1. Banner (a closed output ends the process cleanly from here on).
    output_init();
    printf("%s %s\n", ENGINE_NAME, ENGINE_VERSION);
    printf("compiled with PREFETCH\n");
    printf("multicore mode compiled\n");
    printf("%s\n", OSTREL_BUILD_LINE);
    fflush(stdout);

    // 2. to 13. Tables, options and the initial position.
    engine_init();

    // 14. Commands for ever.
    for (;;) {
        if (!run_deferred_command(root_position)) read_command(root_position);
    }
}
