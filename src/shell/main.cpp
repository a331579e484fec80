// ostrel: start-up in a fixed order, then the UCI command loop for ever.
#include <cstdio>
#include <cstring>

#include "shell/uci.h"

int main() {
    // 1. Banner.
    printf("%s %s\n", ENGINE_NAME, ENGINE_VERSION);
    printf("compiled with PREFETCH\n");
    printf("multicore mode compiled\n");
    printf("portable build\n");
    fflush(stdout);

    // 2. to 13. Tables, options and the initial position.
    engine_init();

    // 14. Commands for ever.
    for (;;) {
        if (!run_deferred_command(root_position)) read_command(root_position);
    }
}
