// Start-up for shell tests: the tables and the root position as the program
// builds them before it reads its first command.
#pragma once

#include "shell/uci.h"

inline void start_engine_for_test() {
    static bool done = false;
    if (!done) engine_init();
    done = true;
}
