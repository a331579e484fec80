// The protocol log. A plain stdio file in append mode, flushed after every
// line: a line or two per move costs microseconds, far below a clock's grain.
#include "shell/debug_log.h"

#include <cstdio>
#include <cstring>

#include "shell/uci.h"

namespace {

FILE* log_file = nullptr;

void write_marked(const char* mark, const char* text, size_t length) {
    fputs(mark, log_file);
    fwrite(text, 1, length, log_file);
    fputc('\n', log_file);
}

} // namespace

void debug_log_open(const char* path) {
    if (log_file) fclose(log_file);
    log_file = nullptr;
    if (!path || !*path) return;
    log_file = fopen(path, "a");
    if (!log_file) {
        int n = strlen(path) < 200 ? int(strlen(path)) : 200;
        uci_print("info string cannot open debug log file %.*s\n", n, path);
    }
}

bool debug_log_active() { return log_file != nullptr; }

void debug_log_input(const char* line) {
    if (!log_file) return;
    write_marked(">> ", line, strlen(line));
    fflush(log_file);
}

void debug_log_output(const char* text, size_t length) {
    if (!log_file) return;
    // Each line of the block gets its own mark.
    while (length > 0) {
        const char* end = static_cast<const char*>(memchr(text, '\n', length));
        const size_t n = end ? size_t(end - text) : length;
        write_marked("<< ", text, n);
        const size_t used = end ? n + 1 : n;
        text += used;
        length -= used;
    }
    fflush(log_file);
}
