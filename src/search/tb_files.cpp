// Syzygy table file checks (see tb_files.h).
#include "search/tb_files.h"

#include <cstring>

#include "platform/files.h"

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

namespace {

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

} // namespace

const char* table_data_fault(const uint8_t* d, uint64_t size, const TableName& t) {
    static const uint8_t WDL_MAGIC[4] = {0x71, 0xe8, 0x23, 0x5d};
    static const uint8_t DTZ_MAGIC[4] = {0xd7, 0x66, 0x0c, 0xa5};
    if (size == 0) return "empty";
    // A table file is 16 more than a multiple of 64 bytes long (the library
    // itself rejects other sizes with a message on standard output).
    if (size < 80 || size % 64 != 16) return "truncated";
    if (memcmp(d, t.wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0) return "not a Syzygy table";
    if ((d[4] >> 4) != t.pieces || ((d[4] & 2) != 0) != t.pawns) return "header does not match the name";
    if (layout_size(d, size, t) > size) return "truncated";
    return nullptr;
}

const char* table_file_fault(const char* path, const TableName& t) {
    FileView view;
    if (const char* fault = file_map(path, view)) return fault;
    const char* fault = table_data_fault(view.data, view.size, t);
    file_unmap(view);
    return fault;
}
