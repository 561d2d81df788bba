// The kit's synthetic dump as tamro-mkcart writes it: the dump's shape, and containers whose
// texture records the reader walks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cartridge.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"
#include "kelm/kelmtex.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(KelmDumpKit, MkcartWritesTheDump) {
    tst::TempDir dir;
    const std::string top = dir.file("Vosk");
    std::string msg;
    ASSERT_EQ(tst::mkcartMain({"--kelm-dump", top}, msg), 0) << msg;
    EXPECT_TRUE(fs::is_regular_file(top + "/default.xex"));
    EXPECT_TRUE(fs::is_directory(top + "/files/original"));
    EXPECT_TRUE(fs::is_directory(top + "/files/new/char"));
    EXPECT_FALSE(fs::exists(top + "/files/new/prop/cctv")) << "the row of a missing container";
    struct Case {
        const char* path;
        int textures;
    };
    // The path is the container's folder under files/new, and the number is how many textures the
    // walk must yield.
    for (const Case& c : {Case{"background/archives", 3}, Case{"background/bunker", 5}}) {
        KlCaff k;
        ASSERT_EQ(klcaffOpen(&k, (top + "/files/new/" + c.path + "/default.bin").c_str()), 1) << c.path;
        // The cursor holds the walk's position between calls: it starts at 0, kltexNext moves it
        // on through the pointer, and a zero answer ends the loop. Resetting it inside the loop
        // would start the walk over.
        u32 cursor = 0;
        KlTex t;
        int n = 0;
        while (kltexNext(&k, &cursor, &t)) {
            // An expectation rather than an assertion, so a texture without pixel data is reported
            // and the count still runs to the end.
            EXPECT_NE(t.gpu, nullptr) << c.path << " " << t.name;
            n++;
        }
        EXPECT_EQ(n, c.textures) << c.path;
        klcaffFree(&k);
    }
    // The characters: triangles and bones as the kit made them.
    struct Chr {
        const char* path;
        u32 tris;
        int bones;
    };
    for (const Chr& c : {Chr{"char/guard", 8, 16}, Chr{"head/headguard", 7, 2}, Chr{"char/djtolv", 11, 16},
                         Chr{"char/camguard", 12, 16}, Chr{"head/headpelno", 7, 2}}) {
        KlCaff k;
        ASSERT_EQ(klcaffOpen(&k, (top + "/files/new/" + c.path + "/default.bin").c_str()), 1) << c.path;
        KlMesh m;
        ASSERT_EQ(klmeshBuild(&m, &k, 1, KLMESH_SKINNED), 1) << c.path;
        EXPECT_EQ(m.n, c.tris) << c.path;
        EXPECT_EQ(m.nbones, c.bones) << c.path;
        // Names are counted apart from bones, and the two counts must agree.
        EXPECT_EQ(m.nbonenames, c.bones) << c.path;
        // The mesh was built from the container, so it is released first and the container after
        // it.
        klmeshFree(&m);
        klcaffFree(&k);
    }
    // The option without its folder is a usage error with its own exit code, 2.
    EXPECT_EQ(tst::mkcartMain({"--kelm-dump"}, msg), 2);
}

} // namespace
