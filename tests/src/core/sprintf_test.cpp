// sprintf: agreement with the host's formatter where the two share rules, and the game's own
// rules where they part.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sdk_string.h"

namespace {

// Checks sdk::sprintf by the exact text it writes and the count it returns. Tables of format and
// value go through expectAgrees, which runs the same call on the host's snprintf and compares both
// results. Where the two formatters follow different rules, format returns the text for comparison
// with a literal, after checking that the count equals the text's length. The last tests call
// sdk::sprintf and sdk::proutSprintf directly, because they look at raw bytes, returned pointers
// and stored counts that the helpers would hide.
constexpr size_t kBuf = 2048;

template <typename... A> void expectAgrees(const char* fmt, A... args) {
    // sdk::sprintf is given no buffer size, so kBuf must exceed the longest result in the tables:
    // "%.1100f" gives 1102 characters plus the terminator.
    char want[kBuf];
    char got[kBuf];
    const int wantN = std::snprintf(want, sizeof(want), fmt, args...);
    // The filler is non-zero, so a terminator that was not written shows as extra characters
    // instead of being hidden by a zero already there.
    std::memset(got, 0x55, sizeof(got));
    const s32 gotN = sdk::sprintf(got, fmt, args...);
    EXPECT_STREQ(got, want) << "format \"" << fmt << "\"";
    EXPECT_EQ(gotN, wantN) << "format \"" << fmt << "\"";
}

// The text is returned as a std::string, a copy that outlives the local buffer. The strlen check
// means this helper only suits results without an embedded zero byte.
template <typename... A> std::string format(const char* fmt, A... args) {
    char got[kBuf];
    const s32 n = sdk::sprintf(got, fmt, args...);
    EXPECT_EQ(n, static_cast<s32>(std::strlen(got))) << "format \"" << fmt << "\"";
    return got;
}

// The rows pair flags that override each other: in "[%08.3d]" the precision cancels the '0' flag,
// so 42 gives "[     042]". The 'h' rows keep the low 16 bits: 70000 prints as 4464, and 0x8000 as
// -32768.
TEST(Sprintf, IntegersAgreeWithHost) {
    struct Row {
        const char* fmt;
        int v;
    };
    const Row rows[] = {
        {"%d", 0},      {"%d", -1},       {"%d", INT_MIN},  {"%d", INT_MAX},   {"%i", 42},
        {"[%5d]", 42},  {"[%-5d]", 42},   {"[%-4d]", 42},   {"%05d", -42},     {"%+d", 5},
        {"% d", 5},     {"%+ d", 5},      {"% d", -5},      {"%.3d", 7},       {"[%.0d]", 0},
        {"[%5.0d]", 0}, {"[%8.3d]", 42},  {"[%08.3d]", 42}, {"[%-8.3d]", -42}, {"%x", 255},
        {"%X", 0xBEEF}, {"%x", -1},       {"%o", 8},        {"%u", -1},        {"%08x", 0xABC},
        {"%#x", 255},   {"%#X", 255},     {"%#o", 8},       {"%#08x", 0x1F},   {"%#.5x", 255},
        {"%c", 'A'},    {"[%3c]", 'z'},   {"[%-3c]", 'z'},  {"%hd", 70000},    {"%hd", 0x8000},
        {"%hu", -1},    {"%hx", 0x12345}, {"%hX", 0xFFFF},  {"%ho", 0x10008},  {"%d%%", 50},
        {"%+.0d", 0},   {"% 05d", 7},     {"%-05d|", 7},    {"%10.1u", 3},     {"%u", INT_MIN},
    };
    for (const Row& r : rows) {
        expectAgrees(r.fmt, r.v);
    }
}

// A negative width from the argument list means left-justify, so "[%*d]" with -6 and 42 gives "[42
// ]". A negative precision counts as none given, while precision 0 with value 0 prints no digits.
TEST(Sprintf, StarWidthAndPrecisionAgreeWithHost) {
    struct Row {
        const char* fmt;
        int star;
        int v;
    };
    const Row rows[] = {
        {"[%*d]", 6, 42},   {"[%-*d]", 6, 42}, {"[%*d]", -6, 42}, {"[%.*d]", 5, 42},
        {"[%.*d]", -1, 42}, {"[%.*d]", 0, 0},  {"[%*c]", 3, 'q'}, {"[%0*d]", 5, -3},
    };
    for (const Row& r : rows) {
        expectAgrees(r.fmt, r.star, r.v);
    }
    // These take two stars and a value that is not an int, so they do not fit Row. Width comes
    // before precision: 10 and 2 give "[      3.14]".
    expectAgrees("[%*.*f]", 10, 2, 3.14159);
    expectAgrees("[%-*.*s]", 6, 2, "abcdef");
}

TEST(Sprintf, SixtyFourBitIntegersAgreeWithHost) {
    struct Row {
        const char* fmt;
        long long v;
    };
    // The padded rows count the sign in the width: "[%020lld]" prints a minus, seven zeros and
    // twelve digits.
    const Row rows[] = {
        {"%lld", LLONG_MIN},
        {"%lld", LLONG_MAX},
        {"%llx", 0x100000000LL},
        {"%llX", -1},
        {"%llu", -1},
        {"%llo", 01234567012345670LL},
        {"[%020lld]", -123456789012LL},
        {"[%-22lli]", 1LL << 62},
        {"%+lld", 0},
    };
    for (const Row& r : rows) {
        expectAgrees(r.fmt, r.v);
    }
    // The 64-bit value 0x100000000 gives nine digits.
    EXPECT_EQ(format("%llx", 0x100000000LL), "100000000");
}

// Exact ties go to the even digit, so "%.0f" turns 0.5 into 0 but both 1.5 and 2.5 into 2.
// Rounding can also raise the exponent: 9.9996 with "%.3e" becomes 1.000e+01, and 0.000099999 with
// "%.2g" reaches 0.0001 and so stays in fixed notation. Infinity is padded with spaces even under
// the '0' flag.
TEST(Sprintf, FloatsAgreeWithHost) {
    const double inf = INFINITY;
    struct Row {
        const char* fmt;
        double v;
    };
    const Row rows[] = {
        {"%f", 0.0},           {"%f", -0.0},          {"%f", 3.14159},     {"%f", -2.5},
        {"%f", 1.0},           {"%+f", 1.0},          {"% f", 1.0},        {"%+f", -0.0},
        {"%.0f", 0.5},         {"%.0f", 1.5},         {"%.0f", 2.5},       {"%.0f", 0.7},
        {"%.1f", 0.25},        {"%.1f", 0.35},        {"%.2f", 1.005},     {"%.1f", 0.96},
        {"%5.1f", 9.96},       {"%.3f", 1e-10},       {"%.3f", 0.0005},    {"%f", 1e300},
        {"%f", DBL_MAX},       {"%.30f", 0.1},        {"%.1100f", 5e-324}, {"%.20f", DBL_MIN},
        {"%#.0f", 1.0},        {"%010.3f", -3.14159}, {"%-10.2f|", 1.5},   {"%+010.1f", 2.0},
        {"%e", 0.0},           {"%e", -0.0},          {"%e", 123456.789},  {"%.0e", 9.5},
        {"%.0e", 0.96},        {"%E", 1e-300},        {"%e", 5e-324},      {"%.20e", 5e-324},
        {"%e", DBL_MAX},       {"%.3e", 9.9996},      {"%#.0e", 1.0},      {"%-12.2e|", 1.5},
        {"%012.3E", -1e100},   {"%g", 0.0},           {"%g", -0.0},        {"%g", 100000.0},
        {"%g", 1000000.0},     {"%g", 0.0001},        {"%g", 0.00001},     {"%G", 1e-10},
        {"%g", 123.456},       {"%.0g", 0.0},         {"%.0g", 25.0},      {"%.3g", 9995.0},
        {"%.2g", 0.000099999}, {"%#g", 1.0},          {"%#.3G", 1e20},     {"%.17g", 0.1},
        {"%g", DBL_MAX},       {"%g", 5e-324},        {"%010g", -1.5},     {"%-8g|", 2.0},
        {"%f", inf},           {"%e", -inf},          {"%G", inf},         {"[%010f]", inf},
        {"[%-6f]", -inf},      {"%f", NAN},           {"%E", NAN},         {"%f", -NAN},
        {"%.15f", 2.0 / 3.0},  {"%.16e", 1.0 / 3.0},  {"%.40g", 1e-5},     {"%5.0f", 123456.0},
    };
    for (const Row& r : rows) {
        expectAgrees(r.fmt, r.v);
    }
}

TEST(Sprintf, StringsAgreeWithHost) {
    // The rows keep pointers into this string, so it must outlive them. At 70 characters it passes
    // the width of 40, and precision 35 then leaves five spaces and 35 letters.
    const std::string longText(70, 'w');
    struct Row {
        const char* fmt;
        const char* v;
    };
    const Row rows[] = {
        {"%s", "abc"},     {"[%5s]", "ab"}, {"[%-5s]", "ab"},           {"[%.2s]", "abcdef"},
        {"[%.0s]", "abc"}, {"[%s]", ""},    {"[%s]", longText.c_str()}, {"[%40.35s]", longText.c_str()},
    };
    for (const Row& r : rows) {
        expectAgrees(r.fmt, r.v);
    }
    // Mixing int, pointer and double arguments in one call shows that each conversion takes its
    // own argument and leaves the next one in place.
    expectAgrees("%d %s %5.2f %c%% %x|%-3s|", 12, "mid", 2.345, 'Z', 0xC0DE, "e");
    expectAgrees("plain text with no conversions at all, longer than thirty-two characters");
}

TEST(Sprintf, PrecisionCutsAnUnterminatedString) {
    // The precision has to bound the search for the end as well as the output, since reading a
    // fourth byte would leave the array.
    const char bytes[3] = {'x', 'y', 'z'}; // no terminator
    EXPECT_EQ(format("[%.3s]", bytes), "[xyz]");
    EXPECT_EQ(format("[%.2s]", bytes), "[xy]");
}

// The game's rules where the host's formatter differs.
TEST(Sprintf, ConsoleRulesWhereHostDiffers) {
    struct IntRow {
        const char* fmt;
        int v;
        const char* want;
    };
    // The trailing "%d" in several rows shows whether the odd conversion used up the argument. In
    // "%hhd|%d" the first 'h' is the size, the second is the unknown letter and prints itself, 'd'
    // is plain text, and 5 is still there for "%d".
    const IntRow intRows[] = {
        // '#' puts the prefix in front whatever the value, 'u' included.
        {"%#x", 0, "0x0"},
        {"%#X", 0, "0X0"},
        {"%#o", 0, "00"},
        {"%#o", 8, "010"},
        {"%#.5o", 8, "000010"},
        {"%#u", 5, "05"},
        {"[%#6x]", 0, "[   0x0]"},
        // 'l' is a 32-bit int; on 'o', 'u', 'x', 'X' it is widened with its sign.
        {"%lx", -1, "ffffffffffffffff"},
        {"%lX", INT_MIN, "FFFFFFFF80000000"},
        {"%lu", -1, "18446744073709551615"},
        {"%lo", -8, "1777777777777777777770"},
        {"%lx", INT_MAX, "7fffffff"},
        {"%ld", -5, "-5"},
        {"%li", INT_MIN, "-2147483648"},
        // Any other letter prints as itself and takes no argument.
        {"%y|%d", 7, "y|7"},
        {"[%5y]%d", 7, "[    y]7"},
        {"%hhd|%d", 5, "hd|5"},
        {"%zu%d", 1, "zu1"},
        {"%F%d", 2, "F2"},
        {"[%5%]%d", 3, "[    %]3"},
        // A conversion cut off by the end of the format prints nothing.
        {"abc%", 0, "abc"},
        {"abc%-08.3l", 0, "abc"},
    };
    for (const IntRow& r : intRows) {
        EXPECT_EQ(format(r.fmt, r.v), r.want) << "format \"" << r.fmt << "\"";
    }

    // 'L' and "ll" read 64 bits, 'h' 16.
    EXPECT_EQ(format("%Ld", -1234567890123LL), "-1234567890123");
    EXPECT_EQ(format("%LX", 0xFEDCBA9876543210ULL), "FEDCBA9876543210");
    // 0x18000 keeps its low 16 bits, 0x8000, which is -32768 when signed. The 9 after it shows
    // that the whole int was consumed.
    EXPECT_EQ(format("%hd|%d", 0x18000, 9), "-32768|9");

    // 'p': the low 32 bits in lower-case hex, no prefix, even with '#'.
    void* const p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x123456789ABCDEF0ull));
    EXPECT_EQ(format("%p", p), "9abcdef0");
    EXPECT_EQ(format("%#p", p), "9abcdef0");
    EXPECT_EQ(format("[%10p]", reinterpret_cast<void*>(uintptr_t{0xBEEF})), "[      beef]");
    EXPECT_EQ(format("%p", static_cast<void*>(nullptr)), "0");

    // '#' on 'g' keeps every zero of the precision, also when rounding raised the exponent.
    EXPECT_EQ(format("%#g", 999999.6), "1.00000e+06");
    // Three digits of 999.9 round to 1000, so the exponent becomes 3, equal to the precision, and
    // the exponent form is chosen.
    EXPECT_EQ(format("%#.3G", 999.9), "1.00E+03");
    EXPECT_EQ(format("%#g", 9999996.0), "1.00000e+07");
    EXPECT_EQ(format("%#g", 123456.0), "123456.");
    EXPECT_EQ(format("%#.2g", 0.0), "0.0");

    // A 'L' float conversion still reads a double.
    EXPECT_EQ(format("%Lf", 1.25), "1.250000");
    // A null string prints a marker instead of crashing.
    EXPECT_EQ(format("[%s]", static_cast<const char*>(nullptr)), "[(null)]");
    // The precision cuts the marker like any other string.
    EXPECT_EQ(format("[%.3s]", static_cast<const char*>(nullptr)), "[(nu]");
}

// A comparison with zero would lose the sign of -0.0, and -0.4 must keep its minus after rounding
// to 0.
TEST(Sprintf, SignComesFromTheSignBit) {
    EXPECT_EQ(format("%f", -0.0), "-0.000000");
    EXPECT_EQ(format("%f", -1.5), "-1.500000");
    EXPECT_EQ(format("%f", 1.5), "1.500000");
    EXPECT_EQ(format("%.0f", -0.4), "-0");
    EXPECT_EQ(format("%g", -0.0), "-0");
}

TEST(Sprintf, ReturnsLengthWithoutTerminatorAndWritesNothingBeyond) {
    char buf[8];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(sdk::sprintf(buf, "%d ", 12), 3);
    // Comparing four bytes by length includes the terminator, which a C string comparison would
    // stop at.
    EXPECT_EQ(std::string(buf, 4), std::string("12 \0", 4));
    for (size_t i = 4; i < sizeof(buf); i++) {
        EXPECT_EQ(buf[i], '#') << "byte " << i;
    }

    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(sdk::sprintf(buf, ""), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '#');
}

// Each count leaves out the terminator, so the next piece starts on it and overwrites it: 3 + 2 +
// 4 = 9.
TEST(Sprintf, ResultsJoinPiecesWithoutGaps) {
    char buf[64];
    char* p = buf;
    p += sdk::sprintf(p, "%d ", 12);
    p += sdk::sprintf(p, "%s", "ab");
    p += sdk::sprintf(p, "%c%03d", '-', 7);
    EXPECT_STREQ(buf, "12 ab-007");
    EXPECT_EQ(p - buf, 9);
}

TEST(Sprintf, StoresCountWithItsSize) {
    char buf[64];
    s32 n32 = -1;
    // The stored count covers only what precedes "%n", here 3, while the return value adds the
    // five-wide number to make 8.
    EXPECT_EQ(sdk::sprintf(buf, "abc%n%5d", &n32, 1), 8);
    EXPECT_EQ(n32, 3);

    // The neighbours are guards: a store wider than 16 bits would change one of them.
    s16 n16[3] = {0x1111, 0x2222, 0x3333};
    sdk::sprintf(buf, "%10d%hn", 1, &n16[1]);
    EXPECT_EQ(n16[0], 0x1111);
    EXPECT_EQ(n16[1], 10);
    EXPECT_EQ(n16[2], 0x3333);

    // Starting from -1 sets every bit, so a store of only 32 bits would leave the other half set
    // and the value would not be 2.
    s64 count64 = -1;
    sdk::sprintf(buf, "xy%lln", &count64);
    EXPECT_EQ(count64, 2);
    count64 = -1;
    sdk::sprintf(buf, "xyz%Ln", &count64);
    EXPECT_EQ(count64, 3);

    // With 'l' the count is 32 bits wide, and the second element would show a 64-bit store.
    s32 nl[2] = {-1, 0x4444};
    sdk::sprintf(buf, "x%ln", &nl[0]);
    EXPECT_EQ(nl[0], 1);
    EXPECT_EQ(nl[1], 0x4444);

    // A null target is skipped and its width prints nothing.
    EXPECT_EQ(sdk::sprintf(buf, "a%5nb", static_cast<s32*>(nullptr)), 2);
    EXPECT_STREQ(buf, "ab");
}

TEST(Sprintf, NullDestinationStopsAtOnce) {
    EXPECT_EQ(sdk::sprintf(nullptr, "%d", 5), -1);
    EXPECT_EQ(sdk::proutSprintf(nullptr, "x", 1), nullptr);
}

TEST(Sprintf, OutputFunctionCopiesAndAdvances) {
    char buf[8] = "-------";
    // The dash after "abc" survives, so no terminator is added, and the returned pointer is one
    // past the last byte copied. A count of 0 copies nothing and returns the destination itself.
    char* end = sdk::proutSprintf(buf + 1, "abc", 3);
    EXPECT_EQ(end, buf + 4);
    EXPECT_STREQ(buf, "-abc---");
    EXPECT_EQ(sdk::proutSprintf(buf, "zz", 0), buf);
    EXPECT_STREQ(buf, "-abc---");
}

} // namespace
