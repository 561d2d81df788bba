// The print core seen through a recording output function, and its conversions checked
// against the host's formatter over many generated cases.
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PR/xstdio.h"
#include "sdk_string.h"

namespace {

// Keeps every piece the core passes on; `stopAfter` pieces make it answer null.
struct Recorder {
    std::vector<std::string> pieces;
    // The default is larger than the piece count can reach, so a plain Recorder accepts
    // everything.
    size_t stopAfter = SIZE_MAX;
};

// The Recorder travels through the core as the opaque `arg`. Handing `arg` back means "go on" and
// null means "stop". The limit is tested before storing, so a refused piece leaves no trace: with
// `stopAfter` 0 the list stays empty.
char* record(char* arg, const char* src, size_t count) {
    auto* rec = reinterpret_cast<Recorder*>(arg);
    if (rec->pieces.size() == rec->stopAfter) {
        return nullptr;
    }
    // Copies exactly `count` bytes, so a terminator inside the piece is kept and the text outlives
    // the buffer behind `src`.
    rec->pieces.emplace_back(src, count);
    return arg;
}

s32 printTo(Recorder& rec, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const s32 n = sdk::_Printf(record, reinterpret_cast<char*>(&rec), fmt, args);
    va_end(args);
    return n;
}

std::string joined(const Recorder& rec) {
    std::string all;
    for (const std::string& p : rec.pieces) {
        all += p;
    }
    return all;
}

TEST(Printf, PiecesAndTheirBlocks) {
    const std::string sp32(32, ' ');
    const std::string z32(32, '0');
    const std::string w70(70, 'w');
    const std::string plain100(100, 'p');
    const std::string plainPct = plain100 + "%%";
    // Built by count, because a string made from the literal "\0" would be empty.
    const std::string nul(1, '\0');
    struct Row {
        const char* what;
        std::function<void(Recorder&)> print;
        std::vector<std::string> want;
    };
    // The expected blocks follow from 32-byte fills. "%-70d" of 1 leaves 69 blanks: 32 + 32 + 5.
    // "%070d" of -1 leaves 68 zeros after sign and digit: 32 + 32 + 4. 0.001953125 is exact in
    // nine decimals, so "%.50f" owes 41 more zeros: 32 + 9.
    const Row rows[] = {
        {"text, padding, digits, text with terminator",
         [](Recorder& r) { printTo(r, "ab%5dcd", 42); },
         {"ab", "   ", "42", "cd" + nul}},
        {"left-justified padding in blocks",
         [](Recorder& r) { printTo(r, "%-70d|", 1); },
         {"1", sp32, sp32, std::string(5, ' '), "|" + nul}},
        {"sign, zero fill in blocks, digits",
         [](Recorder& r) { printTo(r, "%070d", -1); },
         {"-", z32, z32, "0000", "1", nul}},
        {"a long string in blocks",
         [&](Recorder& r) { printTo(r, "[%s]", w70.c_str()); },
         {"[", w70.substr(0, 32), w70.substr(32, 32), w70.substr(64), "]" + nul}},
        {"prefix apart from digits", [](Recorder& r) { printTo(r, "%#x", 255); }, {"0x", "ff", nul}},
        {"plain text in one piece", [&](Recorder& r) { printTo(r, plainPct.c_str()); }, {plain100, "%", nul}},
        {"fraction zeros past the exact digits",
         [](Recorder& r) { printTo(r, "%.50f", 0.001953125); },
         {"0.001953125", z32, std::string(9, '0'), nul}},
    };
    for (const Row& row : rows) {
        Recorder rec;
        row.print(rec);
        EXPECT_EQ(rec.pieces, row.want) << row.what;
    }
}

// The returned count includes the closing terminator, so an empty format gives 1 and "%70d" gives
// 71. "%.0d" of 0 prints no digits and also gives 1. Rows without a conversion still pass `v`,
// which goes unread.
TEST(Printf, CountsEveryByteAndTheTerminator) {
    struct Row {
        const char* fmt;
        int v;
        s32 want;
    };
    const Row rows[] = {
        {"", 0, 1},      {"abc", 0, 4},     {"%d", 12, 3},  {"%d ", 12, 4},
        {"%70d", 1, 71}, {"%-3c|", 'x', 5}, {"x%%y", 0, 4}, {"%.0d", 0, 1},
    };
    for (const Row& r : rows) {
        Recorder rec;
        EXPECT_EQ(printTo(rec, r.fmt, r.v), r.want) << "format \"" << r.fmt << "\"";
        const std::string all = joined(rec);
        EXPECT_EQ(static_cast<s32>(all.size()), r.want) << "format \"" << r.fmt << "\"";
        EXPECT_EQ(all.back(), '\0');
    }
}

// In full this format makes seven pieces: "ab", 32 blanks, 7 blanks, "1", "cd", "tail" and the
// terminator. Limits 0 to 5 therefore cut it off in text, padding, digits and string alike, and
// the size check shows the core got as far as the refused piece.
TEST(Printf, NullFromTheOutputFunctionStops) {
    for (size_t stop = 0; stop < 6; stop++) {
        Recorder rec;
        rec.stopAfter = stop;
        EXPECT_EQ(printTo(rec, "ab%40dcd%s", 1, "tail"), -1) << "stop after " << stop;
        EXPECT_EQ(rec.pieces.size(), stop);
    }
}

TEST(Printf, CountSoFarIsWhatWasPassedOn) {
    Recorder rec;
    s32 first = -1;
    s32 second = -1;
    // The first %n follows two bytes, the second 2 + 40 = 42; "!" and the terminator bring the
    // result to 44.
    EXPECT_EQ(printTo(rec, "ab%n%40d%n!", &first, 7, &second), 44);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 42);
}

// Many generated conversions against the host's formatter, where the two share rules: the
// sign, width, precision and the zero, minus, plus and blank flags; '#' on 'x' and 'X' when
// the value is not zero, and on 'e', 'E' and 'f' ('#' on 'g' is checked by rows of its own:
// the host drops the zeros the standard keeps when rounding raises the exponent).
TEST(Printf, GeneratedIntegerConversionsAgreeWithHost) {
    // The fixed seed repeats the same cases on every run, so a failure can be reproduced.
    std::mt19937_64 rng(0x5EED1234);
    const char kCodes[] = "diuxXo";
    char fmt[64];
    char want[256];
    char got[256];
    for (int i = 0; i < 20000; i++) {
        const char code = kCodes[rng() % 6];
        const bool wide = rng() % 3 == 0;
        s64 v = static_cast<s64>(rng());
        // A quarter of the values are cut to one byte, a quarter are zero, and the rest keep all
        // their bits.
        switch (rng() % 4) {
        case 0:
            v &= 0xFF;
            break;
        case 1:
            v = 0;
            break;
        default:
            break;
        }
        // Must come before the '#' choice below: 0x100000000 narrows to 0, and that test has to
        // see the value really printed.
        if (!wide) {
            v = static_cast<s32>(v);
        }
        std::string conv = "%";
        const char kFlags[] = "-+ 0";
        for (const char* fl = kFlags; *fl != '\0'; fl++) {
            if (rng() % 4 == 0) {
                conv += *fl;
            }
        }
        if ((code == 'x' || code == 'X') && v != 0 && rng() % 3 == 0) {
            conv += '#';
        }
        // A width drawn as 0 reads as one more zero flag, so "%0d" can arise here too.
        if (rng() % 2) {
            conv += std::to_string(rng() % 30);
        }
        if (rng() % 2) {
            conv += "." + std::to_string(rng() % 25);
        }
        conv += wide ? "ll" : "";
        conv += code;
        // The brackets make leading and trailing padding part of the compared text.
        std::snprintf(fmt, sizeof(fmt), "[%s]", conv.c_str());
        int wantN;
        s32 gotN;
        // The argument's type has to match the "ll" in the format, or both formatters would read
        // the wrong variadic argument.
        if (wide) {
            wantN = std::snprintf(want, sizeof(want), fmt, static_cast<long long>(v));
            gotN = sdk::sprintf(got, fmt, static_cast<long long>(v));
        } else {
            wantN = std::snprintf(want, sizeof(want), fmt, static_cast<int>(v));
            gotN = sdk::sprintf(got, fmt, static_cast<int>(v));
        }
        ASSERT_STREQ(got, want) << "format \"" << fmt << "\" value " << v;
        // Unlike the count from `_Printf`, this one leaves out the terminator, as the host's does.
        ASSERT_EQ(gotN, wantN);
    }
}

TEST(Printf, GeneratedFloatConversionsAgreeWithHost) {
    std::mt19937_64 rng(0xF10A7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const char kCodes[] = "feEgG";
    char fmt[64];
    // The largest double has 309 digits before the point, and %f adds at most 39 after it here.
    static char want[4096];
    static char got[4096];
    for (int i = 0; i < 20000; i++) {
        double v;
        switch (rng() % 4) {
        case 0: { // any bit pattern: subnormals, huge values, infinities and NaNs included
            const u64 bits = rng();
            std::memcpy(&v, &bits, sizeof(v));
            break;
        }
        case 1: // short decimals, where ties and carries are common
            // The cast to signed comes before the subtraction, which would otherwise wrap for
            // draws below 100000. A draw of 100500 gives 0.5, a tie at precision 0.
            v = static_cast<double>(static_cast<s64>(rng() % 200001) - 100000) / 1000.0;
            break;
        case 2: // near a power of ten
            // Values just under a power, such as 9.999999, round up to a longer number or a higher
            // exponent at low precision.
            v = std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 40) - 20)) *
                (1.0 + unit(rng) * 1e-6);
            break;
        default:
            v = unit(rng) * std::pow(2.0, static_cast<double>(static_cast<int>(rng() % 200) - 100));
            break;
        }
        const char code = kCodes[rng() % 5];
        std::string conv = "%";
        const char kFlags[] = "-+ 0#";
        for (const char* fl = kFlags; *fl != '\0'; fl++) {
            if (rng() % 5 == 0 && !(*fl == '#' && (code == 'g' || code == 'G'))) {
                conv += *fl;
            }
        }
        if (rng() % 2) {
            conv += std::to_string(rng() % 30);
        }
        if (rng() % 3) {
            // A third of the cases have no precision and so test the default of six.
            conv += "." + std::to_string(rng() % (code == 'f' ? 40 : 25));
        }
        conv += code;
        std::snprintf(fmt, sizeof(fmt), "[%s]", conv.c_str());
        const int wantN = std::snprintf(want, sizeof(want), fmt, v);
        const s32 gotN = sdk::sprintf(got, fmt, v);
        // Comparing text also covers NaN, which would never compare equal as a value.
        ASSERT_STREQ(got, want) << "format \"" << fmt << "\" value " << v;
        ASSERT_EQ(gotN, wantN);
    }
}

} // namespace
