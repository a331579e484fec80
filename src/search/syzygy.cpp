// Syzygy tablebases through the Fathom library (see syzygy.h).
//
// The library reads its tables from folders and trusts every file whose name
// it expects (tb_files.h says what the checks before it catch and what they
// cannot). A folder reaches the library only when every file in it named like
// a table passes the checks; a folder with a bad file is left out whole, and
// the report names it with the good tables it held.
//
// The library (Debian's libfathom, a 2019 snapshot) keeps no locks: it maps
// a table on its first probe, and two threads making that first probe at once
// race in its table set-up. So the loader makes the first probe of every
// WDL table itself, and the search threads only probe tables already set up
// (the DTZ tables are probed by the root ranking on the main thread alone).
// It can still end the process: it calls exit(1) when it cannot map a table
// or allocate its memory, and its assertions abort on some damaged tables;
// its messages go to standard error (standard output is pointed there while
// the library opens tables: it prints one of them on standard output).
#include "search/syzygy.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "platform/files.h"
#include "search/tb_files.h"
#include "search/tt.h"

int syzygy_probe_depth = 2;
bool syzygy_rule50 = true;
int syzygy_probe_limit = 7;
int syzygy_largest = 0;
int syzygy_search_pieces = 0;
int syzygy_root_wdl = SYZYGY_NONE;
int syzygy_root_value = 0;
int syzygy_root_mate_plies = 0;
bool syzygy_root_tables_order = false;

namespace {

// One probe counter per search thread, each on its own cache line.
struct alignas(64) HitCounter {
    Relaxed<uint64_t> n;
};
HitCounter hits[MAX_THREADS];

// Plies kept free of the fifty-move limit when the search chooses among wins.
constexpr int DTZ_MARGIN = 4;

// Result classes of the root ranking.
constexpr int CLASS_LOSS = 0, CLASS_DRAW = 1, CLASS_WIN = 2;

int wdl_class(int wdl, bool rule50) {
    switch (wdl) {
    case SYZYGY_WIN:
        return CLASS_WIN;
    case SYZYGY_CURSED_WIN:
        return rule50 ? CLASS_DRAW : CLASS_WIN;
    case SYZYGY_BLESSED_LOSS:
        return rule50 ? CLASS_DRAW : CLASS_LOSS;
    case SYZYGY_LOSS:
        return CLASS_LOSS;
    default:
        return CLASS_DRAW;
    }
}

void set_search_pieces() {
    syzygy_search_pieces = syzygy_largest < syzygy_probe_limit ? syzygy_largest : syzygy_probe_limit;
}

} // namespace

int syzygy_value(int wdl, int ply, bool rule50) {
    switch (wdl_class(wdl, rule50)) {
    case CLASS_WIN:
        return VALUE_TB_WIN - ply;
    case CLASS_LOSS:
        return ply - VALUE_TB_WIN;
    default:
        return 0;
    }
}

namespace {

// Whether the transposition table may hold tablebase values: set by a search
// that could probe, cleared when they are dropped. Those values were true
// only of the tables and settings they came from. Command loop and main
// thread only, between searches.
bool values_stored = false;
// The settings without a setter of their own here, as the last search had
// them.
int searched_probe_depth = 2;
bool searched_rule50 = true;

void drop_table_values() {
    if (!values_stored) return;
    // Every value a probe gives, and every value derived from one, lies
    // between the evaluations and the mate scores.
    hash_clear_values_between(VALUE_TB_WIN - 2 * MAX_PLY, VALUE_TB_MATE_FLOOR);
    values_stored = false;
}

// The ranked root moves and their results (SYZYGY_WIN, _DRAW or _LOSS after
// the fifty-move rule): written by the main thread before the first
// iteration, read by the reports on the main thread.
constexpr int ROOT_MOVES_MAX = 256;
Move ranked_moves[ROOT_MOVES_MAX];
int ranked_results[ROOT_MOVES_MAX];
int ranked_count = 0;

} // namespace

void syzygy_new_search() {
    for (HitCounter& h : hits) h.n = 0;
    syzygy_root_wdl = SYZYGY_NONE;
    syzygy_root_value = 0;
    syzygy_root_mate_plies = 0;
    syzygy_root_tables_order = false;
    ranked_count = 0;
    if (syzygy_probe_depth != searched_probe_depth || syzygy_rule50 != searched_rule50) drop_table_values();
    searched_probe_depth = syzygy_probe_depth;
    searched_rule50 = syzygy_rule50;
    if (syzygy_search_pieces > 0) values_stored = true;
}

void syzygy_set_probe_limit(int pieces) {
    const int limit = pieces < 0 ? 0 : pieces > 7 ? 7 : pieces;
    if (limit != syzygy_probe_limit) drop_table_values();
    syzygy_probe_limit = limit;
    set_search_pieces();
}

int syzygy_root_move_result(Move m) {
    for (int i = 0; i < ranked_count; i++)
        if (ranked_moves[i] == m) return ranked_results[i];
    return SYZYGY_NONE;
}

uint64_t syzygy_hits() {
    uint64_t sum = 0;
    for (const HitCounter& h : hits) sum += h.n;
    return sum;
}

bool syzygy_root_covered(const Position& pos) {
    return syzygy_search_pieces != 0 && pos.state->castling == 0 &&
           popcount(pos.occupied) <= syzygy_search_pieces;
}

#ifdef OSTREL_SYZYGY

#include <tbprobe.h>

namespace {

// The table names taken so far by one load (the first folder that has a
// table provides it, as in the library), and those of the folder being read.
constexpr int NAMES_MAX = 4096;
constexpr int NAME_SIZE = 24;
struct NameList {
    char names[NAMES_MAX][NAME_SIZE];
    int count;
    bool full; // a name did not fit
    bool has(const char* name) const {
        for (int i = 0; i < count; i++)
            if (!strcmp(names[i], name)) return true;
        return false;
    }
    void add(const char* name) {
        if (count == NAMES_MAX || strlen(name) >= NAME_SIZE) {
            full = true;
            return;
        }
        snprintf(names[count++], NAME_SIZE, "%s", name);
    }
};
NameList taken, in_folder;

void collect_table_name(const char* name, void* list) {
    if (table_name(name).pieces) static_cast<NameList*>(list)->add(name);
}

// The folder list handed to the library: the folders whose table files all
// passed.
char library_path[16384];

bool append_path(const char* folder) {
    const size_t used = strlen(library_path);
    if (used + strlen(folder) + 2 > sizeof(library_path)) return false;
    snprintf(library_path + used, sizeof(library_path) - used, "%s%s", used ? ":" : "", folder);
    return true;
}

// The library's view of a position: colour sets, kind sets, en-passant square.
struct TbBoard {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

TbBoard tb_board(const Position& pos) {
    const Bitboard* b = pos.piece_bb;
    return TbBoard{b[WHITE_PIECES],
                   b[BLACK_PIECES],
                   b[W_KING] | b[B_KING],
                   b[W_QUEEN] | b[B_QUEEN],
                   b[W_ROOK] | b[B_ROOK],
                   b[W_BISHOP_LIGHT] | b[W_BISHOP_DARK] | b[B_BISHOP_LIGHT] | b[B_BISHOP_DARK],
                   b[W_KNIGHT] | b[B_KNIGHT],
                   b[W_PAWN] | b[B_PAWN],
                   pos.state->ep_square,
                   pos.side == WHITE};
}

// The library's root results (one per legal move), kept here: the array is
// too large for the stack of a search thread and the root probe runs on the
// main thread only (and at load time, on the command loop).
unsigned root_results[TB_MAX_MOVES];

unsigned probe_root(const TbBoard& t, unsigned rule50) {
    // The library may set up a table it has not probed yet (a DTZ table):
    // whatever it prints then must not reach the protocol.
    stdout_quiet_begin();
    const unsigned r = tb_probe_root(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights,
                                     t.pawns, rule50, 0, t.ep, t.white_to_move, root_results);
    stdout_quiet_end();
    return r;
}

// A position with the material of a table's name and neither king in check,
// so that the library can be asked about it with either side to move. False
// when none was found (it always is for a material that the tables hold).
bool table_position(const char* name, TbBoard& t) {
    t = TbBoard{0, 0, 0, 0, 0, 0, 0, 0, 0, true};
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    for (const char* p = name; *p; p++) seed = (seed ^ uint8_t(*p)) * 0x100000001b3ULL;
    for (int attempt = 0; attempt < 10000; attempt++) {
        TbBoard b{0, 0, 0, 0, 0, 0, 0, 0, 0, true};
        bool white = true, placed = true;
        for (const char* p = name; *p && *p != '.' && placed; p++) {
            if (*p == 'v') {
                white = false;
                continue;
            }
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const unsigned sq = unsigned(seed >> 58);
            const uint64_t bit = uint64_t(1) << sq;
            if ((b.white | b.black) & bit || (*p == 'P' && (sq < 8 || sq >= 56))) {
                placed = false;
                break;
            }
            (white ? b.white : b.black) |= bit;
            switch (*p) {
            case 'K': b.kings |= bit; break;
            case 'Q': b.queens |= bit; break;
            case 'R': b.rooks |= bit; break;
            case 'B': b.bishops |= bit; break;
            case 'N': b.knights |= bit; break;
            default: b.pawns |= bit; break;
            }
        }
        if (!placed) continue;
        const uint64_t occ = b.white | b.black;
        bool check = false;
        for (uint64_t rest = occ; rest && !check; rest &= rest - 1) {
            const unsigned sq = unsigned(__builtin_ctzll(rest));
            const uint64_t bit = uint64_t(1) << sq;
            const bool w = (b.white & bit) != 0;
            uint64_t a;
            if (b.kings & bit)
                a = tb_king_attacks(sq);
            else if (b.queens & bit)
                a = tb_queen_attacks(sq, occ);
            else if (b.rooks & bit)
                a = tb_rook_attacks(sq, occ);
            else if (b.bishops & bit)
                a = tb_bishop_attacks(sq, occ);
            else if (b.knights & bit)
                a = tb_knight_attacks(sq);
            else // a pawn: its two captures forward
                a = w ? ((bit << 7) & ~0x8080808080808080ULL) | ((bit << 9) & ~0x0101010101010101ULL)
                      : ((bit >> 9) & ~0x8080808080808080ULL) | ((bit >> 7) & ~0x0101010101010101ULL);
            check = (a & b.kings & (w ? b.black : b.white)) != 0;
        }
        if (check) continue;
        t = b;
        return true;
    }
    return false;
}

// The library's first probe of every loaded WDL table, made here on one
// thread: a probe of a position of each table's material with either side to
// move (which also sets up the tables its captures lead to). The search
// threads probe only WDL tables; the DTZ tables are set up by the root probe,
// on the main thread alone, and are left for it (a first probe of each here
// would read much of a large set at every load).
void make_first_probes() {
    stdout_quiet_begin();
    for (int i = 0; i < taken.count; i++) {
        TbBoard t;
        if (!table_name(taken.names[i]).wdl || !table_position(taken.names[i], t)) continue;
        for (const bool white : {true, false})
            tb_probe_wdl(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights, t.pawns, 0, 0, 0,
                         white);
    }
    stdout_quiet_end();
}

// "N tables: A B C" for the report of a folder left out, within `size`.
void list_names(char* out, size_t size, const NameList& list) {
    size_t used = size_t(snprintf(out, size, "%d tables", list.count));
    for (int i = 0; i < list.count && used < size; i++) {
        const size_t n = strlen(list.names[i]);
        if (used + n + 6 >= size) {
            snprintf(out + used, size - used, " ...");
            return;
        }
        used += size_t(snprintf(out + used, size - used, "%s%s", i ? " " : ": ", list.names[i]));
    }
}

// The counts of one load.
struct LoadCounts {
    int wdl, dtz, skipped;
};

// Checks the folder's table files and, when all pass, hands the folder to the
// library and takes its tables that no earlier folder provided; otherwise
// leaves it out and names its good tables.
void load_folder(const char* folder, void (*note)(const char* text), LoadCounts& counts) {
    char line[800];
    in_folder.count = 0;
    in_folder.full = false;
    if (!list_folder(folder, collect_table_name, &in_folder)) {
        snprintf(line, sizeof(line), "Syzygy: folder %.500s cannot be read", folder);
        note(line);
        return;
    }
    int bad = 0, kept = 0;
    char path[4096 + 64];
    for (int i = 0; i < in_folder.count; i++) {
        snprintf(path, sizeof(path), "%s/%s", folder, in_folder.names[i]);
        if (const char* fault = table_file_fault(path, table_name(in_folder.names[i]))) {
            snprintf(line, sizeof(line), "Syzygy: skipped %.500s (%s)", path, fault);
            note(line);
            bad++;
        } else if (kept++ != i) {
            memcpy(in_folder.names[kept - 1], in_folder.names[i], NAME_SIZE);
        }
    }
    in_folder.count = kept; // the good ones
    if (in_folder.full) {
        snprintf(line, sizeof(line), "Syzygy: folder %.500s holds too many tables", folder);
        note(line);
        bad++;
    }
    counts.skipped += bad;
    if (bad > 0 || !append_path(folder)) {
        if (in_folder.count > 0) {
            char names[520];
            list_names(names, sizeof(names), in_folder);
            snprintf(line, sizeof(line), "Syzygy: folder %.150s left out with its good %s", folder, names);
            note(line);
        }
        return;
    }
    for (int i = 0; i < in_folder.count; i++) {
        if (taken.has(in_folder.names[i])) continue;
        taken.add(in_folder.names[i]);
        (table_name(in_folder.names[i]).wdl ? counts.wdl : counts.dtz)++;
    }
}

} // namespace

bool syzygy_available() { return true; }

void syzygy_set_path(const char* value, void (*note)(const char* text)) {
    // tb_init releases the tables loaded before (tb_free would leave the
    // library unable to load again).
    stdout_quiet_begin();
    tb_init("");
    stdout_quiet_end();
    drop_table_values();
    syzygy_largest = 0;
    set_search_pieces();
    if (!value || !*value || !strcmp(value, "<empty>")) {
        note("Syzygy: no tablebases");
        return;
    }

    // Every folder of the list in turn, as the library reads them.
    LoadCounts counts{0, 0, 0};
    taken.count = 0;
    taken.full = false;
    library_path[0] = 0;
    for (const char* p = value; *p;) {
        const char* end = strchr(p, ':');
        const size_t n = end ? size_t(end - p) : strlen(p);
        char folder[4096];
        if (n > 0 && n < sizeof(folder)) {
            memcpy(folder, p, n);
            folder[n] = 0;
            load_folder(folder, note, counts);
        }
        p += n;
        if (*p == ':') p++;
    }
    const int wdl_count = counts.wdl, dtz_count = counts.dtz, skipped = counts.skipped;

    char line[120];
    if (wdl_count > 0) {
        stdout_quiet_begin();
        const bool loaded = tb_init(library_path);
        stdout_quiet_end();
        if (loaded) {
            syzygy_largest = int(TB_LARGEST);
            make_first_probes();
        }
    }
    set_search_pieces();
    if (syzygy_largest > 0)
        snprintf(line, sizeof(line), "Syzygy: %d WDL and %d DTZ tables, up to %d pieces", wdl_count,
                 dtz_count, syzygy_largest);
    else
        snprintf(line, sizeof(line), "Syzygy: no tablebases found%s", skipped ? " that could be used" : "");
    note(line);
}

namespace {

// WDL of the position, fifty-move count ignored; SYZYGY_NONE when not answered.
int probe_wdl_any(const Position& pos) {
    if (pos.state->castling != 0 || popcount(pos.occupied) > syzygy_largest) return SYZYGY_NONE;
    const TbBoard t = tb_board(pos);
    const unsigned r = tb_probe_wdl_impl(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights,
                                         t.pawns, t.ep, t.white_to_move);
    return r == TB_RESULT_FAILED ? SYZYGY_NONE : int(r);
}

// The engine's move code for a result of the library's root probe.
Move result_move(unsigned r) {
    static constexpr Move PROMO[5] = {0, MOVE_PROMO_Q, MOVE_PROMO_R, MOVE_PROMO_B, MOVE_PROMO_N};
    const unsigned promo = TB_GET_PROMOTES(r);
    return make_move_code(int(TB_GET_FROM(r)), int(TB_GET_TO(r)), promo <= 4 ? PROMO[promo] : 0);
}

bool same_move(Move generated, Move tb) {
    if (move_from(generated) != move_from(tb) || move_to(generated) != move_to(tb)) return false;
    const int kind = move_kind(generated);
    return is_promotion(generated) ? kind == move_kind(tb) : !is_promotion(tb);
}

// A result after the fifty-move rule (as set): SYZYGY_WIN, _DRAW or _LOSS.
int class_result(int c) { return c == CLASS_WIN ? SYZYGY_WIN : c == CLASS_LOSS ? SYZYGY_LOSS : SYZYGY_DRAW; }

} // namespace

bool syzygy_probe_search(const Position& pos, int& value) {
    const TbBoard t = tb_board(pos);
    const unsigned r = tb_probe_wdl(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights,
                                    t.pawns, 0, 0, t.ep, t.white_to_move);
    if (r == TB_RESULT_FAILED) return false;
    ++hits[pos.thread_index].n;
    value = syzygy_value(int(r), pos.ply, syzygy_rule50);
    return true;
}

int syzygy_rank_root(Position& pos, MoveEntry* moves, int count) {
    syzygy_root_wdl = SYZYGY_NONE;
    syzygy_root_tables_order = false;
    ranked_count = 0;
    if (count == 0 || count > ROOT_MOVES_MAX || !syzygy_root_covered(pos)) return count;

    // Per move: result class (bits 16+) and the sort key that puts the best
    // of the class first (low bits, ascending).
    uint32_t rank[ROOT_MOVES_MAX] = {};
    const TbBoard t = tb_board(pos);
    const unsigned best = probe_root(t, pos.state->reversible);
    int best_wdl[ROOT_MOVES_MAX];
    const bool dtz_ranked = best != TB_RESULT_FAILED;
    if (dtz_ranked) {
        // DTZ tables: each move's result with the fifty-move counter; wins by
        // the fewest plies to the next capture or pawn move, losses by the most.
        for (int i = 0; i < count; i++) {
            const Move m = Move(moves[i] & MOVE_MASK);
            int j = 0;
            while (root_results[j] != TB_RESULT_FAILED && !same_move(m, result_move(root_results[j]))) j++;
            if (root_results[j] == TB_RESULT_FAILED) return count;
            const int wdl = int(TB_GET_WDL(root_results[j]));
            const int c = wdl_class(wdl, syzygy_rule50);
            const uint32_t dtz = TB_GET_DTZ(root_results[j]);
            best_wdl[i] = wdl;
            rank[i] = uint32_t(c) << 16 | (c == CLASS_WIN ? dtz : c == CLASS_LOSS ? 0xffff - dtz : 0);
        }
    } else {
        // WDL tables only: each move's result from the position after it;
        // among the wins the captures and pawn moves first. They ignore the
        // fifty-move counter: with the rule honoured and moves already
        // counted, a win or loss may be none, so such a root is not ranked.
        if (syzygy_rule50 && pos.state->reversible != 0) return count;
        for (int i = 0; i < count; i++) {
            const Move m = Move(moves[i] & MOVE_MASK);
            if (pos.side == WHITE)
                make_move_white(pos, m);
            else
                make_move_black(pos, m);
            const int child = probe_wdl_any(pos);
            const bool zeroing = pos.state->reversible == 0;
            if (pos.side == WHITE)
                unmake_move_black(pos, m);
            else
                unmake_move_white(pos, m);
            if (child == SYZYGY_NONE) return count;
            const int wdl = SYZYGY_WIN - child;
            const int c = wdl_class(wdl, syzygy_rule50);
            best_wdl[i] = wdl;
            rank[i] = uint32_t(c) << 16 | (c == CLASS_WIN && !zeroing ? 1 : 0);
        }
    }

    // Every move's result, for the reports.
    for (int i = 0; i < count; i++) {
        ranked_moves[i] = Move(moves[i] & MOVE_MASK);
        ranked_results[i] = class_result(int(rank[i] >> 16));
    }
    ranked_count = count;

    // Keep the best class, stably ordered by the key.
    int top = 0;
    for (int i = 0; i < count; i++)
        if ((rank[i] >> 16) > (rank[top] >> 16)) top = i;
    const uint32_t top_class = rank[top] >> 16;
    int wdl = SYZYGY_LOSS;
    for (int i = 0; i < count; i++)
        if ((rank[i] >> 16) == top_class && best_wdl[i] > wdl) wdl = best_wdl[i];
    // Of the wins, those within the fifty-move rule where there are any (with
    // the rule off, cursed wins are wins too, but never better ones).
    int kept = 0;
    for (int i = 0; i < count; i++) {
        if ((rank[i] >> 16) != top_class || (top_class == CLASS_WIN && wdl == SYZYGY_WIN && best_wdl[i] != wdl))
            continue;
        moves[kept] = moves[i] & MOVE_MASK;
        rank[kept++] = rank[i];
    }
    // Wins the search chooses among: only those whose way to the next capture
    // or pawn move leaves a margin to the fifty-move limit (a DTZ table may
    // count one ply more or less than the game), and always the fastest.
    if (dtz_ranked && wdl == SYZYGY_WIN) {
        uint32_t fastest = 0xffff;
        for (int i = 0; i < kept; i++)
            if ((rank[i] & 0xffff) < fastest) fastest = rank[i] & 0xffff;
        const int budget = 100 - DTZ_MARGIN - int(pos.state->reversible);
        int within = 0;
        for (int i = 0; i < kept; i++) {
            const uint32_t dtz = rank[i] & 0xffff;
            if (dtz != fastest && int(dtz) > budget) continue;
            moves[within] = moves[i];
            rank[within++] = rank[i];
        }
        kept = within;
    }
    for (int i = 1; i < kept; i++) {
        const MoveEntry e = moves[i];
        const uint32_t r = rank[i];
        int j = i;
        while (j > 0 && rank[j - 1] > r) {
            moves[j] = moves[j - 1];
            rank[j] = rank[j - 1];
            j--;
        }
        moves[j] = e;
        rank[j] = r;
    }
    moves[kept] = 0;
    syzygy_root_wdl = wdl;
    syzygy_root_value = syzygy_value(wdl, 0, syzygy_rule50);
    // Wins the tables cannot bound by the fifty-move rule (no DTZ, or cursed
    // wins only) keep the tables' order. The first move then reaches the next
    // capture or pawn move (or mates) in its DTZ plies and one; a mate the
    // search proves counts if it is no longer. Without DTZ every proven mate
    // counts.
    syzygy_root_tables_order = top_class == CLASS_WIN && (!dtz_ranked || wdl != SYZYGY_WIN);
    syzygy_root_mate_plies = dtz_ranked && top_class == CLASS_WIN ? int(rank[0] & 0xffff) + 1 : INT_MAX;
    return kept;
}

#else // built without the library: no tables, ever

bool syzygy_available() { return false; }
void syzygy_set_path(const char*, void (*note)(const char* text)) { note("Syzygy: not built in"); }
bool syzygy_probe_search(const Position&, int&) { return false; }
int syzygy_rank_root(Position&, MoveEntry*, int count) { return count; }

#endif
