// Checks of Syzygy table files before the probing library sees them. The
// library trusts every file whose name it expects: one of the wrong size,
// truncated or with a foreign header makes it print, fail an assertion or
// crash. These checks look at the name, the size, the header and the layout
// of the compressed blocks. They do not read the body: a file whose size,
// header and block records are right but whose compressed data is damaged
// still reaches the library, which may then answer wrongly or crash. The
// tables end with the generator's checksum, but its algorithm is not in any
// library the engine builds with, so it is not verified here; the generator's
// own check tool verifies it.
#pragma once

#include <cstdint>

// What a table file's name says: K[QRBNP]*vK[QRBNP]*.rtbw or .rtbz, at most
// 7 pieces (pieces 0: not such a name).
struct TableName {
    int pieces;
    bool wdl;        // .rtbw (else .rtbz)
    bool pawns;      // pawns on the board
    bool both_pawns; // pawns on both sides
};
TableName table_name(const char* name);

// Checks the bytes of a table file named `t`: nullptr when it may reach the
// library, else the reason ("empty", "truncated", "not a Syzygy table",
// "header does not match the name").
const char* table_data_fault(const uint8_t* data, uint64_t size, const TableName& t);

// The same for the file at `path`, which must be a regular file (a FIFO, a
// device or a folder named like a table is "not a file" and is not read).
const char* table_file_fault(const char* path, const TableName& t);
