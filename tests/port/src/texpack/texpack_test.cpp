// Texture packs on folders the tests make: selection, scan, per-stage files, duplicates,
// fingerprints, the decode cap, host images and the address registry.
#include "texpack/texpack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/stage/lv.h"
#include "pngmake.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// Runs a test inside a fresh working folder (packs are found relative to it).
class TexpackTest : public testing::Test {
  protected:
    // The registry and the host images are process-wide state that outlives a test, so both are
    // emptied here. Stage 90 has no folder in the packs made below, so a test that doesn't set
    // another stage sees only pack-wide files. No pack is selected yet: a test writes its files
    // first and then calls init.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        // The cap is expected to be 2048 unless a test sets it. A value inherited from the
        // environment, or left by a test that an ASSERT ended early, would change both the
        // selection line and the decoded sizes.
        unsetenv("QF_TEXPACK_MAXDIM");
        g_CurrentStageToLoad = 90;
        texpackRegistryReset();
        texpackHostReset();
    }
    // Deselects the pack while its folder is still the working one, then moves back to the old
    // folder before dir_ is destroyed along with the fixture.
    void TearDown() override {
        texpackInit(nullptr);
        fs::current_path(old_);
    }
    // Creates the missing parent folders of rel first, so tests can name nested files directly.
    // The ASSERT leaves only this helper: a failed write is recorded, but the calling test runs
    // on.
    void put(const std::string& rel, const std::string& data) {
        fs::create_directories(fs::path(dir_.file(rel)).parent_path());
        ASSERT_TRUE(tst::writeFile(dir_.file(rel), data));
    }
    // Selects a pack and returns what that logged to stderr. GoogleTest allows one stderr capture
    // at a time, so don't call this between a CaptureStderr and its GetCapturedStderr.
    std::string init(const char* name) {
        testing::internal::CaptureStderr();
        texpackInit(name);
        return testing::internal::GetCapturedStderr();
    }
    tst::TempDir dir_;
    fs::path old_;
};

// The results of one request. The tests never free px; for a host image it is the very buffer the
// caller added.
struct Img {
    const uint8_t* px = nullptr;
    int w = 0, h = 0, opaque = 0;
    // Starts at a value no test expects, so a tag of 0 proves that the call wrote it.
    uint32_t tag = 99;
};

// This is a real request, not a peek: it can decode the file, and it counts as a use when the
// least recently used image is chosen for eviction.
Img replacement(int n) {
    Img r;
    r.px = texpackReplacement(n, &r.w, &r.h, &r.opaque, &r.tag);
    return r;
}

} // namespace

TEST_F(TexpackTest, PackNamesAndFoldersAreCheckedBeforeAnythingIsRead) {
    put("mods/evil/textures/1.png", tst::pngSolid(1, 1, 1, 2, 3));
    struct Case {
        const char* name;
        const char* message;
    };
    // A named string, because the table below keeps its c_str() pointer for the whole loop. 65
    // characters must already be too long.
    const std::string longName(65, 'a');
    const Case cases[] = {
        {nullptr, "texpack: no pack selected (Video.TexturePack empty)"},
        {"", "texpack: no pack selected (Video.TexturePack empty)"},
        {longName.c_str(), "texpack: pack name too long; ignored"},
        {"a/b", "texpack: pack name 'a/b' contains a path separator; ignored"},
        {"c:x", "texpack: pack name 'c:x' contains a path separator; ignored"},
        {"a\\b", "texpack: pack name 'a\\b' contains a path separator; ignored"},
        {"..", "texpack: pack name '..' is not allowed; ignored"},
        {"x..y", "texpack: pack name 'x..y' is not allowed; ignored"},
        {"absent", "texpack: no 'mods/absent/textures' or 'data/texpacks/absent' directory; no replacements"},
    };
    for (const Case& c : cases) {
        const std::string log = init(c.name);
        EXPECT_NE(log.find(c.message), std::string::npos) << (c.name ? c.name : "(null)") << ": " << log;
        EXPECT_EQ(texpackEnabled(), 0);
    }
    // Here the folder exists but holds no usable name, which is reported differently from the
    // absent folder above and also leaves the packs disabled.
    put("data/texpacks/empty/readme.txt", "x");
    const std::string log = init("empty");
    EXPECT_NE(log.find("texpack: pack 'empty' has no <texture-number>.png files; no replacements"),
              std::string::npos)
        << log;
    EXPECT_EQ(texpackEnabled(), 0);
}

TEST_F(TexpackTest, NumberedNamesAndTheSelectionLine) {
    const char* root = "data/texpacks/p/";
    struct Name {
        const char* file;
        int texnum; // -1: ignored
    };
    // Leading zeros don't count ("00000000223" is 223), the extension matches in either case, and
    // the number must be all digits from 0 to 4095.
    const Name names[] = {
        {"0217.png", 217},        {"218.PNG", 218}, {"0.png", 0},      {"4095.Png", 4095},
        {"219.png.bak", -1},      {"220.jpg", -1},  {"-1.png", -1},    {"4096.png", -1},
        {"12a.png", -1},          {".png", -1},     {"221.x.png", -1}, {"222png", -1},
        {"00000000223.png", 223},
    };
    for (const Name& n : names) {
        put(std::string(root) + n.file, tst::pngSolid(1, 1, 0, 0, 0));
    }
    // Fingerprint files are counted apart: this one adds to the key count but not to the 6
    // replacements.
    put(std::string(root) + "fp/quillfern#00000010#2#1.png", tst::pngSolid(1, 1, 0, 0, 0));
    // A file in a stage folder counts twice in the log line, as one of the 6 replacements and as
    // the per-level override.
    put(std::string(root) + "7/230.png", tst::pngSolid(1, 1, 0, 0, 0));
    const std::string log = init("p");
    EXPECT_NE(log.find("texpack: using 'data/texpacks/p'"), std::string::npos) << log;
    // Five numbered and one per-stage file: 6 replacements besides one fingerprint key.
    EXPECT_NE(
        log.find("texpack: pack 'p' selected (6 replacements under data/texpacks/p, 1 per-level override, "
                 "1 fingerprint key, decode cap 2048)"),
        std::string::npos)
        << log;
    ASSERT_EQ(texpackEnabled(), 1);
    EXPECT_EQ(texpackFpCount(), 1);
    for (const Name& n : names) {
        if (n.texnum >= 0) {
            // Seeded with 7, so the 0 expected below must have been written by the lookup.
            uint32_t tag = 7;
            EXPECT_EQ(texpackLookup(n.texnum, &tag), 1) << n.file;
            EXPECT_EQ(tag, 0u) << n.file;
        }
    }
    // These are the numbers a laxer parser would take from the ignored names, such as 12 from
    // "12a.png" or 222 from "222png", plus both ends just outside the range.
    for (int missing : {-1, 1, 219, 220, 222, 4096, 12}) {
        EXPECT_EQ(texpackLookup(missing, nullptr), 0) << missing;
    }
    // The mods folder is preferred over data/texpacks.
    put("mods/p/textures/5.png", tst::pngSolid(1, 1, 0, 0, 0));
    // Selecting again replaces the earlier scan instead of merging with it: 5 is found now, while
    // 217, present only under data/texpacks, is gone.
    const std::string log2 = init("p");
    EXPECT_NE(log2.find("texpack: using 'mods/p/textures'"), std::string::npos) << log2;
    EXPECT_EQ(texpackLookup(5, nullptr), 1);
    EXPECT_EQ(texpackLookup(217, nullptr), 0);
    // Switching off hides the entries from lookups and from the fingerprint count but keeps them,
    // so switching on again finds 5 without another init.
    texpackSetActive(0);
    EXPECT_EQ(texpackLookup(5, nullptr), 0);
    EXPECT_EQ(texpackFpCount(), 0);
    texpackSetActive(1);
    EXPECT_EQ(texpackLookup(5, nullptr), 1);
}

TEST_F(TexpackTest, PerStageFileWinsOnlyWhileItsStageIsLoaded) {
    put("data/texpacks/p/217.png", tst::pngSolid(2, 2, 10, 0, 0));
    put("data/texpacks/p/33/217.png", tst::pngSolid(2, 2, 0, 33, 0));
    put("data/texpacks/p/256/217.png", tst::pngSolid(2, 2, 0, 0, 99)); // not a stage folder
    init("p");
    g_CurrentStageToLoad = 33;
    Img a = replacement(217);
    ASSERT_NE(a.px, nullptr);
    // The two candidate images differ in their colour bytes: green 33 is the stage file, red 10
    // the pack-wide one.
    EXPECT_EQ(a.px[1], 33);
    // For a per-stage file the tag is the stage plus one, 33 + 1 = 34. Pack-wide files give 0, as
    // checked for stage 9 below.
    EXPECT_EQ(a.tag, 34u);
    uint32_t tag = 0;
    EXPECT_EQ(texpackLookup(217, &tag), 1);
    EXPECT_EQ(tag, 34u);
    g_CurrentStageToLoad = 9;
    Img b = replacement(217);
    ASSERT_NE(b.px, nullptr);
    EXPECT_EQ(b.px[0], 10);
    EXPECT_EQ(b.tag, 0u);
    EXPECT_EQ(b.w, 2);
    EXPECT_EQ(b.opaque, 1);
}

TEST_F(TexpackTest, NoReplacementFlagsHoldPerStage) {
    put("data/texpacks/p/1.png", tst::pngSolid(1, 1, 1, 1, 1));
    put("data/texpacks/p/20/2.png", tst::pngSolid(1, 1, 1, 1, 1));
    init("p");
    g_CurrentStageToLoad = 20;
    EXPECT_EQ(texpackLookup(1, nullptr), 1);
    // The mark hides the texture from both the lookup and the image request, although its file is
    // still in the pack.
    texpackMarkVanilla(1);
    EXPECT_EQ(texpackLookup(1, nullptr), 0);
    EXPECT_EQ(replacement(1).px, nullptr);
    g_CurrentStageToLoad = 21; // another stage: the flags start again
    EXPECT_EQ(texpackLookup(1, nullptr), 1);
}

TEST_F(TexpackTest, DuplicatesKeepTheFirstInScanOrder) {
    put("data/texpacks/p/0217.png", tst::pngSolid(1, 1, 1, 0, 0));
    put("data/texpacks/p/217.png", tst::pngSolid(1, 1, 2, 0, 0));
    put("data/texpacks/p/4/5.png", tst::pngSolid(1, 1, 3, 0, 0));
    put("data/texpacks/p/4/05.png", tst::pngSolid(1, 1, 4, 0, 0));
    // Both spellings in each pair parse to the same number. In the messages, stage -1 stands for a
    // pack-wide file.
    const std::string log = init("p");
    EXPECT_NE(log.find("texpack: duplicate file for texture 217 (stage -1) in 'data/texpacks/p'; first wins"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("texpack: duplicate file for texture 5 (stage 4) in 'data/texpacks/p'; first wins"),
              std::string::npos)
        << log;
    // Four files were written, but the two losers are left out of the counts: one pack-wide and
    // one per-stage file remain.
    EXPECT_NE(log.find("(2 replacements under data/texpacks/p, 1 per-level override, 0 fingerprint keys"),
              std::string::npos)
        << log;
    Img a = replacement(217);
    ASSERT_NE(a.px, nullptr);
    EXPECT_EQ(a.px[0], 1); // "0217.png" sorts before "217.png"
    // Texture 5 exists only in folder 4, so that stage has to be loaded before it can be
    // requested.
    g_CurrentStageToLoad = 4;
    Img b = replacement(5);
    ASSERT_NE(b.px, nullptr);
    EXPECT_EQ(b.px[0], 4); // "05.png" before "5.png"
}

TEST_F(TexpackTest, FingerprintPaletteFallback) {
    const char* fp = "data/texpacks/p/fp/";
    // The fields after the name are checksum, format, size and an optional palette checksum. Name
    // and hex digits match in either case, and text after the palette's eight digits is ignored.
    // Each file that could answer a given case has its own width, so the width shows which one was
    // served.
    put(std::string(fp) + "a/b/QuillFern#DEADBEEF#2#1#00001234_any_suffix.png", tst::pngSolid(3, 1, 0, 0, 0));
    // Both palette-less ("#" sorts before "."): the first in scan order is kept.
    put(std::string(fp) + "quillfern#deadbeef#2#1#0.png", tst::pngSolid(4, 1, 0, 0, 0));
    put(std::string(fp) + "quillfern#deadbeef#2#1.png", tst::pngSolid(6, 1, 0, 0, 0));
    put(std::string(fp) + "quillfern#12#0#2.PNG", tst::pngSolid(5, 1, 0, 0, 0));
    put(std::string(fp) + ".hidden/quillfern#99#0#2.png", tst::pngSolid(7, 1, 0, 0, 0));
    put(std::string(fp) + "quillfern#zz#0#2.png", tst::pngSolid(8, 1, 0, 0, 0));
    put(std::string(fp) + "1/2/3/4/quillfern#77#0#2.png", tst::pngSolid(9, 1, 0, 0, 0));   // 5 levels
    put(std::string(fp) + "1/2/3/4/5/quillfern#78#0#2.png", tst::pngSolid(9, 1, 0, 0, 0)); // 6: too deep
    init("p");
    // Kept are deadbeef with palette 1234, deadbeef without one, 12 and 77. Dropped are the second
    // palette-less deadbeef, the hidden folder, the non-hex "zz" and the file six levels down.
    EXPECT_EQ(texpackFpCount(), 4);
    struct Case {
        uint32_t crc, pal;
        int fmt, siz;
        int width; // 0: none
    };
    // An exact palette match wins (width 3). Any other palette falls back to the palette-less file
    // (width 4), but a different size never matches, even with the right checksum and palette.
    const Case cases[] = {
        {0xDEADBEEF, 0x1234, 2, 1, 3},
        {0xDEADBEEF, 0x9999, 2, 1, 4},
        {0xDEADBEEF, 0, 2, 1, 4},
        {0xDEADBEEF, 0x1234, 2, 0, 0},
        {0x12, 0, 0, 2, 5},
        {0x12, 5, 0, 2, 5},
        {0x99, 0, 0, 2, 0},
        {0x77, 0, 0, 2, 9},
        {0x78, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // Seeded with -1, so the cases of width 0 also prove that a miss clears the width.
        int w = -1, h = -1, o = -1;
        const uint8_t* px = texpackFpReplacementPal(c.crc, c.fmt, c.siz, c.pal, &w, &h, &o);
        EXPECT_EQ(px != nullptr, c.width != 0) << std::hex << c.crc << " " << c.pal;
        EXPECT_EQ(w, c.width) << std::hex << c.crc << " " << c.pal;
    }
    int w = 0, h = 0, o = 0;
    EXPECT_NE(texpackFpReplacement(0x12, 0, 2, &w, &h, &o), nullptr);
}

TEST(TexpackCrc, WorkedByHand) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    const uint8_t one[4] = {0, 0, 0, 1};
    const uint8_t twoRows[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    const uint8_t twoWords[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    const uint8_t swapped[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    // twoRows and twoWords hold the same eight bytes, so 20 against 98 comes from the row layout
    // alone. For `one`, the single word gives 0 + (1 ^ 0) = 1 and the row end adds (1 ^ 0), making
    // 2. A row shorter than one 4-byte word, or a height of 0, gives 0.
    struct Case {
        const uint8_t* src;
        uint32_t bpl, height, stride, crc;
    };
    // Two rows (y = 1, then 0): 1 + ((1 ^ 0) ^ 1) = 1; rotl(1, 4) + 2 = 18, + 2 = 20.
    // One row of two words, x = 4 then 0: 0 + (2 ^ 4) = 6; 96 + 1 = 97; + 1 = 98.
    const Case cases[] = {
        {zero, 4, 1, 4, 0},      {one, 4, 1, 4, 2}, {twoRows, 4, 2, 4, 20},
        {twoWords, 8, 1, 8, 98}, {one, 3, 1, 4, 0}, {one, 4, 0, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texpackRiceCrc(c.src, c.bpl, c.height, c.stride), c.crc);
    }
    // The Glide form reads a word-swapped image: the swapped bytes give the plain form's value,
    // the plain bytes a byte-reversed word (0x01000000 + 0x01000000).
    EXPECT_EQ(texpackRiceCrcGlide(swapped, 8, 1, 8), 98u);
    EXPECT_EQ(texpackRiceCrcGlide(one, 4, 1, 4), 0x02000000u);
    EXPECT_EQ(texpackRiceCrcGlide(zero, 4, 1, 4), 0u);
}

TEST_F(TexpackTest, DecodeCapHalvesWithAnAlphaWeightedBox) {
    // The longer side decides how often both are halved. 4096 × 1024 needs one step, to 2048 ×
    // 512; 1 × 8192 needs two, 8192 to 4096 to 2048, and its width stays at 1 rather than reaching
    // 0.
    put("data/texpacks/p/1.png", tst::pngSolid(4096, 1024, 9, 9, 9));
    put("data/texpacks/p/2.png", tst::pngSolid(1, 8192, 9, 9, 9));
    // 2 × 2: (200,0,0,255) (0,0,200,0) / (100,50,0,255) (0,0,0,0): S = 510.
    // red (200·255 + 100·255 + 255) / 510 = 150; green (50·255 + 255) / 510 = 25; blue 0;
    // alpha (510 + 2) / 4 = 128. All transparent: plain average (4·8 + 2) / 4 = 8, alpha 0.
    put("data/texpacks/p/3.png",
        tst::pngRgba(2, 2, {200, 0, 0, 255, 0, 0, 200, 0, 100, 50, 0, 255, 0, 0, 0, 0}));
    put("data/texpacks/p/4.png", tst::pngRgba(2, 1, {8, 8, 8, 0, 8, 8, 8, 0}));
    init("p");
    Img a = replacement(1);
    EXPECT_EQ(a.w, 2048);
    EXPECT_EQ(a.h, 512);
    Img b = replacement(2);
    EXPECT_EQ(b.w, 1);
    EXPECT_EQ(b.h, 2048);
    // A cap of 1 brings both small images down to a single pixel, so one box step can be checked
    // by hand. The pack is selected again after each change of the cap; texture 2, 2048 high
    // above, then comes back at its full 8192.
    setenv("QF_TEXPACK_MAXDIM", "1", 1);
    init("p");
    Img c = replacement(3);
    ASSERT_NE(c.px, nullptr);
    ASSERT_EQ(c.w, 1);
    EXPECT_EQ(c.px[0], 150);
    EXPECT_EQ(c.px[1], 25);
    EXPECT_EQ(c.px[2], 0);
    EXPECT_EQ(c.px[3], 128);
    EXPECT_EQ(c.opaque, 0);
    Img d = replacement(4);
    ASSERT_NE(d.px, nullptr);
    EXPECT_EQ(d.px[0], 8);
    EXPECT_EQ(d.px[3], 0);
    setenv("QF_TEXPACK_MAXDIM", "-5", 1); // negative: no cap
    init("p");
    Img e = replacement(2);
    EXPECT_EQ(e.h, 8192);
    unsetenv("QF_TEXPACK_MAXDIM");
}

TEST_F(TexpackTest, UnreadableImageIsSkippedAndTriedAgain) {
    put("data/texpacks/p/1.png", "not a png at all");
    init("p");
    testing::internal::CaptureStderr();
    EXPECT_EQ(replacement(1).px, nullptr);
    testing::internal::GetCapturedStderr();
    // The file is replaced without another init: the scan's entry is still there, and the failed
    // decode must not have been remembered as final.
    put("data/texpacks/p/1.png", tst::pngSolid(3, 3, 1, 1, 1));
    EXPECT_NE(replacement(1).px, nullptr);
}

TEST_F(TexpackTest, HostImagesUpTo4096) {
    // Sixteen bytes are a 2 × 2 RGBA image; the 1 × 1 adds below read only the first pixel.
    std::vector<uint8_t> opaque(4 * 4, 255), clear(4 * 4, 0);
    EXPECT_EQ(texpackHostAdd(nullptr, 1, 1), -1);
    EXPECT_EQ(texpackHostAdd(opaque.data(), 0, 1), -1);
    EXPECT_EQ(texpackHostAdd(opaque.data(), 2, -1), -1);
    // Host numbers start at 0x10000, clear of the pack's 0 to 4095. The three refused adds above
    // used up no number.
    EXPECT_EQ(texpackHostAdd(opaque.data(), 2, 2), 0x10000);
    EXPECT_EQ(texpackHostAdd(clear.data(), 2, 2), 0x10001);
    for (int i = 2; i < 4096; i++) {
        ASSERT_EQ(texpackHostAdd(opaque.data(), 1, 1), 0x10000 + i);
    }
    EXPECT_EQ(texpackHostAdd(opaque.data(), 1, 1), -1); // the 4,097th
    // Host images need no pack.
    Img a = replacement(0x10000);
    // The same pointer comes back, so the pixels aren't copied and the caller must keep its buffer
    // alive while the image is registered.
    EXPECT_EQ(a.px, opaque.data());
    EXPECT_EQ(a.w, 2);
    EXPECT_EQ(a.opaque, 1);
    EXPECT_EQ(a.tag, 0u);
    // Nothing is passed in about opacity: it follows from the alpha bytes, all 0 in this image.
    EXPECT_EQ(replacement(0x10001).opaque, 0);
    EXPECT_EQ(texpackLookup(0x10000 + 4095, nullptr), 1);
    EXPECT_EQ(texpackLookup(0x10000 + 4096, nullptr), 0);
    texpackHostReset();
    EXPECT_EQ(texpackLookup(0x10000, nullptr), 0);
    EXPECT_EQ(texpackHostAdd(opaque.data(), 1, 1), 0x10000);
}

TEST_F(TexpackTest, RegistryMatchesTheMirrorAndRefusesWhenFull) {
    // These addresses serve only as keys and are never read through. The pair differs only in the
    // top digit, 8 against 7, and must count as one texture.
    const void* a = reinterpret_cast<const void*>(uintptr_t{0x80123450});
    const void* lowA = reinterpret_cast<const void*>(uintptr_t{0x70123450});
    texpackRegister(nullptr, 5);
    texpackRegister(a, 12);
    EXPECT_EQ(texpackTexNumFor(a), 12);
    EXPECT_EQ(texpackTexNumFor(lowA), 12);
    texpackRegister(lowA, 13); // the same texture: the number is replaced
    EXPECT_EQ(texpackTexNumFor(a), 13);
    EXPECT_EQ(texpackTexNumFor(reinterpret_cast<const void*>(uintptr_t{0x80123460})), -1);
    texpackBeginImport(a);
    EXPECT_EQ(texpackCurrentTexNum(), 13);
    // Null has no number, although it was registered with 5 above. It also clears the 13 left by
    // the previous import.
    texpackBeginImport(nullptr);
    EXPECT_EQ(texpackCurrentTexNum(), -1);

    // The entry made above would take one of the slots, and the fill below needs them all free.
    texpackRegistryReset();
    // Every slot taken (host addresses, 16 bytes apart), then one more: refused and logged once.
    static std::vector<uint8_t> block(16ull * TEXPACK_REG_SLOTS + 32);
    // The mask keeps the numbers within 0 to 4095. Slot 77 therefore holds 77, which the checks
    // below rely on.
    for (u32 i = 0; i < TEXPACK_REG_SLOTS; i++) {
        texpackRegister(block.data() + 16ull * i, static_cast<int>(i & 4095));
    }
    testing::internal::CaptureStderr();
    // Two refusals follow, at two new addresses, so that one log line proves the message isn't
    // repeated.
    texpackRegister(block.data() + 16ull * TEXPACK_REG_SLOTS, 1);
    texpackRegister(block.data() + 16ull * TEXPACK_REG_SLOTS + 16, 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texpackTexNumFor(block.data() + 16ull * TEXPACK_REG_SLOTS), -1);
    EXPECT_EQ(texpackTexNumFor(block.data() + 16ull * 77), 77);
    size_t lines = 0;
    for (size_t p = log.find("registry full"); p != std::string::npos; p = log.find("registry full", p + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 1u) << log;
    // A known address is still updated when full.
    texpackRegister(block.data() + 16ull * 77, 4000);
    EXPECT_EQ(texpackTexNumFor(block.data() + 16ull * 77), 4000);
    // The table is full at this point; emptying it keeps later registrations from being refused.
    texpackRegistryReset();
}

// Decoded images are kept within 512 MiB: 33 images of 16 MiB make one eviction, of the least
// recently used one.
TEST_F(TexpackTest, DecodedImagesStayWithinTheBudget) {
    // At four bytes a pixel, 2048 × 2048 makes 16 MiB, and that size is just within the default
    // cap, so nothing is halved.
    const std::string png = tst::pngSolid(2048, 2048, 5, 6, 7);
    for (int i = 0; i < 33; i++) {
        put("data/texpacks/p/" + std::to_string(i) + ".png", png);
    }
    init("p");
    testing::internal::CaptureStderr();
    // The counters run on from earlier tests, so evictions and decodes are compared with a
    // snapshot. The resident bytes are compared outright, which needs the selection above to start
    // with no decoded image held.
    const TexpackStats before = texpackStats();
    ASSERT_NE(replacement(0).px, nullptr);
    ASSERT_NE(replacement(1).px, nullptr);
    // Asking for 0 again after each new image leaves 1 as the oldest. If eviction followed decode
    // order instead of use, 0 would be the one to go.
    for (int i = 2; i < 32; i++) {
        ASSERT_NE(replacement(i).px, nullptr);
        ASSERT_NE(replacement(0).px, nullptr); // 0 stays the most recent
    }
    EXPECT_EQ(texpackStats().evictions, before.evictions);
    EXPECT_EQ(texpackStats().resident_bytes, 32ull * 2048 * 2048 * 4); // exactly 512 MiB: kept
    // The 33rd image would bring the total to 528 MiB, so exactly one 16 MiB image has to leave.
    ASSERT_NE(replacement(32).px, nullptr);
    EXPECT_EQ(texpackStats().evictions, before.evictions + 1);
    EXPECT_LE(texpackStats().resident_bytes, TEXPACK_BUDGET_BYTES);
    const u32 decodes = texpackStats().decodes;
    // 0 is checked before 1 on purpose: decoding 1 again exceeds the budget once more and evicts
    // another image.
    ASSERT_NE(replacement(0).px, nullptr);
    EXPECT_EQ(texpackStats().decodes, decodes); // still resident
    ASSERT_NE(replacement(1).px, nullptr);
    EXPECT_EQ(texpackStats().decodes, decodes + 1); // was evicted: decoded again
    testing::internal::GetCapturedStderr();
}
