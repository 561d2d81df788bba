// Crafted stand-tile files: each is placed right before an unreadable page, so a read past
// its end faults, then loaded and queried as a stage would.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "fixtures.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "stan_builder.h"

namespace {

// Two linked rooms' floors, A x 0..100 and B x 100..200.
tst::StanFileBuilder two() {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 100, 100);
    b.rect("p2a", 2, 100, 0, 200, 100);
    // A's edge 2 and B's edge 0 are the same line, x = 100, so a walk from A to B passes only
    // through this link.
    b.link(0, 2, 1, 0);
    return b;
}

// The value goes in with the host's byte order and memcpy needs no alignment. The string must
// already hold at + 4 bytes, as nothing here grows it.
void put32(std::string& s, size_t at, uint32_t v) {
    std::memcpy(&s[at], &v, 4);
}

s32 s_visits = 0;
s32 countVisit(StandTile*) {
    s_visits++;
    return 0;
}

// Every query a stage runs on its floors, from every tile the file kept.
void queryEverything() {
    for (const char* name : {"p1a", "p2a", "p3a", ""}) {
        stanMatchTileName(name);
    }
    // x = 50 lies over A and 150 over B; -50 and 250 miss both floors, so the searches also run to
    // their end without a hit.
    for (float x : {-50.0f, 50.0f, 150.0f, 250.0f}) {
        coord3d pos = {{x, 10, 50}};
        stanFindTileBelowPos(&pos, nullptr, nullptr);
        stanFindFloorTileBelowY(x, 10, 50, 5);
    }
    f32 x = 50, y = 0, z = 50;
    sub_GAME_7F0AFB78(&x, &y, &z, 5);
    for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
        // The walk moves the pointer it is given to the tile it reaches, so it works on a copy and
        // t stays good for stanNextTile.
        StandTile* w = t;
        walkTilesBetweenPoints_NoCallback(&w, 50, 50, 450, 60);
        w = t;
        sub_GAME_7F0B20D0(&w, 100, 50, 60);
        stanFillSearch(t, countVisit);
        StandTile* stack[64];
        // stack has 64 entries, so the fill runs only when the file has no more tiles than that.
        if (stanGetTileCount() <= 64) {
            stanFillin(t, 1, stack);
        }
        getShortest2dDispToInfTileEdge(t, 0, 0, 0);
        stanGetPositionYValue(t, 10, 10);
    }
}

TEST(StanFile, CraftedFilesLoadWithoutAReadOutsideTheBuffer) {
    struct Case {
        const char* what;
        std::function<std::string()> make;
        s32 records;
        const char* log;   // a line the load writes, or ""
        bool wallAcrossAB; // A's edge to B reads as a wall
    };
    // In the bytes of two() the first slot is at 8, a zero slot at 16 ends the list and the
    // records start at 24. A four-point record takes 8 + 4 x 8 = 40 bytes, so B starts at 64.
    // Links count units of 8 bytes, with 16 standing for the first record: A is 16 and B is 16 +
    // 40 / 8 = 21.
    const Case cases[] = {
        {"a well-formed file", [] { return two().bytes(); }, 2, "", false},
        {"no end word", [] { return two().bytes(false); }, 2, "", false},
        {"a record of 11 points",
         [] {
             tst::StanFileBuilder b = two();
             b[1].pointCount = 11;
             return b.bytes();
         },
         1, "has 11 points; the records end there", true},
        {"a record of 15 points, no end word",
         [] {
             tst::StanFileBuilder b = two();
             b[1].pointCount = 15;
             return b.bytes(false);
         },
         1, "has 15 points", true},
        {"a link into the middle of a record",
         [] {
             // Point 2 starts A's edge towards B, so its raw link replaces the good one. 17 is one
             // unit past A's start, which is A's first point and not a record. Both records stay;
             // only the crossing is lost.
             tst::StanFileBuilder b = two();
             b[0].points[2] = {100, 0, 100, "", true, 17};
             return b.bytes();
         },
         2, "", true},
        {"a link past the end",
         [] {
             tst::StanFileBuilder b = two();
             b[0].points[2] = {100, 0, 100, "", true, 60000};
             return b.bytes(false);
         },
         2, "", true},
        {"a link to where the end word lies",
         [] {
             // Two records of 40 bytes put the end word 80 bytes after the first record, so the
             // link is 16 + 10 = 26: inside the file, yet no tile.
             tst::StanFileBuilder b = two();
             b[0].points[2] = {100, 0, 100, "", true, 16 + 80 / 8};
             return b.bytes();
         },
         2, "", true},
        {"a triple naming a point the record does not hold",
         [] {
             // B has points 0 to 3, so 9 names none of them and only A is kept.
             tst::StanFileBuilder b = two();
             b[1].c = 9;
             return b.bytes();
         },
         1, "names a point it does not hold", true},
        {"a record cut off by the file's end",
         [] {
             // Without the end word the file is 24 + 80 = 104 bytes; cutting 12 leaves B, which
             // starts at 64, without its last point and half of the one before.
             std::string s = two().bytes(false);
             return s.substr(0, s.size() - 12);
         },
         1, "", true},
        {"a file cut inside the first header", [] { return two().bytes().substr(0, 28); }, 0, "", true},
        {"the first slot pointing outside the file",
         [] {
             std::string s = two().bytes();
             put32(s, 8, 0x10000);
             return s;
         },
         0, "points outside the file", true},
        {"the first slot naming a later record",
         [] {
             std::string s = two().bytes();
             put32(s, 8, 64);
             return s;
         },
         0, "does not name the first record", true},
        {"a second slot pointing outside the file",
         [] {
             // The eight new bytes make room for a second slot and push the records from 24 to 32,
             // so the first slot must become 32 to stay right. Only the second slot is then at
             // fault.
             std::string s = two().bytes();
             s.insert(16, std::string(8, '\0'));
             put32(s, 8, 32);
             put32(s, 16, 0x7FFFFFF0);
             return s;
         },
         0, "points outside the file", true},
        {"slots that never end",
         [] {
             // Both slots are nonzero and the file ends at byte 24, so no zero slot closes the
             // list.
             std::string s(24, '\0');
             put32(s, 8, 8);
             put32(s, 16, 8);
             return s;
         },
         0, "run past the file's end", true},
        {"a file shorter than its prefix", [] { return std::string(8, '\0'); }, 0, "has no prefix", true},
        {"a record of no points",
         [] {
             // A's link is cleared along with B's points, so the wall expected here comes from the
             // missing link. The empty record still counts towards the two.
             tst::StanFileBuilder b = two();
             b[1].pointCount = 0;
             b[0].points[2].to = "";
             return b.bytes();
         },
         2, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.make();
        std::unique_ptr<tst::StanFile> f;
        // The load happens in the constructor, so it runs inside the capture; the pointer lets the
        // loaded file outlive the lambda for the queries below.
        const std::string log = tst::stderrOf([&] { f = std::make_unique<tst::StanFile>(bytes); });
        EXPECT_EQ(f->records(), c.records);
        EXPECT_EQ(stanGetTileCount(), c.records);
        // An empty string means the log is not looked at, not that the load must be silent.
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        queryEverything();
        if (c.records > 0) {
            StandTile* a = stanFirstTile();
            // The line runs from the middle of A to the middle of B and crosses x = 100 at z = 50,
            // so the answer depends on A's link alone.
            EXPECT_EQ(walkTilesBetweenPoints_NoCallback(&a, 50, 50, 150, 50), !c.wallAcrossAB);
        } else {
            coord3d pos = {{50, 10, 50}};
            EXPECT_EQ(stanFindTileBelowPos(&pos, nullptr, nullptr), nullptr);
            EXPECT_EQ(stanMatchTileName("p1a"), nullptr);
            f32 x = 50, y = 0, z = 50;
            EXPECT_EQ(sub_GAME_7F0AFB78(&x, &y, &z, 1), nullptr);
            EXPECT_EQ(dword_CODE_bss_8007B9DC, 0);
        }
    }
}

TEST(StanFile, AFileTheCheckDidNotSeeLoadsNoTiles) {
    tst::StanFile f(two());
    ASSERT_NE(stanMatchTileName("p2a"), nullptr);
    const std::string bytes = two().bytes();
    // Loading changed the file in place, so the raw bytes are put back first; they come from the
    // same builder and have the same layout.
    std::memcpy(f.file(), bytes.data(), bytes.size());
    stanCheckFile(nullptr, 0);
    const std::string log = tst::stderrOf([&] {
        // The base and address are the right ones for this file, so a refusal can only come from
        // the missing check.
        stanDetermineEOF(f.file(), 0, static_cast<u32>(reinterpret_cast<uintptr_t>(f.file())));
        stanLoadFile(f.file());
    });
    EXPECT_NE(log.find("not checked"), std::string::npos);
    // p2a was found after the first load, so this also shows that the refused load leaves no
    // earlier tiles behind.
    EXPECT_EQ(stanMatchTileName("p2a"), nullptr);
    EXPECT_EQ(dword_CODE_bss_8007B9DC, 0);
}

} // namespace
