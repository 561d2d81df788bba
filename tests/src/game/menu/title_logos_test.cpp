// The logo screens and the eye intro: their timings and key rules (in both programs), the
// logos' light levels, the developer logo's length and the eye intro's steps with their frame
// counts, and the fade rectangle's alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge.h"
#include "core/joy.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/title.h"
#include "game/menu/title_matrices.h"
#include "game/math/matrix.h"
#include "game/menu/menu_wallet.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "synth_title.h"

namespace {

const bool kPal = g_region.pal;
const s32 kPalvaronTicks = kPal ? 416 : 500;
const s32 kTitleTicks = kPal ? 150 : 180;
const s32 kTitleKeyTicks = kPal ? 75 : 90;

class Logos : public ::testing::Test {
  protected:
    void SetUp() override {
        menuSetBootValues();
        menu_update = MENU_INVALID;
        maybe_prev_menu = MENU_INVALID;
        g_ContDataPtr = &g_ContData[0];
        g_ContData[0].buttonspressed[0] = 0;
        g_ContData[0].playbackcontcount = -1;
        g_ConnectedControllers = 1;
        g_ClockTimer = 1;
        prev_keypresses = 0;
        g_CurrentPlayer = nullptr; // the title stage: the blood overlay has nothing to run
    }
    // Enters with `init`, then runs `step` `frames` times, pressing A on frame `keyAt` (1-based;
    // 0 none); returns the change requested, or -100 - frame when one came before the last.
    s32 run(void (*init)(void), void (*step)(void), s32 frames, s32 keyAt) {
        init();
        for (s32 f = 1; f <= frames; f++) {
            g_ContData[0].buttonspressed[0] = f == keyAt ? CONT_A : 0;
            step();
            if (menu_update != MENU_INVALID && f < frames) {
                return -100 - f;
            }
        }
        g_ContData[0].buttonspressed[0] = 0;
        return menu_update;
    }
    Gfx_le* draw(Gfx_le* (*constructor)(Gfx_le*)) {
        if (list_.empty()) {
            list_.resize(1 << 14);
        }
        return constructor(list_.data());
    }
    std::vector<Gfx_le> list_;
};

TEST_F(Logos, PublisherAndTitleLogoTimingsAndKeys) {
    struct Case {
        const char* name;
        void (*init)(void);
        void (*step)(void);
        s32 firstTitle, earlierKey, frames, keyAt;
        s32 want, keypress;
    } cases[] = {
        {"publisher: runs its time", init_menu01_palvaron, interface_menu01_palvaron, 1, 0, kPalvaronTicks, 0,
         MENU_INVALID, 0},
        {"publisher: then the developer logo", init_menu01_palvaron, interface_menu01_palvaron, 1, 0,
         kPalvaronTicks + 1, 0, MENU_WENDMARK_LOGO, 0},
        {"publisher: a first-pass key is noted", init_menu01_palvaron, interface_menu01_palvaron, 1, 0, 10,
         10, MENU_WENDMARK_LOGO, 1},
        {"publisher: a later key goes to the folders", init_menu01_palvaron, interface_menu01_palvaron, 0, 0,
         10, 10, MENU_FILE_SELECT, 0},
        {"title: runs its time", init_menu04_quillfernlogo, interface_menu04_quillfernlogo, 1, 0, kTitleTicks,
         0, MENU_INVALID, 0},
        {"title: then the cast", init_menu04_quillfernlogo, interface_menu04_quillfernlogo, 1, 0,
         kTitleTicks + 1, 0, MENU_DISPLAY_CAST, 0},
        {"title: a key during the logos waits the whole time", init_menu04_quillfernlogo,
         interface_menu04_quillfernlogo, 1, 1, kTitleTicks, 0, MENU_INVALID, 1},
        {"title: ... then goes to the folders", init_menu04_quillfernlogo, interface_menu04_quillfernlogo, 1,
         1, kTitleTicks + 1, 0, MENU_FILE_SELECT, 1},
        {"title: a first-pass key is only remembered", init_menu04_quillfernlogo,
         interface_menu04_quillfernlogo, 1, 0, kTitleKeyTicks, 10, MENU_INVALID, 0},
        {"title: ... until its short time has passed", init_menu04_quillfernlogo,
         interface_menu04_quillfernlogo, 1, 0, kTitleKeyTicks + 1, 10, MENU_FILE_SELECT, 0},
        {"title: a later key leaves at once", init_menu04_quillfernlogo, interface_menu04_quillfernlogo, 0, 0,
         10, 10, MENU_FILE_SELECT, 0},
    };
    for (const Case& c : cases) {
        menu_update = MENU_INVALID;
        is_first_time_on_main_menu = c.firstTitle;
        prev_keypresses = c.earlierKey;
        full_actor_intro = 1;
        intro_character_index = 0;
        EXPECT_EQ(run(c.init, c.step, c.frames, c.keyAt), c.want) << c.name;
        EXPECT_EQ(prev_keypresses, c.keypress) << c.name;
        if (c.want == MENU_DISPLAY_CAST) {
            EXPECT_EQ(full_actor_intro, 0) << c.name;
            EXPECT_EQ(intro_character_index, 1) << c.name;
        }
    }
    update_menu04_quillfern();
    EXPECT_EQ(is_first_time_on_main_menu, 0);
}

TEST_F(Logos, DeveloperLogoAndEyeIntroKeysAndEnds) {
    struct Case {
        const char* name;
        void (*step)(void);
        u8 mode;
        s32 firstTitle, key;
        s32 want, keypress;
    } cases[] = {
        {"logo running, no key", interface_menu02_wendmark, 0, 1, 0, MENU_INVALID, 0},
        {"logo over", interface_menu02_wendmark, 2, 1, 0, MENU_EYE_INTRO, 0},
        {"logo, first-pass key", interface_menu02_wendmark, 0, 1, 1, MENU_EYE_INTRO, 1},
        {"logo, later key", interface_menu02_wendmark, 0, 0, 1, MENU_FILE_SELECT, 0},
        {"intro running, no key", interface_menu03_eye, 5, 1, 0, MENU_INVALID, 0},
        {"intro over", interface_menu03_eye, 9, 1, 0, MENU_QUILLFERN_LOGO, 0},
        {"intro, first-pass key", interface_menu03_eye, 5, 1, 1, MENU_QUILLFERN_LOGO, 1},
        {"intro, later key", interface_menu03_eye, 5, 0, 1, MENU_FILE_SELECT, 0},
    };
    for (const Case& c : cases) {
        menu_update = MENU_INVALID;
        prev_keypresses = 0;
        is_first_time_on_main_menu = c.firstTitle;
        gunbarrel_mode = c.mode;
        g_ContData[0].buttonspressed[0] = c.key ? CONT_B : 0;
        c.step();
        EXPECT_EQ(menu_update, c.want) << c.name;
        EXPECT_EQ(prev_keypresses, c.keypress) << c.name;
    }
    g_ContData[0].buttonspressed[0] = 0;
}

TEST(LogoLights, LevelsAtTheirTicks) {
    // Publisher logo: full until 370 (308 in PAL), dark from 470 (391).
    const struct {
        s32 tick, jpn, pal;
    } publisher[] = {{0, 255, 255}, {308, 255, 255}, {350, 255, 126}, {370, 255, 65}, {391, 202, 0},
                     {420, 128, 0}, {469, 3, 0},     {470, 0, 0},     {500, 0, 0}};
    for (const auto& c : publisher) {
        EXPECT_EQ(titlePalvaronLightLevel(c.tick), kPal ? c.pal : c.jpn) << c.tick;
    }
    // Developer logo, the same in both: in over 70 frames, out from 160 to 230.
    const struct {
        s32 frame, level;
    } developer[] = {{0, 0}, {35, 127}, {70, 255}, {71, 255}, {160, 255}, {195, 128}, {230, 0}, {289, 0}};
    for (const auto& c : developer) {
        EXPECT_EQ(titleWendmarkLightLevel(c.frame), c.level) << c.frame;
    }
}

TEST_F(Logos, DeveloperLogoLastsTwoHundredNinetyFrames) {
    setupWendmarkLogoData(nullptr);
    s32 frames = 0;
    while (!isGunBarrelInMode2() && frames < 1000) {
        draw(constructor_menu02_wendmark);
        frames++;
    }
    EXPECT_EQ(frames, 290);
    EXPECT_EQ(intro_eye_counter, 0);
}

TEST_F(Logos, EyeIntroStepsAndTheirFrames) {
    initializeGunBarrelIntro(nullptr);
    ASSERT_EQ(gunbarrel_mode, 2);
    // The dots: the second jumps behind the first on the thirteenth frame.
    for (s32 f = 1; f <= 13; f++) {
        draw(constructor_menu03_eye);
        EXPECT_EQ(titleTransitionX, f < 13 ? -100.0f : 36.0f) << f;
    }
    std::vector<s32> frames(10, 0);
    frames[2] = 13;
    std::vector<s32> fadeAlphas;
    for (s32 n = 0; n < 2000 && !isGunBarrelInMode9(); n++) {
        const u8 mode = gunbarrel_mode;
        Gfx_le* start = list_.empty() ? nullptr : list_.data();
        Gfx_le* end = draw(constructor_menu03_eye);
        if (start == nullptr) {
            start = list_.data();
        }
        frames[mode]++;
        if (mode == 7) {
            // The fade's primitive colour: black with the alpha of this frame.
            for (Gfx_le* g = start; g < end; g++) {
                if (static_cast<u32>(g->w0) == 0xFA000000u && (static_cast<u32>(g->w1) & 0xFFFFFF00u) == 0) {
                    fadeAlphas.push_back(static_cast<s32>(g->w1 & 0xFF));
                }
            }
        }
    }
    ASSERT_TRUE(isGunBarrelInMode9());
    // Dots 237, sight 234, hold 21, blood (no frames on the title stage) 1, wobble 108,
    // fade 31, black 30.
    const s32 want[10] = {0, 0, 237, 234, 21, 1, 108, 31, 30, 0};
    for (s32 m = 2; m <= 8; m++) {
        EXPECT_EQ(frames[m], want[m]) << "mode " << m;
    }
    ASSERT_EQ(fadeAlphas.size(), 31u);
    EXPECT_EQ(fadeAlphas.front(), 8);
    EXPECT_EQ(fadeAlphas.back(), 248);
}

} // namespace

namespace {

TEST(FolderBackground, LinesRunFromTheTopColourToTheBottomOne) {
    tst::setUpMemoryBanks();
    const u8* image = static_cast<u8*>(mempAllocBytesInBank(kBackdropWidth * kBackdropLines, MEMPOOL_STAGE));
    ASSERT_NE(image, nullptr);
    std::vector<Gfx_le> list(kBackdropLines * 16);
    const FolderSelectColour top = {0, 100, 255}, bottom = {255, 0, 1};
    for (const s32 offset : {20, -30}) {
        Gfx_le* end = titleRenderFolderMenuBackgroundLines(list.data(), image, offset, top, bottom);
        std::vector<u32> colours;
        std::vector<Gfx_le> rects;
        for (Gfx_le* g = list.data(); g < end; g++) {
            const u32 op = static_cast<u32>(g->w0) >> 24;
            if (op == 0xFA) {
                colours.push_back(static_cast<u32>(g->w1));
            } else if (op == 0xE4) {
                rects.push_back(g[0]);
                rects.push_back(g[1]);
            }
        }
        ASSERT_EQ(colours.size(), 299u);
        ASSERT_EQ(rects.size(), 2 * 299u);
        // Row i: top + (bottom - top) * i / 299 per channel.
        EXPECT_EQ(colours[0], 0x0064FFFFu);
        EXPECT_EQ(colours[150], 0x7F3280FFu); // 127, 100 - 50, 255 - 127
        EXPECT_EQ(colours[298], 0xFE0102FFu); // 254, 100 - 99, 255 - 253 (towards zero)
        for (s32 i : {0, 298}) {
            const u32 w0 = static_cast<u32>(rects[2 * i].w0), w1 = static_cast<u32>(rects[2 * i].w1);
            EXPECT_EQ(w0 & 0xFFF, static_cast<u32>((16 + i + 1) * 4)) << i;
            EXPECT_EQ(w1 & 0xFFF, static_cast<u32>((16 + i) * 4)) << i;
            EXPECT_EQ(w1 >> 12 & 0xFFF, static_cast<u32>(offset > 0 ? offset * 4 : 0)) << i;
            EXPECT_EQ(w0 >> 12 & 0xFFF, 440u * 4) << i;
            EXPECT_EQ(static_cast<u32>(rects[2 * i + 1].w1) >> 16, static_cast<u32>(offset < 0 ? 30 * 32 : 0))
                << "the texture shifted by -offset";
        }
    }
}

} // namespace

namespace {

char country() {
    return g_region.pal ? tst::kCartPal : tst::kCartJpn;
}

// The developer logo's blob and the eye intro's backdrop at this program's addresses.
TEST(TitleCartridgeData, BlobCopiedAndBackdropDecodedFromTheirAddresses) {
    std::string blob(kWendLogoCopyBytes, '\0');
    for (size_t i = 0; i < kWendLogoBlobBytes; i++) {
        blob[i] = static_cast<char>(i * 7 + 1);
    }
    // 440 x 299 pixels, each row two runs of 220 of the row's number.
    std::string rle = {static_cast<char>(440 & 0xFF), static_cast<char>(440 >> 8),
                       static_cast<char>(299 & 0xFF), static_cast<char>(299 >> 8)};
    rle.append(6, '\0');
    for (s32 row = 0; row < kBackdropLines; row++) {
        for (int half = 0; half < 2; half++) {
            rle += static_cast<char>(220);
            rle += static_cast<char>(row & 0xFF);
        }
    }
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder,
        [&](tst::CartridgeBuilder& c) {
            c.placeRaw(g_region.wendLogoRom - tst::kCartBase, blob.substr(0, kWendLogoBlobBytes));
            c.placeRaw(g_region.introBackdropRom - tst::kCartBase, rle);
        },
        country());
    tst::setUpMemoryBanks();
    constexpr u32 kBytes = 0x60000;
    u8* buffer = static_cast<u8*>(mempAllocBytesInBank(kBytes, MEMPOOL_STAGE));
    ASSERT_NE(buffer, nullptr);

    setupWendmarkLogoData(buffer);
    EXPECT_EQ(std::memcmp(buffer, blob.data(), kWendLogoBlobBytes), 0);
    std::vector<Gfx_le> list(64);
    retrieve_display_wendmark_logo(list.data());
    EXPECT_EQ(static_cast<u32>(list[0].w0), 0xBC001806u) << "segment 6";
    EXPECT_EQ(static_cast<u32>(list[0].w1), osVirtualToPhysical(buffer));

    sub_GAME_7F008DE4(buffer, kBytes);
    for (s32 row : {0, 1, 150, 255, 256, 298}) {
        EXPECT_EQ(buffer[row * kBackdropWidth], row & 0xFF) << row;
        EXPECT_EQ(buffer[row * kBackdropWidth + 439], row & 0xFF) << row;
    }
    // A damaged stream (its pixel count past the room) leaves the picture black.
    sub_GAME_7F008DE4(buffer, kIntroBackdropRleBytes + 1024);
    EXPECT_EQ(buffer[kBackdropWidth], 0) << "row 1 was 1";
}

// The sight's backdrop is the picture lit by the gradient: the combiner multiplies the
// image's intensity by the line's primitive colour before the first line is drawn, and the
// lines read the decoded picture's rows.
TEST(TitleCartridgeData, SightDrawsThePictureTimesTheGradient) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder, [&](tst::CartridgeBuilder& c) { tst::placeSynthTitle(c, country()); }, country());
    tst::setUpMemoryBanks();
    const u32 bytes = 0x78000;
    u8* buffer = static_cast<u8*>(mempAllocBytesInBank(bytes, MEMPOOL_STAGE));
    ASSERT_NE(buffer, nullptr);
    sub_GAME_7F008DE4(buffer, bytes);
    ASSERT_EQ(buffer[0], 255);
    gunbarrel_mode = 3;
    g_TitleX = 1276.0f;
    std::vector<Gfx_le> list(1 << 14);
    Gfx_le* end = constructor_menu03_eye(list.data());
    s32 combine = -1, firstRow = -1, rows = 0;
    for (Gfx_le* g = list.data(); g < end; g++) {
        const u32 op = static_cast<u32>(g->w0) >> 24;
        if (op == 0xFC && combine < 0) {
            combine = static_cast<s32>(g - list.data());
            // a TEXEL0, c PRIMITIVE for the colour; d PRIMITIVE for the alpha (both cycles)
            EXPECT_EQ(static_cast<u32>(g->w0), 0xFC11FE23u);
            EXPECT_EQ(static_cast<u32>(g->w1), 0xFFFFF7FBu);
        } else if (op == 0xFD) {
            if (firstRow < 0) {
                firstRow = static_cast<s32>(g - list.data());
                EXPECT_EQ(static_cast<u32>(g->w1), osVirtualToPhysical(buffer) - 0x70000000u) << "row 0";
            }
            rows++;
        }
    }
    ASSERT_GE(combine, 0);
    EXPECT_LT(combine, firstRow);
    EXPECT_EQ(rows, 299);
    gunbarrel_mode = 0;
}

// The eye intro's dot: 15 pairs from the top pole to the bottom one, mirrored about x = 0 on
// a circle of 64, grey 254 at the top to 32 at the bottom.
TEST(EyeIntroDot, DiscVerticesAndTheirStrip) {
    Vertex v[kGunbarrelHoleVertices];
    createGunbarrelRenderHole(v, kGunbarrelHoleVertices);
    const struct {
        s32 pair;
        s16 x, y;
        u8 grey;
    } want[] = {
        {0, 0, 64, 254},  // the top pole
        {7, 64, 0, 143},  // halfway: 254 - 222 / 2
        {14, 0, -64, 32}, // the bottom pole
        {2, 28, 58, 223}, // 64 sin(2/14 pi) = 27.8, 64 cos = 57.7; 254 - 222 * 2 / 14 = 222.3
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.pair);
        EXPECT_EQ(v[2 * w.pair].coord.x, w.x);
        EXPECT_EQ(v[2 * w.pair + 1].coord.x, -w.x);
        EXPECT_EQ(v[2 * w.pair].coord.y, w.y);
        EXPECT_EQ(v[2 * w.pair + 1].coord.y, w.y);
        EXPECT_EQ(v[2 * w.pair].r, w.grey);
        EXPECT_EQ(v[2 * w.pair + 1].b, w.grey);
    }
    // The list: loads of at most 16 vertices; every triangle names loaded slots and joins the
    // two sides; 14 quads in all, two triangles each; then the end.
    std::vector<Gfx_le> list(128);
    Gfx_le* end = sub_GAME_7F01BFF8(list.data(), v, kGunbarrelHoleVertices) - 1;
    s32 loaded = 0, tris = 0;
    for (Gfx_le* g = list.data(); g < end; g++) {
        const u32 w0 = static_cast<u32>(g->w0), w1 = static_cast<u32>(g->w1);
        switch (w0 >> 24) {
        case 0x04:
            loaded = static_cast<s32>(w0 >> 20 & 0xF) + 1;
            EXPECT_EQ(w0 & 0xFFFF, static_cast<u32>(loaded * 16));
            EXPECT_EQ(loaded % 2, 0);
            break;
        case 0xBF: {
            const u32 idx[3] = {(w1 >> 16 & 0xFF) / 10, (w1 >> 8 & 0xFF) / 10, (w1 & 0xFF) / 10};
            s32 sides[2] = {0, 0};
            for (u32 i : idx) {
                EXPECT_LT(i, static_cast<u32>(loaded));
                sides[i % 2]++;
            }
            EXPECT_TRUE(sides[0] > 0 && sides[1] > 0) << "between the two sides";
            tris++;
            break;
        }
        default:
            ADD_FAILURE() << std::hex << w0;
        }
    }
    EXPECT_EQ(tris, 28);
    EXPECT_EQ(static_cast<u32>(end->w0), 0xB8000000u) << "ended";
}

// The dots' step draws both dots in light grey at their positions on the 1280 by 960 view;
// the sight's step the widened dot at (768 + x, y - 40).
TEST(EyeIntroDot, DotsAndSightAtTheirPlaces) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    u8* buffer = static_cast<u8*>(mempAllocAlignedInBank(frontBufferBytes(), MEMPOOL_STAGE, 16));
    ASSERT_NE(buffer, nullptr);
    alloc_intro_matrices();
    initializeGunBarrelIntro(buffer);
    ASSERT_EQ(static_cast<void*>(titleGunbarrelHole()), static_cast<void*>(buffer));
    struct Drawn {
        f32 x, y, sx, sy;
        u32 colour;
    };
    auto dots = [](Gfx_le* from, Gfx_le* end) {
        std::vector<Drawn> out;
        u32 colour = 0;
        Mtxf m{};
        for (Gfx_le* g = from; g < end; g++) {
            const u32 w0 = static_cast<u32>(g->w0), w1 = static_cast<u32>(g->w1);
            if (w0 == 0x01020040) {
                sub_GAME_7F058E78(reinterpret_cast<Mtx*>(static_cast<uintptr_t>(w1)), &m);
            } else if (w0 == 0xFA000000) {
                colour = w1;
            } else if (w0 == 0x06000000 && w1 == osVirtualToPhysical(titleGunbarrelHoleList())) {
                out.push_back({m.m[3][0], m.m[3][1], m.m[0][0], m.m[1][1], colour});
            }
        }
        return out;
    };
    std::vector<Gfx_le> list(1 << 14);
    Gfx_le* end = renderGunbarrelEyeIntroSequence(list.data());
    std::vector<Drawn> d = dots(list.data(), end);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].x, -30.0f);
    EXPECT_FLOAT_EQ(d[0].y, 482.0f);
    EXPECT_FLOAT_EQ(d[1].x, -100.0f);
    EXPECT_FLOAT_EQ(d[1].y, 482.0f);
    for (const Drawn& one : d) {
        EXPECT_EQ(one.colour, 0xE6E6E600u);
        EXPECT_FLOAT_EQ(one.sx, 1.0f);
    }
    gunbarrel_mode = 3;
    g_TitleX = 1000.0f;
    end = renderGunbarrelEyeIntroSequence(list.data());
    d = dots(list.data(), end);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0].x, 1768.0f);
    EXPECT_FLOAT_EQ(d[0].y, 442.0f);
    EXPECT_NEAR(d[0].sx, 2.7f, 1e-4f);
    EXPECT_NEAR(d[0].sy, 2.57f, 1e-4f);
    gunbarrel_mode = 0;
}

// The title logo's reflection: the look-at of a camera at (0, 0, 4000) facing the origin,
// right along +x and up along +y, after its one light.
TEST(TitleLogo, ReflectionLookAtFromTheFront) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    std::vector<Gfx_le> list(256);
    Gfx_le* end = constructor_menu04_quillfernlogo(list.data());
    const Light_t* x = nullptr;
    const Light_t* y = nullptr;
    bool lit = false;
    for (Gfx_le* g = list.data(); g < end; g++) {
        const u32 w0 = static_cast<u32>(g->w0);
        auto* at = reinterpret_cast<const Light_t*>(static_cast<uintptr_t>(static_cast<u32>(g->w1)));
        lit = lit || w0 == 0x03860010;
        if (w0 == 0x03840010) {
            x = at;
            EXPECT_TRUE(lit) << "after the light";
        } else if (w0 == 0x03820010) {
            y = at;
        }
    }
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->dir[0], 127);
    EXPECT_EQ(x->dir[1], 0);
    EXPECT_EQ(x->dir[2], 0);
    EXPECT_EQ(y->dir[0], 0);
    EXPECT_EQ(y->dir[1], 127);
    EXPECT_EQ(y->dir[2], 0);
}

// The developer logo is seen from (0, 0, 880) along -z and turned about y from -40 degrees,
// 2 more each frame.
TEST(DeveloperLogo, CameraAndTurn) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    alloc_intro_matrices();
    setupWendmarkLogoData(nullptr);
    std::vector<Gfx_le> list(256);
    for (s32 frame = 1; frame <= 10; frame++) {
        Gfx_le* end = retrieve_display_wendmark_logo(list.data());
        if (frame != 1 && frame != 10) {
            continue;
        }
        const Gfx_le* view = nullptr;
        bool projection = false;
        for (Gfx_le* g = list.data(); g < end; g++) {
            projection = projection || static_cast<u32>(g->w0) == 0x01030040;
            if (static_cast<u32>(g->w0) == 0x01020040) {
                view = g;
            }
        }
        ASSERT_TRUE(projection) << frame;
        ASSERT_NE(view, nullptr) << frame;
        Mtxf m;
        sub_GAME_7F058E78(reinterpret_cast<Mtx*>(static_cast<uintptr_t>(static_cast<u32>(view->w1))), &m);
        const f32 degrees = -40.0f + 2.0f * static_cast<f32>(frame - 1);
        EXPECT_NEAR(m.m[3][2], -880.0f, 0.01f) << frame;
        EXPECT_NEAR(std::atan2(std::fabs(m.m[0][2]), m.m[0][0]) * 57.29578f, std::fabs(degrees), 0.05f)
            << frame;
        EXPECT_NEAR(m.m[1][1], 1.0f, 1e-4f) << frame;
    }
}

// The synthetic cartridge's title data as the programs map it: the backdrop's header is
// big-endian there, so its pixel count reads right only after the start-up fix-up of this
// build's address; its rows are the kit's bands.
TEST(TitleCartridgeData, SyntheticBackdropDecodesAfterTheStartUpFixUp) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder, [&](tst::CartridgeBuilder& c) { tst::placeSynthTitle(c, country()); }, country());
    tst::setUpMemoryBanks();
    constexpr u32 kBytes = 0x60000;
    u8* buffer = static_cast<u8*>(mempAllocBytesInBank(kBytes, MEMPOOL_STAGE));
    ASSERT_NE(buffer, nullptr);

    setupWendmarkLogoData(buffer);
    EXPECT_EQ(std::memcmp(buffer, tst::synthWendBlob().data(), kWendLogoBlobBytes), 0);

    std::memset(buffer, 0x11, kBytes);
    sub_GAME_7F008DE4(buffer, kBytes);
    // Bands of 23 rows: 0-22 white, 23-45 black, ..., 276-298 white.
    const struct {
        s32 row;
        u8 value;
    } rows[] = {{0, 255},   {22, 255}, {23, 0},    {45, 0},   {46, 255},
                {150, 255}, {275, 0},  {276, 255}, {298, 255}};
    for (const auto& r : rows) {
        for (s32 x : {0, 219, 220, 439}) {
            EXPECT_EQ(buffer[r.row * kBackdropWidth + x], r.value) << r.row << " " << x;
        }
    }
}

} // namespace

namespace {

// The matrices a list loads (G_MTX commands), in order.
std::vector<const Mtx*> loadedMatrices(const Gfx_le* from, const Gfx_le* end) {
    std::vector<const Mtx*> out;
    for (const Gfx_le* g = from; g < end; g++) {
        if ((static_cast<u32>(g->w0) & 0xFF000000u) == 0x01000000u) {
            out.push_back(reinterpret_cast<const Mtx*>(static_cast<uintptr_t>(static_cast<u32>(g->w1))));
        }
    }
    return out;
}

// The logo and the eye intro's dots take their matrices from the title's buffers, one half a
// frame in turn and nothing from the frame's memory: a frame's list still reads its own matrices
// unchanged while the next frame's list is built.
TEST(TitleMatrices, FramesAlternateBetweenTheTwoHalvesOfEachBuffer) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    mempResetBank(MEMPOOL_STAGE);
    alloc_intro_matrices();
    u8* buffer = static_cast<u8*>(mempAllocAlignedInBank(frontBufferBytes(), MEMPOOL_STAGE, 16));
    ASSERT_NE(buffer, nullptr);
    struct Case {
        const char* what;
        void (*enter)(u8*);
        Gfx_le* (*draw)(Gfx_le*);
        std::vector<Mtxf*> buffers; // in the order the list loads them
    };
    const Case cases[] = {
        {"developer logo",
         setupWendmarkLogoData,
         retrieve_display_wendmark_logo,
         {matrixBufferWendLogo0, matrixBufferWendLogo1}},
        {"eye intro dots",
         initializeGunBarrelIntro,
         renderGunbarrelEyeIntroSequence,
         {matrixBufferIntroBackdrop, matrixBufferGunbarrel0, matrixBufferGunbarrel1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter(buffer);
        std::vector<Gfx_le> lists[2] = {std::vector<Gfx_le>(1 << 12), std::vector<Gfx_le>(1 << 12)};
        const s32 dynBefore = dynGetFreeVtx();
        Gfx_le* end0 = c.draw(lists[0].data());
        const std::vector<const Mtx*> first = loadedMatrices(lists[0].data(), end0);
        ASSERT_EQ(first.size(), c.buffers.size());
        std::vector<Mtx> kept;
        for (const Mtx* m : first) {
            kept.push_back(*m);
        }
        Gfx_le* end1 = c.draw(lists[1].data());
        const std::vector<const Mtx*> second = loadedMatrices(lists[1].data(), end1);
        ASSERT_EQ(second.size(), c.buffers.size());
        for (size_t i = 0; i < c.buffers.size(); i++) {
            const Mtx* halves[2] = {titleMatrixSlot(c.buffers[i], 0), titleMatrixSlot(c.buffers[i], 1)};
            ASSERT_NE(halves[0], nullptr);
            EXPECT_TRUE((first[i] == halves[0] && second[i] == halves[1]) ||
                        (first[i] == halves[1] && second[i] == halves[0]))
                << i;
            EXPECT_EQ(std::memcmp(first[i], &kept[i], sizeof(Mtx)), 0) << i << ": the first frame's matrix";
        }
        EXPECT_EQ(dynGetFreeVtx(), dynBefore) << "no matrix from the frame's memory";
    }
    gunbarrel_mode = 0;
}

// Without its buffers (the stage bank was full) a screen draws without the matrices, and the
// sequence still runs on.
TEST(TitleMatrices, MissingBuffersDrawNoMatrix) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    for (Mtxf** b :
         {&matrixBufferWendLogo0, &matrixBufferWendLogo1, &matrixBufferWendLogo2, &matrixBufferGunbarrel0,
          &matrixBufferGunbarrel1, &matrixBufferIntroBackdrop, &matrixBufferIntroTolv}) {
        *b = nullptr;
    }
    EXPECT_EQ(titleMatrixSlot(nullptr, 1), nullptr);
    setupWendmarkLogoData(nullptr);
    std::vector<Gfx_le> list(1 << 12);
    Gfx_le* end = retrieve_display_wendmark_logo(list.data());
    EXPECT_TRUE(loadedMatrices(list.data(), end).empty());
    EXPECT_EQ(intro_eye_counter, 1);
}

} // namespace
