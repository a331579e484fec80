// The table file checks, on the test tables (tests/data/syzygy) and on
// damaged copies of them made in a temporary folder: every good table passes,
// each kind of damage is named, and paths that are not regular files are
// refused without being read (a FIFO would block a plain open).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "search/tb_files.h"

namespace {

const std::string TABLES = std::string(OSTREL_TEST_DATA) + "/syzygy";

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/ostrel-tbfiles-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

TEST(TableFiles, Names) {
    struct Case {
        const char* name;
        int pieces;
        bool wdl, pawns, both_pawns;
    };
    const Case cases[] = {
        {"KQvK.rtbw", 3, true, false, false},   {"KRPvKP.rtbz", 5, false, true, true},
        {"KPvK.rtbw", 3, true, true, false},    {"KvKP.rtbz", 3, false, true, false},
        {"KQRBNPvKQ.rtbw", 0, true, true, false}, // eight pieces
        {"KQvK.rtbm", 0, false, false, false},  {"KQvK.rtbw.bak", 0, false, false, false},
        {"QvK.rtbw", 0, false, false, false},   {"KQK.rtbw", 0, false, false, false},
        {"notes.txt", 0, false, false, false},
    };
    for (const Case& c : cases) {
        const TableName t = table_name(c.name);
        EXPECT_EQ(t.pieces, c.pieces) << c.name;
        if (c.pieces) {
            EXPECT_EQ(t.wdl, c.wdl) << c.name;
            EXPECT_EQ(t.pawns, c.pawns) << c.name;
            EXPECT_EQ(t.both_pawns, c.both_pawns) << c.name;
        }
    }
}

// Every table of the test set passes, through the file and as bytes.
TEST(TableFiles, GoodTablesPass) {
    int checked = 0;
    ASSERT_TRUE(list_folder(
        TABLES.c_str(),
        [](const char* name, void* count) {
            const TableName t = table_name(name);
            if (!t.pieces) return;
            const std::string path = TABLES + "/" + name;
            EXPECT_EQ(table_file_fault(path.c_str(), t), nullptr) << name;
            ++*static_cast<int*>(count);
        },
        &checked));
    EXPECT_EQ(checked, 70);
}

TEST(TableFiles, DamagedCopies) {
    const std::vector<uint8_t> krk = read_file(TABLES + "/KRvK.rtbw");
    const std::vector<uint8_t> kqkr = read_file(TABLES + "/KQvKR.rtbz");
    const std::vector<uint8_t> kpk = read_file(TABLES + "/KPvK.rtbw");
    ASSERT_GT(kqkr.size(), 16u + 64 * 100);
    auto cut = [](const std::vector<uint8_t>& d, size_t n) { return std::vector<uint8_t>(d.begin(), d.begin() + n); };
    std::vector<uint8_t> foreign = kpk;
    for (size_t i = 0; i < foreign.size(); i++) foreign[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> wdl_as_dtz = cut(krk, 16);
    wdl_as_dtz.resize(read_file(TABLES + "/KNvK.rtbz").size());
    struct Case {
        const char* name; // the name the bytes are checked under
        std::vector<uint8_t> data;
        const char* fault;
    };
    const Case cases[] = {
        {"KRvK.rtbw", {}, "empty"},
        {"KRvK.rtbw", cut(krk, krk.size() / 2), "truncated"},        // a size no table has
        {"KQvKR.rtbz", cut(kqkr, 16 + 64 * 100), "truncated"},        // a table's size, short of its blocks
        {"KPvK.rtbw", foreign, "not a Syzygy table"},                 // random bytes
        {"KNvK.rtbz", wdl_as_dtz, "not a Syzygy table"},              // a WDL header on a DTZ file
        {"KRvKP.rtbw", krk, "header does not match the name"},        // the pieces disagree
        {"KRvK.rtbw", krk, nullptr},                                  // the good copy
    };
    for (const Case& c : cases)
        EXPECT_STREQ(table_data_fault(c.data.data(), c.data.size(), table_name(c.name)), c.fault) << c.name;

    // The same through files, as the loader reads them.
    TempFolder tmp;
    ASSERT_FALSE(tmp.path.empty());
    for (const Case& c : cases) {
        const std::string path = tmp.path + "/" + c.name;
        write_file(path, c.data);
        EXPECT_STREQ(table_file_fault(path.c_str(), table_name(c.name)), c.fault) << c.name;
    }
}

// A FIFO, a folder and a device named like tables are not read; a link to a
// good table is the table.
TEST(TableFiles, OnlyRegularFiles) {
    TempFolder tmp;
    ASSERT_FALSE(tmp.path.empty());
    const std::string fifo = tmp.path + "/KQvK.rtbw", folder = tmp.path + "/KRvK.rtbw",
                      link = tmp.path + "/KBvK.rtbw", device_link = tmp.path + "/KNvK.rtbw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink((TABLES + "/KBvK.rtbw").c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", device_link.c_str()), 0);
    EXPECT_STREQ(table_file_fault(fifo.c_str(), table_name("KQvK.rtbw")), "not a file");
    EXPECT_STREQ(table_file_fault(folder.c_str(), table_name("KRvK.rtbw")), "not a file");
    EXPECT_STREQ(table_file_fault(device_link.c_str(), table_name("KNvK.rtbw")), "not a file");
    EXPECT_STREQ(table_file_fault("/dev/null", table_name("KNvK.rtbw")), "not a file");
    EXPECT_STREQ(table_file_fault((tmp.path + "/KPvK.rtbw").c_str(), table_name("KPvK.rtbw")), "cannot be read");
    EXPECT_EQ(table_file_fault(link.c_str(), table_name("KBvK.rtbw")), nullptr);
    EXPECT_TRUE(is_regular_file(link.c_str()));
    EXPECT_FALSE(is_regular_file(fifo.c_str()));
    // A FIFO named as a folder is refused at once, not opened for reading.
    const std::string fifo_folder = tmp.path + "/tables";
    ASSERT_EQ(mkfifo(fifo_folder.c_str(), 0600), 0);
    EXPECT_FALSE(list_folder(fifo_folder.c_str(), [](const char*, void*) {}, nullptr));
}

} // namespace
