// SHA-1 against the published test vectors, and a file's digest against the system's sha1sum.
#include "mods/sha1.h"

#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "tempdir.h"

namespace {

// Runs one message through init, update and final, feeding it in chunks of at most piece bytes, so
// the tests can check that the digest does not depend on how the input is split. An empty message
// skips the loop and is finalised with no update; piece must be above zero or the loop would not
// advance.
std::string digestOf(const std::string& data, size_t piece) {
    sha1Ctx c;
    sha1Init(&c);
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t n = std::min(piece, data.size() - at);
        sha1Update(&c, data.data() + at, static_cast<u32>(n));
    }
    u8 out[20];
    sha1Final(&c, out);
    char hex[41];
    sha1Hex(out, hex);
    return hex;
}

TEST(Sha1, PublishedVectorsInAnyPieceSize) {
    const struct {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        // Sizes around the 64-byte SHA-1 block: 65 fills one block and leaves a byte over, while 1
        // << 20 takes the million-byte message in one update.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1 << 20}}) {
            if (c.data.size() > 100000 && piece < 64) {
                continue;
            }
            EXPECT_EQ(digestOf(c.data, piece), c.digest) << c.data.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha1, AFileMatchesTheSystemsTool) {
    tst::TempDir dir;
    // 200000 is 3125 whole blocks, so the last 37 bytes leave a partial one.
    std::string data(200000 + 37, '\0');
    for (size_t i = 0; i < data.size(); i++) {
        // i * 131 alone repeats every 256 bytes; adding i >> 9 shifts the pattern every 512.
        data[i] = static_cast<char>(i * 131 + (i >> 9));
    }
    const std::string path = dir.file("image.bin");
    ASSERT_TRUE(tst::writeFile(path, data));
    const tst::ProcessResult r = tst::runProcess({"/usr/bin/sha1sum", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    u8 out[20];
    ASSERT_EQ(sha1File(path.c_str(), out), 0);
    char hex[41];
    sha1Hex(out, hex);
    // sha1sum prints the file name after the 40 hex digits.
    EXPECT_EQ(std::string(hex), r.out.substr(0, 40));
    EXPECT_EQ(sha1File(dir.file("missing").c_str(), out), -1);
    EXPECT_EQ(sha1File(dir.path().c_str(), out), -1) << "a folder cannot be read";
}

} // namespace
