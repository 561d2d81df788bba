// Compressed files: in-place inflation bounded by the destination buffer, the per-thread
// transfer note, and the two checkers' reasons. Streams are made here with zlib's raw deflate.
#include "cart/rzdecomp.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Text-like bytes: compressible, but not a single repeated run.
std::string payload(size_t n, u32 seed = 1) {
    // A small generator picks a word from bits 16 and up of its state and appends the top byte as
    // noise. The unsigned multiply wraps by design, so the same size and seed give the same bytes
    // in every run.
    static const char* const kWords[] = {"stage ",        "guard ", "door ",    "alarm ", "0x7F0B ",
                                         "\x01\x02\x03 ", "vent ",  "\xff\xfe", "key ",   "radio "};
    std::string s;
    s.reserve(n + 8);
    u32 x = seed;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += kWords[(x >> 16) % 10];
        s += static_cast<char>(x >> 24);
    }
    // Whole words overshoot the size by up to 7 bytes, so the text is cut back to exactly n.
    s.resize(n);
    return s;
}

// The window value -15 makes zlib write a bare deflate stream, without its own header or checksum.
// deflateBound reserves enough output for a single Z_FINISH call to end the stream, and total_out
// then trims the unused rest.
std::string rawDeflate(const std::string& in, int level = Z_BEST_COMPRESSION) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, in.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string wzOf(const std::string& data) {
    // The length argument makes the header exactly two bytes; the deflate stream follows directly.
    return std::string("\x11\x72", 2) + rawDeflate(data);
}

// The first deflate block declares the reserved block type: a data error at once.
std::string corrupted(std::string wz) {
    // Byte 2 is the first one after the header. Bit 0 of a deflate stream marks the final block
    // and bits 1 and 2 give the block type, so setting both of those yields type 3, which the
    // format reserves.
    wz[2] = static_cast<char>(wz[2] | 0x06);
    return wz;
}

u32 round8(u32 n) {
    // Rounds up to a multiple of 8: 13 becomes 16, 16 stays 16 and 0 stays 0.
    return (n + 7) & ~7u;
}

const u8* bytes(const std::string& s) {
    return reinterpret_cast<const u8*>(s.data());
}

constexpr size_t kGuard = 64;
constexpr u8 kGuardByte = 0xA5;

// A load buffer of `size` bytes followed by guard bytes, with a compressed file placed at
// its end the way the file loader places it, and the transfer note the copy leaves.
struct LoadBuffer {
    std::vector<u8> mem;
    u32 size;
    u8* src;

    LoadBuffer(u32 bufSize, const std::string& file, u32 notedSize, int isMod)
        : mem(bufSize + kGuard, 0), size(bufSize) {
        memset(mem.data() + bufSize, kGuardByte, kGuard);
        // The noted size, not the file's own, sets the position: in a 300-byte buffer a note of
        // 100 puts the file at 300 - 104 = 196. The file must not be longer than the rounded note,
        // or the copy would run into the guard bytes.
        src = mem.data() + bufSize - round8(notedSize);
        memcpy(src, file.data(), file.size());
        // The note is tied to this address and is used up by the next inflate from it, so each
        // inflate in these tests gets a LoadBuffer of its own.
        wzNoteDma(src, notedSize, isMod);
    }
    u8* dst() { return mem.data(); }
    bool guardIntact() const {
        for (size_t i = 0; i < kGuard; i++) {
            if (mem[size + i] != kGuardByte) {
                return false;
            }
        }
        return true;
    }
};

struct InPlaceCase {
    const char* name;
    u32 size;
    u32 padding; // bytes the file occupies after its stream (the gap to the next file)
};

TEST(RzDecomp, InflatesInPlaceToExactlyItsBuffer) {
    const InPlaceCase cases[] = {
        {"small", 300, 0},
        {"above the checker's window", 70000, 0},
        {"with padding after the stream", 5000, 5},
        {"more than one 4 MiB output window", (4 << 20) + 70000, 0},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The size doubles as the seed, so each case has different contents as well as a different
        // length.
        const std::string data = payload(c.size, c.size);
        const std::string file = wzOf(data);
        const u32 noted = static_cast<u32>(file.size()) + c.padding;
        // Output grows from the start of the buffer while input is read near its end, and output
        // overwrites input already consumed. That works only if the file starts far enough in,
        // here more than 7 bytes.
        ASSERT_GT(c.size, round8(noted) + 7) << "the loader needs room in front of the file";

        LoadBuffer b(c.size, file, noted, 0);
        testing::internal::CaptureStderr();
        const u32 got = decompressdata(b.src, b.dst(), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(got, c.size);
        EXPECT_EQ(memcmp(b.dst(), data.data(), c.size), 0);
        EXPECT_TRUE(b.guardIntact());
        // With 5 bytes of padding the noted size goes past the stream. The position reported must
        // come from where inflation ended, not from the note.
        EXPECT_EQ(wzipGetSomething(), b.src + file.size()) << "just past the deflate data";
        EXPECT_EQ(err, "");
    }
}

struct OverflowCase {
    const char* name;
    int isMod;
    const char* who;
};

TEST(RzDecomp, OutputThatWouldPassTheBufferStopsAtItsEnd) {
    // Every file is bounded, the game's own as much as a mod's; only the wording differs.
    const OverflowCase cases[] = {
        {"cartridge file", 0, "a cartridge file"},
        {"mod file", 1, "a mod file"},
    };
    const std::string data = payload(20000, 7);
    const std::string file = wzOf(data);
    // The buffer holds the compressed file with 2,000 bytes in front of it but not the 20,000
    // bytes of output. The assertion below keeps the case meaningful if the data ever compresses
    // less well.
    const u32 bufSize = round8(static_cast<u32>(file.size())) + 2000;
    ASSERT_LT(bufSize, data.size());
    char message[128];
    snprintf(message, sizeof message, " inflates past its 0x%X-byte buffer; output stopped (D1045)", bufSize);
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadBuffer b(bufSize, file, static_cast<u32>(file.size()), c.isMod);
        testing::internal::CaptureStderr();
        const u32 got = decompressdata(b.src, b.dst(), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();

        // Output stops at the full buffer rather than being thrown away, and what was written must
        // still match the start of the data.
        EXPECT_EQ(got, bufSize);
        EXPECT_EQ(memcmp(b.dst(), data.data(), bufSize), 0);
        EXPECT_TRUE(b.guardIntact());
        EXPECT_NE(err.find(std::string("wzdecomp: ") + c.who + message), std::string::npos) << err;
    }
}

struct DamagedCase {
    const char* name;
    std::string file;
    u32 noted;
    int zlibCode;
};

TEST(RzDecomp, DamagedStreamsReportWhatWasProduced) {
    const std::string data = payload(40000, 3);
    const std::string whole = wzOf(data);
    const DamagedCase cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2), static_cast<u32>(whole.size() / 2), Z_BUF_ERROR},
        {"corrupt", corrupted(whole), static_cast<u32>(whole.size()), Z_DATA_ERROR},
        {"header only", whole.substr(0, 2), 2, Z_BUF_ERROR},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int isMod : {0, 1}) {
            // 60,000 bytes are more than the 40,000 of the whole output, so the buffer's end
            // cannot be what stops these inflates.
            LoadBuffer b(60000, c.file, c.noted, isMod);
            testing::internal::CaptureStderr();
            const u32 got = decompressdata(b.src, b.dst(), nullptr);
            const std::string err = testing::internal::GetCapturedStderr();

            EXPECT_LT(got, data.size());
            EXPECT_EQ(memcmp(b.dst(), data.data(), got), 0) << "what came out is the file's start";
            EXPECT_TRUE(b.guardIntact());
            char want[160];
            // The expected message is built from the returned count, so the number logged and the
            // number returned have to agree. For the file that is only a header, both are 0.
            snprintf(want, sizeof want,
                     "%s's compressed stream is corrupt or truncated (zlib %d after 0x%X bytes; D1045)",
                     isMod ? "a mod file" : "a cartridge file", c.zlibCode, got);
            EXPECT_NE(err.find(want), std::string::npos) << err;
        }
    }
}

TEST(RzDecomp, AFileOfUnderTwoBytesInflatesToNothing) {
    // A file of size 0 lands at the very end of its buffer: reading on would read another's bytes.
    for (u32 noted : {0u, 1u}) {
        SCOPED_TRACE(noted);
        std::vector<u8> mem(256 + kGuard, 0x5C);
        // A note of 0 puts the source at byte 256, just past the load buffer, and a note of 1 puts
        // it at 248. The first header byte is made valid and the one after it is filler, so only
        // the noted size tells that there is no whole header.
        u8* src = mem.data() + 256 - round8(noted);
        src[0] = WZ_HEADER_0;
        wzNoteDma(src, noted, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(decompressdata(src, mem.data(), nullptr), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The filler at the start of the destination is still there, so no output was written.
        EXPECT_EQ(mem[0], 0x5C);
        EXPECT_EQ(wzipGetSomething(), src + noted);
    }
}

// A valid stream whose note (when it applies) claims ten bytes fewer than the stream holds:
// a bounded inflate reports truncation, an unbounded one reads the whole stream.
enum class Note { AtSource, ElsewhereInBuffer, UsedBefore, OtherThread, None };

struct NoteCase {
    const char* name;
    Note note;
    bool bounded;
};

TEST(RzDecomp, OnlyThisThreadsFreshNoteAtTheSourceBoundsAnInflate) {
    const NoteCase cases[] = {
        {"note at the source", Note::AtSource, true},
        {"note at another address", Note::ElsewhereInBuffer, false},
        {"note already used", Note::UsedBefore, false},
        {"note left by another thread", Note::OtherThread, false},
        {"no note", Note::None, false},
    };
    const std::string data = payload(3000, 11);
    const std::string file = wzOf(data);
    // Ten bytes fewer is enough to cut the stream before its end, which makes the limit visible: a
    // bounded inflate fails here, while an unbounded one succeeds on the same bytes.
    const u32 shortSize = static_cast<u32>(file.size()) - 10;
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Output and input apart, with slack after the stream for zlib's read-ahead.
        std::vector<u8> mem(data.size() + 64 + file.size() + 64, 0);
        u8* dst = mem.data();
        u8* src = mem.data() + data.size() + 64;
        memcpy(src, file.data(), file.size());
        // Clears whatever an earlier case left on this thread, so the cases do not depend on their
        // order.
        wzNoteDma(nullptr, 0, 0);
        switch (c.note) {
        case Note::AtSource:
            wzNoteDma(src, shortSize, 0);
            break;
        case Note::ElsewhereInBuffer:
            wzNoteDma(src + 1, shortSize, 0);
            break;
        case Note::UsedBefore:
            wzNoteDma(src, shortSize, 0);
            testing::internal::CaptureStderr();
            // This inflate exists only to use up the note; its truncation message is captured and
            // dropped. Source and destination are apart, so the stream is still whole for the
            // second inflate.
            decompressdata(src, dst, nullptr);
            testing::internal::GetCapturedStderr();
            break;
        case Note::OtherThread:
            // Joining first makes sure that the other thread's note has been left before the
            // inflate below, so a note shared between threads would be picked up and fail the
            // case.
            std::thread([&] { wzNoteDma(src, shortSize, 0); }).join();
            break;
        case Note::None:
            break;
        }
        testing::internal::CaptureStderr();
        const u32 got = decompressdata(src, dst, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.bounded) {
            EXPECT_LT(got, data.size());
            EXPECT_NE(err.find("corrupt or truncated"), std::string::npos) << err;
        } else {
            EXPECT_EQ(got, data.size());
            EXPECT_EQ(memcmp(dst, data.data(), data.size()), 0);
            EXPECT_EQ(err, "");
        }
    }
}

struct CheckCase {
    const char* name;
    std::string buf;
    bool nullBuf;
    u32 limit;
    int ok;
    const char* why;
    u32 size;
};

// Both checkers run through this one list, so they have to agree on result, reason and size. On
// success the reason is an empty string; on failure the size is 0. The empty stream is valid even
// with a limit of 0, since it produces no bytes.
std::vector<CheckCase> checkCases(const std::string& data) {
    const std::string whole = wzOf(data);
    const u32 n = static_cast<u32>(data.size());
    return {
        {"limit exactly the output", whole, false, n, 1, "", n},
        {"limit one short", whole, false, n - 1, 0, "inflates past the size limit", 0},
        {"header only", whole.substr(0, 2), false, n, 0, "has no WZ header", 0},
        {"empty", "", true, n, 0, "has no WZ header", 0},
        {"first header byte wrong", "\x12" + whole.substr(1), false, n, 0, "has no WZ header", 0},
        {"second header byte wrong", whole.substr(0, 1) + "\x73" + whole.substr(2), false, n, 0,
         "has no WZ header", 0},
        {"corrupt", corrupted(whole), false, n, 0, "is corrupt", 0},
        {"cut short", whole.substr(0, whole.size() - 40), false, n, 0, "ends early (truncated)", 0},
        {"empty stream", wzOf(""), false, 0, 1, "", 0},
    };
}

TEST(RzDecomp, CheckStreamGivesItsReasons) {
    const std::string data = payload(200000, 5); // several passes of the checker's window
    for (const CheckCase& c : checkCases(data)) {
        SCOPED_TRACE(c.name);
        // Starting from a value that no case expects shows that the size is written on failure
        // too, and not left as the caller had it.
        u32 size = 12345;
        const char* why = nullptr;
        const int ok = wzCheckStream(c.nullBuf ? nullptr : bytes(c.buf), static_cast<u32>(c.buf.size()),
                                     c.limit, &size, &why);
        EXPECT_EQ(ok, c.ok);
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why, c.why);
        EXPECT_EQ(size, c.size);
    }
}

TEST(RzDecomp, InflateToBufferGivesTheSameReasonsAndKeepsToItsBuffer) {
    const std::string data = payload(200000, 5);
    for (const CheckCase& c : checkCases(data)) {
        SCOPED_TRACE(c.name);
        // The output gets exactly the limit plus the guard bytes. With a limit one byte short, or
        // one of 0, the first byte too many lands in the guard.
        std::vector<u8> out(c.limit + kGuard, 0);
        memset(out.data() + c.limit, kGuardByte, kGuard);
        u32 size = 12345;
        const char* why = nullptr;
        const int ok = wzInflateToBuffer(c.nullBuf ? nullptr : bytes(c.buf), static_cast<u32>(c.buf.size()),
                                         out.data(), c.limit, &size, &why);
        EXPECT_EQ(ok, c.ok);
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why, c.why);
        EXPECT_EQ(size, c.size);
        for (size_t i = 0; i < kGuard; i++) {
            ASSERT_EQ(out[c.limit + i], kGuardByte) << "guard byte " << i;
        }
        // On failure the output may be partly filled, so its contents are compared only when the
        // call succeeded.
        if (ok) {
            EXPECT_EQ(memcmp(out.data(), data.data(), size), 0);
        }
    }
}

} // namespace
