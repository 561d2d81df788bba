// Text banks in the JP program: the shared banks loaded at boot from a synthetic cartridge,
// the stage and briefing banks, lookups at the edges of the id range, the stale-bank check,
// the stage-to-bank table and the Japanese glyph cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/system_testhooks.h"
#include "cart/romdata.h"
#include "cartridge.h"
#include "core/memp.h"
#include "core/token.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "kernel/dram.h"
#include "kernel/tlbmanage.h"
#include "romdata_builder.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr u32 kAreaStart = 0x70050000;
// This build's Japanese font on the cartridge (image offsets).
constexpr u32 kSingleFont = 0x118660;
constexpr u32 kDoubleFont = 0x123D60;

template <typename F> std::string logOf(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

std::string text(const u8* p) {
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string("(null)");
}

std::string pattern(size_t n, u8 seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        s[i] = static_cast<char>(seed + i * 7);
    }
    return s;
}

// A bank of 1,024 slots with texts in its first and last slot.
std::string bigBank(const std::string& first, const std::string& last) {
    tst::TextBankBuilder b(LANG_SLOTS);
    b.text(0, first).text(LANG_SLOTS - 1, last);
    return b.build();
}

// The shared banks (38 to 44), a stage bank (11) and a briefing bank (2) under their JP file
// names, and glyphs of the Japanese font, on a mapped synthetic cartridge; console memory and
// the banks as the boot leaves them. `files` replaces banks by file name or adds others.
struct World {
    tst::TempDir dir;
    std::string oldCwd = fs::current_path().string();

    explicit World(std::vector<std::pair<std::string, std::string>> files = {}) {
        fs::create_directories(dir.file("data"));
        sysTestSetExeDir(dir.file("exe").c_str());
        EXPECT_EQ(chdir(dir.path().c_str()), 0);

        tst::CartridgeBuilder c(tst::kCartJpn);
        u32 at = 0x200000;
        int row = 1;
        const auto place = [&](const char* name, std::string bytes) {
            for (auto it = files.begin(); it != files.end(); ++it) {
                if (it->first == name) {
                    bytes = it->second;
                    files.erase(it);
                    break;
                }
            }
            file_resource_table[row].filename = name;
            file_resource_table[row].hw_address = tst::kCartBase + at;
            at = (c.placeCompressed(at, bytes) + 15) & ~15u;
            row++;
        };
        place("LgunJ", bigBank("gun first", "gun last"));
        for (const char* n : {"LtitleJ", "LmpmenuJ", "LpropobjJ", "LmpweaponsJ", "LoptionsJ"}) {
            place(n, tst::TextBankBuilder(4).text(1, std::string(n) + " one").build());
        }
        place("LmiscJ", bigBank("misc first", "misc last"));
        place("LdamJ", tst::TextBankBuilder(8).text(3, "dam three").build());
        place("LarchJ", tst::TextBankBuilder(2).text(0, "brief zero").text(1, "brief one").build());
        names_.reserve(files.size());
        while (!files.empty()) {
            names_.push_back(files.front().first);
            place(names_.back().c_str(), files.front().second);
        }
        file_resource_table[row].filename = nullptr;
        file_resource_table[row].hw_address = tst::kCartBase + at;

        // Single width: key 0x80 (code point 0x100); double width: key 0x1080 (0x2100).
        c.placeRaw(kSingleFont + 0x80 * 96, pattern(96, 1));
        c.placeRaw(kDoubleFont + 0x80 * 128, pattern(128, 2));
        EXPECT_TRUE(c.write(dir.file("data/tamro.jpn-final.z64")));
        EXPECT_TRUE(tst::writeEmptySidecars(dir.file("data"), "jpn-final"));
        EXPECT_EQ(romdataInit(), 0);
        dramReserve();
        tokenSetString("");
        mempCheckMemflagTokens(kAreaStart, tlbmanageGetTlbAllocatedBlock() - kAreaStart);
        mempResetBank(MEMPOOL_PERMANENT);
        mempResetBank(MEMPOOL_STAGE);
        obInit();
    }
    ~World() {
        romdataDestroy();
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }

  private:
    std::vector<std::string> names_; // the added files' names, as the file table points at them
};

} // namespace

TEST(Language, BootLoadsTheSharedBanksAndLooksUpBothEndsOfTheIdRange) {
    World w;
    const std::string log = logOf([] { langInit(); });
    EXPECT_THAT(log, Not(HasSubstr("lang:")));
    struct Case {
        s32 id;
        const char* text;
    };
    const Case cases[] = {
        {38 * 1024, "gun first"},
        {38 * 1024 + 1023, "gun last"},
        {39 * 1024 + 1, "LtitleJ one"},
        {43 * 1024 + 1, "LoptionsJ one"},
        {44 * 1024, "misc first"},
        {0xB3FF, "misc last"},     // the last valid id
        {0xB400, "(null)"},        // the first invalid one
        {44 * 1024 + 5, "(null)"}, // a slot without text
        {39 * 1024 + 0, "(null)"},
        {11 * 1024 + 3, "(null)"}, // a stage bank not loaded
        {0, "(null)"},
        {-1, "(null)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(langGet(c.id)), c.text) << c.id;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(langGetOrEmpty(0xB400)), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(langGetOrEmpty(0xB3FF)), "misc last");
    // The shared banks live in the permanent bank.
    for (s32 b = 38; b <= 44; b++) {
        EXPECT_TRUE(dramIsConsolePtr(g_LangBanks[b])) << b;
    }
    // The glyph cache: allocated, empty.
    ASSERT_NE(g_JpnCacheCacheItems, nullptr);
    ASSERT_TRUE(dramIsConsolePtr(g_JpnCharCachePixels));
    for (s32 i = 0; i < LANG_JPN_CACHE_ITEMS; i++) {
        ASSERT_EQ(g_JpnCacheCacheItems[i], 0xFFFC) << i;
    }
}

TEST(Language, StageAndBriefingBanksComeAndGo) {
    World w;
    langInit();
    langLoadToAddr(11);
    EXPECT_EQ(text(langGet(11 * 1024 + 3)), "dam three");
    langClearBank(11);
    EXPECT_EQ(text(langGet(11 * 1024 + 3)), "(null)");

    u8* buf = static_cast<u8*>(mempAllocBytesInBank(512, MEMPOOL_STAGE));
    langLoadToBank(2, buf, 512);
    EXPECT_EQ(g_LangBanks[2], buf);
    EXPECT_EQ(text(langGet(2 * 1024 + 1)), "brief one");
    langClearBank(2);
    EXPECT_EQ(text(langGet(2 * 1024 + 1)), "(null)");

    // A buffer too small for the bank loads nothing and leaves the bank unset.
    u8* tiny = static_cast<u8*>(mempAllocBytesInBank(16, MEMPOOL_STAGE));
    const std::string log = logOf([&] { langLoadToBank(2, tiny, 16); });
    EXPECT_THAT(log, HasSubstr("lang: text bank LarchJ did not load"));
    EXPECT_EQ(g_LangBanks[2], nullptr);
    EXPECT_EQ(text(langGet(2 * 1024 + 1)), "(null)");

    // A bank whose file is not on the cartridge.
    const std::string missing = logOf([] { langLoadToAddr(5); });
    EXPECT_THAT(missing, HasSubstr("LaztJ"));
    EXPECT_EQ(g_LangBanks[5], nullptr);
}

TEST(Language, AReusedBankGivesAnEmptyTextAndEightWarnings) {
    World w;
    langInit();
    langLoadToAddr(11);
    // The stage bank's memory is reused: its slot 3 now reads as a large offset.
    const u32 junk = 0x00012345;
    memcpy(g_LangBanks[11] + 12, &junk, 4);
    langResetWarningsForTest();
    std::vector<const u8*> results;
    const std::string log = logOf([&] {
        for (int i = 0; i < 10; i++) {
            results.push_back(langGet(11 * 1024 + 3));
        }
    });
    for (const u8* r : results) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[0], 0);
    }
    size_t warnings = 0;
    for (size_t at = log.find("D582: langGet stale bank: slot 0x2c03 bank 11 offset 0x12345");
         at != std::string::npos; at = log.find("D582:", at + 1)) {
        warnings++;
    }
    EXPECT_EQ(warnings, 8u);
}

// Texts are outside data (a mod's banks): a slot past a bank's table, or a text past its loaded
// size or running to its end without the terminator, reads as an empty text, as a reused bank's
// does, and never as what lies beyond the bank; each such bank is named once in the log.
TEST(Language, TextsOutsideTheirBankReadAsEmpty) {
    // Bank 2 leaves its table and texts in the briefing buffer: slot 5's text at 24 + 12,328.
    const std::string stale = "STALE TEXT FROM AN EARLIER BANK";
    const std::string earlier =
        tst::TextBankBuilder(6).text(0, std::string(12327, 'x')).text(5, stale).build();
    // Bank 11 is 11 bytes: one slot and "HELLO!".
    const std::string tiny = tst::TextBankBuilder(1).text(0, "HELLO!").build();
    // Bank 12's last text runs to its end: its terminator is cut off.
    std::string cut = tst::TextBankBuilder(3).text(0, "zero").text(1, "one").text(2, "TAIL").build();
    cut.pop_back();
    // Bank 13's slot 2 holds an offset past its 21 bytes; slot 3 lies among its texts.
    const std::string far =
        tst::TextBankBuilder(3).text(0, "zero").text(1, "one").rawWord(2, 0x40000000).build();
    ASSERT_EQ(earlier.size(), 24u + 12328 + stale.size() + 1);
    ASSERT_EQ(tiny.size(), 11u);
    ASSERT_EQ(far.size(), 21u);
    World w({{"LarchJ", earlier}, {"LdamJ", tiny}, {"LdepoJ", cut}, {"LdestJ", far}});
    langInit();
    langResetWarningsForTest();
    constexpr s32 kBuf = 16384;
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(kBuf, MEMPOOL_STAGE));
    std::memset(buf, 'Q', kBuf);
    langLoadToBank(2, buf, kBuf);
    ASSERT_EQ(text(langGet(2 * 1024 + 5)), stale);
    langClearBank(2);
    langLoadToBank(11, buf, kBuf);
    ASSERT_EQ(g_LangBanks[11], buf);
    u8* cutBuf = static_cast<u8*>(mempAllocBytesInBank(4096, MEMPOOL_STAGE));
    std::memset(cutBuf, 'Q', 4096);
    langLoadToBank(12, cutBuf, 4096);
    langLoadToAddr(13);

    struct Case {
        const char* what;
        s32 id;
        const char* text;
    };
    const Case cases[] = {
        {"the tiny bank's one text", 11 * 1024, "HELLO!"},
        {"a slot past the tiny bank, 12,341 bytes before the earlier text", 11 * 1024 + 5, ""},
        {"the next slot past it", 11 * 1024 + 1, ""},
        {"the last slot a bank may have", 11 * 1024 + 1023, ""},
        {"a text before the cut one", 12 * 1024 + 1, "one"},
        {"a text running to the bank's end", 12 * 1024 + 2, ""},
        {"a text ending on the bank's last byte", 13 * 1024 + 1, "one"},
        {"an offset past the bank's end", 13 * 1024 + 2, ""},
        {"a slot among the texts", 13 * 1024 + 3, ""},
    };
    std::string log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u8* got = nullptr;
        log += logOf([&] { got = langGet(c.id); });
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(text(got), c.text);
    }
    // Once more: no more lines.
    log += logOf([] {
        langGet(11 * 1024 + 5);
        langGet(12 * 1024 + 2);
    });
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            n++;
        }
        return n;
    };
    EXPECT_EQ(count("[WARN ] D582: langGet text 0x2c05 lies outside bank 11 (a table of 4 bytes, 11 "
                    "bytes in all); such texts read as empty"),
              1u)
        << log;
    EXPECT_EQ(count("D582: langGet text 0x3002 lies outside bank 12 (a table of 12 bytes, 25 bytes in all)"),
              1u)
        << log;
    EXPECT_EQ(count("D582: langGet text 0x3402 lies outside bank 13 (a table of 8 bytes, 21 bytes in all)"),
              1u)
        << log;
    EXPECT_EQ(count("D582:"), 3u) << log;
}

TEST(Language, BanksOutsideMappedMemoryReadAsNull) {
    // A bank address that is neither console memory nor the cartridge window.
    static u8 heapBank[16] = {0, 0, 0, 8, 'x', 0};
    g_LangBanks[7] = heapBank;
    EXPECT_EQ(langGet(7 * 1024), nullptr);
    g_LangBanks[7] = nullptr;
}

TEST(Language, GlyphsComeFromTheFontOnTheCartridge) {
    World w;
    langInit();
    const u8* single = reinterpret_cast<const u8*>(langGetJpnCharPixels(0x100));
    // The last free item takes a miss.
    EXPECT_EQ(single, reinterpret_cast<const u8*>(g_JpnCharCachePixels) + 123 * 96);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(single), 96), pattern(96, 1));
    EXPECT_EQ(g_JpnCacheCacheItems[123], (0x80 << 2) | 2);

    const u8* dbl = reinterpret_cast<const u8*>(langGetJpnCharPixels(0x2100));
    // Two adjacent free items: 121 and 122 (123 is taken).
    EXPECT_EQ(dbl, reinterpret_cast<const u8*>(g_JpnCharCachePixels) + 121 * 96);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbl), 128), pattern(128, 2));
    EXPECT_EQ(g_JpnCacheCacheItems[121], (0x1080 << 2) | 2);
    EXPECT_EQ(g_JpnCacheCacheItems[122], (0x1080 << 2) | 2);
}

TEST(Language, StagesMapToTheirBanks) {
    struct Case {
        LEVELID stage;
        s32 bank;
    };
    const Case cases[] = {
        {LEVELID_BUNKER1, 30}, {LEVELID_SILO, 34},     {LEVELID_STATUE, 35},   {LEVELID_CONTROL, 8},
        {LEVELID_ARCHIVES, 2}, {LEVELID_TRAIN, 36},    {LEVELID_FRIGATE, 13},  {LEVELID_BUNKER2, 29},
        {LEVELID_AZTEC, 5},    {LEVELID_STREETS, 25},  {LEVELID_DEPOT, 12},    {LEVELID_COMPLEX, 26},
        {LEVELID_EGYPT, 10},   {LEVELID_DAM, 11},      {LEVELID_FACILITY, 3},  {LEVELID_RUNWAY, 28},
        {LEVELID_SURFACE, 31}, {LEVELID_JUNGLE, 18},   {LEVELID_TEMPLE, 14},   {LEVELID_CAVERNS, 7},
        {LEVELID_CRADLE, 9},   {LEVELID_SURFACE2, 32}, {LEVELID_BASEMENT, 17}, {LEVELID_STACK, 4},
        {LEVELID_LIBRARY, 1},  {LEVELID_CAVES, 23},    {LEVELID_CUBA, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(langGetLangBankIndexFromStagenum(c.stage), c.bank) << c.stage;
    }
    s32 bank = 0;
    const std::string log = logOf([&] { bank = langGetLangBankIndexFromStagenum(static_cast<LEVELID>(90)); });
    EXPECT_EQ(bank, 11);
    EXPECT_THAT(log, HasSubstr("[ERROR] D988: no text bank for level 90; using default bank"));
}

TEST(Language, TheJpProgramReadsEnglishOrJapaneseFiles) {
    EXPECT_EQ(j_text_trigger, 1);
    struct Case {
        s32 bank;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {1, "LameE", "LameJ"},
        {8, "LarecE", "LarecJ"},
        {29, "LsevbE", "LsevbJ"},
        {32, "LsevxbE", "LsevxbJ"},
        {42, "LmpweaponsE", "LmpweaponsJ"},
        {44, "LmiscE", "LmiscJ"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LnameX_lookuptable[c.bank][0], c.english);
        EXPECT_STREQ(LnameX_lookuptable[c.bank][1], c.japanese);
    }
}

// ---- the glyph cache on its own storage -------------------------------------------------

namespace {

struct Cache {
    u32 pixels[LANG_JPN_CACHE_ITEMS * 24] = {};
    u16 items[LANG_JPN_CACHE_ITEMS];
    Cache() {
        for (u16& i : items) {
            i = LANG_JPN_ITEM_EMPTY;
        }
        g_JpnCharCachePixels = pixels;
        g_JpnCacheCacheItems = items;
    }
    ~Cache() {
        g_JpnCharCachePixels = nullptr;
        g_JpnCacheCacheItems = nullptr;
    }
    const void* slot(int i) const { return reinterpret_cast<const u8*>(pixels) + 96 * i; }
    u16 key(int i) const { return items[i] >> 2; }
    u16 age(int i) const { return items[i] & 3; }
};

constexpr s32 kA = 0x0100, kB = 0x0200, kC = 0x0300; // keys 0x80, 0x100, 0x180

} // namespace

TEST(LanguageGlyphCache, AGlyphNotDrawnForTwoTicksIsReplacedByTheNextMiss) {
    Cache c;
    EXPECT_EQ(langGetJpnCharPixels(kA), c.slot(123));
    langTick(); // A: age 1
    EXPECT_EQ(langGetJpnCharPixels(kB), c.slot(122));
    langTick(); // A: age 0 (free, its bitmap still there), B: age 1
    EXPECT_EQ(c.age(123), 0);
    EXPECT_EQ(c.key(123), 0x80);
    EXPECT_EQ(langGetJpnCharPixels(kC), c.slot(123));
    EXPECT_EQ(c.key(123), 0x180);
    // A comes back as a miss into the last free item.
    EXPECT_EQ(langGetJpnCharPixels(kA), c.slot(121));
}

TEST(LanguageGlyphCache, AGlyphDrawnEveryFrameNeverAgesOut) {
    Cache c;
    for (int frame = 0; frame < 10; frame++) {
        EXPECT_EQ(langGetJpnCharPixels(kA), c.slot(123));
        EXPECT_EQ(c.age(123), 2);
        langTick();
    }
    EXPECT_EQ(langGetJpnCharPixels(kB), c.slot(122));
}

TEST(LanguageGlyphCache, DoubleWidthNeedsTwoAdjacentFreeItems) {
    Cache c;
    // Every other item in use: free items are scattered.
    for (int i = 0; i < LANG_JPN_CACHE_ITEMS; i += 2) {
        c.items[i] = static_cast<u16>(((0x200 + i) << 2) | 2);
    }
    const std::vector<u16> before(c.items, c.items + LANG_JPN_CACHE_ITEMS);
    EXPECT_EQ(langGetJpnCharPixels(0x2000 | kA), c.slot(0));
    EXPECT_EQ(std::vector<u16>(c.items, c.items + LANG_JPN_CACHE_ITEMS), before);
    // A single-width glyph still finds a free item: the last one.
    EXPECT_EQ(langGetJpnCharPixels(kA), c.slot(123));

    // Freeing item 50 makes 49, 50 and 51 free: the last item whose next is also free is 50.
    c.items[50] = LANG_JPN_ITEM_EMPTY;
    EXPECT_EQ(langGetJpnCharPixels(0x2000 | kB), c.slot(50));
    EXPECT_EQ(c.key(50), 0x1100);
    EXPECT_EQ(c.key(51), 0x1100);
    EXPECT_EQ(c.age(49), 0);
    langTick();
    EXPECT_EQ(langGetJpnCharPixels(0x2000 | kB), c.slot(50));
    EXPECT_EQ(c.age(50), 2);
    EXPECT_EQ(c.age(51), 2);
}

TEST(LanguageGlyphCache, AFullCacheGivesTheFirstSlot) {
    Cache c;
    for (int i = 0; i < LANG_JPN_CACHE_ITEMS; i++) {
        c.items[i] = static_cast<u16>(((0x400 + i) << 2) | 1);
    }
    EXPECT_EQ(langGetJpnCharPixels(kA), c.slot(0));
    EXPECT_EQ(c.key(0), 0x400);
    EXPECT_EQ(c.age(0), 1);
    // A hit refreshes its item's age.
    EXPECT_EQ(langGetJpnCharPixels((0x400 + 7) << 1), c.slot(7));
    EXPECT_EQ(c.age(7), 2);
}
