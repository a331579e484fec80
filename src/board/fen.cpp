// FEN reader. Fields are blank-delimited words read one at a time; the reader
// never steps past the end of the text, so a FEN cut short gets the message of
// the first missing field (or, for the two counters, their defaults).
#include "board/fen.h"

#include <cstring>

#include "board/castling.h"
#include "board/derive.h"
#include "platform/fatal.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A word of the text: leading blanks skipped, ends at the next blank or the end.
struct Word {
    const char* begin;
    int length;
};

// Reads the word at `p` and moves `p` one character past its end (not past the
// end of the text).
Word read_word(const char*& p) {
    while (is_blank(*p)) p++;
    Word w{p, 0};
    while (p[w.length] && !is_blank(p[w.length])) w.length++;
    p += w.length;
    if (*p) p++;
    return w;
}

inline bool word_is(const Word& w, const char* s) {
    return size_t(w.length) == std::strlen(s) && std::memcmp(w.begin, s, w.length) == 0;
}

uint8_t piece_of_letter(char c, int sq) {
    const bool dark = (DARK_SQUARES >> sq) & 1;
    switch (c) {
    case 'P':
        return W_PAWN;
    case 'N':
        return W_KNIGHT;
    case 'B':
        return dark ? W_BISHOP_DARK : W_BISHOP_LIGHT;
    case 'R':
        return W_ROOK;
    case 'Q':
        return W_QUEEN;
    case 'K':
        return W_KING;
    case 'p':
        return B_PAWN;
    case 'n':
        return B_KNIGHT;
    case 'b':
        return dark ? B_BISHOP_DARK : B_BISHOP_LIGHT;
    case 'r':
        return B_ROOK;
    case 'q':
        return B_QUEEN;
    case 'k':
        return B_KING;
    default:
        return EMPTY;
    }
}

// The accepted castling fields: the letters of the rights present, always in
// the order K, Q, k, q.
const char* const CASTLING_FIELDS[16] = {"-", "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                                         "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};

// Chess960 castling field: "-", or any of K, Q, k, q (the outermost rook on the
// king's h-side or a-side) and A-H, a-h (the rook on that file), in any order;
// upper case for White. Sets the rights and the game's castling rules. A letter
// that names no rook of its colour on the back rank, a side without its king on
// the back rank, or two rooks named on one side of the king end the process.
void read_castling_960(Position& pos, const Word& w) {
    int king_sq[2] = {E1, E8};
    bool king_home[2] = {false, false};
    for (int c = 0; c < 2; c++) {
        const int rank = c == 0 ? 0 : 7;
        const uint8_t king = c == 0 ? W_KING : B_KING;
        for (int f = 0; f < 8; f++)
            if (pos.board[make_square(f, rank)] == king) {
                king_sq[c] = make_square(f, rank);
                king_home[c] = true;
            }
    }
    int rook_file[CASTLING_RIGHTS] = {7, 0, 7, 0};
    uint8_t rights = 0;
    if (w.length == 0) fen_error("FEN oo %.*s\n", w.length, w.begin);
    if (!word_is(w, "-")) {
        for (int n = 0; n < w.length; n++) {
            const char ch = w.begin[n];
            const bool upper = ch >= 'A' && ch <= 'Z', lower = ch >= 'a' && ch <= 'z';
            const char letter = upper ? ch : char(ch - 'a' + 'A');
            if ((!upper && !lower) || (letter != 'K' && letter != 'Q' && (letter < 'A' || letter > 'H')))
                fen_error("FEN oo %.*s\n", w.length, w.begin);
            const int c = upper ? 0 : 1;
            const char* colour = upper ? "white" : "black";
            if (!king_home[c])
                fen_error("FEN oo %.*s (no %s king on the back rank)\n", w.length, w.begin, colour);
            const int rank = c == 0 ? 0 : 7;
            const uint8_t rook = c == 0 ? W_ROOK : B_ROOK;
            const int kf = file_of(king_sq[c]);
            int file = -1;
            if (letter == 'K') {
                for (int f = 7; f > kf && file < 0; f--)
                    if (pos.board[make_square(f, rank)] == rook) file = f;
            } else if (letter == 'Q') {
                for (int f = 0; f < kf && file < 0; f++)
                    if (pos.board[make_square(f, rank)] == rook) file = f;
            } else if (pos.board[make_square(letter - 'A', rank)] == rook) {
                file = letter - 'A';
            }
            if (file < 0)
                fen_error("FEN oo %.*s (no %s rook on the back rank for %c)\n", w.length, w.begin, colour,
                          ch);
            const int i = 2 * c + (file < kf ? 1 : 0);
            if ((rights >> i & 1) && rook_file[i] != file)
                fen_error("FEN oo %.*s (two %s castling rooks on one side of the king)\n", w.length, w.begin,
                          colour);
            rights |= uint8_t(1 << i);
            rook_file[i] = file;
        }
    }
    pos.state->castling = rights;
    set_castling(king_sq, rook_file, rights);
}

} // namespace

int castling_from_field(const char* word, size_t length) {
    for (int rights = 0; rights < 16; rights++)
        if (std::strlen(CASTLING_FIELDS[rights]) == length &&
            std::memcmp(CASTLING_FIELDS[rights], word, length) == 0)
            return rights;
    return -1;
}

void parse_fen_board(Position& pos, const char* field) {
    const char* p = field;
    const Word w = read_word(p);
    std::memset(pos.board, 0, sizeof pos.board);
    int r = 7, c = 0;
    for (int i = 0;; i++) {
        if (c > 8) fen_error("FEN %.*s col: %d tra: %d\n", w.length, w.begin, c, r);
        if (i == w.length) return; // squares not reached stay empty
        const char ch = w.begin[i];
        if (c == 8 && ch != '/')
            fen_error("FEN %.*s col: %d tra: %d pez: %d\n", w.length, w.begin, 8, r, (unsigned char)ch);
        if (ch == '/') {
            r--;
            c = 0;
        } else if (ch >= '1' && ch <= '8') {
            c += ch - '0';
        } else if (const uint8_t piece = piece_of_letter(ch, r * 8 + c)) {
            pos.board[r * 8 + c] = piece;
            c++;
        } else {
            fen_error("FEN %.*s col:%d tra:%d pez:%d\n", w.length, w.begin, c, r, (unsigned char)ch);
        }
        if (r < 0) fen_error("FEN %.*s col: %d tra: %d\n", w.length, w.begin, c, r);
        if (r == 0 && c >= 8) return; // the rest of the field is ignored
    }
}

// A counter field: a decimal number. Anything else (the end of the text, or the
// word "moves" after a FEN without counters) is not consumed.
static bool read_counter(const char*& p, unsigned& value) {
    const char* q = p;
    const Word w = read_word(q);
    if (w.length == 0 || w.begin[0] < '0' || w.begin[0] > '9') return false;
    value = 0;
    for (int i = 0; i < w.length && w.begin[i] >= '0' && w.begin[i] <= '9'; i++)
        if (value < 1000000) value = value * 10 + unsigned(w.begin[i] - '0');
    p = q;
    return true;
}

const char* set_fen(Position& pos, const char* text) {
    const char* p = text;

    // 1. Placement.
    const char* placement = p;
    read_word(p);
    parse_fen_board(pos, placement);

    // 2. Fresh state stack.
    std::memset(pos.state_stack, 0, 256 * sizeof(PositionState));
    pos.state = pos.state_stack;
    PositionState* st = pos.state;

    // 3. Side to move.
    const Word side = read_word(p);
    if (side.length > 0 && side.begin[0] == 'w')
        pos.side = WHITE;
    else if (side.length > 0 && side.begin[0] == 'b')
        pos.side = BLACK;
    else
        fen_error("FEN wb %.*s\n", side.length, side.begin);

    // 4. Castling rights, and with them the game's castling rules.
    const Word castle = read_word(p);
    if (chess960) {
        read_castling_960(pos, castle);
    } else {
        const int rights = castling_from_field(castle.begin, size_t(castle.length));
        if (rights < 0) fen_error("FEN oo %.*s\n", castle.length, castle.begin);
        st->castling = uint8_t(rights);
        set_standard_castling();
    }

    // 5. En passant. The square is kept only when the side to move has a pawn
    // that can take onto it and the pawn that made the double step stands in
    // front of it; anything else would ask make_move to capture a pawn that is
    // not there.
    const Word ep = read_word(p);
    st->ep_square = 0;
    if (!word_is(ep, "-")) {
        if (ep.length != 2 || ep.begin[0] < 'a' || ep.begin[0] > 'h' || ep.begin[1] < '1' ||
            ep.begin[1] > '8')
            fen_error("FEN ep %.*s\n", ep.length, ep.begin);
        const int e = (ep.begin[0] - 'a') + 8 * (ep.begin[1] - '1');
        const int file = file_of(e);
        if (pos.side == WHITE) {
            const bool capturer = (file != 0 && e - 9 >= 0 && pos.board[e - 9] == W_PAWN) ||
                                  (file != 7 && e - 7 >= 0 && pos.board[e - 7] == W_PAWN);
            if (capturer && rank_of(e) == 5 && pos.board[e - 8] == B_PAWN && pos.board[e] == EMPTY &&
                pos.board[e + 8] == EMPTY)
                st->ep_square = uint8_t(e);
        } else {
            const bool capturer = (file != 0 && e + 7 < 64 && pos.board[e + 7] == B_PAWN) ||
                                  (file != 7 && e + 9 < 64 && pos.board[e + 9] == B_PAWN);
            if (capturer && rank_of(e) == 2 && pos.board[e + 8] == W_PAWN && pos.board[e] == EMPTY &&
                pos.board[e - 8] == EMPTY)
                st->ep_square = uint8_t(e);
        }
    }

    // 6, 7. Half-move clock and full-move number; a FEN without them, as in
    // EPD, starts with a clock of 0. The clock is held in 8 bits and saturates
    // there, so a long-drawn position stays drawn.
    unsigned clock = 0, full_move = 0;
    if (read_counter(p, clock)) read_counter(p, full_move);
    st->reversible = uint8_t(clock > 255 ? 255 : clock);

    // 8. Every redundant field, and the legality check.
    derive_and_check(pos);

    // The key history restarts with this position: the searches rebuild it from
    // the state stack anyway, and a count left over from an earlier game would
    // let the moves that follow run past its end.
    pos.key_history_count = 0;
    pos.key_history[0] = st->key;
    pos.ply = 0;
    return p;
}
