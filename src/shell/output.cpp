// Protocol output and the protocol log. The log is a plain stdio file in
// append mode, flushed after every line: a line or two per move costs
// microseconds, far below a clock's grain.
#include "shell/output.h"

#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FILE* log_file = nullptr;

void write_marked(const char* mark, const char* text, size_t length) {
    fprintf(log_file, "%ld %s", long(getpid()), mark);
    fwrite(text, 1, length, log_file);
    fputc('\n', log_file);
}

// The GUI closed our output: nobody reads further lines, so the process ends
// as at the end of input, with the log complete.
[[noreturn]] void output_closed() {
    if (log_file) {
        static const char note[] = "(output closed)";
        write_marked("<< ", note, sizeof(note) - 1);
        fclose(log_file);
        log_file = nullptr;
    }
    _exit(0);
}

} // namespace

void output_init() { signal(SIGPIPE, SIG_IGN); }

void uci_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (log_file) {
        char text[8192];
        va_list copy;
        va_copy(copy, args);
        const int n = vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        if (n > 0) debug_log_output(text, size_t(n) < sizeof(text) ? size_t(n) : sizeof(text) - 1);
    }
    const int written = vfprintf(stdout, format, args);
    va_end(args);
    if (written < 0 || fflush(stdout) != 0) output_closed();
}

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
