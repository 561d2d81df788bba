// The file wrapper: null handles, folders, positions kept by fsSize.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/fs.h"
#include "tempdir.h"

namespace {

TEST(Fs, NullHandleGivesMinusOneEverywhere) {
    char buf[4];
    EXPECT_EQ(fsRead(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(fsWrite(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(fsSeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(fsTell(nullptr), -1);
    EXPECT_EQ(fsSize(nullptr), -1);
    fsClose(nullptr);
    EXPECT_EQ(fsOpen(nullptr, "rb"), nullptr);
    EXPECT_EQ(fsOpen("x", nullptr), nullptr);
    EXPECT_EQ(fsExists(nullptr), 0);
}

TEST(Fs, WriteSeekReadRoundTrip) {
    tst::TempDir dir;
    const std::string path = dir.file("f.bin");
    FSFile* f = fsOpen(path.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fsWrite(f, "hello world", 11), 11);
    EXPECT_EQ(fsSeek(f, 6, SEEK_SET), 0);
    EXPECT_EQ(fsSize(f), 11);
    EXPECT_EQ(fsTell(f), 6); // fsSize leaves the position where it was
    char buf[16] = {};
    EXPECT_EQ(fsRead(f, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(fsRead(f, buf, sizeof buf), 0);
    EXPECT_EQ(fsSeek(f, -1, SEEK_SET), -1);
    EXPECT_EQ(fsRead(f, nullptr, 4), -1);
    fsClose(f);
    EXPECT_EQ(tst::readFile(path), "hello world");
}

TEST(Fs, OpenAndExistsMeanFilesOnly) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::writeFile(dir.file("file"), "x"));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const struct {
        std::string path;
        int exists;
    } cases[] = {
        {dir.file("file"), 1},
        {dir.file("missing"), 0},
        {dir.file("folder"), 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fsExists(c.path.c_str()), c.exists) << c.path;
        FSFile* f = fsOpen(c.path.c_str(), "rb");
        EXPECT_EQ(f != nullptr, c.exists == 1) << c.path;
        fsClose(f);
    }
}

} // namespace
