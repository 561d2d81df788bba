// Dealing HD triangles into kit rooms: nearest file triangle, nearest box, moves to a room that
// can hold a far triangle, far-offs, backdrop pictures and hidden rooms.
#include "kelm/level/klmv_deal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "klm_fixture.h"

namespace {

using klmtest::tri;

// A floor square of two triangles at height y.
std::vector<KlmTri> square(f32 x, f32 z, f32 size, f32 y = 0, s16 tex = 1) {
    return {tri({x, y, z, x + size, y, z, x, y, z + size}, tex),
            tri({x + size, y, z, x + size, y, z + size, x, y, z + size}, tex)};
}

struct Rooms {
    KlmvFile f{};
    KlmvBackdrop bd{};
    KlmvDeal d{};
    explicit Rooms(s32 n) { EXPECT_EQ(klmvFileInit(&f, n), 1); }
    ~Rooms() {
        klmvDealFree(&d, f.nrooms);
        klmvBackdropFree(&bd);
        klmvFileFree(&f);
    }
    void add(s32 room, const std::vector<KlmTri>& tris) {
        for (const KlmTri& t : tris) {
            klmvFileAddTri(&f, room, &t.pos[0][0]);
        }
    }
    void place(s32 room, f32 x, f32 y, f32 z) {
        f.pos[room][0] = x;
        f.pos[room][1] = y;
        f.pos[room][2] = z;
    }
};

TEST(KlmvDeal, RoomsByNearestFileTriangleThenBox) {
    Rooms r(4);
    r.add(1, square(0, 0, 100));
    r.add(2, square(300, 0, 100));
    r.add(3, square(0, 600, 100)); // rooms 1 and 3 are equally far from the far triangle's box
    klmvFileFinish(&r.f);
    std::vector<KlmTri> hd = {
        tri({10, 20, 10, 20, 20, 10, 10, 20, 20}),       // over room 1
        tri({310, 20, 10, 320, 20, 10, 310, 20, 20}),    // over room 2
        tri({-500, 0, 345, -490, 0, 345, -500, 0, 360}), // far from all, centroid z 350: rooms 1 and 3 tie
        tri({350, 0, 900, 360, 0, 900, 350, 0, 910}),    // far from all: nearest box is room 3's
    };
    hd[0].nofog = 1;
    ASSERT_EQ(klmvDeal(hd.data(), 4, &r.f, &r.bd, &r.d), 1);
    const u16 want[] = {1, 2, 1, 3};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(hd[i].room, want[i]) << i;
        EXPECT_EQ(r.d.pre[i], want[i]) << i;
    }
    EXPECT_EQ(hd[0].nofog, 0);
    ASSERT_EQ(r.d.listlen[1], 2);
    EXPECT_EQ(r.d.lists[1][0], 0);
    EXPECT_EQ(r.d.lists[1][1], 2);
    EXPECT_EQ(r.d.listlen[0], 0);
    EXPECT_EQ(r.d.moved + r.d.farOff + r.d.nofogs, 0);
}

TEST(KlmvDeal, FarTrianglesMoveOrGoToTheBackdrop) {
    // Room 1 at the origin reaches out to x = 40,000, where room 2 sits.
    for (bool neighbourHasTriangles : {true, false}) {
        Rooms r(3);
        r.place(2, 40000, 0, 0);
        r.add(1, square(0, 0, 100));
        r.add(1, square(40000, 0, 100));
        r.add(2, square(40000, 2000, 100));
        std::vector<KlmTri> hd = {tri({40010, 10, 10, 40020, 10, 10, 40010, 10, 20}),
                                  tri({10, 10, 10, 20, 10, 10, 10, 10, 20})};
        if (neighbourHasTriangles) {
            hd.push_back(tri({40010, 10, 2010, 40020, 10, 2010, 40010, 10, 2020}));
        }
        ASSERT_EQ(klmvDeal(hd.data(), s32(hd.size()), &r.f, &r.bd, &r.d), 1);
        EXPECT_EQ(r.d.pre[0], 1);
        if (neighbourHasTriangles) {
            EXPECT_EQ(hd[0].room, 2);
            EXPECT_EQ(r.d.moved, 1);
            EXPECT_EQ(r.d.farOff, 0);
            ASSERT_EQ(r.d.listlen[2], 2);
            EXPECT_EQ(r.d.lists[2][0], 0);
            EXPECT_EQ(r.bd.num, 0);
        } else {
            EXPECT_EQ(hd[0].room, 0);
            EXPECT_EQ(r.d.moved, 0);
            EXPECT_EQ(r.d.farOff, 1);
            ASSERT_EQ(r.bd.num, 1);
            EXPECT_EQ(r.bd.tris[0].pos[0][0], 40010);
            EXPECT_EQ(r.d.listlen[2], 0);
        }
        EXPECT_EQ(hd[1].room, 1);
        EXPECT_EQ(r.d.listlen[1], 1);
    }
}

TEST(KlmvDeal, TooFewRoomsLeaveTrianglesUnlisted) {
    Rooms r(1);
    std::vector<KlmTri> hd = {tri({0, 0, 0, 1, 0, 0, 0, 0, 1})};
    ASSERT_EQ(klmvDeal(hd.data(), 1, &r.f, &r.bd, &r.d), 1);
    EXPECT_EQ(hd[0].room, 0);
    EXPECT_EQ(r.d.listlen[0], 0);
}

TEST(KlmvBackdrop, PicturesOutsideTheFootprint) {
    Rooms r(3);
    r.add(1, square(0, 0, 500));
    r.add(2, square(500, 500, 500)); // footprint x and z 0..1000, a third is 333.3
    std::vector<KlmTri> hd;
    auto put = [&](s16 tex, f32 x, f32 z) { hd.push_back(tri({x, 0, z, x + 10, 0, z, x, 0, z + 10}, tex)); };
    put(7, 2000, 100); // all outside, however small
    put(8, 100, 100);  // 3 of 5 outside, reaching 200 past the edge: stays
    put(8, 200, 100);
    put(8, 1100, 100);
    put(8, 1150, 100);
    put(8, 1190, 100);
    put(9, 100, 300); // 3 of 5 outside, reaching 500 past: backdrop
    put(9, 200, 300);
    put(9, 1200, 300);
    put(9, 1300, 300);
    put(9, 1490, 300);
    put(10, 1000, 1000); // a corner on the footprint's edge is inside
    put(255, 5000, 0);
    put(256, 5000, 0); // beyond the picture range: never backdrop
    put(-1, 5000, 0);
    hd[0].room = 1; // fields travel with the triangle
    setenv("KLMV_DBG", "1", 1);
    testing::internal::CaptureStdout();
    s32 n = klmvTakeBackdrop(hd.data(), s32(hd.size()), &r.f, &r.bd);
    std::string out = testing::internal::GetCapturedStdout();
    unsetenv("KLMV_DBG");
    ASSERT_EQ(n, 8);
    const s16 keptTex[] = {8, 8, 8, 8, 8, 10, 256, -1};
    for (s32 i = 0; i < n; i++) {
        EXPECT_EQ(hd[i].tex, keptTex[i]) << i;
    }
    EXPECT_EQ(hd[2].pos[0][0], 1100); // order kept
    ASSERT_EQ(r.bd.num, 7);
    EXPECT_EQ(r.bd.tris[0].tex, 7);
    EXPECT_EQ(r.bd.tris[0].room, 1);
    EXPECT_EQ(r.bd.tris[1].tex, 9);
    EXPECT_EQ(r.bd.tris[6].tex, 255);
    EXPECT_FLOAT_EQ(r.bd.mid[0], 500);
    EXPECT_FLOAT_EQ(r.bd.mid[1], 0);
    EXPECT_FLOAT_EQ(r.bd.mid[2], 500);
    EXPECT_NE(out.find("klmvTakeBackdrop: material 9 is backdrop: total=5 outside=3 past=500.0 size/3=333.3 "
                       "reach=[100.0 300.0 1500.0 310.0]\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("material 8 "), std::string::npos);
}

struct FileTris {
    std::vector<std::vector<KlmTri>> rooms;
};

void eachFileTri(void* ctx, s32 room, KlmvTriFn cb, void* cbctx) {
    for (const KlmTri& t : static_cast<FileTris*>(ctx)->rooms[size_t(room)]) {
        cb(cbctx, &t.pos[0][0]);
    }
}

TEST(KlmvHidden, RoomsTheHdLevelLeftEmpty) {
    // Rooms 1, 2, 3 and 5 got no HD triangle; room 4 did; room 6 has no file triangles.
    FileTris ft;
    ft.rooms.resize(7);
    std::vector<KlmTri> hd;
    auto fileRow = [&](s32 room, f32 z, s32 count, s32 covered) {
        for (s32 i = 0; i < count; i++) {
            f32 x = f32(i) * 1000;
            ft.rooms[size_t(room)].push_back(tri({x, 0, z, x + 10, 0, z, x, 0, z + 10}));
            f32 lift = i < covered ? 40.0f : 80.0f; // within 64 units or not
            hd.push_back(tri({x, lift, z, x + 10, lift, z, x, lift, z + 10}));
        }
    };
    fileRow(1, 0, 4, 0);
    fileRow(2, 5000, 5, 1);
    fileRow(3, 10000, 3, 1);
    fileRow(5, 15000, 4, 1); // exactly a quarter covered: kept
    ft.rooms[4].push_back(tri({0, 0, 20000, 10, 0, 20000, 0, 0, 20010}));
    klmtest::Grid g;
    ASSERT_EQ(klmGridBuild(&g.g, hd.data(), s32(hd.size())), 1);
    KlmvFile f{};
    f.nrooms = 7;
    s32 listlen[7] = {0, 0, 0, 0, 7, 0, 0};
    KlmvDeal d{};
    d.listlen = listlen;
    u8 hidden[7];
    std::fill(std::begin(hidden), std::end(hidden), 9);
    EXPECT_EQ(klmvHidden(&f, &d, &g.g, eachFileTri, &ft, hidden), 2);
    const u8 want[7] = {0, 1, 1, 0, 0, 0, 0};
    for (s32 i = 0; i < 7; i++) {
        EXPECT_EQ(hidden[i], want[i]) << i;
    }
}

} // namespace
