// The shell's option values (their start-up values; engine_init sets them again).
#include "shell/settings.h"

int hash_option_mb = 128;
int pawn_hash_option_mb = 2;
bool ponder_option = false;
int ponderhit_mode = 2;
int move_overhead_ms = 0;
int multipv_option = 1;
bool analyse_mode = false;
