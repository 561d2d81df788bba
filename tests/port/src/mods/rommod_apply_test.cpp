// The mod applied: the mod area in the cartridge window, the queries of cartridge reads, the
// file-table patches, the overrides, and the live swap at a stage load (QF_MODSWAP too).
// The arena is decided once per process, so each test runs the start-up it needs.
#include "mods/rommod.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cart/romdata.h"
#include "fileentry.h"
#include "game/file/ob.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/menu_briefing.h"
#include "fixtures.h"
#include "mods/rommod_state.h"
#include "process.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Drives the mod loader on a built cartridge image: a test writes mods under data/mods, requests
// one or scripts a swap, and then reads the file table, the window queries and the stderr log.
// World supplies the image, the hash every manifest carries and two rows a mod can replace. The
// file table, the loader's variables and QF_MODSWAP are global, so each test sets or unsets that
// variable before it builds its World, and World's destructor resets the loader. A rommodRequest
// call comes before start(), since the mapping makes room for the mod requested by then; swaps are
// applied after it.
constexpr u32 kArena = 16777216;

// Casts const away for a call that takes char*; the arguments are literals, so nothing may write
// through the result.
char* name(const char* s) {
    return const_cast<char*>(s);
}

// A data folder whose base image is built and hashed first, mods written into data/mods.
struct World : tst::DataFolder {
    tst::CartridgeBuilder cart{tst::kCartJpn};
    std::string sha1;
    std::unique_ptr<tst::MappedCartridge> mapped;

    // The image is written before it is hashed, and the hash must be ready before mod() is called,
    // because mod() copies it into the manifest.
    World() {
        EXPECT_TRUE(cart.write(data("tamro.jpn-final.z64")));
        // sha1sum prints 40 hex digits and then the file name, so the first 40 characters are the
        // whole digest.
        const tst::ProcessResult r = tst::runProcess({"/usr/bin/sha1sum", data("tamro.jpn-final.z64")});
        sha1 = r.out.substr(0, 40);
        // Two rows of the file table the mods replace.
        file_resource_table[5].filename = "LsynE";
        // The two rows lie back to back: row 5 covers 0x100000 to 0x10003F and row 6 starts at
        // 0x100040.
        file_resource_table[5].hw_address = tst::kCartBase + 0x100000;
        resource_lookup_data_array[5].rom_size = 0x40;
        file_resource_table[6].filename = "PsynZ";
        file_resource_table[6].hw_address = tst::kCartBase + 0x100040;
        resource_lookup_data_array[6].rom_size = 0x40;
    }
    // The body runs before the members are destroyed, so the loader is reset while the cartridge
    // is still mapped.
    ~World() { rommodResetState(); }

    // `rest` is pasted as raw JSON behind the fixed members. It needs at least one member and no
    // comma at either end, since the manifest reader refuses a trailing comma. The paths in
    // `files` are relative to the mod's folder, not to .import.
    void mod(const std::string& n, const std::string& rest,
             const std::vector<std::pair<std::string, std::string>>& files = {}) const {
        const std::string dir = data("mods/" + n);
        fs::create_directories(dir + "/.import");
        const std::string manifest = "{\"base_rom_size\": " + std::to_string(cart.image().size()) +
                                     ", \"base_rom_sha1\": \"" + sha1 +
                                     "\", \"region\": \"jpn-final\", \"importer_version\": 3, " + rest + "}";
        EXPECT_TRUE(tst::writeFile(dir + "/.import/mod.json", manifest));
        for (const auto& [rel, bytes] : files) {
            EXPECT_TRUE(tst::writeFile(dir + "/" + rel, bytes));
        }
    }
    // A files-only mod replacing row 5 with `bytes`.
    void filesMod(const std::string& n, const std::string& bytes, const std::string& rename = "") const {
        // The optional member brings its own leading comma, so an empty rename leaves the JSON
        // well formed.
        const std::string extra = rename.empty() ? "" : ", \"rename\": \"" + rename + "\"";
        // The size in the manifest is taken from `bytes`, so the two agree: "MODDED-BYTES" is
        // declared as 12.
        mod(n,
            "\"rom_size\": 4096, \"files\": [{\"counter\": 0, \"table_index\": 5, \"size\": " +
                std::to_string(bytes.size()) + ", \"file\": \"f.bin\"" + extra + "}]",
            {{"f.bin", bytes}});
    }
    // Maps the cartridge as the start-up does (after any request), with the mod area.
    std::string start() {
        // The mapping is stored in the World and not in the lambda, so that table addresses stay
        // readable after this returns.
        return tst::stderrOf([&] { mapped = std::make_unique<tst::MappedCartridge>(*this, nullptr); });
    }
};

// Reads a row the way the game does, with the table's address used as a host pointer. It needs
// start() to have run, since the address means nothing until the cartridge is mapped. The length
// comes from rom_size, so a patch that moved the address but kept the old size would show up as a
// different string.
std::string rowBytes(int row) {
    const u8* p = reinterpret_cast<const u8*>(static_cast<uintptr_t>(file_resource_table[row].hw_address));
    return std::string(reinterpret_cast<const char*>(p), resource_lookup_data_array[row].rom_size);
}

TEST(RommodArea, NothingIsReservedWithoutModsOrASwap) {
    unsetenv("QF_MODSWAP");
    World w;
    // World has written a base image but no mod, so an image alone must not cause a reservation.
    EXPECT_EQ(rommodReserveSize(), 0u);
    EXPECT_EQ(rommodCartExtent(), 0u);
    EXPECT_EQ(rommodTotalSize(), 0u);
    EXPECT_EQ(rommodRedirectCartAddr(tst::kCartBase, 16), 0u);
    EXPECT_EQ(rommodServesCartAddr(tst::kCartBase), 0);
}

TEST(RommodArea, AnImportedModReservesTheArena) {
    unsetenv("QF_MODSWAP");
    World w;
    w.filesMod("one", "12345");
    EXPECT_EQ(rommodReserveSize(), kArena);
    EXPECT_EQ(rommodReserveSize(), kArena) << "decided once";
}

TEST(RommodArea, TheRequestedModIsPlacedAndItsRowsPatchedOnce) {
    unsetenv("QF_MODSWAP");
    World w;
    w.filesMod("good", "MODDED-BYTES", "LmodE");
    // The request runs inside the capture, and only the absence of an error line is required of
    // its output.
    ASSERT_EQ(tst::stderrOf([] { EXPECT_EQ(rommodRequest("good"), 0); }).find("[ERROR]"), std::string::npos);
    const std::string log = w.start();
    EXPECT_THAT(log, HasSubstr("[INFO ] rommod: mod ROM at 0x"));
    const u32 base = rommodRomBase();
    ASSERT_NE(base, 0u);
    // The area follows the image and the sidecars; the arena follows the mod.
    EXPECT_GE(base, tst::kCartBase + romdataGetRomSize());
    // The extent is the mod plus the arena behind it, while the total size counts the mod's bytes
    // alone.
    EXPECT_EQ(rommodCartExtent(), kArena + s_romSize);
    EXPECT_EQ(rommodTotalSize(), s_romSize);
    // The served range is half open: base is the first address inside, base + s_romSize the first
    // one outside.
    EXPECT_EQ(rommodServesCartAddr(base), 1);
    EXPECT_EQ(rommodServesCartAddr(base + s_romSize), 0);
    EXPECT_EQ(rommodServesCartAddr(base - 1), 0);
    EXPECT_EQ(romdataCartAddrValid(base, s_romSize), 1) << "the window counts the mod area";

    const std::string patch = tst::stderrOf([] { rommodPatchTable(); });
    EXPECT_THAT(patch, HasSubstr("[INFO ] rommod: table patched (1 entries, 0 model headers, for 'good')\n"));
    // The row points at the very start of the mod area because the mod has a single file.
    EXPECT_EQ(file_resource_table[5].hw_address, base);
    EXPECT_STREQ(file_resource_table[5].filename, "LmodE");
    EXPECT_EQ(rowBytes(5), "MODDED-BYTES");
    // The lookup goes by the name now in the table, so the new name must lead to the same row
    // index, 5.
    EXPECT_EQ(fileGetIndex(name("LmodE")), 5);
    EXPECT_EQ(rommodFilePresent("LmodE"), 1);
    EXPECT_EQ(rommodFilePresent("LsynE"), 0) << "renamed away";
    EXPECT_EQ(tst::stderrOf([] { rommodPatchTable(); }), "") << "a second call changes nothing";
}

TEST(RommodArea, MemoryTokensAreReplacedByStage) {
    unsetenv("QF_MODSWAP");
    World w;
    // Stage 33's row and a stage the table does not hold.
    w.mod("tokens",
          "\"rom_size\": 0, \"memstrings\": {\"rows\": [{\"id\": 33, \"tokens\": \"-ml0 -me0 -mgfx99 "
          "-mvtx50 -mt600 -ma300\"}, {\"id\": 77, \"tokens\": \"-ma1\"}]}");
    // The mod has no files, so its tokens can be patched without mapping the cartridge. Only one
    // of its two ids has a row in the table, hence 1/2 in the log.
    ASSERT_EQ(rommodRequest("tokens"), 0);
    const std::string log = tst::stderrOf([] { rommodPatchTable(); });
    EXPECT_THAT(log, HasSubstr("[INFO ] rommod: memory tokens patched (1/2 rows)\n"));
    const char* stage33 = nullptr;
    for (const memallocstringentry& e : memallocstringtable) {
        if (e.stage == 33) {
            // The search ends at the first row for stage 33, so that is the row whose string is
            // compared.
            stage33 = e.string;
            break;
        }
    }
    ASSERT_NE(stage33, nullptr);
    EXPECT_STREQ(stage33, "-ml0 -me0 -mgfx99 -mvtx50 -mt600 -ma300");
}

TEST(RommodOverrides, WithoutAndWithAMod) {
    unsetenv("QF_MODSWAP");
    World w;
    // These are the values with no mod active; -1 stands for no override, and the texture cap
    // returns the number it was given.
    EXPECT_EQ(rommodCastBufSize(), 0x25000u);
    EXPECT_EQ(rommodItemBufSize(), 0x23000u);
    EXPECT_EQ(rommodPermanentExtra(), 0u);
    EXPECT_EQ(rommodDamageGlobal(), 1.0f);
    EXPECT_EQ(rommodAmmoPickupOverride(3), -1);
    EXPECT_EQ(rommodTextureCap(3001), 3001u);

    w.mod("cfg", "\"rom_size\": 0, \"limits\": {\"cast_buf\": 151553, \"item_buf\": 100}, \"modconfig\": "
                 "{\"damage\": {\"global\": 2.5}, \"pickupqty\": [{\"type\": 3, \"qty\": 9}, {\"type\": 40, "
                 "\"qty\": 1}, {\"type\": 4}]}");
    ASSERT_EQ(rommodRequest("cfg"), 0);
    EXPECT_EQ(rommodCastBufSize(), 0x25040u) << "0x25001 rounded up to 64";
    EXPECT_EQ(rommodItemBufSize(), 0x23000u) << "a smaller request keeps the default";
    EXPECT_EQ(rommodPermanentExtra(), 0x10000u);
    EXPECT_EQ(rommodDamageGlobal(), 2.5f);
    EXPECT_EQ(rommodAmmoPickupOverride(3), 9);
    // The manifest has a row for type 4 but no qty in it, which counts as no override. Type 30 and
    // the negative type have no row at all.
    EXPECT_EQ(rommodAmmoPickupOverride(4), -1);
    EXPECT_EQ(rommodAmmoPickupOverride(30), -1);
    EXPECT_EQ(rommodAmmoPickupOverride(-1), -1);
}

TEST(RommodSwap, BriefingTextLoadSwapsFirst) {
    // Here "first" is the name of the mod written below, not a word for its position.
    setenv("QF_MODSWAP", "first", 1);
    World w;
    w.filesMod("first", "FIRST");
    w.start();
    // The test does not call rommodSwapApply: loading the briefing text has to carry out the
    // scripted swap by itself.
    const std::string log = tst::stderrOf([] { load_briefing_text_for_stage(); });
    EXPECT_THAT(log,
                HasSubstr("[INFO ] rommod: live swap '(none)' -> 'first' (stage load or briefing, D1043)\n"));
    EXPECT_STREQ(rommodActiveName(), "first");
    EXPECT_EQ(rowBytes(5), "FIRST");
}

TEST(RommodSwap, ScriptedSwapsOneAtEachStageLoad) {
    // Each rommodSwapApply call takes the next name from this list, and "none" stands for the game
    // without a mod.
    setenv("QF_MODSWAP", "first,none,second", 1);
    World w;
    w.filesMod("first", "FIRST");
    w.filesMod("second", "SECOND-MOD");
    const std::string vanilla = "vanilla row bytes";
    w.start();
    // No mod was requested at start-up, so the extent is the arena alone, without a mod's size
    // added.
    ASSERT_EQ(rommodCartExtent(), kArena);
    // With nothing placed in front of it the arena begins right at the end of the image.
    const u32 arena = static_cast<u32>(tst::kCartBase + romdataGetRomSize());
    // Taken before the first swap, so that the later swap to "none" can be checked against the
    // row's own address.
    const u32 oldAddr = file_resource_table[5].hw_address;
    resource_lookup_data_array[5].poolRemaining = 77; // a cached size from an earlier load

    std::string log = tst::stderrOf([] { rommodSwapApply(); });
    EXPECT_THAT(log,
                HasSubstr("[INFO ] rommod: live swap '(none)' -> 'first' (stage load or briefing, D1043)\n"));
    EXPECT_STREQ(rommodActiveName(), "first");
    // The swapped-in mod is placed at the very start of the arena.
    EXPECT_EQ(rommodRomBase(), arena);
    EXPECT_EQ(rowBytes(5), "FIRST");
    EXPECT_EQ(resource_lookup_data_array[5].poolRemaining, 0u) << "the cached size was cleared";

    log = tst::stderrOf([] { rommodSwapApply(); });
    EXPECT_THAT(log, HasSubstr("rommod: live swap 'first' -> '(none)'"));
    EXPECT_STREQ(rommodActiveName(), "");
    EXPECT_EQ(file_resource_table[5].hw_address, oldAddr) << "the row is put back";
    // The size has to come back with the address: FIRST had cut it to 5 bytes.
    EXPECT_EQ(resource_lookup_data_array[5].rom_size, 0x40u);

    log = tst::stderrOf([] { rommodSwapApply(); });
    EXPECT_THAT(log, HasSubstr("rommod: live swap '(none)' -> 'second'"));
    // This also checks the size, since rowBytes would return only five characters if the row still
    // had FIRST's length.
    EXPECT_EQ(rowBytes(5), "SECOND-MOD");
    EXPECT_EQ(tst::stderrOf([] { rommodSwapApply(); }), "") << "the sequence is used up";
}

TEST(RommodSwap, TheVerdictTheOverlayShows) {
    unsetenv("QF_MODSWAP");
    World w;
    w.filesMod("files", "F");
    w.mod("cfg", "\"rom_size\": 0, \"modconfig\": {\"damage\": {\"global\": 2}}");
    // The first file alone would fit with 16 bytes to spare; both together need 16,777,300 bytes,
    // 84 more than the arena's 16,777,216. The files are never written, so the verdict has to come
    // from the sizes in the manifest.
    w.mod("huge", "\"rom_size\": 4096, \"files\": [{\"counter\": 0, \"table_index\": 5, \"size\": 16777200, "
                  "\"file\": \"a\"}, {\"counter\": 0, \"table_index\": 6, \"size\": 100, \"file\": \"b\"}]");
    w.start();

    // The request only gives a verdict; the running mod changes no earlier than rommodSwapApply.
    std::string log = tst::stderrOf([] { rommodRequestSwap("cfg"); });
    EXPECT_THAT(
        log,
        HasSubstr("[INFO ] rommod: 'cfg' needs a restart to apply: it patches tables beyond file rows\n"));
    EXPECT_STREQ(rommodSwapTag(), "(restart)");

    log = tst::stderrOf([] { rommodRequestSwap("huge"); });
    EXPECT_THAT(log,
                HasSubstr("rommod: 'huge' needs a restart to apply: its files do not fit the swap arena"));
    // At the stage load the running (unmodded) game stays.
    log = tst::stderrOf([] { rommodSwapApply(); });
    EXPECT_THAT(
        log,
        HasSubstr("[WARN ] rommod: swap to 'huge' needs a restart: its files do not fit the swap arena"));
    EXPECT_STREQ(rommodActiveName(), "");

    // This request replaces the refused one, and an empty log means that nothing stands in its
    // way.
    EXPECT_EQ(tst::stderrOf([] { rommodRequestSwap("files"); }), "");
    EXPECT_STREQ(rommodSwapTag(), "(next stage)");
    tst::stderrOf([] { rommodSwapApply(); });
    EXPECT_STREQ(rommodActiveName(), "files");
    // Choosing the running mod again leaves nothing to do.
    rommodRequestSwap("files");
    // The active mod is already the one chosen, so the stage load must not log a second swap.
    EXPECT_EQ(tst::stderrOf([] { rommodSwapApply(); }), "");
    EXPECT_STREQ(rommodActiveName(), "files");
}

TEST(RommodSwap, ARestartOnlyModCannotBeSwappedOut) {
    unsetenv("QF_MODSWAP");
    World w;
    w.mod("cfg", "\"rom_size\": 0, \"modconfig\": {\"damage\": {\"global\": 2}}");
    w.filesMod("files", "F");
    // "cfg" becomes the running mod at start-up, where changes beyond file rows are allowed.
    ASSERT_EQ(rommodRequest("cfg"), 0);
    w.start();
    // "files" could be swapped in by itself, as the test above shows; here the running mod is what
    // blocks it.
    const std::string log = tst::stderrOf([] { rommodRequestSwap("files"); });
    EXPECT_THAT(
        log,
        HasSubstr("rommod: 'files' needs a restart to apply: the running mod cannot be swapped out live"));
    const std::string at = tst::stderrOf([] { rommodSwapApply(); });
    EXPECT_THAT(at,
                HasSubstr("[WARN ] rommod: swap to 'files' needs a restart: the running mod 'cfg' cannot be "
                          "swapped out live"));
    // A refused swap leaves the running mod in place instead of dropping back to none.
    EXPECT_STREQ(rommodActiveName(), "cfg");
}

} // namespace
