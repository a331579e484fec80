// Syzygy tablebases through the Fathom library (see syzygy.h).
//
// The library reads its tables from folders and trusts every file whose name
// it expects: a file of the wrong size, truncated or with a foreign header
// makes it print to standard output, fail an assertion or crash. So the
// folders the user names never reach it. Each file named like a table is
// checked first (the size of a table file is 16 more than a multiple of 64;
// its first four bytes are the format's magic number for its kind; its fifth
// byte holds the piece count and whether there are pawns, which must agree
// with the name; and the file must be long enough for the compressed blocks
// its sub-table records announce). A folder whose files all pass is handed
// to the library as it is; of a folder with a bad file, the library gets the
// good tables through a private folder of links.
#include "search/syzygy.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/make_move.h"

int syzygy_probe_depth = 2;
bool syzygy_rule50 = true;
int syzygy_probe_limit = 7;
int syzygy_largest = 0;
int syzygy_search_pieces = 0;
int syzygy_root_wdl = SYZYGY_NONE;
int syzygy_root_value = 0;
int syzygy_root_mate_plies = 0;

namespace {

// One probe counter per search thread, each on its own cache line.
struct alignas(64) HitCounter {
    Relaxed<uint64_t> n;
};
HitCounter hits[MAX_THREADS];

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

void syzygy_set_probe_limit(int pieces) {
    syzygy_probe_limit = pieces < 0 ? 0 : pieces > 7 ? 7 : pieces;
    set_search_pieces();
}

void syzygy_new_search() {
    for (HitCounter& h : hits) h.n = 0;
    syzygy_root_wdl = SYZYGY_NONE;
    syzygy_root_value = 0;
    syzygy_root_mate_plies = 0;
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

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbprobe.h>

namespace {

// The private folder of links, made only when a folder holds a file that
// fails the checks: its good tables are linked there and the library reads
// the links instead of that folder. Named after the process, so that a later
// process can remove the folder of one that was killed; removed at exit.
char link_folder[80] = "";

// Removes the symbolic links in a folder (nothing else).
void remove_links_in(const char* folder) {
    DIR* d = opendir(folder);
    if (!d) return;
    char path[4096 + 300];
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        snprintf(path, sizeof(path), "%s/%s", folder, e->d_name);
        struct stat st;
        if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) unlink(path);
    }
    closedir(d);
}

void remove_link_folder() {
    if (!link_folder[0]) return;
    remove_links_in(link_folder);
    rmdir(link_folder);
}

const char* temp_root() {
    const char* tmp = getenv("TMPDIR");
    return tmp && *tmp && strlen(tmp) <= 40 ? tmp : "/tmp";
}

// The link folders of processes that no longer run.
void remove_stale_link_folders() {
    DIR* d = opendir(temp_root());
    if (!d) return;
    char path[4096 + 300];
    while (dirent* e = readdir(d)) {
        int pid = 0;
        if (sscanf(e->d_name, "ostrel-syzygy-%d-", &pid) != 1 || pid <= 0 || pid == int(getpid())) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        snprintf(path, sizeof(path), "%s/%s", temp_root(), e->d_name);
        remove_links_in(path);
        rmdir(path);
    }
    closedir(d);
}

bool make_link_folder() {
    if (link_folder[0]) return true;
    remove_stale_link_folders();
    snprintf(link_folder, sizeof(link_folder), "%s/ostrel-syzygy-%d-XXXXXX", temp_root(), int(getpid()));
    if (!mkdtemp(link_folder)) {
        link_folder[0] = 0;
        return false;
    }
    atexit(remove_link_folder);
    return true;
}

// What a table file's name says: K[QRBNP]*vK[QRBNP]*.rtbw or .rtbz, at most
// 7 pieces (pieces 0: not such a name).
struct TableName {
    int pieces;
    bool wdl;
    bool pawns;      // pawns on the board
    bool both_pawns; // pawns on both sides
};

TableName table_name(const char* name) {
    TableName t{0, false, false, false};
    const char* p = name;
    int pieces = 0;
    bool side_pawns[2] = {false, false};
    for (int side = 0; side < 2; side++) {
        if (*p++ != 'K') return t;
        pieces++;
        while (*p && strchr("QRBNP", *p)) {
            side_pawns[side] |= *p == 'P';
            pieces++;
            p++;
        }
        if (side == 0 && *p++ != 'v') return t;
    }
    if (!strcmp(p, ".rtbw"))
        t.wdl = true;
    else if (strcmp(p, ".rtbz"))
        return t;
    t.pawns = side_pawns[0] || side_pawns[1];
    t.both_pawns = side_pawns[0] && side_pawns[1];
    t.pieces = pieces <= 7 ? pieces : 0;
    return t;
}

// The least file size the table's own layout needs: the header, the record of
// each sub-table (its compressed block count and size, its symbol tables), the
// block-length tables, the compressed blocks and the 16-byte checksum at the
// end. The sparse indexes and the alignment come on top, so a valid file is at
// least this long and a file cut short of its blocks is not. UINT64_MAX when
// the header runs past the end of the file.
uint64_t layout_size(const uint8_t* d, uint64_t size, const TableName& t) {
    const int sides = t.wdl && (d[4] & 1) ? 2 : 1; // a WDL table split by the side to move
    const int files = t.pawns ? 4 : 1;             // tables with pawns: one sub-table per file a-d
    uint64_t p = 5;
    p += uint64_t(files) * (1 + (t.both_pawns ? 1 : 0) + t.pieces); // encoding order and pieces
    p += p & 1;
    uint64_t blocks = 0;
    for (int i = 0; i < files * sides; i++) {
        if (p + 1 > size) return UINT64_MAX;
        const uint8_t flags = d[p++];
        if (flags & 0x80) { // one value for the whole sub-table
            p++;
            continue;
        }
        if (p + 9 > size) return UINT64_MAX;
        const uint64_t block_size = uint64_t(1) << (d[p] & 63);
        const uint64_t padding = d[p + 2];
        const uint64_t count = uint64_t(d[p + 3]) | uint64_t(d[p + 4]) << 8 | uint64_t(d[p + 5]) << 16 |
                               uint64_t(d[p + 6]) << 24;
        const int max_len = d[p + 7], min_len = d[p + 8];
        p += 9;
        if (max_len >= min_len) p += uint64_t(max_len - min_len + 1) * 2; // lowest symbol per length
        if (p + 2 > size) return UINT64_MAX;
        const uint64_t symbols = uint64_t(d[p]) | uint64_t(d[p + 1]) << 8;
        p += 2 + symbols * 3 + (symbols & 1); // the pair tree
        if (count != 0 && block_size > size / count) return UINT64_MAX;
        blocks += (count + padding) * 2 + count * block_size;
        if (p > size || blocks > size) return UINT64_MAX;
    }
    return p + blocks + 16;
}

// Checks a table file; nullptr when it may reach the library, else the reason.
const char* check_table(const char* path, const TableName& t) {
    static const uint8_t WDL_MAGIC[4] = {0x71, 0xe8, 0x23, 0x5d};
    static const uint8_t DTZ_MAGIC[4] = {0xd7, 0x66, 0x0c, 0xa5};
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return "cannot be read";
    struct stat st;
    const char* fault = nullptr;
    void* map = MAP_FAILED;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fault = "not a file";
    else if (st.st_size == 0)
        fault = "empty";
    else if (st.st_size < 80 || st.st_size % 64 != 16)
        fault = "truncated";
    else if ((map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)) == MAP_FAILED)
        fault = "cannot be read";
    if (!fault) {
        const uint8_t* d = static_cast<const uint8_t*>(map);
        const uint64_t size = uint64_t(st.st_size);
        if (memcmp(d, t.wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0)
            fault = "not a Syzygy table";
        else if ((d[4] >> 4) != t.pieces || ((d[4] & 2) != 0) != t.pawns)
            fault = "header does not match the name";
        else if (layout_size(d, size, t) > size)
            fault = "truncated";
    }
    if (map != MAP_FAILED) munmap(map, size_t(st.st_size));
    close(fd);
    return fault;
}

} // namespace

bool syzygy_available() { return true; }

namespace {

// The table names taken so far by one load (the first folder that has a
// table provides it, as in the library).
constexpr int NAMES_MAX = 4096;
char names[NAMES_MAX][24];
int name_count = 0;

bool name_taken(const char* name) {
    for (int i = 0; i < name_count; i++)
        if (!strcmp(names[i], name)) return true;
    return false;
}

// The folder list handed to the library: the folders whose table files all
// passed, and the link folder in the place of the first that had a bad one.
char library_path[16384];

void append_path(const char* folder) {
    const size_t used = strlen(library_path);
    snprintf(library_path + used, sizeof(library_path) - used, "%s%s", used ? ":" : "", folder);
}

} // namespace

void syzygy_set_path(const char* value, void (*note)(const char* text)) {
    char line[600];
    // tb_init releases the tables loaded before (tb_free would leave the
    // library unable to load again).
    tb_init("");
    syzygy_largest = 0;
    set_search_pieces();
    if (link_folder[0]) remove_links_in(link_folder);
    if (!value || !*value || !strcmp(value, "<empty>")) {
        note("Syzygy: no tablebases");
        return;
    }

    int wdl_count = 0, dtz_count = 0, skipped = 0;
    bool links_used = false;
    name_count = 0;
    library_path[0] = 0;
    const char* p = value;
    while (*p) {
        const char* end = strchr(p, ':');
        const size_t n = end ? size_t(end - p) : strlen(p);
        char folder[4096];
        if (n > 0 && n < sizeof(folder)) {
            memcpy(folder, p, n);
            folder[n] = 0;
            // First pass: check every file named like a table.
            bool all_good = true;
            DIR* d = opendir(folder);
            if (!d) {
                snprintf(line, sizeof(line), "Syzygy: folder %.500s cannot be read", folder);
                note(line);
            }
            char path[4096 + 300];
            while (d) {
                dirent* e = readdir(d);
                if (!e) break;
                const TableName t = table_name(e->d_name);
                if (!t.pieces) continue;
                snprintf(path, sizeof(path), "%s/%s", folder, e->d_name);
                if (const char* fault = check_table(path, t)) {
                    snprintf(line, sizeof(line), "Syzygy: skipped %.500s (%s)", path, fault);
                    note(line);
                    skipped++;
                    all_good = false;
                }
            }
            // Second pass: take the good tables not taken from an earlier
            // folder; link them when the folder also holds a bad file.
            const bool direct = all_good && strlen(library_path) + n + 2 < sizeof(library_path);
            if (d) rewinddir(d);
            while (d) {
                dirent* e = readdir(d);
                if (!e) break;
                const TableName t = table_name(e->d_name);
                if (!t.pieces || name_taken(e->d_name) || name_count == NAMES_MAX) continue;
                snprintf(path, sizeof(path), "%s/%s", folder, e->d_name);
                if (!direct) {
                    if (check_table(path, t)) continue;
                    if (!make_link_folder()) break;
                    char target[PATH_MAX];
                    char link[sizeof(link_folder) + 300];
                    snprintf(link, sizeof(link), "%s/%s", link_folder, e->d_name);
                    if (!realpath(path, target) || symlink(target, link) != 0) continue;
                    if (!links_used) append_path(link_folder);
                    links_used = true;
                }
                snprintf(names[name_count++], sizeof(names[0]), "%.20s", e->d_name);
                (t.wdl ? wdl_count : dtz_count)++;
            }
            if (d) closedir(d);
            if (direct) append_path(folder);
        }
        p += n;
        if (*p == ':') p++;
    }

    if (wdl_count > 0 && tb_init(library_path)) syzygy_largest = int(TB_LARGEST);
    set_search_pieces();
    if (syzygy_largest > 0)
        snprintf(line, sizeof(line), "Syzygy: %d WDL and %d DTZ tables, up to %d pieces", wdl_count,
                 dtz_count, syzygy_largest);
    else
        snprintf(line, sizeof(line), "Syzygy: no tablebases found%s", skipped ? " that could be used" : "");
    note(line);
}

namespace {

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

// The library's root results (one per legal move), kept here: the array is
// too large for the stack of a search thread and the root probe runs on the
// main thread only.
unsigned root_results[TB_MAX_MOVES];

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

int syzygy_probe_wdl(const Position& pos) { return syzygy_largest ? probe_wdl_any(pos) : SYZYGY_NONE; }

int syzygy_rank_root(Position& pos, MoveEntry* moves, int count) {
    syzygy_root_wdl = SYZYGY_NONE;
    if (count == 0 || !syzygy_root_covered(pos)) return count;

    // Per move: result class (bits 16+) and the sort key that puts the best
    // of the class first (low bits, ascending).
    uint32_t rank[256] = {};
    if (count > 256) return count;
    const TbBoard t = tb_board(pos);
    const unsigned best =
        tb_probe_root(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights, t.pawns,
                      pos.state->reversible, 0, t.ep, t.white_to_move, root_results);
    int best_wdl[256];
    const bool dtz_ranked = best != TB_RESULT_FAILED;
    if (dtz_ranked) {
        // DTZ tables: wins by the fewest plies to the next capture or pawn
        // move, losses by the most.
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
        // among the wins the captures and pawn moves first.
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

    // Keep the best class, stably ordered by the key.
    int top = 0;
    for (int i = 0; i < count; i++)
        if ((rank[i] >> 16) > (rank[top] >> 16)) top = i;
    const uint32_t top_class = rank[top] >> 16;
    int kept = 0, wdl = SYZYGY_LOSS;
    for (int i = 0; i < count; i++) {
        if ((rank[i] >> 16) != top_class) continue;
        if (best_wdl[i] > wdl) wdl = best_wdl[i];
        moves[kept] = moves[i] & MOVE_MASK;
        rank[kept++] = rank[i];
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
    // A win: the first move reaches the next capture or pawn move (or mates)
    // in its DTZ plies and one; a mate the search proves counts if it is no
    // longer. Without DTZ every proven mate counts.
    syzygy_root_mate_plies = dtz_ranked && top_class == CLASS_WIN ? int(rank[0] & 0xffff) + 1 : INT_MAX;
    return kept;
}

#else // built without the library: no tables, ever

bool syzygy_available() { return false; }
void syzygy_set_path(const char*, void (*note)(const char* text)) { note("Syzygy: not built in"); }
bool syzygy_probe_search(const Position&, int&) { return false; }
int syzygy_probe_wdl(const Position&) { return SYZYGY_NONE; }
int syzygy_rank_root(Position&, MoveEntry*, int count) { return count; }

#endif
