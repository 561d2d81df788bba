// The PAL program's cartridge names, country byte and texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cartridge.h"
#include "cart/romdata.h"
#include "sidecar_builder.h"
#include "fixtures.h"

namespace {

// Runs the PAL program's cartridge lookup against a throwaway data folder and compares return code
// and user text. The constructor writes empty pal-final sidecars so that an accepted image needs
// no conversion, and the destructor drops the mapping. Each case calls clear(), writes one image,
// then calls romdataInit and romdataUserError.
struct Folder : tst::DataFolder {
    Folder() { EXPECT_TRUE(tst::writeEmptySidecars(data(""), "pal-final")); }
    ~Folder() { romdataDestroy(); }
    // Rebuilds the data folder from nothing, so an image from the previous case can't be found by
    // the next. The sidecars go with the folder and have to be written again; romdataDestroy then
    // releases a window that an accepted image left mapped.
    void clear() const {
        std::error_code ec;
        std::filesystem::remove_all(data(""), ec);
        mkdir(data("").c_str(), 0755);
        EXPECT_TRUE(tst::writeEmptySidecars(data(""), "pal-final"));
        romdataDestroy();
    }
};

} // namespace

TEST(RomdataPal, PalNamesAndCountry) {
    Folder f;
    // The file name in this path matters: with "tamro.pal" a JP image is answered by naming
    // tamro.jpn. No program is written into exe/, so there is nothing to start and the text is
    // returned.
    romdataSetExePathForTest(f.file("exe/tamro.pal").c_str());
    const std::string jpImage = tst::CartridgeBuilder(tst::kCartJpn).image();
    const std::string palImage = tst::CartridgeBuilder(tst::kCartPal).image();
    struct Case {
        const char* name;
        std::string bytes;
        int rc;
        std::string text;
    };
    // Two things vary: the name and the country byte inside. A PAL image passes under either PAL
    // name; under a JP or NTSC name it is refused with rename advice. A JP image gets the same
    // answer under baserom.e.z64, a name of this build, as under tamro.jpn-final.z64, which is
    // not.
    const Case cases[] = {
        {"tamro.pal-final.z64", palImage, 0, ""},
        {"baserom.e.z64", palImage, 0, ""},
        // A PAL image under a JP name is found and named, with the name it needs.
        {"baserom.j.z64", palImage, -1,
         "data/baserom.j.z64 is a PAL ROM, but it is named for another version of the game.\n\nThis PAL "
         "build "
         "looks for its ROM as tamro.pal-final.z64 (or baserom.e.z64): rename the file to "
         "tamro.pal-final.z64, then start the game again."},
        {"tamro.jpn-final.z64", palImage, -1,
         "data/tamro.jpn-final.z64 is a PAL ROM, but it is named for another version of the game.\n\nThis "
         "PAL "
         "build looks for its ROM as tamro.pal-final.z64 (or baserom.e.z64): rename the file to "
         "tamro.pal-final.z64, then start the game again."},
        {"baserom.u.z64", palImage, -1,
         "data/baserom.u.z64 is a PAL ROM, but it is named for another version of the game.\n\nThis PAL "
         "build "
         "looks for its ROM as tamro.pal-final.z64 (or baserom.e.z64): rename the file to "
         "tamro.pal-final.z64, then start the game again."},
        {"baserom.e.z64", jpImage, -1,
         "Your ROM is the JPN version, but this is the PAL build of the game.\n\nRun tamro.jpn instead."},
        {"tamro.jpn-final.z64", jpImage, -1,
         "Your ROM is the JPN version, but this is the PAL build of the game.\n\nRun tamro.jpn instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.clear();
        ASSERT_TRUE(tst::writeFile(f.file(std::string("data/") + c.name), c.bytes));
        EXPECT_EQ(romdataInit(), c.rc);
        EXPECT_EQ(romdataUserError(), c.text);
    }

    // With the JP program's name not matching, the refusal names the file and the country.
    romdataSetExePathForTest(f.file("exe/other").c_str());
    // Same file as the sixth case, but under a program name that has no counterpart, so the plain
    // country refusal comes back.
    f.clear();
    ASSERT_TRUE(tst::writeFile(f.file("data/baserom.e.z64"), jpImage));
    EXPECT_EQ(romdataInit(), -1);
    EXPECT_EQ(romdataUserError(),
              std::string(
                  "data/baserom.e.z64 was found, but it can't be used: country byte at 0x3E is J, expected "
                  "P.\n\nUse an unmodified Quillfern Vex (PAL) dump in .z64 (big-endian) byte order (see the "
                  "README, \"What's a ROM?\")."));
}
