// Finding, checking and mapping the cartridge image in the JP program, and handing an image of
// another region to that region's program.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge.h"
#include "boot/main.h"
#include "process.h"
#include "cart/romdata.h"
#include "base/system.h"
#include "base/system_testhooks.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

// Exercises romdataInit from the file search to the mapped window, the refusal texts and the
// handover to another region's program. These are the two names the JP program accepts, in the
// order it tries them; swapping them would invert the search-order cases. Tests put images under
// such names through Roots, call romdataInit, then read the window or the user text. The later
// tests do the same with the built program as a child process and read its exit code, standard
// error and log.
constexpr char kFirst[] = "tamro.jpn-final.z64";
constexpr char kSecond[] = "baserom.j.z64";
// Lies inside a full 12 MiB image but far beyond a 0x10000-byte one, so a mark can only be placed
// in images of sufficient size.
constexpr u32 kMarkAt = 0x123450;

// Builds the full refusal from its reason. The "data/" prefix is fixed, so this fits files put
// under "$S" only, and the period after the reason is added here: pass `why` without one.
std::string rejectedText(const std::string& name, const std::string& why) {
    return "data/" + name + " was found, but it can't be used: " + why +
           ".\n\nUse an unmodified Quillfern Vex (JPN) dump in .z64 (big-endian) byte order (see the "
           "README, \"What's a ROM?\").";
}

// Expected when no usable candidate exists under any name, which includes a file under another
// region's name whose header is not this game's. It asks for the first name only and doesn't
// mention baserom.j.z64.
const std::string kNoRomText =
    "No Quillfern Vex ROM was found.\n\nCopy your JPN ROM into the game's data folder, "
    "named exactly\ndata/tamro.jpn-final.z64\nthen start the game again (see the "
    "README, \"What's a ROM?\").";

// Differs from the PAL wording in naming no program to run, because none is built for this region.
const std::string kNtscText =
    "Your ROM is the NTSC version, but this is the JPN build of the game.\n\nOnly "
    "the JPN and PAL versions of the game are built, so this ROM cannot be played here.";

// A valid image of `country` with `mark` at kMarkAt, so a test can tell which file was mapped.
std::string cart(char country = tst::kCartJpn, const std::string& mark = "", u32 size = tst::kCartMinSize) {
    // An empty mark skips placeRaw, which is what lets callers ask for images too small to hold
    // kMarkAt, such as the 100-byte one in the search-order cases.
    tst::CartridgeBuilder b(country, size);
    if (!mark.empty()) {
        b.placeRaw(kMarkAt, mark);
    }
    return b.image();
}

// Reads through the pointer romdataGetRom gives, so it shows what was mapped and not what lies on
// disk. With nothing mapped it returns an empty string, and a comparison with a mark fails instead
// of the test crashing.
std::string mappedMark(size_t n) {
    const u8* rom = romdataGetRom();
    return rom ? std::string(reinterpret_cast<const char*>(rom) + kMarkAt, n) : std::string();
}

// The three roots in one temporary folder: "data" for $S (the working folder holds it),
// "exe" for $E and the folder itself for "./". The process works in that folder meanwhile.
struct Roots {
    tst::TempDir dir;
    // Initialised before the constructor body runs, so it holds the folder from before the chdir
    // below.
    std::string oldCwd = fs::current_path().string();

    Roots() {
        // "exe" and "bin" are kept apart on purpose: "exe" is a place searched for images, while
        // "bin" holds the programs that the relaunch tests look up beside the running one.
        for (const char* sub : {"data", "exe", "bin"}) {
            mkdir(dir.file(sub).c_str(), 0755);
        }
        // The converter's output is present, so a mapped cartridge needs no conversion.
        EXPECT_TRUE(tst::writeEmptySidecars(dir.file("data"), "jpn-final"));
        // Redirects the "$E" root into the temporary folder; otherwise images would be looked for
        // beside the test program itself.
        sysTestSetExeDir(dir.file("exe").c_str());
        // Both "data/" and "./" are relative to the working folder, so this one call places two of
        // the three roots.
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~Roots() {
        // Order matters here: the mapping goes first, then the process leaves the temporary
        // folder. Both happen before the member `dir` is destroyed, since members are destroyed
        // after this body.
        romdataDestroy();
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
    // Translates a root token into a real path: "$S" gives data/, "$E" gives exe/, and any other
    // value, written "." in the cases, gives the temporary folder itself. With "$E" and
    // "baserom.e.z64" the result ends in exe/baserom.e.z64.
    std::string path(const std::string& root, const std::string& name) const {
        if (root == "$S") {
            return dir.file("data/" + name);
        }
        if (root == "$E") {
            return dir.file("exe/" + name);
        }
        return dir.file(name);
    }
    // ASSERT_TRUE needs a void function and leaves only this one, so after a failed write the
    // calling test goes on and its later checks fail as well.
    void put(const std::string& root, const std::string& name, const std::string& bytes) const {
        ASSERT_TRUE(tst::writeFile(path(root, name), bytes));
    }
    // Removes every cartridge name from every root.
    void clear() const {
        for (const char* root : {"$S", "$E", "."}) {
            for (const char* name : {"tamro.jpn-final.z64", "baserom.j.z64", "tamro.pal-final.z64",
                                     "baserom.e.z64", "tamro.ntsc-final.z64", "baserom.u.z64"}) {
                // The error_code overload keeps a failed removal from throwing. remove_all also
                // takes a folder that carries a cartridge name, which a plain file removal would
                // not do if it had contents.
                std::error_code ec;
                fs::remove_all(path(root, name), ec);
            }
        }
        // Releases the window of the previous case, so that its image can't be taken for the next
        // one's and the base address is free again.
        romdataDestroy();
    }
    // A stand-in for another region's program in "bin": records its arguments, the relaunch
    // variables and its working folder, then exits with `code`.
    void fakeProgram(const std::string& name, int code, mode_t mode = 0755) const {
        // The shell's printf repeats its format for each argument, so every argument ends up in
        // its own brackets: "two words" stays one entry and an empty argument shows as []. The
        // format line truncates the record and the later lines append to it, so the record
        // describes one run.
        const std::string script = "#!/bin/sh\n"
                                   "rec=\"" +
                                   dir.file("record.txt") +
                                   "\"\n"
                                   "printf '[%s]\\n' \"$@\" > \"$rec\"\n"
                                   "echo \"REEXEC=$QF_REGION_REEXEC\" >> \"$rec\"\n"
                                   "echo \"NOMSGBOX=$QF_NOMSGBOX\" >> \"$rec\"\n"
                                   "echo \"PWD=$(pwd)\" >> \"$rec\"\n"
                                   "exit " +
                                   std::to_string(code) + "\n";
        const std::string p = dir.file("bin/" + name);
        ASSERT_TRUE(tst::writeFile(p, script));
        // Sets the mode explicitly after writing, so the execute bits don't depend on how the file
        // was created. Passing 0644 gives a program that exists but can't be started.
        chmod(p.c_str(), mode);
    }
    std::string record() const { return tst::readFile(dir.file("record.txt")); }
};

} // namespace

// Walks the header and size checks one by one. Each image is broken in one respect, so the reason
// in the text identifies the check that stopped it, and a refused file must leave neither a
// pointer nor a size behind.
TEST(RomdataHeader, EveryRefusalNamesTheFileAndItsReason) {
    Roots r;
    tst::CartridgeBuilder good(tst::kCartJpn);
    // Carries a valid header in an image of 0x10000 = 65536 bytes, so it gets through the header
    // checks and fails on size.
    const std::string headerOnly = tst::CartridgeBuilder(tst::kCartJpn, 0x10000).image();
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;
    };
    // 63 bytes reach offset 0x3E, the country byte, yet the file is turned away for its length
    // before any header field is reported. The magic 80 37 12 40 reads 37 80 40 12 with bytes
    // swapped in pairs, 12 40 80 37 with halves swapped and 40 12 37 80 in little-endian order.
    // The last row is one byte short of the minimum and pins the exact limit.
    const Case cases[] = {
        {kFirst, "", "the file is only 0 bytes"},
        {kSecond, good.truncated(63), "the file is only 63 bytes"},
        {kFirst, good.image(tst::CartOrder::ByteSwapped), "bad console magic at 0x00 (got 37804012)"},
        {kFirst, good.image(tst::CartOrder::HalvesSwapped), "bad console magic at 0x00 (got 12408037)"},
        {kSecond, good.image(tst::CartOrder::LittleEndian), "bad console magic at 0x00 (got 40123780)"},
        {kFirst, tst::CartridgeBuilder(tst::kCartJpn).title("QUILLFERM").image(),
         "ROM name at 0x20 is not QUILLFERN"},
        {kFirst, tst::CartridgeBuilder(tst::kCartJpn).cartId("QX").image(), "cartridge ID at 0x3C is not QF"},
        // Another region's image: its program is not beside this test, so the file is refused.
        {kSecond, cart(tst::kCartPal), "country byte at 0x3E is P, expected J"},
        {kFirst, cart('X'), "country byte at 0x3E is X, expected J"},
        {kFirst, headerOnly,
         "the file is 65536 bytes; a complete cart dump is 12582912 (12 MiB) -- truncated or bad dump"},
        {kSecond, good.truncated(tst::kCartMinSize - 1),
         "the file is 12582911 bytes; a complete cart dump is 12582912 (12 MiB) -- truncated or bad dump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Must come before put(), as it deletes the cartridge names from every root.
        r.clear();
        r.put("$S", c.name, c.bytes);
        EXPECT_EQ(romdataInit(), -1);
        EXPECT_EQ(romdataUserError(), rejectedText(c.name, c.why));
        EXPECT_EQ(romdataGetRom(), nullptr);
        EXPECT_EQ(romdataGetRomSize(), 0u);
    }
}

// Calls romdataInit twice without a destroy between: a start that found nothing must leave the
// next one able to search again and set the same text.
TEST(RomdataHeader, NothingFoundAsksForTheFirstName) {
    Roots r;
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_EQ(romdataUserError(), kNoRomText);
    // A folder carrying a cartridge name is not a file.
    mkdir(r.path("$S", kFirst).c_str(), 0755);
    // If the search accepted a folder as a candidate, the text would be a refusal naming it, not
    // the request for an image.
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_EQ(romdataUserError(), kNoRomText);
}

// A JP image under another region's name, in any root: the text names the file where it lies,
// says it is a JPN image and gives the name it needs.
TEST(RomdataHeader, AnImageUnderAnotherRegionsNameIsNamed) {
    Roots r;
    struct Case {
        const char* root;
        const char* name;
        // The path as the user should see it: relative for data/ and the working folder, but the
        // full path for the exe folder, which is why that row takes it from r.path().
        std::string shown;
    };
    const Case cases[] = {
        {"$S", "tamro.pal-final.z64", "data/tamro.pal-final.z64"},
        {"$E", "baserom.e.z64", r.path("$E", "baserom.e.z64")},
        {".", "baserom.u.z64", "./baserom.u.z64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clear();
        r.put(c.root, c.name, cart(tst::kCartJpn));
        // The user text and the log line are separate outputs of one call, so standard error is
        // captured around romdataInit alone. Capturing has to be ended before the checks below, or
        // their own messages would be swallowed.
        testing::internal::CaptureStderr();
        EXPECT_EQ(romdataInit(), -1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(romdataUserError(),
                  c.shown + " is a JPN ROM, but it is named for another version of the game.\n\nThis "
                            "JPN build looks for its ROM as tamro.jpn-final.z64 (or baserom.j.z64): "
                            "rename the file to tamro.jpn-final.z64, then start the game again.");
        // The log adds the finding after a semicolon to the ordinary "no ROM found" line, so the
        // names that were tried stay visible too.
        EXPECT_NE(
            log.find("[ERROR] romdataInit: no ROM found (tried tamro.jpn-final.z64|baserom.j.z64 in data/ "
                     "and exe dir); " +
                     c.shown + " is a JPN ROM\n"),
            std::string::npos)
            << log;
    }
}

// Covers the whole life of the window: mapping at the fixed base, the two address checks at their
// edges, release, and mapping again.
TEST(RomdataWindow, ImageIsMappedReadWriteAtTheCartridgeBase) {
    Roots r;
    r.put("$S", kFirst, cart(tst::kCartJpn, "MARK"));
    ASSERT_EQ(romdataInit(), 0);
    EXPECT_STREQ(romdataUserError(), "");
    EXPECT_EQ(romdataGetRomSize(), tst::kCartMinSize);
    // An ASSERT, because the lines below dereference the fixed address directly and would crash if
    // the image were mapped elsewhere or not at all.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(romdataGetRom()), 0x10000000u);

    // Goes through the raw address, not the pointer from romdataGetRom, to show that code using
    // cartridge addresses directly sees the image.
    auto* window = reinterpret_cast<u8*>(uintptr_t{0x10000000});
    EXPECT_EQ(std::memcmp(window, "\x80\x37\x12\x40", 4), 0);
    EXPECT_EQ(std::memcmp(window + 0x20, "QUILLFERN", 9), 0);
    EXPECT_EQ(mappedMark(4), "MARK");
    window[tst::kCartMinSize - 1] = 0xA5; // the last byte is writable too
    EXPECT_EQ(window[tst::kCartMinSize - 1], 0xA5);

    struct Range {
        u32 addr;
        u32 size;
        int valid;
    };
    // The window covers 0x10000000 up to, but not including, 0x10C00000. A range of 4 bytes at
    // 0x10BFFFFC ends exactly there and is valid; 5 bytes end at 0x10C00001 and are not. In the
    // last row the 32-bit sum 0x10000010 + 0xFFFFFFF8 wraps to 0x10000008, inside the window, so a
    // check that only compared that sum with the end would accept it.
    const Range ranges[] = {
        {0x10000000, 0, 1},
        {0x10000000, tst::kCartMinSize, 1},
        {0x10000000 + tst::kCartMinSize - 4, 4, 1},
        {0x10000000 + tst::kCartMinSize - 4, 5, 0},
        {0x10000000 + tst::kCartMinSize, 0, 1}, // an empty range at the end
        {0x0FFFFFFF, 1, 0},
        {0x10000010, 0xFFFFFFF8, 0}, // wraps past 4 GiB
    };
    for (const Range& c : ranges) {
        EXPECT_EQ(romdataCartAddrValid(c.addr, c.size), c.valid) << std::hex << c.addr << "+" << c.size;
    }

    struct Pointer {
        uintptr_t p;
        int mapped;
    };
    // Single addresses have no empty case, so the end address 0x10C00000 counts as outside here,
    // although it is a valid start for an empty range above. The second region runs from
    // 0x70000000 for 16 MiB and is independent of the cartridge.
    const Pointer pointers[] = {
        {0x10000000, 1},
        {0x10000000 + tst::kCartMinSize - 1, 1},
        {0x10000000 + tst::kCartMinSize, 0},
        {0x0FFFFFFF, 0},
        {0x70000000, 1},
        {0x70FFFFFF, 1},
        {0x71000000, 0},
    };
    for (const Pointer& c : pointers) {
        EXPECT_EQ(portAddrIsMapped(reinterpret_cast<const void*>(c.p)), c.mapped) << std::hex << c.p;
    }

    // After release the cartridge addresses must be reported as gone, while 0x70000000 stays
    // mapped: destroying the image may not affect the other region.
    romdataDestroy();
    EXPECT_EQ(romdataGetRom(), nullptr);
    EXPECT_EQ(romdataGetRomSize(), 0u);
    EXPECT_EQ(romdataCartAddrValid(0x10000000, 4), 0);
    EXPECT_EQ(portAddrIsMapped(reinterpret_cast<const void*>(uintptr_t{0x10000000})), 0);
    EXPECT_EQ(portAddrIsMapped(reinterpret_cast<const void*>(uintptr_t{0x70000000})), 1);

    // The window can be placed again once it is gone.
    ASSERT_EQ(romdataInit(), 0);
    // Finding the mark again shows that the second call loaded the image, and did not just return
    // success.
    EXPECT_EQ(mappedMark(4), "MARK");
}

// Puts a foreign page in the way and checks that start-up refuses instead of mapping the image at
// another address. Two positions are tried because the log describes them differently: one in the
// middle of the range and one on the base itself.
TEST(RomdataWindow, AnOccupiedCartridgeBaseIsRefused) {
    Roots r;
    r.put("$S", kFirst, cart());
    // 0x10400000 is 4 MiB into the 12 MiB range, so the base is free but the whole range is not.
    // MAP_FIXED_NOREPLACE makes the call fail rather than replace a mapping that is already there.
    void* squatter = mmap(reinterpret_cast<void*>(uintptr_t{0x10400000}), 4096, PROT_READ,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // Stops the test if the page is not where it was asked for, since the range would then be free
    // and the refusal below could not happen.
    ASSERT_EQ(squatter, reinterpret_cast<void*>(uintptr_t{0x10400000}));

    testing::internal::CaptureStderr();
    EXPECT_EQ(romdataInit(), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        romdataUserError(),
        std::string("The game could not reserve the memory it needs at start-up.\n\nThis is usually an "
                    "overlay or hook program injecting into games (recording, FPS counters, RGB tools). "
                    "Close it and start the game again. Details are in data/tamro.log."));
    EXPECT_EQ(romdataGetRom(), nullptr);
    // 17 is EEXIST on Linux, the error that MAP_FIXED_NOREPLACE gives when the range overlaps an
    // existing mapping.
    EXPECT_NE(log.find("romdataInit: mmap(0x10000000, 12582912 bytes) failed (errno=17)"), std::string::npos)
        << log;
    // The diagnosis has to name the culprit even though the base is free: the page's address, its
    // size 0x1000 = 4096, and "r--p" for a private mapping with PROT_READ.
    EXPECT_NE(
        log.find("romdataInit: 0x10000000 is free (range too small?) (mapping 0x10400000+0x1000, r--p)"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("cannot run from a heap copy; aborting boot"), std::string::npos);

    // Something sitting on the base address itself is named as such.
    munmap(squatter, 4096);
    // PROT_NONE takes the address without allowing any access, so the occupied base has to be
    // recognised without reading from it.
    squatter = mmap(reinterpret_cast<void*>(uintptr_t{0x10000000}), 4096, PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(squatter, reinterpret_cast<void*>(uintptr_t{0x10000000}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "romdataInit: 0x10000000 is reserved by another allocation"),
              std::string::npos);
    // The tests share one process, so a page left here would make later attempts to map a
    // cartridge fail.
    munmap(squatter, 4096);
}

// Pins the search order: the name is the outer loop and the root the inner one, with data/ first,
// then the exe folder, then the working folder. For each name the first file found is the only
// candidate. If it is refused, the search goes on with the next name and not with the same name in
// another root.
TEST(RomdataDiscovery, NamesComeFirstThenRoots) {
    Roots r;
    const std::string truncated = tst::CartridgeBuilder(tst::kCartJpn, 0x10000).image();
    const std::string sizeWhy =
        "the file is 65536 bytes; a complete cart dump is 12582912 (12 MiB) -- truncated or bad dump";
    struct File {
        const char* root;
        const char* name;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        const char* mark; // the image expected in the window, or null for a refusal
        std::string text; // the refusal's text
    };
    // Marks are four characters long because mappedMark(4) is compared with them, hence "EXE."
    // with its dot. The shadowing row follows from the order: the truncated first name in data/ is
    // that name's candidate, the good copies in the other roots are never looked at, and no second
    // name exists. In the last row both names are refused, but the text speaks of 65536 bytes and
    // not of 100.
    const Case cases[] = {
        {"exe dir", {{"$E", kSecond, cart('J', "EXE.")}}, "EXE.", ""},
        {"working folder", {{".", kFirst, cart('J', "CWD.")}}, "CWD.", ""},
        {"data before exe dir and working folder",
         {{".", kFirst, cart('J', "CWD.")},
          {"$E", kFirst, cart('J', "EXE.")},
          {"$S", kFirst, cart('J', "DATA")}},
         "DATA",
         ""},
        {"exe dir before working folder",
         {{".", kFirst, cart('J', "CWD.")}, {"$E", kFirst, cart('J', "EXE.")}},
         "EXE.",
         ""},
        {"first name in the last root beats the second name in data",
         {{".", kFirst, cart('J', "ONE.")}, {"$S", kSecond, cart('J', "TWO.")}},
         "ONE.",
         ""},
        {"a bad first name falls through to a good second",
         {{"$S", kFirst, truncated}, {"$S", kSecond, cart('J', "TWO.")}},
         "TWO.",
         ""},
        {"a bad file in data shadows good ones elsewhere",
         {{"$S", kFirst, truncated}, {"$E", kFirst, cart('J', "EXE.")}, {".", kFirst, cart('J', "CWD.")}},
         nullptr,
         rejectedText(kFirst, sizeWhy)},
        {"only the first rejection reaches the text",
         {{"$S", kFirst, truncated}, {"$S", kSecond, cart('J', "", 100)}},
         nullptr,
         rejectedText(kFirst, sizeWhy)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.clear();
        for (const File& f : c.files) {
            r.put(f.root, f.name, f.bytes);
        }
        if (c.mark) {
            // An ASSERT, so that a refused image ends the test here with the case's trace instead
            // of adding follow-up failures.
            ASSERT_EQ(romdataInit(), 0);
            EXPECT_EQ(mappedMark(4), c.mark);
            EXPECT_STREQ(romdataUserError(), "");
        } else {
            EXPECT_EQ(romdataInit(), -1);
            EXPECT_EQ(romdataUserError(), c.text);
        }
    }
}

// The result keeps its "$S", "$E" or "./" prefix instead of a real folder. The lookup needs no
// earlier romdataInit and follows the same order of names, then roots.
TEST(RomdataDiscovery, BasePathKeepsTheRootUnresolved) {
    Roots r;
    struct File {
        const char* root;
        const char* name;
    };
    struct Case {
        std::vector<File> files;
        // In the fourth case the first name in the working folder wins over the second name in
        // data/, as it does for romdataInit. The last case differs from romdataInit, whose search
        // also looks at the other regions' names.
        const char* expected; // null: none
    };
    const Case cases[] = {
        {{}, nullptr},
        {{{".", kSecond}}, "./baserom.j.z64"},
        {{{".", kSecond}, {"$E", kSecond}}, "$E/baserom.j.z64"},
        {{{".", kFirst}, {"$S", kSecond}}, "./tamro.jpn-final.z64"},
        {{{"$S", kFirst}, {"$E", kFirst}}, "$S/tamro.jpn-final.z64"},
        {{{"$S", "baserom.e.z64"}}, nullptr}, // another region's name
    };
    for (const Case& c : cases) {
        r.clear();
        for (const File& f : c.files) {
            // One byte is enough, as this lookup goes by the file's existence and does not check
            // its content.
            r.put(f.root, f.name, "x");
        }
        // Filled beforehand, so that the empty string expected for "none" can only come from the
        // call having written it.
        char out[64] = "junk";
        const int found = romdataResolveBasePath(out, sizeof out);
        if (c.expected) {
            EXPECT_EQ(found, 1);
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_EQ(found, 0);
            EXPECT_STREQ(out, "");
        }
    }
    // A buffer too small for the path gives nothing rather than a cut path.
    r.put("$S", kFirst, "x");
    // The path "$S/tamro.jpn-final.z64" needs 22 characters and a terminator, far more than 8
    // bytes. The buffer starts uninitialised, so the call must write the terminator itself even
    // when it fails.
    char small[8];
    EXPECT_EQ(romdataResolveBasePath(small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(RomdataRelaunch, MissingOtherProgramIsNamed) {
    Roots r;
    // Only the path is set; no file is written there. Its last part makes this the JP program, and
    // its folder is where tamro.pal would be looked for.
    romdataSetExePathForTest(r.dir.file("bin/tamro.jpn").c_str());
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The first two rows reach the same text by different ways: under a JP name the image is
    // refused for its country, under a PAL name it turns up only in the search of the other
    // regions' names. The last row has a PAL country byte but another title, so it counts as no
    // image at all.
    const Case cases[] = {
        {"PAL image under a JP name", kSecond, cart(tst::kCartPal),
         "Your ROM is the PAL version, but this is the JPN build of the game.\n\nRun tamro.pal instead."},
        {"PAL image found by the scan of every region's names", "tamro.pal-final.z64", cart(tst::kCartPal),
         "Your ROM is the PAL version, but this is the JPN build of the game.\n\nRun tamro.pal instead."},
        // No NTSC program is built, so an NTSC image always ends here, naming no program.
        {"NTSC image", "baserom.u.z64", cart(tst::kCartNtsc), kNtscText},
        // The scan only trusts files that carry this game's header.
        {"foreign file with a PAL country byte", "baserom.e.z64",
         tst::CartridgeBuilder(tst::kCartPal).title("SOMETHING").image(), kNoRomText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.clear();
        r.put("$S", c.name, c.bytes);
        EXPECT_EQ(romdataInit(), -1);
        EXPECT_EQ(romdataUserError(), c.text);
    }
}

TEST(RomdataRelaunch, ProgramOfAnotherNameDoesNotRelaunch) {
    Roots r;
    r.fakeProgram("tamro.pal", 7);
    romdataSetExePathForTest(r.dir.file("bin/tamro-tool").c_str());
    r.put("$S", kSecond, cart(tst::kCartPal));
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_EQ(romdataUserError(), rejectedText(kSecond, "country byte at 0x3E is P, expected J"));
    EXPECT_FALSE(tst::fileExists(r.dir.file("record.txt")));
}

TEST(RomdataRelaunch, LoopGuardRefusesASecondRelaunch) {
    Roots r;
    r.fakeProgram("tamro.pal", 7);
    romdataSetExePathForTest(r.dir.file("bin/tamro.jpn").c_str());
    r.put("$S", kSecond, cart(tst::kCartPal));
    // The relaunched program receives this variable, so finding it set means a relaunch has
    // already taken place. Without the stop, two programs that each refuse the image could start
    // one another endlessly. The value stays in the test process afterwards, which is why later
    // relaunch tests unset it first.
    setenv("QF_REGION_REEXEC", "1", 1);
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_EQ(romdataUserError(), rejectedText(kSecond, "country byte at 0x3E is P, expected J"));
    EXPECT_FALSE(tst::fileExists(r.dir.file("record.txt")));
}

// Covers a program that is found but can't be started, for both ways of finding the image. The
// fallback text depends on the way: a refused file of this build's own name is reported as
// refused, while an image seen only by the wider search leaves the request for a ROM.
TEST(RomdataRelaunch, FailedStartFallsBackToTheRefusal) {
    Roots r;
    r.fakeProgram("tamro.pal", 7, 0644); // present but not executable
    romdataSetExePathForTest(r.dir.file("bin/tamro.jpn").c_str());
    // Without this the loop guard would answer before a start was attempted, and the spawn error
    // expected below would be missing.
    unsetenv("QF_REGION_REEXEC");
    r.put("$S", kSecond, cart(tst::kCartPal));
    testing::internal::CaptureStderr();
    EXPECT_EQ(romdataInit(), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(romdataUserError(), rejectedText(kSecond, "country byte at 0x3E is P, expected J"));
    // 13 is EACCES on Linux, the result of starting a file without execute permission.
    EXPECT_NE(log.find("romdata: posix_spawn failed (error 13)"), std::string::npos) << log;
    EXPECT_NE(log.find("romdataInit: could not start " + r.dir.file("bin/tamro.pal")), std::string::npos);

    // Found only by the scan, nothing of this program's own was refused.
    r.clear();
    r.put("$S", "tamro.pal-final.z64", cart(tst::kCartPal));
    // Repeated so that the second attempt doesn't depend on what the first one left in the
    // environment.
    unsetenv("QF_REGION_REEXEC");
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_EQ(romdataUserError(), kNoRomText);
}

// Checks the complete handover: arguments, environment, working folder and exit code. On success
// romdataInit does not return, so it has to be run as an exit test.
TEST(RomdataRelaunch, OtherProgramRunsWithTheSameArgumentsAndItsExitCodeEndsThisOne) {
    Roots r;
    r.fakeProgram("tamro.pal", 7);
    romdataSetExePathForTest(r.dir.file("bin/tamro.jpn").c_str());
    r.put("$S", kSecond, cart(tst::kCartPal));
    unsetenv("QF_REGION_REEXEC");
    // Cleared so that the NOMSGBOX=1 in the record must have been set by the relaunch and not
    // inherited from the surroundings.
    unsetenv("QF_NOMSGBOX");
    // Chosen to expose quoting mistakes: a space, double quotes, two trailing backslashes and an
    // empty argument. The first entry is the program's own name and is not passed on, so the
    // record starts with -level_09.
    std::vector<std::string> args = {"tamro.jpn", "-level_09", "two words", "say \"hi\"", "trail\\\\", ""};
    std::vector<char*> argv;
    for (auto& a : args) {
        // These pointers refer into the strings of `args`, which must therefore stay alive and
        // unchanged until the relaunch is done.
        argv.push_back(a.data());
    }
    // Ends the array in the way argv does; the count passed below leaves this entry out.
    argv.push_back(nullptr);
    sysSetArgs(static_cast<int>(args.size()), argv.data());

    // The call runs in a child process of the test, so the exit with 7 ends only that child.
    // Changes it makes in memory are lost to this process, but the record is a file and can be
    // read afterwards. "relaunching" is matched against the child's standard error.
    EXPECT_EXIT(romdataInit(), testing::ExitedWithCode(7), "relaunching");
    EXPECT_EQ(r.record(), "[-level_09]\n[two words]\n[say \"hi\"]\n[trail\\\\]\n[]\n"
                          "REEXEC=1\n"
                          "NOMSGBOX=1\n" // standard error is a pipe here
                          "PWD=" +
                              r.dir.path() + "\n");
}

// A program killed by a signal has no exit code of its own, so the shell convention is used: 128
// plus the signal number, here 128 + 15 = 143 for SIGTERM. The empty pattern leaves the output
// unchecked.
TEST(RomdataRelaunch, OtherProgramEndedBySignalGivesTheShellCode) {
    Roots r;
    const std::string p = r.dir.file("bin/tamro.pal");
    // A separate script, as fakeProgram can only end by exiting. $$ is the shell's own process id,
    // so the script kills itself.
    ASSERT_TRUE(tst::writeFile(p, "#!/bin/sh\nkill -TERM $$\n"));
    chmod(p.c_str(), 0755);
    romdataSetExePathForTest(r.dir.file("bin/tamro.jpn").c_str());
    r.put("$S", "tamro.pal-final.z64", cart(tst::kCartPal));
    unsetenv("QF_REGION_REEXEC");
    EXPECT_EXIT(romdataInit(), testing::ExitedWithCode(128 + 15), "");
}

// ---- the real program, started as a child ---------------------------------------------

namespace {

// The JP program under the name "tamro.jpn" in a temporary "bin" folder, so the other
// region's program is looked for beside it.
struct ProgramCopy {
    Roots& roots;
    std::string exe;
    explicit ProgramCopy(Roots& r) : roots(r), exe(r.dir.file("bin/tamro.jpn")) {
        std::error_code ec;
        // A hard link avoids copying the executable but can't cross file systems, so a copy
        // follows when it fails. copy_file overwrites `ec`, which means the check below reports
        // the last attempt only.
        fs::create_hard_link(TAMRO_JPN_EXE, exe, ec);
        if (ec) {
            fs::copy_file(TAMRO_JPN_EXE, exe, ec);
        }
        EXPECT_FALSE(ec) << ec.message();
    }
    // `args` holds the arguments without the program name, which is put in front here. `opt` is
    // taken by value, so the additions don't leak into the caller's options. The working folder
    // makes data/ and "./" resolve inside the temporary folder.
    tst::ProcessResult run(std::vector<std::string> args, tst::ProcessOptions opt = {}) const {
        args.insert(args.begin(), exe);
        opt.cwd = roots.dir.path();
        // The child would otherwise inherit a guard variable that an earlier test left set in this
        // process and would refuse to relaunch. A test that wants the guard sets it in setEnv,
        // which is respected.
        if (!opt.setEnv.count("QF_REGION_REEXEC")) {
            opt.unsetEnv.push_back("QF_REGION_REEXEC");
        }
        return tst::runProcess(args, opt);
    }
};

} // namespace

TEST(RomdataProgram, JpImageGetsPastTheCartridgeStep) {
    Roots r;
    ProgramCopy prog(r);
    r.put("$S", kFirst, cart());
    // The self-test switch ends the run right after the cartridge step, whatever later steps do.
    tst::ProcessOptions opt;
    opt.setEnv["QF_MODVALIDATE_SELFTEST"] = "1";
    // The sidecars written by Roots matter here: without them the program would look for the
    // converter after finding the image.
    const auto res = prog.run({}, opt);
    EXPECT_NE(
        res.err.find("[INFO ] romdataInit: tamro.jpn-final.z64 (12582912 bytes) mapped at 0x10000000 (cart "
                     "base)\n"),
        std::string::npos)
        << res.err;
    // The exit code is not checked, so these two lines carry the result: no load failure was
    // reported, and the run got as far as the self-test exit.
    EXPECT_EQ(res.err.find("Failed to load the ROM"), std::string::npos);
    EXPECT_NE(res.err.find("modvalidate: selftest exiting"), std::string::npos);
}

// The same handover as in the exit test above, but from the real executable, so its own start-up
// code and argument handling are included.
TEST(RomdataProgram, PalImageStartsThePalProgramWithTheSameArguments) {
    Roots r;
    ProgramCopy prog(r);
    r.fakeProgram("tamro.pal", 7);
    r.put("$S", kSecond, cart(tst::kCartPal));
    const auto res = prog.run({"-level_09", "a \"b\" c\\"});
    EXPECT_EQ(res.exitCode, 7) << res.err;
    EXPECT_EQ(r.record(), "[-level_09]\n[a \"b\" c\\]\nREEXEC=1\nNOMSGBOX=1\nPWD=" + r.dir.path() + "\n");
    // Both lines are expected: the file has a JP name, so it is first rejected for its country
    // byte, and the region read from it then leads to the relaunch.
    EXPECT_NE(res.err.find("romdataInit: baserom.j.z64 rejected: country byte at 0x3E is P, expected J\n"),
              std::string::npos)
        << res.err;
    EXPECT_NE(res.err.find("romdata: ROM is region PAL; relaunching " + r.dir.file("bin/tamro.pal") + "\n"),
              std::string::npos);
}

// The real PAL program beside the JP one: a PAL image saved under the JP name makes the JP
// program start it, and it names the image it found, its version and the name it needs
// instead of saying that no image was found.
TEST(RomdataProgram, APalImageUnderTheJpNameIsNamedByThePalProgram) {
    Roots r;
    ProgramCopy prog(r);
    std::error_code ec;
    fs::copy_file(TAMRO_PAL_EXE, r.dir.file("bin/tamro.pal"), ec);
    ASSERT_FALSE(ec) << ec.message();
    r.put("$S", kFirst, cart(tst::kCartPal));
    const auto res = prog.run({});
    // This is the PAL program's refusal code, passed on by the JP program that waited for it.
    EXPECT_EQ(res.exitCode, 1) << res.err;
    EXPECT_NE(res.err.find("romdata: ROM is region PAL; relaunching " + r.dir.file("bin/tamro.pal") + "\n"),
              std::string::npos)
        << res.err;
    // The text comes from the second program but is found in the output collected from the first,
    // so both write to the same standard error. Each paragraph of the message is a log line of its
    // own.
    EXPECT_NE(
        res.err.find("[ERROR] data/tamro.jpn-final.z64 is a PAL ROM, but it is named for another version "
                     "of the game.\n[ERROR] This PAL build looks for its ROM as tamro.pal-final.z64 (or "
                     "baserom.e.z64): rename the file to tamro.pal-final.z64, then start the game "
                     "again.\n"),
        std::string::npos)
        << res.err;
    EXPECT_EQ(res.err.find("No Quillfern Vex ROM was found"), std::string::npos) << res.err;
}

// Every refusal ends with code 1 and puts its message-box text, line by line, on standard
// error and in the log (the box itself is never shown here: standard error is a pipe). Only a
// start that found nothing says "no ROM found".
TEST(RomdataProgram, RefusalsEndWithCodeOneAndTheirTextInTheLog) {
    Roots r;
    ProgramCopy prog(r);
    // Ends with a line break right after the bracket, so it doesn't match the longer form in which
    // a semicolon and a finding follow.
    const std::string noRomLine =
        "[ERROR] romdataInit: no ROM found (tried tamro.jpn-final.z64|baserom.j.z64 in data/ and exe dir)\n";
    struct Case {
        const char* what;
        const char* name; // null: no image at all
        std::string bytes;
        bool fake;
        bool reexec;
        std::string logLine;
        std::vector<std::string> textLines;
        bool noRom;
        bool noSidecars = false;
    };
    const Case cases[] = {
        {"nothing found",
         nullptr,
         "",
         false,
         false,
         noRomLine,
         {"No Quillfern Vex ROM was found.", "Copy your JPN ROM into the game's data folder, named exactly",
          "data/tamro.jpn-final.z64", "then start the game again (see the README, \"What's a ROM?\")."},
         true},
        {"a byte-swapped image",
         kSecond,
         tst::CartridgeBuilder(tst::kCartJpn).image(tst::CartOrder::ByteSwapped),
         false,
         false,
         "[WARN ] romdataInit: baserom.j.z64 rejected: bad console magic at 0x00 (got 37804012)\n",
         {"data/baserom.j.z64 was found, but it can't be used: bad console magic at 0x00 (got 37804012).",
          "Use an unmodified Quillfern Vex (JPN) dump in .z64 (big-endian) byte order (see the README, "
          "\"What's a ROM?\")."},
         false},
        {"loop guard",
         kSecond,
         cart(tst::kCartPal),
         true,
         true,
         "[WARN ] romdataInit: QF_REGION_REEXEC is already set; not relaunching " +
             r.dir.file("bin/tamro.pal") + " (loop guard)\n",
         {"data/baserom.j.z64 was found, but it can't be used: country byte at 0x3E is P, expected J."},
         false},
        {"missing PAL program",
         kSecond,
         cart(tst::kCartPal),
         false,
         false,
         "[ERROR] romdataInit: the ROM on disk is PAL; this executable is JPN. Run tamro.pal instead.\n",
         {"Your ROM is the PAL version, but this is the JPN build of the game.", "Run tamro.pal instead."},
         false},
        // A program named "tamro" beside this one is not started: none is built for NTSC.
        {"NTSC image",
         "baserom.u.z64",
         cart(tst::kCartNtsc),
         true,
         false,
         "[ERROR] romdataInit: the ROM on disk is NTSC; this executable is JPN, and only the JPN and PAL "
         "programs are built.\n",
         {"Your ROM is the NTSC version, but this is the JPN build of the game.",
          "Only the JPN and PAL versions of the game are built, so this ROM cannot be played here."},
         false},
        {"no converter for the missing sidecars",
         kFirst,
         cart(),
         false,
         false,
         "[ERROR] romconvert: sidecars for 'jpn-final' are missing and no tamro-convert binary was found "
         "(looked in " +
             r.dir.file("bin") + "/prepare-assets/ and " + r.dir.file("bin") + "/).",
         {"The game found your ROM (tamro.jpn-final.z64) but could not convert its assets."},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.clear();
        std::error_code ec;
        for (const char* p : {"bin/tamro.pal", "bin/tamro", "record.txt"}) {
            fs::remove(r.dir.file(p), ec);
        }
        if (c.fake) {
            r.fakeProgram("tamro.pal", 7);
            r.fakeProgram("tamro", 7);
        }
        if (c.name) {
            r.put("$S", c.name, c.bytes);
        }
        // The constructor of Roots already wrote sidecars, so they are removed for each case and
        // written again unless the case is about their absence.
        fs::remove_all(r.dir.file("data/pcmodels-jpn-final"), ec);
        fs::remove_all(r.dir.file("data/pccg-jpn-final"), ec);
        if (!c.noSidecars) {
            ASSERT_TRUE(tst::writeEmptySidecars(r.dir.file("data"), "jpn-final"));
        }
        tst::ProcessOptions opt;
        if (c.reexec) {
            opt.setEnv["QF_REGION_REEXEC"] = "1";
        }
        const auto res = prog.run({}, opt);
        EXPECT_EQ(res.exitCode, 1);
        EXPECT_NE(res.err.find(c.logLine), std::string::npos) << res.err;
        const std::string log = tst::readFile(r.dir.file("data/tamro.log"));
        for (const std::string& line : c.textLines) {
            // Each line must carry its own [ERROR] prefix in both outputs, so a message printed as
            // one block with inner line breaks would fail here.
            EXPECT_NE(res.err.find("[ERROR] " + line + "\n"), std::string::npos) << line << "\n" << res.err;
            EXPECT_NE(log.find("[ERROR] " + line + "\n"), std::string::npos) << line << "\n" << log;
        }
        // Compares two truth values, so it fails both when the line is missing after an empty
        // search and when it appears although a file was found.
        EXPECT_EQ(res.err.find(noRomLine) != std::string::npos, c.noRom) << res.err;
        // Guards the NTSC case, where advice built from the region alone would send the user to a
        // program that isn't built.
        EXPECT_EQ(res.err.find("Run tamro instead"), std::string::npos);
        EXPECT_FALSE(tst::fileExists(r.dir.file("record.txt")));
    }
}
