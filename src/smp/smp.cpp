#include "smp/smp.h"

bool multiprocessing = true;
int num_cpus = 1;
int idle_count = 0;

void smp_init() { idle_count = 0; }

Position& smp_start(Position& root) { return root; }

void smp_end() {}

uint64_t smp_total_nodes(const Position& root) { return root.nodes; }

void smp_lock_enter() {}
void smp_lock_leave() {}
