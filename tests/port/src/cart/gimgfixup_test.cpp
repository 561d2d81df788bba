// The global image table segment: placeholder texture addresses and image-table address words
// to host order, and the compiled lists taking the addresses written into the segment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cart/gimgfixup.h"
#include "romdata_builder.h"

namespace {

std::string segment() {
    std::string s(GIMG_SEGMENT_SIZE, '\0');
    // Fill every byte so untouched regions are visible.
    for (size_t i = 0; i < s.size(); i++) {
        s[i] = static_cast<char>(0x40 + i % 61);
    }
    return s;
}

void cmd(std::string& s, u32 at, u32 w0, u32 w1) {
    tst::putBE32(s, at, w0);
    tst::putBE32(s, at + 4, w1);
}

u32 native32(const std::string& s, size_t at) {
    u32 v;
    memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(GimgFixup, PlaceholderAddressesAndImageTableWordsTurnToHostOrder) {
    std::string s = segment();
    // List 1 (0x78): a placeholder texture image, an ordinary command, the end, and a
    // placeholder after the end that is not part of the list.
    cmd(s, 0x78, 0xFD100000, 0xABCD0010);
    cmd(s, 0x80, 0xE7000000, 0xABCE0000);
    cmd(s, 0x88, 0xB8000000, 0x00000000);
    cmd(s, 0x90, 0xFD100000, 0xABCD0020);
    // The last list (0xA50) runs into the first image table: a placeholder there is converted.
    cmd(s, 0xA50, 0xFD100000, 0xABCD0030);
    for (u32 off = 0xA58; off < 0xAC8; off += 8) {
        cmd(s, off, 0x00000000, 0x01020304);
    }
    cmd(s, 0xAC0, 0xB8000000, 0);
    const std::string before = s;

    gimgFixupGlobalimagetable(reinterpret_cast<u8*>(s.data()));

    EXPECT_EQ(native32(s, 0x7C), 0xABCD0010u);
    EXPECT_EQ(s.substr(0x80, 8), before.substr(0x80, 8));
    EXPECT_EQ(s.substr(0x90, 8), before.substr(0x90, 8));
    EXPECT_EQ(native32(s, 0xA54), 0xABCD0030u);
    // Image tables: the first word of every 12-byte entry. The first table (0xAC8) has one
    // entry before the next starts at 0xAD4; the last (0x132C) has 17, to the segment's end.
    for (u32 off : {0xAC8u, 0xAD4u, 0xAE0u, 0xBB8u, 0x132Cu, 0x13ECu}) {
        u32 be;
        memcpy(&be, before.data() + off, 4);
        EXPECT_EQ(native32(s, off), __builtin_bswap32(be)) << std::hex << off;
        EXPECT_EQ(s.substr(off + 4, 8), before.substr(off + 4, 8)) << std::hex << off;
    }
    // The table at 0xD44 runs to the next at 0xD5C: two entries, the second at 0xD50.
    EXPECT_EQ(native32(s, 0xD50), __builtin_bswap32(native32(before, 0xD50)));
}

TEST(GimgFixup, CompiledListsLearnTheirPlaceholdersOnceAndFollowTheSegment) {
    gimgResetSyncForTest();
    std::string s = segment();
    cmd(s, 0x0, 0xFD100000, 0xABCD0010);
    cmd(s, 0x8, 0xE7000000, 0);
    cmd(s, 0x10, 0xFD100000, 0xABCD0020);
    cmd(s, 0x18, 0xB8000000, 0);
    gimgFixupGlobalimagetable(reinterpret_cast<u8*>(s.data()));

    // The game writes the loaded textures' addresses into the segment's list.
    const u32 tex1 = 0x80123450, tex2 = 0x80200000;
    memcpy(s.data() + 0x4, &tex1, 4);
    memcpy(s.data() + 0x14, &tex2, 4);

    GimgGfxWords compiled[4] = {
        {0xFD100000, 0xABCD0010},
        {0xE7000000, 0},
        {0xFD100000, 0x80000000}, // a texture image with a real address: not a placeholder
        {0xB8000000, 0},
    };
    g_gimgCompiledDLs[0] = {compiled, 4};
    gimgSyncCompiledGlobalDLs(reinterpret_cast<u8*>(s.data()));
    EXPECT_EQ(compiled[0].w1, tex1);
    EXPECT_EQ(compiled[1].w1, 0u);
    EXPECT_EQ(compiled[2].w1, 0x80000000u);

    // The next stage's textures: only the learned command follows, even though the third
    // compiled command now looks like a placeholder.
    const u32 tex3 = 0x80300000;
    memcpy(s.data() + 0x4, &tex3, 4);
    compiled[2].w1 = 0xABCD0020;
    gimgSyncCompiledGlobalDLs(reinterpret_cast<u8*>(s.data()));
    EXPECT_EQ(compiled[0].w1, tex3);
    EXPECT_EQ(compiled[2].w1, 0xABCD0020u);
    g_gimgCompiledDLs[0] = {};
}

TEST(GimgFixup, ASegmentWithoutEndCommandsStaysInsideIt) {
    std::string s(GIMG_SEGMENT_SIZE + 16, '\xFD');
    const std::string guard = s.substr(GIMG_SEGMENT_SIZE);
    gimgFixupGlobalimagetable(reinterpret_cast<u8*>(s.data()));
    EXPECT_EQ(s.substr(GIMG_SEGMENT_SIZE), guard);

    gimgResetSyncForTest();
    static GimgGfxWords big[300];
    g_gimgCompiledDLs[16] = {big, 300};
    gimgSyncCompiledGlobalDLs(reinterpret_cast<u8*>(s.data()));
    g_gimgCompiledDLs[16] = {};
    EXPECT_EQ(s.substr(GIMG_SEGMENT_SIZE), guard);
}

} // namespace
