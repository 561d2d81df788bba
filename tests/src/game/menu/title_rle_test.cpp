// The run-length decoder on crafted streams: runs, zero counts, the last run written whole,
// and the refusals that keep a picture black.
#include "game/menu/title_rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Header in host order (as the loader leaves it): width, height, four words unused.
std::vector<u8> stream(u16 w, u16 h, const std::vector<u8>& pairs) {
    std::vector<u8> s;
    s.reserve(kRleHeaderBytes + pairs.size());
    s.resize(kRleHeaderBytes, 0xEE);
    memcpy(s.data(), &w, 2);
    memcpy(s.data() + 2, &h, 2);
    s.insert(s.end(), pairs.begin(), pairs.end());
    return s;
}

std::string text(const std::vector<u8>& dst, size_t n) {
    return std::string(dst.begin(), dst.begin() + static_cast<long>(n));
}

struct Case {
    const char* what;
    u16 w, h;
    std::vector<u8> pairs;
    size_t room;
    s32 written;
    std::string image; // the first `written` bytes; every byte 0 when refused
};

TEST(RleExpand, CraftedStreams) {
    const Case cases[] = {
        {"two runs make 4 x 2 pixels", 4, 2, {3, 'a', 5, 'b'}, 16, 8, "aaabbbbb"},
        {"a zero count writes one byte and counts no pixel", 4, 2, {0, 'x', 8, 'y'}, 16, 9, "xyyyyyyyy"},
        {"the run that reaches the count is written whole", 2, 2, {3, 'a', 5, 'b'}, 16, 8, "aaabbbbb"},
        {"pairs after the last pixel are not read", 2, 1, {2, 'a', 9, 'z'}, 16, 2, "aa"},
        {"exactly the room", 8, 1, {8, 'q'}, 8, 8, "qqqqqqqq"},
        {"no pixels", 0, 7, {3, 'a'}, 16, -1, ""},
        {"more pixels than room", 5, 4, {20, 'a'}, 16, -1, ""},
        {"the stream ends early", 4, 2, {3, 'a', 2, 'b'}, 16, -1, ""},
        {"half a pair at the end", 4, 1, {3, 'a', 1}, 16, -1, ""},
        {"the last run passes the end of the room", 3, 2, {4, 'a', 4, 'b'}, 6, -1, ""},
        {"zero counts alone never finish", 1, 1, {0, 'a', 0, 'b', 0, 'c'}, 16, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> src = stream(c.w, c.h, c.pairs);
        std::vector<u8> dst(c.room, 0);
        EXPECT_EQ(rle_expand_8bit(src.data(), src.size(), dst.data(), dst.size()), c.written);
        if (c.written >= 0) {
            EXPECT_EQ(text(dst, static_cast<size_t>(c.written)), c.image);
        } else {
            EXPECT_EQ(dst, std::vector<u8>(c.room, 0)); // what was written is black again
        }
    }
}

TEST(RleExpand, AShortHeaderIsRefused) {
    const std::vector<u8> src = stream(1, 1, {1, 'a'});
    u8 dst[4] = {};
    for (size_t len = 0; len < kRleHeaderBytes; len++) {
        EXPECT_EQ(rle_expand_8bit(src.data(), len, dst, sizeof dst), -1) << len;
    }
    EXPECT_EQ(rle_expand_8bit(src.data(), src.size(), dst, sizeof dst), 1);
}

TEST(RleExpand, ABackdropSizedImageFillsItsRowsInOrder) {
    // 440 pixels wide: each row a run of 220 of its own value, then 220 of the next.
    constexpr u16 kWidth = 440, kHeight = 300;
    std::vector<u8> pairs;
    for (int y = 0; y < kHeight; y++) {
        pairs.insert(pairs.end(), {220, static_cast<u8>(y), 220, static_cast<u8>(y + 1)});
    }
    const std::vector<u8> src = stream(kWidth, kHeight, pairs);
    std::vector<u8> dst(0x40400, 0x55);
    ASSERT_EQ(rle_expand_8bit(src.data(), src.size(), dst.data(), dst.size()), kWidth * kHeight);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[219], 0);
    EXPECT_EQ(dst[220], 1);
    EXPECT_EQ(dst[299 * 440 + 439], 44); // 300 & 0xFF
    EXPECT_EQ(dst[300 * 440], 0x55);     // nothing past the image
    for (size_t i = 0; i < 300 * 440; i++) {
        ASSERT_EQ(dst[i], static_cast<u8>(i / 440 + (i % 440 >= 220))) << i;
    }
    // The same stream cut short: refused, and the picture black again.
    std::fill(dst.begin(), dst.end(), 0);
    EXPECT_EQ(rle_expand_8bit(src.data(), src.size() - 2, dst.data(), dst.size()), -1);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), static_cast<long>(dst.size()));
}

} // namespace
