// The singular-move test: a position searched with one move left out, with a
// zero window below a margin, to learn whether that move is much better than
// every alternative. The search itself is the all-node procedure of nonpv.cpp
// (NODE_KIND_EXCLUDE); what sets it apart is gathered there under `EXC`: the
// table key below, a fail low when only the excluded move was legal, and no
// stalemate test.
//
// The key adds the side's own king on the excluded move's origin and the enemy
// king on its destination, so entries of an exclusion search never answer an
// ordinary search of the position, nor a test that leaves out another move.
#include "search/nonpv.h"

uint64_t exclusion_key(const Position& pos, Move excluded) {
    return pos.side == WHITE ? exclusion_key_for<WHITE>(pos, excluded)
                             : exclusion_key_for<BLACK>(pos, excluded);
}

int search_exclude_white(Position& pos, int beta, int depth, Move excluded) {
    return search_node<WHITE, NODE_KIND_EXCLUDE>(pos, beta, depth, Move(excluded & MOVE_MASK));
}
int search_exclude_black(Position& pos, int beta, int depth, Move excluded) {
    return search_node<BLACK, NODE_KIND_EXCLUDE>(pos, beta, depth, Move(excluded & MOVE_MASK));
}
int search_exclude_check_white(Position& pos, int beta, int depth, Move excluded) {
    return search_node_check<WHITE, NODE_KIND_EXCLUDE>(pos, beta, depth, Move(excluded & MOVE_MASK));
}
int search_exclude_check_black(Position& pos, int beta, int depth, Move excluded) {
    return search_node_check<BLACK, NODE_KIND_EXCLUDE>(pos, beta, depth, Move(excluded & MOVE_MASK));
}
