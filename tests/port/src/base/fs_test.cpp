// The file wrapper: null handles, folders, positions kept by fsSize; opens of regular files
// that never wait on a pipe.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fs.h"
#include "process.h"
#include "tempdir.h"

namespace {

// Read, write, seek, tell and size report failure as -1, while fsExists answers 0 because its
// result is a yes or no. fsClose has no result to check, so coming back from the call is the whole
// test; the table test below relies on it when it closes a null handle.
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
    // Offset 6 is just past "hello ", which leaves 5 of the 11 bytes to read.
    EXPECT_EQ(fsSeek(f, 6, SEEK_SET), 0);
    EXPECT_EQ(fsSize(f), 11);
    EXPECT_EQ(fsTell(f), 6); // fsSize leaves the position where it was
    char buf[16] = {};
    // A request for 16 bytes with 5 left gives the short count 5. The zeroed buffer supplies the
    // terminator that the string comparison needs.
    EXPECT_EQ(fsRead(f, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    // The end of the file gives 0, so a caller can tell it from the -1 of an error.
    EXPECT_EQ(fsRead(f, buf, sizeof buf), 0);
    EXPECT_EQ(fsSeek(f, -1, SEEK_SET), -1);
    EXPECT_EQ(fsRead(f, nullptr, 4), -1);
    fsClose(f);
    EXPECT_EQ(tst::readFile(path), "hello world");
}

// On Linux a plain fopen of a folder for reading succeeds, so the folder row holds only if the
// wrapper itself turns folders away. fsOpen and fsExists must agree on each row.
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

// What is opened as a regular file, what is refused and how, answered by a child with a time
// limit: an open that waits on the pipe answers -1 instead of hanging the test.
TEST(Fs, OpenRegularRefusesWhatIsNoFileWithoutWaitingOnIt) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::writeFile(dir.file("file"), "abc"));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // Opening a pipe for reading normally blocks until some process opens it for writing, and
    // nobody does so here.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    // The two links show that the target decides: a link to the pipe is refused like the pipe, a
    // link to the file opens.
    ASSERT_EQ(symlink(dir.file("pipe").c_str(), dir.file("to-pipe").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("file").c_str(), dir.file("to-file").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.file("sock");
    // sun_path is a short fixed array, so the length is checked before the copy, which also takes
    // the terminating zero.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // bind has created the socket's entry in the folder, and closing the descriptor does not
    // remove it.
    close(sock);
    // The values start at 1 so that 0 is left for a child whose answer was wrong in some detail.
    enum { kOpened = 1, kMissing = 2, kRefused = 3 };
    const struct {
        std::string path;
        int want;
        const char* why;
    } cases[] = {
        {dir.file("file"), kOpened, nullptr},
        {dir.file("to-file"), kOpened, nullptr},
        {dir.file("missing"), kMissing, nullptr},
        {dir.file("folder"), kRefused, "Is a directory"},
        {dir.file("pipe"), kRefused, "a named pipe, not a regular file"},
        {dir.file("to-pipe"), kRefused, "a named pipe, not a regular file"},
        {sockPath, kRefused, "a socket, not a regular file"},
        {"/dev/null", kRefused, "a device, not a regular file"},
    };
    for (const auto& c : cases) {
        const int got = tst::runForked([&] {
            const char* why = nullptr;
            const int fd = fsOpenRegular(c.path.c_str(), &why);
            if (fd >= 0) {
                char b[4] = {};
                // Asking for 4 bytes and getting 3 shows both the content and that reading ends
                // there.
                const bool read3 = read(fd, b, sizeof b) == 3 && memcmp(b, "abc", 3) == 0;
                close(fd);
                return read3 && !why ? kOpened : 0;
            }
            if (fd == -1) {
                // A missing file is -1 with errno still ENOENT and no reason text; a refusal is -2
                // with a reason.
                return errno == ENOENT && !why ? kMissing : 0;
            }
            return fd == -2 && why && c.why && strcmp(why, c.why) == 0 ? kRefused : 0;
        });
        EXPECT_EQ(got, c.want) << c.path << " (-1: the open waited)";
    }
}

} // namespace
