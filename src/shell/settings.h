// The values of the options that the shell itself keeps, as last set. The
// option table (options.h) sets them; the commands that use them read them
// here, so that they need not know the table. The parallel search, the
// tablebases, the strength limit and the WDL report keep their own settings
// (smp/smp.h, search/syzygy.h, strength.h, wdl.h). Main thread only.
#pragma once

extern int hash_option_mb;      // "Hash": the size the table announced
extern int pawn_hash_option_mb; // "Pawn Hash": likewise
extern bool ponder_option;      // "Ponder"
extern int ponderhit_mode;      // "Move on Ponderhit": 1 Never, 2 Sometimes, 3 Always
extern int move_overhead_ms;    // "Move Overhead": taken off the clock before the allocation
extern int multipv_option;      // "MultiPV": root moves with exact scores
extern bool analyse_mode;       // "UCI_AnalyseMode": accepted and stored, changes nothing
