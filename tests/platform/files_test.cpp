// The quiet standard output: what is printed between begin and end goes to
// standard error, and standard output is back afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace {

std::string drain(int fd) {
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

TEST(Files, QuietStdout) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    fflush(stdout);
    fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(out[1], 1);
    dup2(err[1], 2);
    printf("before ");
    stdout_quiet_begin();
    printf("library ");
    stdout_quiet_end();
    printf("after");
    fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(drain(out[0]), "before after");
    EXPECT_EQ(drain(err[0]), "library ");
    close(out[0]);
    close(err[0]);
}

} // namespace
