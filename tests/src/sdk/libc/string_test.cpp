// The game's string copy, compare and classify functions.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sdk_string.h"

namespace {

// Takes the length explicitly, so zero bytes inside the buffer are compared too and a buffer
// without a terminator can still be read.
std::string bytes(const char* p, size_t n) {
    return std::string(p, n);
}

TEST(StrCopy, StrncpyWritesExactlyN) {
    struct Row {
        const char* src;
        size_t n;
        std::string want; // all 8 bytes of a buffer that starts as "XXXXXXXX"
    };
    // Expected values holding zero bytes need the explicit length of 8, because a string built
    // from the bare literal would end at its first zero. The surviving X's show where writing
    // stopped: "ab" with n 5 gives two letters, three zeros and three X's. A null source pads like
    // an empty one. No n may exceed 8, the size of buf.
    const Row rows[] = {
        {"ab", 5, std::string("ab\0\0\0XXX", 8)},
        {"ab", 0, "XXXXXXXX"},
        {"ab", 1, "aXXXXXXX"}, // no room for a terminator: none is written
        {"abcdef", 3, "abcXXXXX"},
        {"", 2, std::string("\0\0XXXXXX", 8)},
        {nullptr, 3, std::string("\0\0\0XXXXX", 8)},
        {"abcdefgh", 8, "abcdefgh"},
    };
    for (const Row& r : rows) {
        char buf[8];
        std::memset(buf, 'X', sizeof(buf));
        EXPECT_EQ(sdk::strncpy(buf, r.src, r.n), buf);
        EXPECT_EQ(bytes(buf, 8), r.want) << "src " << (r.src ? r.src : "(null)") << " n " << r.n;
    }
    EXPECT_EQ(sdk::strncpy(nullptr, "ab", 4), nullptr);
}

TEST(StrCopy, StrcpyCopiesWithTerminatorAndTakesNull) {
    char buf[8];
    std::memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(sdk::strcpy(buf, "abc"), buf);
    EXPECT_EQ(bytes(buf, 8), std::string("abc\0XXXX", 8));

    std::memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(sdk::strcpy(buf, nullptr), buf);
    // A null source acts as an empty string: one terminator is written and the other seven bytes
    // keep their X.
    EXPECT_EQ(bytes(buf, 8), std::string("\0XXXXXXX", 8));

    EXPECT_EQ(sdk::strcpy(nullptr, "abc"), nullptr);
    EXPECT_EQ(sdk::strcpy(nullptr, nullptr), nullptr);
}

TEST(StrCopy, StrcatAppendsAndIgnoresNull) {
    char buf[16] = "ab";
    EXPECT_EQ(sdk::strcat(buf, "cd"), buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(sdk::strcat(buf, ""), buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(sdk::strcat(buf, nullptr), buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(sdk::strcat(nullptr, "x"), nullptr);

    char empty[4] = "";
    sdk::strcat(empty, "xyz");
    EXPECT_STREQ(empty, "xyz");
}

TEST(StrCompare, ResultsAreMinusOneZeroOrOneOverUnsignedBytes) {
    struct Row {
        const char* a;
        const char* b;
        int want;
    };
    // The bytes from 0x80 up tell unsigned from signed comparison: "\x80" against "a" is 128
    // against 97, so 1, while signed chars would compare -128 with 97 and give -1. A string that
    // is a prefix of the other sorts first.
    const Row rows[] = {
        {"abc", "abc", 0}, {"", "", 0},         {"a", "z", -1}, {"z", "a", 1},
        {"ab", "abc", -1}, {"abc", "ab", 1},    {"", "a", -1},  {"\x80", "a", 1},
        {"a", "\xff", -1}, {"\xff", "\x80", 1}, {"A", "a", -1}, {"abd", "abc", 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sdk::strcmp(r.a, r.b), r.want) << '"' << r.a << "\" vs \"" << r.b << '"';
    }
}

TEST(StrCompare, StrncmpStopsAfterN) {
    struct Row {
        const char* a;
        const char* b;
        size_t n;
        int want;
    };
    // The same pair gives 0 at n 3 and -1 at n 4, where X meets Y. With n 100 the equal strings
    // must end the comparison at their shared terminator, since the bytes after it are outside the
    // literals.
    const Row rows[] = {
        {"abcX", "abcY", 3, 0}, {"abcX", "abcY", 4, -1}, {"abcY", "abcX", 9, 1}, {"a", "b", 0, 0},
        {"ab", "abc", 5, -1},   {"abc", "abc", 100, 0},  {"\x90", "\x10", 1, 1}, {"-ml0", "-m", 2, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sdk::strncmp(r.a, r.b, r.n), r.want) << '"' << r.a << "\" vs \"" << r.b << "\" n " << r.n;
    }
}

TEST(CharClass, AsciiOnlyForEveryByte) {
    const std::string digits = "0123456789";
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string spaces = "\t\n\v\f\r ";
    // Starts at -128 to cover bytes that were sign-extended from a signed char; none of them may
    // be classified.
    for (int c = -128; c < 256; c++) {
        const bool inByte = c > 0;
        const auto has = [&](const std::string& set) {
            return inByte && set.find(static_cast<char>(c)) != std::string::npos;
        };
        // Compared with 0 first, as any nonzero result counts as true.
        EXPECT_EQ(sdk::isdigit(c) != 0, has(digits)) << c;
        EXPECT_EQ(sdk::isalpha(c) != 0, has(letters)) << c;
        EXPECT_EQ(sdk::isspace(c) != 0, has(spaces)) << c;
    }
}

TEST(CharClass, ToupperChangesOnlyLowerCaseAscii) {
    struct Row {
        unsigned char in;
        int want;
    };
    // The backquote and the brace sit directly before 'a' and after 'z', so they catch a range
    // that is one too wide.
    const Row rows[] = {
        {'a', 'A'}, {'m', 'M'}, {'z', 'Z'},   {'A', 'A'},   {'`', '`'}, {'{', '{'},
        {'0', '0'}, {0, 0},     {0xE0, 0xE0}, {0xFF, 0xFF}, {' ', ' '},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sdk::toupper(r.in), r.want) << static_cast<int>(r.in);
    }
    // Counting over all 256 byte values catches a stray change that the rows miss.
    int changed = 0;
    for (int c = 0; c < 256; c++) {
        changed += sdk::toupper(static_cast<unsigned char>(c)) != c;
    }
    EXPECT_EQ(changed, 26);
}

} // namespace
