// The fatal exits.
#include "platform/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The message always ends its line: line-reading clients show nothing of a
// line that never ends.
void print_error(const char* first_line, const char* format, va_list args) {
    // The process ends right after, so one static buffer serves.
    static char text[FATAL_MESSAGE_ROOM];
    vsnprintf(text, sizeof(text), format, args);
    size_t n = strlen(text);
    fputs(first_line, stdout);
    fputs(text, stdout);
    if (n == 0 || text[n - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
}

} // namespace

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_error("*** ERRORE ***\n", format, args);
    va_end(args);
    exit(1);
}

void fen_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_error("*** FEN ERR ***\n", format, args);
    va_end(args);
    exit(1);
}
