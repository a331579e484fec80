// Files the user names: read-only views of regular files, folder listings and
// a quiet standard output for code that prints where it should not. Anything
// that is not a regular file (a FIFO, a device, a folder, a socket) is refused
// before it is opened, and the open itself cannot block, so a bad path is an
// answer, never a hang.
#pragma once

#include <cstddef>
#include <cstdint>

// A regular file mapped read-only (data null when empty or not mapped).
struct FileView {
    const uint8_t* data;
    uint64_t size;
};

// Maps the regular file at `path` (a symbolic link is followed to a regular
// file). Returns nullptr with the view filled, else the reason it was refused:
// "not a file" (a FIFO, device, folder or socket), "cannot be read" or
// "empty". The view is released with file_unmap.
const char* file_map(const char* path, FileView& view);
void file_unmap(FileView& view);

// True when `path` names a regular file (links followed), without opening it.
bool is_regular_file(const char* path);

// Calls `each(name, context)` for every entry of the folder except "." and
// "..", in the order the system lists them. False when the folder cannot be
// read (nothing is called then).
bool list_folder(const char* path, void (*each)(const char* name, void* context), void* context);

// Standard output pointed at standard error between begin and end: a library
// that prints on stdout cannot mix its text into the engine's protocol. Not
// nested; only for the thread that owns the output while nothing else prints.
void stdout_quiet_begin();
void stdout_quiet_end();
