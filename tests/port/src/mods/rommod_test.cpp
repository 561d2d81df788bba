// The mod request: manifest fields and their refusals, the stamp (importer, region, the base
// image's SHA-1), packing, row checks, the mod list, and the prop limit a mod sets.
#include "mods/rommod.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/prop/prop_limits.h"
#include "mods/rommod_json.h"
#include "mods/rommod_state.h"
#include "process.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A data folder with a base cartridge image and a mods folder.
struct Mods : tst::DataFolder {
    std::string sha1; // of the base image, by the system's sha1sum
    // Byte count of the same image. It goes into each stamped manifest as base_rom_size, and the
    // success test expects it in the log line that reports the packing.
    u32 romBytes = 0;

    // Writes the base image to disk and then takes its size and hash. The hash comes from an
    // external program, so the tests compare the code's own SHA-1 with an independent result
    // instead of with itself.
    Mods() {
        // Far below a playable image: every request hashes the whole of it.
        tst::CartridgeBuilder cart(tst::kCartJpn, 0x200000);
        cart.placeRaw(0x200000, tst::pattern(0x1000));
        EXPECT_TRUE(cart.write(data("tamro.jpn-final.z64")));
        // The size is read from the finished image, not assumed from the builder's argument,
        // because a block was placed at 0x200000 after the builder was given that size.
        romBytes = static_cast<u32>(cart.image().size());
        const tst::ProcessResult r = tst::runProcess({"/usr/bin/sha1sum", data("tamro.jpn-final.z64")});
        EXPECT_EQ(r.exitCode, 0);
        // sha1sum prints the digest first and the file name after it. A SHA-1 is 160 bits, so the
        // digest is 40 hex digits and the rest of the output is cut off.
        sha1 = r.out.substr(0, 40);
    }

    // mods/<name>/ with the manifest and the given files (path relative to the mod folder).
    void mod(const std::string& name, const std::string& manifest,
             const std::vector<std::pair<std::string, std::string>>& files = {},
             const std::string& root = "data/mods") const {
        // `root` picks which mods folder receives the mod. The list tests pass "exe/mods" and
        // "mods" to place mods outside the default "data/mods".
        const std::string dir = file(root + "/" + name);
        // This creates the mod folder and its .import folder in one call, and does nothing if they
        // exist. Calling mod() again with the same name therefore overwrites the manifest and
        // leaves earlier data files in place.
        fs::create_directories(dir + "/.import");
        EXPECT_TRUE(tst::writeFile(dir + "/.import/mod.json", manifest));
        for (const auto& [rel, bytes] : files) {
            // A file such as "data/a.bin" needs its "data" folder first, since writing a file does
            // not create the folders above it.
            fs::create_directories(fs::path(dir + "/" + rel).parent_path());
            EXPECT_TRUE(tst::writeFile(dir + "/" + rel, bytes));
        }
    }

    // A manifest stamped for this image, with `rest` added as further root members.
    std::string stamped(const std::string& rest, const std::string& region = "jpn-final",
                        int importer = 3) const {
        // `rest` is pasted in as raw JSON text without a leading comma. For example,
        // "\"rom_size\": 0" ends the object with ", \"rom_size\": 0}". When it is empty the comma
        // is left out too, because a comma before the closing brace would be a parse error.
        return "{\"base_rom_size\": " + std::to_string(romBytes) + ", \"base_rom_sha1\": \"" + sha1 +
               "\", \"region\": \"" + region + "\", \"importer_version\": " + std::to_string(importer) +
               (rest.empty() ? "" : ", " + rest) + "}";
    }
};

// Builds one entry of the "files" array. `size` is what the manifest claims and need not match the
// file on disk, which the wrong-size case relies on. `extra` must bring its own leading comma, and
// `file` is inserted without JSON escaping.
std::string fileRow(int row, const std::string& file, size_t size, const std::string& extra = "") {
    return "{\"counter\": 0, \"table_index\": " + std::to_string(row) +
           ", \"size\": " + std::to_string(size) + ", \"file\": \"" + file + "\"" + extra + "}";
}

// Result of one request: the return code and all that was written to stderr while it ran.
struct Request {
    int rc;
    std::string log;
};

Request request(const std::string& name) {
    Request r{};
    // The return code is stored from inside the captured call, so one run yields both the code and
    // the log. The active mod, the packed image and the prop limit stay in global state
    // afterwards, and the tests read them there.
    r.log = tst::stderrOf([&] { r.rc = rommodRequest(name.c_str()); });
    return r;
}

TEST(RommodRequest, AStampedFilesOnlyModIsActive) {
    Mods m;
    // Two files of 5 and 20 bytes are chosen because neither is a multiple of 16, so padding
    // between them and at the end would both show in the packed size.
    m.mod("good",
          m.stamped("\"rom_size\": 4096, \"files\": [" + fileRow(5, "data/a.bin", 5) + ", " +
                    fileRow(6, "data/b.bin", 20) + "]"),
          {{"data/a.bin", "AAAAA"}, {"data/b.bin", std::string(20, 'B')}});
    const Request r = request("good");
    // The log is printed on failure because it holds the reason for a refusal. The checks below
    // make no sense without an active mod, so the test stops here.
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_STREQ(rommodActiveName(), "good");
    EXPECT_THAT(r.log, HasSubstr("[INFO ] rommod: mod 'good' stamp ok (sha1 " + m.sha1.substr(0, 12) +
                                 ", jpn-final, importer v3)\n"));
    EXPECT_THAT(r.log,
                HasSubstr("[INFO ] rommod: mod 'good' is files-only (live-swappable at a stage load)\n"));
    // Rows start at 16-byte boundaries: 5 bytes at 0, 20 at 16.
    EXPECT_THAT(r.log, HasSubstr("[INFO ] rommod: mod 'good' requested (packed 36 bytes from 2 files, base " +
                                 std::to_string(m.romBytes) + "; 0 sidecar rows, 0 audio redirects)\n"));
    ASSERT_EQ(s_files.size(), 2u);
    // The first file ends at 5, which rounds up to 16 for the next start. 16 + 20 = 36 is the size
    // in the log, so no padding follows the last file.
    EXPECT_EQ(s_files[1].off, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s_romImg.data()), 5), "AAAAA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s_romImg.data() + 16), 20), std::string(20, 'B'));
    EXPECT_EQ(g_MaxProps, 2048) << "an active mod without a limit";
}

TEST(RommodRequest, RefusalsSayWhy) {
    Mods m;
    const std::string otherSha(40, 'f');
    // One refused manifest, the files beside it, the exact return code and a piece of the log. The
    // code is -2 where the region does not match this build and -1 for the other refusals.
    struct Case {
        const char* name;
        std::string manifest;
        std::vector<std::pair<std::string, std::string>> files;
        int rc;
        std::string line;
    };
    // A valid payload shared by most cases: one row that claims 3 bytes, matched by "abc" in aBin.
    // With the payload sound, the refusal has to come from the one thing each case changes.
    const std::string oneFile = "\"rom_size\": 64, \"files\": [" + fileRow(5, "data/a.bin", 3) + "]";
    const std::vector<std::pair<std::string, std::string>> aBin = {{"data/a.bin", "abc"}};
    // In "nostamp" and "unstamped" base_rom_size is 5, not the image's size, yet the stamp or
    // region is what gets reported. "badsha" puts an x at the seventh digit: the six digits before
    // it are kept and the log shows zeros from there on. "longbrief" is one byte over 0x200 = 512.
    // In "broken" the stray closing brace is the character at offset 15, counting from 0.
    const Case cases[] = {
        {"oldimport", m.stamped(oneFile, "jpn-final", 2), aBin, -1,
         "rommod: mod 'oldimport' was imported by importer v2, this build needs v3: re-import it (delete the "
         "mod's folder in data/mods/ and start again with its patch, .z64 or archive there)"},
        {"nostamp",
         "{\"base_rom_size\": 5, \"base_rom_sha1\": \"" + m.sha1 + "\", \"region\": \"jpn-final\", " +
             oneFile + "}",
         aBin, -1,
         "rommod: mod 'nostamp' has no compat stamp (legacy manifest): re-import it (delete the mod's folder "
         "in data/mods/ and start again with its patch, .z64 or archive there)"},
        {"unstamped",
         "{\"base_rom_size\": 5, \"base_rom_sha1\": \"" + m.sha1 + "\", \"importer_version\": 3, " + oneFile +
             "}",
         aBin, -2, "rommod: mod 'unstamped' was prepared for (unstamped), this build is jpn-final"},
        {"palmod", m.stamped(oneFile, "pal-final"), aBin, -2,
         "rommod: mod 'palmod' was prepared for pal-final, this build is jpn-final"},
        {"othersha", m.stamped(oneFile).replace(m.stamped(oneFile).find(m.sha1), 40, otherSha), aBin, -1,
         "rommod: mod 'othersha' was prepared against a different base ROM (sha1 ffffffffffff, this ROM " +
             m.sha1.substr(0, 12) + ")"},
        {"badsha", m.stamped(oneFile).replace(m.stamped(oneFile).find(m.sha1) + 6, 1, "x"), aBin, -1,
         "(sha1 " + m.sha1.substr(0, 6) + "000000, this ROM " + m.sha1.substr(0, 12) + ")"},
        {"longbrief",
         m.stamped("\"rom_size\": 1024, \"files\": [" + fileRow(5, "data/UbriefarchZ", 513) + "]"),
         {{"data/UbriefarchZ", std::string(513, 'x')}},
         -1,
         "rommod: files[0] (data/UbriefarchZ) refused: 513 bytes; a briefing is loaded into a 0x200-byte "
         "buffer"},
        {"missingfile",
         m.stamped(oneFile),
         {},
         -1,
         "re-import the mod (delete the mod's folder in data/mods/ and start again with its patch, .z64 or "
         "archive there)"},
        {"wrongsize",
         m.stamped(oneFile),
         {{"data/a.bin", "abcd"}},
         -1,
         "is 4 bytes, the manifest says 3; re-import"},
        {"redirects",
         m.stamped(oneFile + ", \"audio\": {\"redirects\": [{\"van_off\": 1, \"mod_off\": 2, \"size\": 3}]}"),
         aBin, -1,
         "rommod: mod 'redirects' has 1 audio redirect(s), which the per-file layout does not support yet"},
        {"norom", m.stamped("\"files\": [" + fileRow(5, "data/a.bin", 3) + "]"), aBin, -1,
         "rommod: manifest missing rom_size"},
        {"nobase",
         "{\"base_rom_sha1\": \"" + m.sha1 + "\", \"region\": \"jpn-final\", \"importer_version\": 3, " +
             oneFile + "}",
         aBin, -1, "rommod: manifest missing base_rom_size"},
        {"broken", "{\"rom_size\": 1,}", {}, -1, "/.import/mod.json: JSON parse error at offset 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so "missingfile" cannot pick up the a.bin written for
        // another case.
        m.mod(c.name, c.manifest, c.files);
        const Request r = request(c.name);
        EXPECT_EQ(r.rc, c.rc) << r.log;
        EXPECT_THAT(r.log, HasSubstr(c.line)) << r.log;
        EXPECT_THAT(r.log, Not(HasSubstr("tools_pc"))) << "a tool that does not ship";
        EXPECT_STREQ(rommodActiveName(), "") << "a refusal leaves no mod";
        // A refused request must leave the prop limit at its default, not at the 2048 that an
        // active mod without a limit gets.
        EXPECT_EQ(g_MaxProps, kDefaultMaxProps);
    }
    // A briefing of exactly 512 bytes fits.
    m.mod("brief512",
          m.stamped("\"rom_size\": 1024, \"files\": [" + fileRow(5, "data/UbriefarchZ", 512) + "]"),
          {{"data/UbriefarchZ", std::string(512, 'x')}});
    // The accepting side of the boundary: 512 bytes pass where 513 were refused above.
    EXPECT_EQ(request("brief512").rc, 0);
}

TEST(RommodRequest, NamesThatCouldLeaveTheModsFolderAreRefusedFirst) {
    Mods m;
    // No mod is created for these names, so a lookup on disk would end in "not found"; its absence
    // shows that the name itself was refused. The last name has 64 characters, one more than the
    // longest the list tests accept.
    for (const std::string& name : std::vector<std::string>{"../mods/good", ".hidden", "a/b", "a\\b", "c:d",
                                                            "x..y", std::string(64, 'n')}) {
        SCOPED_TRACE(name);
        const Request r = request(name);
        EXPECT_EQ(r.rc, -1);
        EXPECT_THAT(r.log, HasSubstr("[ERROR] rommod: mod name '"));
        EXPECT_THAT(r.log, Not(HasSubstr("not found"))) << "refused before any path is built";
    }
    EXPECT_EQ(request("").rc, 0) << "an empty name asks for nothing";
}

TEST(RommodRequest, FieldRefusalsLogTheFirstOnly) {
    Mods m;
    // `rest` is added to a valid stamp, so the stamp checks pass and the refusal comes from the
    // field under test.
    struct Case {
        const char* what;
        std::string rest;
        std::string line;
    };
    // The numbers sit just past their limits: 33554433 is 2^25 + 1, and row 0 is below the range 1
    // to 726. Row 7 appears once in "files" and once in "sidecars", so the two sections share one
    // set of used rows. Texture words 4 and 5 add up to 9, past a band_size of 8, and the second
    // is blamed. A `words` that is the number 3 instead of an array counts as -1 entries, as do
    // missing prop rows. The 128-character name is cut to 36 in the log.
    const Case cases[] = {
        {"size over 2^25", "\"rom_size\": 9, \"files\": [" + fileRow(5, "a", 33554433) + "]",
         "rommod: manifest field files[0].size = 33554433 refused: outside [0, 33554432]"},
        {"fractional size",
         "\"rom_size\": 9, \"files\": [{\"counter\": 0, \"table_index\": 5, \"size\": 1.5, \"file\": \"a\"}]",
         "rommod: manifest field files[0].size = 1.5 refused: not an integer"},
        {"table row 0", "\"rom_size\": 9, \"files\": [" + fileRow(0, "a", 1) + "]",
         "rommod: manifest field files[0].table_index = 0 refused: outside [1, 726]"},
        {"a repeated row",
         "\"rom_size\": 9, \"files\": [" + fileRow(7, "a", 1) +
             "], \"sidecars\": [{\"counter\": 1, \"table_index\": "
             "7, \"offset\": 0, \"size\": 4}]",
         "rommod: manifest field sidecars[0].table_index = 7 refused: repeats an earlier row"},
        {"two bad fields", "\"rom_size\": -1, \"files\": [" + fileRow(5, "../a", 1) + "]",
         "rommod: manifest field rom_size = -1 refused: outside [0, 4294967295]"},
        {"a long name",
         "\"rom_size\": 9, \"files\": [" +
             fileRow(5, "a", 1, ", \"rename\": \"" + std::string(128, 'r') + "\"") + "]",
         "rommod: manifest field files[0].rename = \"" + std::string(36, 'r') +
             "\" refused: not a string of a sane length"},
        {"a missing field",
         "\"rom_size\": 9, \"files\": [{\"counter\": 0, \"table_index\": 5, \"file\": \"a\"}]",
         "rommod: manifest field files[0].size = (missing) refused: not a number"},
        {"not a number", "\"rom_size\": \"9\"",
         "rommod: manifest field rom_size = \"9\" refused: not a number"},
        {"NaN", "\"rom_size\": NaN", "rommod: manifest field rom_size = nan refused: outside"},
        {"textures past the band",
         "\"rom_size\": 9, \"textures\": {\"words\": [4, 5], \"band_off\": 0, \"band_size\": 8}",
         "rommod: manifest field textures.words[1] = 5 refused: texture sizes run past band_size"},
        {"too many texture words",
         "\"rom_size\": 9, \"textures\": {\"words\": 3, \"band_off\": 0, \"band_size\": 8}",
         "rommod: bad \"textures\" section (-1 entries, capacity 8192)"},
        {"a short fog row", "\"rom_size\": 9, \"fog\": {\"vanilla_rows\": 0, \"rows\": [[1, 2]]}",
         "rommod: manifest field fog.rows[0] = (array) refused: needs 26 fields"},
        {"a props section without rows", "\"rom_size\": 9, \"props\": {\"vanilla_skeletons\": []}",
         "rommod: bad \"props\" section (-1 rows, capacity 4095)"},
        {"an empty head list",
         "\"rom_size\": 9, \"headlists\": {\"bodies\": [], \"male_heads\": [0], \"female_heads\": [0]}",
         "rommod: manifest field headlists.bodies = (array) refused: needs 1..4096 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same folder is reused and its manifest overwritten for each case. No data files are
        // written, since these refusals must come from the manifest alone.
        m.mod("fields", m.stamped(c.rest));
        const Request r = request("fields");
        EXPECT_EQ(r.rc, -1);
        EXPECT_THAT(r.log, HasSubstr("[ERROR] " + c.line)) << r.log;
        size_t count = 0;
        // Counts the refusals in the log, moving one character past each hit so the same one is
        // not found twice. "two bad fields" is the telling case: rom_size is reported and the bad
        // path "../a" stays silent.
        for (size_t at = r.log.find("manifest field"); at != std::string::npos;
             at = r.log.find("manifest field", at + 1)) {
            count++;
        }
        // At most one, not exactly one, because the lines about a bad "textures" or "props"
        // section do not contain the words "manifest field".
        EXPECT_LE(count, 1u) << "only the first refusal is logged";
    }
}

TEST(RommodRequest, RelativePathsStayInsideTheMod) {
    // A single trailing separator is accepted, as in "dir/", but an empty part between separators
    // is not. A part that ends in a dot or a space is refused, also in the middle of a path, as
    // are colons and a leading slash of either kind.
    const struct {
        const char* path;
        int ok;
    } cases[] = {
        {"a.bin", 1}, {"dir/a.bin", 1}, {"dir\\a.bin", 1}, {"dir/", 1},  {"../a", 0}, {"dir/../a", 0},
        {"./a", 0},   {"a:b", 0},       {"/abs", 0},       {"\\abs", 0}, {"a//b", 0}, {"a./b", 0},
        {"a /b", 0},  {"dir//", 0},     {"", 0},           {"a.", 0},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("\"") + c.path + "\"";
        long stop = 0;
        // Backslashes are kept as written, so the JSON text holds them single.
        jval* v = jpParseText(text.c_str(), text.size(), &stop);
        ASSERT_NE(v, nullptr) << c.path;
        // Only the first refusal is logged while this flag is set. Clearing it gives each path the
        // same starting state, whatever earlier cases or tests logged.
        s_badLogged = 0;
        // The checker reports refusals on stderr. The text is captured and thrown away here, since
        // only the returned value matters.
        testing::internal::CaptureStderr();
        EXPECT_EQ(rommodSafeRelPath(v, "files[0].file"), c.ok) << c.path;
        testing::internal::GetCapturedStderr();
        // The parsed value belongs to this loop and is freed once per case, after its last use.
        jpFree(v);
    }
}

TEST(RommodRequest, ConfigOnlyModsAndThePropLimit) {
    Mods m;
    // The limit is clamped, not refused: 100 becomes 600 and 9000 becomes 4096. Without a "limits"
    // entry an active mod gets 2048. The restart-only line appears even for the low value, so the
    // presence of the limit is what counts.
    const struct {
        const char* name;
        std::string rest;
        s32 maxProps;
        const char* line;
    } cases[] = {
        {"config", "\"rom_size\": 0", 2048,
         "rommod: config-only mod 'config' (no ROM bytes; modconfig overrides only)"},
        {"low", "\"rom_size\": 0, \"limits\": {\"props\": 100}", 600,
         "is restart-only: it raises a capacity limit"},
        {"high", "\"rom_size\": 0, \"limits\": {\"props\": 9000}", 4096,
         "is restart-only: it raises a capacity limit"},
        {"damage", "\"rom_size\": 0, \"modconfig\": {\"damage\": {\"global\": 2}}", 2048,
         "is restart-only: it carries a modconfig gameplay layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.mod(c.name, m.stamped(c.rest));
        const Request r = request(c.name);
        EXPECT_EQ(r.rc, 0) << r.log;
        EXPECT_THAT(r.log, HasSubstr(c.line));
        EXPECT_THAT(r.log, HasSubstr("packed 0 bytes from 0 files"));
        // The requests follow each other without a reset. "damage" comes after "high" and must be
        // back at 2048, so each request sets the limit anew instead of keeping the last mod's
        // 4096.
        EXPECT_EQ(g_MaxProps, c.maxProps);
    }
    // Dropping the mod has to restore the default limit, otherwise the next game state would run
    // with the value of a mod that is no longer active.
    rommodResetState();
    EXPECT_EQ(g_MaxProps, kDefaultMaxProps);
}

TEST(RommodRequest, WeaponRowsPastSixtyFourAreDroppedAndTheRequestGoesOn) {
    Mods m;
    std::string rows;
    // Items are numbered by their place, 0 to 69, so a kept row shows which input row it came
    // from.
    for (int i = 0; i < 70; i++) {
        rows += std::string(i ? ", " : "") + "{\"item\": " + std::to_string(i) + ", \"magSize\": 7}";
    }
    m.mod("weapons", m.stamped("\"rom_size\": 0, \"modconfig\": {\"weapons\": [" + rows + "]}"));
    const Request r = request("weapons");
    EXPECT_EQ(r.rc, 0) << r.log;
    EXPECT_THAT(r.log,
                HasSubstr("[ERROR] rommod: 6 weapon-config row(s) exceed ROMMOD_MAX_WEAPONCFG, dropped\n"));
    // 70 rows less the 64 that fit leaves the 6 in the log. The rows kept are the first ones, so
    // index 63 still holds item 63. A row over the limit costs only itself: the request succeeds.
    ASSERT_EQ(s_weaponCfg.size(), 64u);
    EXPECT_EQ(s_weaponCfg[63].item, 63);
    // Each setting has a flag beside its value, which tells a setting the manifest gave from one
    // it left out.
    EXPECT_EQ(s_weaponCfg[63].have[WCFG_MAGSIZE], 1);
    EXPECT_EQ(s_weaponCfg[63].val[WCFG_MAGSIZE], 7.0f);
}

TEST(RommodList, EachModOnceSortedAcrossTheRoots) {
    Mods m;
    const std::string manifest = m.stamped("\"rom_size\": 0");
    m.mod("zeta", manifest);
    m.mod("alpha", manifest);
    m.mod("alpha", manifest, {}, "exe/mods"); // the same name in the second root
    m.mod("beta", manifest, {}, "mods");      // the working folder's root
    // A folder without .import/mod.json is not an imported mod and must not be counted.
    fs::create_directories(m.data("mods/notimported"));
    // This one has a valid manifest, so its leading dot is the only thing that can keep it off the
    // list.
    fs::create_directories(m.data("mods/.hidden/.import"));
    ASSERT_TRUE(tst::writeFile(m.data("mods/.hidden/.import/mod.json"), manifest));
    // Four visible copies were written, but "alpha" exists in two roots and counts once.
    EXPECT_EQ(rommodListRefresh(), 3);
    EXPECT_STREQ(rommodListName(0), "alpha");
    EXPECT_STREQ(rommodListName(1), "beta");
    EXPECT_STREQ(rommodListName(2), "zeta");
    // An index outside the list, past the end or negative, gives an empty string instead of a null
    // pointer, so callers can use the result directly.
    EXPECT_STREQ(rommodListName(3), "");
    EXPECT_STREQ(rommodListName(-1), "");
}

TEST(RommodList, OnlyNamesARequestTakesAreListed) {
    Mods m;
    const std::string manifest = m.stamped("\"rom_size\": 0");
    // All of these are legal folder names on Linux, so they really exist on disk with valid
    // manifests. Only the name rule can leave them out.
    const std::vector<std::string> refused = {"my..mod", "back\\slash", "c:olon", "tab\there",
                                              std::string(64, 'n')};
    for (const std::string& name : refused) {
        m.mod(name, manifest);
    }
    m.mod("fine.mod", manifest);
    // 63 characters is the longest name accepted; the 64-character one above is the first that is
    // too long.
    m.mod(std::string(63, 'n'), manifest);
    ASSERT_EQ(rommodListRefresh(), 2);
    EXPECT_STREQ(rommodListName(0), "fine.mod");
    EXPECT_EQ(rommodListName(1), std::string(63, 'n'));
    // The list and the request have to agree: a listed name must be one that can be requested, and
    // the refused ones below must fail in both.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(request(rommodListName(i)).rc, 0) << rommodListName(i);
    }
    for (const std::string& name : refused) {
        const Request r = request(name);
        EXPECT_EQ(r.rc, -1) << name;
        EXPECT_THAT(r.log, Not(HasSubstr("\t"))) << "control bytes are escaped in the log";
    }
}

TEST(RommodList, FortyModsKeepTheFirstThirtyTwoByNameWhateverTheFolderOrder) {
    Mods m;
    const std::string manifest = m.stamped("\"rom_size\": 0");
    std::vector<std::string> byName;
    for (int i = 0; i < 40; i++) {
        char name[16];
        // The two-digit padding makes name order equal number order: "mod09" sorts before "mod10",
        // while "mod9" would sort after it.
        snprintf(name, sizeof name, "mod%02d", i);
        m.mod(name, manifest);
        byName.emplace_back(name);
    }
    // The premise: the file system hands the folders out in an order of its own, so the first
    // 32 it lists are not the first 32 by name.
    std::vector<std::string> folderOrder;
    DIR* d = opendir(m.data("mods").c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        // Skips "." and "..", which readdir also returns and which would spoil the count of 40.
        if (e->d_name[0] != '.') {
            folderOrder.emplace_back(e->d_name);
        }
    }
    closedir(d);
    ASSERT_EQ(folderOrder.size(), 40u);
    std::vector<std::string> firstListed(folderOrder.begin(), folderOrder.begin() + 32);
    // Sorting makes the comparison about which 32 folders came first, not about their sequence.
    std::sort(firstListed.begin(), firstListed.end());
    // If the folders happened to arrive with the first 32 names in front, code that simply stopped
    // at 32 would pass too. The test stops here instead of passing without proof.
    ASSERT_NE(firstListed, std::vector<std::string>(byName.begin(), byName.begin() + 32));

    // 40 mods are found and 32 is returned: the count is that of the list, not of the folders.
    std::string log = tst::stderrOf([] { EXPECT_EQ(rommodListRefresh(), 32); });
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(rommodListName(i), byName[static_cast<size_t>(i)]) << i;
    }
    // The whole log is compared, so a second warning or a line per dropped mod would fail.
    EXPECT_EQ(log,
              "[WARN ] rommod: 40 imported mods found; the mod list holds the first 32 by name, 8 left out "
              "(from 'mod32' on)\n");
    // Said again only when it changes.
    log = tst::stderrOf([] { rommodListRefresh(); });
    EXPECT_EQ(log, "");
    // One more mod changes the totals to 41 found and 9 left out, so the warning must come back.
    m.mod("mod40", manifest);
    log = tst::stderrOf([] { rommodListRefresh(); });
    EXPECT_THAT(log,
                HasSubstr("41 imported mods found; the mod list holds the first 32 by name, 9 left out"));

    // Where a mod stands, for the drop's report.
    EXPECT_EQ(rommodListRank("mod00"), 0);
    EXPECT_EQ(rommodListRank("mod31"), 31);
    EXPECT_EQ(rommodListRank("mod32"), 32);
    EXPECT_EQ(rommodListRank("mod40"), 40);
    EXPECT_EQ(rommodListRank("mod41"), -1);
    EXPECT_EQ(rommodListRank(nullptr), -1);
    // And which mod stands at a place: the one a drop before it pushes out of the list.
    char name[8];
    ASSERT_EQ(rommodListNameAtRank(32, name, sizeof name), 1);
    EXPECT_STREQ(name, "mod32");
    ASSERT_EQ(rommodListNameAtRank(40, name, sizeof name), 1);
    EXPECT_STREQ(name, "mod40");
    // A size of 4 leaves room for three characters and the terminator, so "mod00" becomes "mod".
    // The call still returns 1, so success does not promise a complete name.
    ASSERT_EQ(rommodListNameAtRank(0, name, 4), 1);
    EXPECT_STREQ(name, "mod"); // cut to the buffer
    // With 41 mods the last rank is 40, so 41 is the first one past the end.
    EXPECT_EQ(rommodListNameAtRank(41, name, sizeof name), 0);
    EXPECT_EQ(rommodListNameAtRank(-1, name, sizeof name), 0);
}

TEST(RommodBootResident, TheBanksLoadedAtBoot) {
    // The accepted names share a shape: an L, a known stem and one closing letter out of E, J and
    // P.
    for (const char* yes :
         {"LgunE", "LtitleJ", "LmpmenuP", "LpropobjE", "LmpweaponsJ", "LoptionsE", "LmiscP"}) {
        EXPECT_EQ(rommodIsBootResident(yes), 1) << yes;
    }
    // Each name breaks the match in its own way: a stem that is not in the set, a wrong closing
    // letter, none at all, one too many, no leading L, and an empty string, which must be handled
    // without reading past its end.
    for (const char* no : {"LarchE", "LgunX", "Lgun", "LgunEE", "gunE", ""}) {
        EXPECT_EQ(rommodIsBootResident(no), 0) << no;
    }
}

} // namespace
