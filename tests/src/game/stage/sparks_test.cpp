// Bullet impact sparks: the kinds' settings, a full pool, aging by the frame's ticks (the
// one-tick flash), and the camera-facing square drawn in its room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bg_test_world.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/playerview.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_stream.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "game/stage/sparks.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

namespace {

// Image tables with no texels (untextured) whose sizes the coordinates show.
sImageTableEntry g_smoke[6], g_scattered[5], g_flare[1];

// The member initialisers save the three image table pointers and the tick count before the
// constructor body replaces the tables, and the destructor puts them back. These are globals, so
// without the restore a later test would see this file's stand-alone tables and the last frame's
// ticks.
struct Sparks : ::testing::Test {
    sImageTableEntry *savedSmoke = explosion_smokeimages, *savedScattered = scattered_explosions,
                     *savedFlare = flareimage1;
    s32 savedTicks = g_ClockTimer;
    Sparks() {
        for (s32 i = 0; i < 6; i++) {
            // Each image has its own width, so a texture coordinate tells which image was picked:
            // entry 2 is 12 wide and 4 high.
            g_smoke[i] = {0xFFFFFFF0u, static_cast<u8>(10 + i), 4, 1, 0, 0, 0, 0, 0};
        }
        for (s32 i = 0; i < 5; i++) {
            g_scattered[i] = {0xFFFFFFF0u, static_cast<u8>(20 + i), 4, 1, 0, 0, 0, 0, 0};
        }
        g_flare[0] = {0xFFFFFFF0u, 16, 8, 1, 0, 0, 0, 0, 0};
        explosion_smokeimages = g_smoke;
        scattered_explosions = g_scattered;
        flareimage1 = g_flare;
        bullet_sparks_reset_all();
    }
    ~Sparks() override {
        explosion_smokeimages = savedSmoke;
        scattered_explosions = savedScattered;
        flareimage1 = savedFlare;
        g_ClockTimer = savedTicks;
        bullet_sparks_reset_all();
    }
    // A lifetime of zero marks a free slot, so the count depends on that field alone and not on
    // age or position.
    static s32 live() {
        s32 n = 0;
        for (const s_bullet_spark& s : g_BulletSparkArray) {
            n += s.lifetime != 0;
        }
        return n;
    }
    // The update takes its ticks from g_ClockTimer rather than from an argument, so the timer must
    // be set first.
    static void frame(s32 ticks) {
        g_ClockTimer = ticks;
        bullet_sparks_update_all();
    }
};

TEST_F(Sparks, EachKindsLifetimeAnimationAndColour) {
    // The factor is images per tick, and it fits the table lengths. A puff of 11 ticks ends at age
    // 10, and 10 × 0.5 is image 5, the last of six. A scattered explosion of 9 ticks ends at age
    // 8, which gives image 4, the last of five.
    struct Case {
        s32 kind;
        s16 lifetime;
        f32 factor;
        sImageTableEntry* images;
        u8 colour[4];
    } cases[] = {
        {0, 11, 0.5f, g_smoke, {255, 255, 255, 255}}, {1, 11, 0.5f, g_smoke, {255, 255, 200, 255}},
        {2, 11, 0.5f, g_smoke, {255, 0, 0, 255}},     {3, 9, 0.5f, g_scattered, {255, 255, 255, 255}},
        {4, 1, 1.0f, g_flare, {255, 255, 255, 255}},  {5, 11, 0.5f, g_smoke, {255, 255, 255, 255}},
        {6, 100, 0.0f, g_flare, {0, 0, 0, 0}},        {7, 11, 0.5f, g_smoke, {0, 0, 0, 0}},
        {8, 11, 0.5f, g_smoke, {255, 255, 255, 255}}, // past the colour table: the first colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bullet_sparks_reset_all();
        coord3d at = {{1, 2, 3}};
        s_bullet_spark* s = bullet_spark_create(&at, c.kind, 10.0f, 5);
        // With the pool just reset, the spark must land in the first slot. The assertion also
        // stops the test before a null result could be dereferenced below.
        ASSERT_EQ(s, &g_BulletSparkArray[0]);
        EXPECT_EQ(s->age, 0);
        EXPECT_EQ(s->lifetime, c.lifetime);
        EXPECT_EQ(s->room, 5);
        EXPECT_EQ(s->framefactor, c.factor);
        EXPECT_EQ(s->images, c.images);
        EXPECT_EQ(s->pos.y, 2.0f);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(s->colour[i], c.colour[i]) << i;
        }
        // radius (0.25 r + 1) × 10 × 1.41412, the offsets its projections
        EXPECT_GE(s->radius, 14.1412f);
        // The random part r runs from 0 to 1, so for size 10 the radius lies between 14.1412 and
        // 17.6765.
        EXPECT_LE(s->radius, 1.25f * 14.1412f);
        // The angle isn't known here, so only the length of the two offsets together can be
        // checked.
        EXPECT_NEAR(std::hypot(s->offset1, s->offset2), s->radius, 1e-3);
    }
}

TEST_F(Sparks, TheTwentyFirstIsNotCreated) {
    coord3d at = {{0, 0, 0}};
    for (s32 i = 0; i < kBulletSparks; i++) {
        ASSERT_EQ(bullet_spark_create(&at, 0, 1, 1), &g_BulletSparkArray[i]) << i;
    }
    EXPECT_EQ(bullet_spark_create(&at, 0, 1, 1), nullptr);
    EXPECT_EQ(live(), kBulletSparks);
    // Clearing the lifetime is enough to free a slot. As the other slots are still taken, the next
    // spark can only go into slot 7.
    g_BulletSparkArray[7].lifetime = 0;
    EXPECT_EQ(bullet_spark_create(&at, 4, 1, 1), &g_BulletSparkArray[7]) << "the first free spark";
}

TEST_F(Sparks, AgingByTheFramesTicks) {
    // A spark dies once its summed ticks reach its lifetime, however the frames divide them. For a
    // puff of 11, 4 + 6 = 10 leaves it live and 5 + 6 = 11 ends it. A frame of no ticks ages
    // nothing, so even a one-tick flash survives it.
    struct Case {
        const char* what;
        s32 kind;
        std::vector<s32> frames; // ticks of each frame
        bool live;
    } cases[] = {
        {"a flash lives one tick", 4, {1}, false},       {"a flash in a frame of no ticks", 4, {0}, true},
        {"a puff after 10 ticks", 0, {4, 6}, true},      {"a puff after 11", 0, {5, 6}, false},
        {"a scattered explosion after 8", 3, {8}, true}, {"after 9", 3, {3, 3, 3}, false},
        {"a flare after 99", 6, {50, 49}, true},         {"after 100", 6, {50, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bullet_sparks_reset_all();
        coord3d at = {{0, 0, 0}};
        bullet_spark_create(&at, c.kind, 1, 1);
        for (s32 t : c.frames) {
            frame(t);
        }
        EXPECT_EQ(live(), c.live ? 1 : 0);
    }
}

// Stage 9 loaded, a view looking down -z from the origin with the identity as its
// view-to-world matrix and frustum planes that take everything in front of the eye.
struct SparkDraw : Sparks {
    bgtest::World w{bgtest::stage9()};
    // A member rather than a local of the constructor, so the address handed to the player's view
    // stays valid for the whole test.
    Mtxf identity{};
    Gfx_le buf[128] = {};
    SparkDraw() {
        // A constructor can't use the ASSERT macros, which return from the function, so a failed
        // load is reported here but the set-up carries on.
        EXPECT_EQ(w.loaded, 1) << w.why;
        initializeRoomData();
        dynInitMemory();
        matrix_4x4_set_identity(&identity);
        currentPlayerSetViewToWorldMtxf(&identity);
        // With zero normals and zero offsets, the distance of a point from the four side planes is
        // 0 wherever it lies. That leaves the near plane, set at the eye, to decide what is
        // culled.
        for (coord3d* n : {&g_CamFrustumTopNormal, &g_CamFrustumBottomNormal, &g_CamFrustumLeftNormal,
                           &g_CamFrustumRightNormal}) {
            *n = {{0, 0, 0}};
        }
        g_CamFrustumTopOffset = g_CamFrustumBottomOffset = g_CamFrustumLeftOffset = g_CamFrustumRightOffset =
            0;
        g_CamFrustumNearOffset = 0;
    }
    // A spark of `kind` at `pos` in room 1 with angle 0 and radius 10: offsets (10, 0).
    static s_bullet_spark* spark(s32 kind, coord3d pos) {
        // Creation picks a radius known only to a range, so it is overwritten with exact values
        // that make the corners predictable. The pool needs a free slot, as the result is used
        // without a null check.
        s_bullet_spark* s = bullet_spark_create(&pos, kind, 1, 1);
        s->radius = 10;
        s->offset1 = 10;
        s->offset2 = 0;
        return s;
    }
    std::vector<Gfx_le> draw(s32 zbuf) {
        Gfx_le* g = buf;
        bullet_sparks_render_all(&g, zbuf);
        // The list is copied from the start of the buffer up to the advanced pointer. Each call
        // writes from the start again, so the copy keeps earlier results intact.
        return {buf, g};
    }
    // The expected texture commands come from calling texSelect directly, so the tests check which
    // image and depth mode were chosen without spelling out the commands.
    static std::vector<Gfx_le> selection(sImageTableEntry* image, s32 zbuf) {
        Gfx_le ref[64];
        Gfx_le* g = ref;
        texSelect(&g, image, 4, zbuf, 0);
        return {ref, g};
    }
};

u64 host(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

TEST_F(SparkDraw, ACameraFacingSquareInItsRoom) {
    s_bullet_spark* s = spark(0, {{0, 0, -100}});
    s->age = 4; // image 4 × 0.5 = 2 of the puff
    const std::vector<Gfx_le> sel = selection(&g_smoke[2], ZBUF_SURFACE);
    const std::vector<Gfx_le> out = draw(ZBUF_SURFACE);
    // The length is asserted first because the indexing below relies on it: three commands, the
    // texture selection, then three more.
    ASSERT_EQ(out.size(), 3 + sel.size() + 3);
    EXPECT_EQ(out[0].w0, 0xB7000000u);
    EXPECT_EQ(out[0].w1, 0x2000u);
    EXPECT_EQ(out[1].w0, 0x01030040u);
    EXPECT_EQ(out[1].w1, host(get_TOLVdata_field_10E0()));
    EXPECT_EQ(out[2].w0, 0x01020040u) << "the room's transform";
    EXPECT_EQ(out[2].w1, host(roomMtxFixed(g_BgRoomInfo[1].field_36)));
    for (size_t i = 0; i < sel.size(); i++) {
        EXPECT_EQ(out[3 + i].w0, sel[i].w0) << i;
        EXPECT_EQ(out[3 + i].w1, sel[i].w1) << i;
    }
    const Gfx_le* tail = &out[3 + sel.size()];
    EXPECT_EQ(tail[0].w0, 0x04300040u);
    EXPECT_EQ(tail[1].w0, 0xB1000032u);
    EXPECT_EQ(tail[1].w1, 0x00002010u);
    EXPECT_EQ(tail[2].w0, 0x01030040u);
    // This is the same command word as in out[1] but with the player's projection matrix, so the
    // list ends by replacing the matrix it loaded at the start.
    EXPECT_EQ(tail[2].w1, host(currentPlayerGetProjectionMatrix()));
    // Corners P - 10R, P - 10U, P + 10R, P + 10U in the room's file units.
    const auto* v = reinterpret_cast<const Vertex*>(static_cast<uintptr_t>(tail[0].w1));
    const coord3d room = g_BgRoomTable[1].pos;
    const f32 ls = room_data_float1;
    const f32 corner[4][2] = {{-10, 0}, {0, -10}, {10, 0}, {0, 10}};
    // Coordinates are in 1/32 of a texel. At age 4 the image is 12 by 4, so s reaches 384 and t
    // reaches 128.
    const s16 st[4][2] = {{12 * 32, 0}, {0, 0}, {0, 4 * 32}, {12 * 32, 4 * 32}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        // World positions are scaled by room_data_float1, then the room's position is subtracted,
        // and only the result is cut to 16 bits. The view matrix is the identity, so right and up
        // are plain x and y, and z is the same at all four corners.
        EXPECT_EQ(v[i].coord.x, static_cast<s16>(corner[i][0] * ls - room.x));
        EXPECT_EQ(v[i].coord.y, static_cast<s16>(corner[i][1] * ls - room.y));
        EXPECT_EQ(v[i].coord.z, static_cast<s16>(-100 * ls - room.z));
        EXPECT_EQ(v[i].s, st[i][0]);
        EXPECT_EQ(v[i].t, st[i][1]);
        EXPECT_EQ(v[i].r, 255);
        EXPECT_EQ(v[i].a, 255);
    }
}

TEST_F(SparkDraw, AFlareShowsItsFirstImageForItsHundredTicks) {
    s_bullet_spark* s = spark(6, {{0, 0, -100}});
    // The factor is 0, so age × 0 stays at image 0 up to the last live tick, 99. The flare table
    // has a single entry, so any other index would run past it.
    for (s32 age : {0, 50, 99}) {
        SCOPED_TRACE(age);
        s->age = age;
        const std::vector<Gfx_le> out = draw(ZBUF_OFF);
        const std::vector<Gfx_le> sel = selection(&g_flare[0], ZBUF_OFF);
        ASSERT_EQ(out.size(), 3 + sel.size() + 3);
        const auto* v = reinterpret_cast<const Vertex*>(static_cast<uintptr_t>(out[3 + sel.size()].w1));
        EXPECT_EQ(v[0].s, 16 * 32);
        EXPECT_EQ(v[2].t, 8 * 32);
        EXPECT_EQ(v[0].a, 0) << "the flare's colour is clear";
    }
}

TEST_F(SparkDraw, OnlyLiveSparksOnScreenInARoomAreDrawn) {
    // With radius 10, a spark at z = 20 reaches only to z = 10, still behind the eye, while one at
    // z = 5 reaches to z = -5 and must be drawn.
    struct Case {
        const char* what;
        coord3d pos;
        s32 age;
        s32 room;
        bool drawn;
    } cases[] = {
        {"in front", {{0, 0, -100}}, 0, 1, true},
        {"behind the eye beyond its radius", {{0, 0, 20}}, 0, 1, false},
        {"behind the eye within its radius", {{0, 0, 5}}, 0, 1, true},
        {"a negative age", {{0, 0, -100}}, -1, 1, false},
        {"a room out of the table", {{0, 0, -100}}, 0, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A spark left over from an earlier case would be drawn too and make the list non-empty.
        bullet_sparks_reset_all();
        s_bullet_spark* s = spark(0, c.pos);
        s->age = c.age;
        s->room = static_cast<s16>(c.room);
        // A rejected spark must leave no commands at all, not even the matrix loads that surround
        // a drawn one.
        const bool drawn = !draw(ZBUF_SURFACE).empty();
        EXPECT_EQ(drawn, c.drawn);
    }
    bullet_sparks_reset_all();
    EXPECT_TRUE(draw(ZBUF_SURFACE).empty()) << "no live spark";
}

} // namespace
