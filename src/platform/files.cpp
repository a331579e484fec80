// Regular files, folder listings and a quiet stdout (see files.h).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

bool is_regular_file(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    // A link is judged by what it leads to.
    if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return false;
    return S_ISREG(st.st_mode);
}

const char* file_map(const char* path, FileView& view) {
    view = FileView{nullptr, 0};
    struct stat st;
    if (lstat(path, &st) != 0) return "cannot be read";
    if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return "cannot be read";
    if (!S_ISREG(st.st_mode)) return "not a file";
    // O_NONBLOCK: should the path have been replaced by a FIFO since the
    // look above, the open returns at once instead of waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "cannot be read";
    const char* fault = nullptr;
    if (fstat(fd, &st) != 0)
        fault = "cannot be read";
    else if (!S_ISREG(st.st_mode))
        fault = "not a file";
    else if (st.st_size == 0)
        fault = "empty";
    if (!fault) {
        void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED)
            fault = "cannot be read";
        else
            view = FileView{static_cast<const uint8_t*>(map), uint64_t(st.st_size)};
    }
    close(fd);
    return fault;
}

void file_unmap(FileView& view) {
    if (view.data) munmap(const_cast<uint8_t*>(view.data), size_t(view.size));
    view = FileView{nullptr, 0};
}

bool list_folder(const char* path, void (*each)(const char* name, void* context), void* context) {
    // O_DIRECTORY: a FIFO or device named as a folder is refused, not opened
    // for reading; O_NONBLOCK keeps even that refusal from waiting.
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) each(e->d_name, context);
    closedir(d);
    return true;
}

namespace {
int saved_stdout = -1;
}

void stdout_quiet_begin() {
    if (saved_stdout >= 0) return;
    fflush(stdout);
    saved_stdout = dup(1);
    if (saved_stdout >= 0) dup2(2, 1);
}

void stdout_quiet_end() {
    if (saved_stdout < 0) return;
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    saved_stdout = -1;
}
