// Outside names in log lines: control bytes escaped, everything else kept as it was.
#include "base/logtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogEscape, ControlBytesBecomeHexAndTheRestStays) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain name.bps", "plain name.bps"},
        {"two\nlines", "two\\x0Alines"},
        {"cr\r", "cr\\x0D"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"\x1f\x7f", "\\x1F\\x7F"},
        {"caf\xC3\xA9 back\\slash", "caf\xC3\xA9 back\\slash"}, // UTF-8 and backslashes are not control bytes
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logEscapeN(c.in.data(), c.in.size()), c.out);
    }
    EXPECT_EQ(logEscape("a\tb"), "a\\x09b");
    EXPECT_EQ(logEscape(nullptr), "");
    // Text that can only be ASCII loses its bytes 0x80-0xFF too.
    EXPECT_EQ(logEscapeAscii("caf\xC3\xA9 \x9B[2J\x7F~"), "caf\\xC3\\xA9 \\x9B[2J\\x7F~");
    EXPECT_EQ(logEscapeAscii(nullptr), "");
}

} // namespace
