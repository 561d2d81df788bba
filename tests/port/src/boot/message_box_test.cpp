// A failed start shows a message box only to a person: never when standard error goes to a
// file or a pipe, never with QF_NOMSGBOX; a terminal, or no handle at all, counts as a person.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/system.h"
#include "boot/main.h"
#include "tempdir.h"

namespace {

// Points standard error somewhere for the length of one check.
int withStderr(const std::function<int()>& open, const std::function<int()>& ask) {
    fflush(stderr);
    const int saved = dup(2);
    const int fd = open();
    if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
    } else {
        close(2);
    }
    const int answer = ask();
    dup2(saved, 2);
    close(saved);
    return answer;
}

TEST(MessageBox, OnlyForAPersonAndNeverWithTheSwitch) {
    tst::TempDir dir;
    const std::string file = dir.file("err.txt");
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    struct Case {
        const char* what;
        std::function<int()> open;
        const char* noMsgBox; // null: unset
        int fileOrPipe;
        int wanted;
    };
    const Case cases[] = {
        {"a regular file", [&] { return ::open(file.c_str(), O_WRONLY | O_CREAT, 0600); }, nullptr, 1, 0},
        {"a pipe", [&] { return dup(pipeFds[1]); }, nullptr, 1, 0},
        {"a character device", [] { return ::open("/dev/null", O_WRONLY); }, nullptr, 0, 1},
        {"no handle", [] { return -1; }, nullptr, 0, 1},
        {"a character device with the switch", [] { return ::open("/dev/null", O_WRONLY); }, "1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.noMsgBox) {
            setenv("QF_NOMSGBOX", c.noMsgBox, 1);
        } else {
            unsetenv("QF_NOMSGBOX");
        }
        EXPECT_EQ(withStderr(c.open, [] { return sysStderrIsFileOrPipe(); }), c.fileOrPipe);
        EXPECT_EQ(withStderr(c.open, [] { return sysMessageBoxWanted(); }), c.wanted);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

} // namespace
