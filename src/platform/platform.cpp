// POSIX implementation of the operating-system layer. Input is read with
// read(2) into one buffer of our own, so the "is a line waiting" test can look
// at the buffer first and ask poll(2) about the descriptor only when the
// buffer holds no whole line; a stdio stream would hide its buffer from us.
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// Room for the longest line the command reader takes (65535 characters) plus
// a whole read's worth beyond it.
constexpr int INPUT_BUFFER_SIZE = 1 << 18;
constexpr int LONGEST_LINE = 65535;

struct InputBuffer {
    int fd;
    int start; // first unread character
    int end;   // one past the last buffered character
    bool ended;
    char data[INPUT_BUFFER_SIZE];
};

InputBuffer input = {0, 0, 0, false, {}};

bool buffered_line() {
    int n = input.end - input.start;
    if (n <= 0) return false;
    if (n >= LONGEST_LINE) return true;
    return std::memchr(input.data + input.start, '\n', n) != nullptr;
}

// One read(2) into the free part of the buffer; may block. Moves the unread
// characters to the front first when the free tail is short.
void fill_buffer() {
    if (input.ended) return;
    if (input.start > 0 && INPUT_BUFFER_SIZE - input.end < LONGEST_LINE + 1) {
        std::memmove(input.data, input.data + input.start, input.end - input.start);
        input.end -= input.start;
        input.start = 0;
    }
    for (;;) {
        ssize_t got = read(input.fd, input.data + input.end, INPUT_BUFFER_SIZE - input.end);
        if (got > 0) {
            input.end += int(got);
            return;
        }
        if (got < 0 && errno == EINTR) continue;
        input.ended = true; // 0: end of file; an error ends the input as well
        return;
    }
}

// True when the descriptor can be read without blocking (data or end of file).
bool descriptor_ready(int timeout_ms) {
    struct pollfd p = {input.fd, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return true; // let the read report the failure as end of input
        return r > 0;
    }
}

} // namespace

int input_read_line(char* buf, int cap) {
    while (!buffered_line() && !input.ended) fill_buffer();
    int n = input.end - input.start;
    if (n == 0) return -1;
    int limit = cap - 1 < n ? cap - 1 : n;
    const char* from = input.data + input.start;
    const char* nl = static_cast<const char*>(std::memchr(from, '\n', limit));
    int len = nl ? int(nl - from) + 1 : limit;
    std::memcpy(buf, from, len);
    buf[len] = 0;
    input.start += len;
    if (input.start == input.end) input.start = input.end = 0;
    return len;
}

bool input_line_waiting() {
    if (buffered_line() || input.ended) return true;
    // Take in whatever the pipe or terminal holds; a partial line stays buffered.
    while (!input.ended && descriptor_ready(0)) {
        fill_buffer();
        if (buffered_line()) return true;
    }
    return buffered_line() || input.ended;
}

bool input_at_end() { return input.ended && input.start == input.end; }

bool input_wait(int timeout_ms) {
    if (input_line_waiting()) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait = int(left.count());
        }
        if (descriptor_ready(wait) && input_line_waiting()) return true;
        if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return input_line_waiting();
    }
}

void input_set_fd(int fd) {
    input.fd = fd;
    input.start = input.end = 0;
    input.ended = false;
}

int64_t tick_count_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t process_id() { return uint64_t(getpid()); }

int64_t process_clock_ms() {
    struct timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int processor_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? int(n) : 1;
}

int usable_processor_count() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return processor_count();
}

// The linker's bounds of the zero-initialised static data.
extern "C" char __bss_start, _end;

void advise_huge_pages(void* begin, void* end) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t HUGE = HUGE_PAGE_BYTES;
    const uintptr_t b = (reinterpret_cast<uintptr_t>(begin) + HUGE - 1) & ~(HUGE - 1);
    const uintptr_t e = reinterpret_cast<uintptr_t>(end) & ~(HUGE - 1);
    if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)end;
#endif
}

void advise_huge_pages_for_static_tables() { advise_huge_pages(&__bss_start, &_end); }
