// The title sequence: the legal screen (menu 0), the publisher logo (1), the developer logo
// (2), the eye intro (3), the title logo (4) and the switch-screens pause (23), with the
// folder background lines and the fade rectangle they draw.
#include "game/menu/title.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/romcopy.h"
#include "core/vi.h"
#include "base/system.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_tables.h"
#include "game/file/ob.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/lang/language.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/menu/title_matrices.h"
#include "game/menu/title_rle.h"
#include "game/model/animation_table.h"
#include "game/model/modelanim.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "game/player/blood.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/propids.h"
#include "game/stage/stage_init.h"
#include "game/tex/texpool.h"
#include "game/stage/lv.h"
#include "kernel/port_addr.h"
#include "PR/gu.h"
#include "region.h"

Model* chrModelInstance = nullptr;
Model* gunModelInstance = nullptr;
f32 plvLogoRotRate = 0.0f;
f32 plvLogoScale = 0.0f;
// Shared by two screens. It is 0 while the developer logo runs and becomes 2 when that ends. The
// eye intro then starts from 2 and climbs to 9, where interface_menu03_eye leaves.
u8 gunbarrel_mode = 0;
// Its meaning changes with gunbarrel_mode: the developer logo's frame number, a countdown in mode
// 4, a count of draws in modes 6 and 8, and the fade's alpha in mode 7. A mode that uses it relies
// on the one before to set its start value.
s32 intro_eye_counter = 0;
// Steps of the eye intro's figure, not draws: it moves only inside titleEyeIntroStep, which starts
// running when the sight passes x 600.
s32 gunbarrelTimer = 0;
// Positions in the 1280 by 960 units of the dots' orthographic view, not in screen pixels;
// sightBackdrop converts g_TitleX for the backdrop.
f32 g_TitleX = 0.0f, g_TitleY = 0.0f, titleTransitionX = 0.0f, titleTransitionY = 0.0f;
FolderSelectColour g_FolderGradientWhite = {255, 255, 255};
FolderSelectColour g_FolderGradientBlack = {0, 0, 0};

namespace {

constexpr s32 kTitleBank = 39;
constexpr s16 kSfxDeveloperLogo = 258;
constexpr s32 kIntroMusicTrack = 2;
constexpr f32 kLegalCameraZ = 4000.0f;
constexpr s32 kLegalFirstText = 7;
constexpr s32 kLegalLines = 12;
constexpr u32 kWhite = 0xFFFFFFFF;

struct LegalLine {
    s32 x, y;
    s32 hcentre; // 1: centred on x
};
// Vertical centring on every line.
constexpr LegalLine kLegalLayout[kLegalLines] = {
    {220, 30, 1},  {34, 83, 0},   {226, 84, 0}, {226, 97, 0}, {226, 110, 0}, {226, 122, 0},
    {227, 134, 0}, {219, 211, 0}, {60, 169, 0}, {60, 201, 0}, {99, 266, 0},  {80, 280, 0},
};

// The two lengths stand at 5 to 6, like 50 Hz to 60 Hz, so both regions wait equally long if the
// timer counts video fields: 200 / 50 and 240 / 60 are both 4 seconds. The other tick pairs below
// follow the same ratio, rounded for the publisher logo.
s32 legalTicks() {
    return g_region.pal ? 200 : 240;
}
s32 palvaronTicks() {
    return g_region.pal ? 416 : 500;
}
s32 titleLogoTicks() {
    return g_region.pal ? 150 : 180;
}
s32 titleLogoKeyTicks() {
    return g_region.pal ? 75 : 90;
}

constexpr f32 kDegree = 0.017453292f;
constexpr f32 kPalvaronStartRot = -1.3962635f; // -80 degrees
// One sixtieth of kPalvaronMaxScale. Growing by 1.07977 a draw it reaches the cap on the 54th
// draw, or on the 45th with the PAL factor.
constexpr f32 kPalvaronStartScale = 0.018333333f;
constexpr f32 kPalvaronMaxScale = 1.1f;
constexpr f32 kTitleLogoScale = 1.2f;
constexpr f32 kTitleLogoCameraZ = 3000.0f;
// Frames 0 to 289 are drawn, 290 in all, because the counter is compared after it has been raised.
constexpr s32 kWendFrames = 289; // the developer logo's last frame
constexpr f32 kWendCameraZ = 880.0f;
constexpr f32 kWendStartAngle = -40.0f * kDegree;
constexpr u32 kConsoleMemory = 0x70000000;

// Ambient, then one directional light, as the light loads read them.
struct alignas(8) TitleLights {
    // The ambient part takes the first 8 bytes and the directional light the next 16, so `colour`
    // has to stay at offset 8 and `dir` at 16. The light loads take their addresses from `ambient`
    // and `colour`.
    u8 ambient[3];
    s8 pad0;
    u8 ambientCopy[3];
    s8 pad1;
    u8 colour[3];
    s8 pad2;
    u8 colourCopy[3];
    s8 pad3;
    s8 dir[3];
    s8 pad4;
    u8 pad5[4];
};
static_assert(sizeof(TitleLights) == 24);

// Two of each, so the list the previous frame built still reads its own.
TitleLights s_lights[2] = {};
// Index of the half in use, 0 or 1, for s_lights and the title matrices. The draw functions of
// menus 1 to 4 flip it once, before they write anything through it; a second flip in one frame
// would land on data the previous list may still be reading.
s32 s_buffer = 0;
// A key pressed during the title logo itself. It is kept apart from prev_keypresses, which carries
// a key from the earlier logos.
s32 s_titleKeyRemembered = 0;
f32 s_wendAngle = 0.0f;
f32 s_wendCameraZ = 0.0f;
u8* s_wendBlob = nullptr;
u8* s_backdrop = nullptr; // the decoded eye-intro backdrop, null when none
// Countdown to the next jump of the second dot: 6 less on each draw, and the jump comes on the
// draw that finds it below zero.
s32 s_dotPhase = 0;
f32 s_wobbleCentre = 0.0f;
u16 s_wobblePhase = 0;

// Writes one 8-byte command and returns the slot after it. The caller must keep the returned
// pointer, or the next command overwrites this one.
Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

u32 conAddr(const void* p) {
    return osVirtualToPhysical(p);
}

bool anyKey() {
    return joyGetButtonsPressedThisFrame(0, 0xFFFF) != 0;
}

// One light and the ambient at `level` grey.
Gfx_le* logoLights(Gfx_le* gdl, s32 level) {
    // Only the current half is rewritten, so the caller must have flipped s_buffer already in this
    // frame.
    TitleLights& l = s_lights[s_buffer];
    const u8 v = static_cast<u8>(std::clamp(level, 0, 255));
    l = {};
    std::fill(std::begin(l.ambient), std::end(l.ambient), v);
    std::fill(std::begin(l.ambientCopy), std::end(l.ambientCopy), v);
    std::fill(std::begin(l.colour), std::end(l.colour), v);
    std::fill(std::begin(l.colourCopy), std::end(l.colourCopy), v);
    // The light's direction is along +z, towards the camera, so faces turned to the viewer are the
    // brightest.
    l.dir[2] = 127;
    // The count is coded as (lights + 1) × 32 with the top bit set: one light gives 0x40. The
    // ambient entry comes after the last directional light, hence the colour goes to the first
    // slot and the ambient to the second.
    gdl = put(gdl, 0xBC000002, 0x80000040); // one light
    gdl = put(gdl, 0x03860010, conAddr(&l.colour));
    return put(gdl, 0x03880010, conAddr(&l.ambient));
}

// A key leaves a logo screen: to the file select once the title logo was passed before,
// else noted for the title logo and on to `next`.
void logoKey(s32 next) {
    if (!is_first_time_on_main_menu) {
        frontChangeMenu(MENU_FILE_SELECT, 1);
    } else {
        // Read by interface_menu04_quillfernlogo: with it set, the title logo goes on to the file
        // select instead of the cast display when its time is up.
        prev_keypresses = 1;
        frontChangeMenu(next, 1);
    }
}

Gfx_le* fillScreen(Gfx_le* gdl) {
    // Rectangle corners are in quarter pixels in 12-bit fields, so the width goes in as (w << 2)
    // << 12, which is w << 14. The mask to 10 bits keeps an oversized width out of the command
    // byte.
    const u32 w = static_cast<u32>(viGetX()) & 0x3FF, h = static_cast<u32>(viGetY()) & 0x3FF;
    return put(gdl, 0xF6000000 | w << 14 | h << 2, 0);
}

// White text at x − hcentre × width / 2, y − vcentre × height / 2.
Gfx_le* display_aligned_white_text_to_screen(Gfx_le* gdl, s32 x, s32 y, s32 hcentre, s32 vcentre,
                                             const char* text, fontchar* chars, font* fnt) {
    s32 h = 0, w = 0;
    // textMeasure gives the height first, then the width.
    textMeasure(&h, &w, text, chars, fnt, 0);
    // A centring flag of 0 makes the term vanish and leaves x as the left edge. With 1, a text 100
    // wide at x 220 starts at 170. The results sit in locals because textRender takes the pen by
    // pointer.
    s32 px = x - hcentre * w / 2;
    s32 py = y - vcentre * h / 2;
    return textRender(gdl, &px, &py, text, chars, fnt, kWhite, viGetX(), viGetY(), 0, 0);
}

} // namespace

void init_menu00_legalscreen(void) {
    musicTrack1Stop();
    maybe_is_in_menu = 1;
    g_MenuTimer = 0;
    titleLoadLogoModel(PROP_LEGALPAGE);
    fileValidateSaves();
}

// Clearing the flag lets a key skip the legal screen on a later visit, and turns off the check for
// missing controllers there.
void update_menu00_legalscreen(void) {
    is_first_time_on_legal_screen = 0;
    frontFreeInstance(logoinst);
}

void update_menu01_palvaron(void) {
    frontFreeInstance(logoinst);
}

// The logo's data goes into the same front end buffer that init_menu03_gunbarrel fills later, so
// this data does not outlive the start of the eye intro.
void init_menu02_wendlogo(void) {
    setupWendmarkLogoData(ptr_logo_and_wallettolv_DL);
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxDeveloperLogo, nullptr);
}

void init_menu03_gunbarrel(void) {
    initializeGunBarrelIntro(ptr_logo_and_wallettolv_DL);
    musicTrack1Play(kIntroMusicTrack);
    maybe_is_in_menu = 1;
}

void update_menu_03_gunbarrel(void) {
    clearChrGunModelInstances();
}

// From here on a key on any of the logo screens leads straight to the file select, through logoKey
// or the title logo's own test.
void update_menu04_quillfern(void) {
    is_first_time_on_main_menu = 0;
    frontFreeInstance(logoinst);
}

// The instances go first because they were built from the headers that eyeIntroForgetFiles
// empties.
void clearChrGunModelInstances(void) {
    frontFreeInstance(chrModelInstance);
    frontFreeInstance(gunModelInstance);
    eyeIntroForgetFiles();
}

void interface_menu00_legalscreen(void) {
    menuSet3DView();
    g_MenuTimer += g_ClockTimer;
    // Up to and including legalTicks() the screen stays; a key shortens it only when the screen
    // has been shown before. On the first showing keys are ignored and the text stays for its full
    // time.
    if (g_MenuTimer <= legalTicks()) {
        if (!is_first_time_on_legal_screen && joyGetButtonsPressedThisFrame(0, 0xFFFF)) {
            // A key pressed before the title logo has been passed goes on to the publisher logo,
            // so the sequence still plays; later it jumps to the file select.
            frontChangeMenu(is_first_time_on_main_menu ? MENU_PALVARON_LOGO : MENU_FILE_SELECT, 1);
        }
    } else if (is_first_time_on_legal_screen && joyGetControllerCount() == 0) {
        frontChangeMenu(MENU_NO_CONTROLLERS, 1);
    } else {
        frontChangeMenu(MENU_PALVARON_LOGO, 1);
    }
}

Gfx_le* constructor_menu00_legalscreen(Gfx_le* gdl) {
    gdl = clear_framebuffer_black(gdl);
    gdl = titleDrawLogoModel(gdl, kLegalCameraZ);
    // Before the fonts are loaded there is nothing to draw text with, so the screen shows the
    // model alone.
    if (ptrFontZurichBold == nullptr) {
        return gdl;
    }
    // The model leaves 3D state behind, so the 2D preamble has to come between it and the text.
    gdl = microcode_constructor(gdl);
    for (s32 i = 0; i < kLegalLines; i++) {
        // A text id is the bank times 1024 plus the entry: 39 × 1024 + 7 = 39943 for the first
        // line and 39954 for the twelfth. Entries and kLegalLayout rows run in the same order.
        const char* text = reinterpret_cast<const char*>(langGet(kTitleBank * 1024 + kLegalFirstText + i));
        const LegalLine& l = kLegalLayout[i];
        gdl = display_aligned_white_text_to_screen(gdl, l.x, l.y, l.hcentre, 1, text, ptrFontZurichBoldChars,
                                                   ptrFontZurichBold);
    }
    return gdl;
}

void interface_menu17_switchscreens(void) {
    menuSet3DView();
    // Counts calls rather than clock ticks. From a timer of 0 the fourth call is the first that
    // can leave, and it still waits until both flags are clear.
    g_MenuTimer++;
    if (g_MenuTimer > 3 && !micro_related_flag && !is_emulating_micro) {
        // The old menu is saved before menu_update is overwritten; swapped, the previous menu
        // would be lost.
        maybe_prev_menu = menu_update;
        menu_update = MENU_INVALID;
    }
}

Gfx_le* constructor_menu17_switchscreens(Gfx_le* gdl) {
    return clear_framebuffer_black(gdl);
}

// ---- light levels ----

s32 titlePalvaronLightLevel(s32 timer) {
    // 94350 is 255 × 370 and 78540 is 255 × 308, the ticks at which the fade begins. On NTSC, tick
    // 420 gives 255 - (107100 - 94350) / 100 = 128, and 470 gives 0, which leaves the last 30 of
    // the 500 ticks dark. Before the start the quotient is zero or negative, and the clamp holds
    // the level at 255.
    const s32 start = g_region.pal ? 78540 : 94350;
    const s32 span = g_region.pal ? 83 : 100;
    return std::clamp(255 - (255 * timer - start) / span, 0, 255);
}

s32 titleWendmarkLightLevel(s32 frame) {
    // Fades in over frames 0 to 70: frame 35 gives 8925 / 70 = 127 and frame 70 gives 255. From
    // frame 71 the second formula applies; it stays clamped at 255 until frame 160 (255 × 160 =
    // 40800) and falls to 0 at frame 230. Frames 230 to 289 are black.
    if (255 * frame < 17920) {
        return std::max(0, 255 * frame / 70);
    }
    return std::clamp(255 - (255 * frame - 40800) / 70, 0, 255);
}

void reset_menutimer(void) {
    g_MenuTimer = 0;
}

// ---- publisher logo (menu 1) ----

void init_menu01_palvaron(void) {
    g_MenuTimer = 0;
    titleLoadLogoModel(PROP_PALVARONLOGO);
    musicTrack1Play(M_INTROSWOOSH);
    maybe_is_in_menu = 1;
    // Angle and scale are advanced by the draw function, so they must be set back here or a replay
    // would begin with the logo turned and at full size.
    plvLogoRotRate = kPalvaronStartRot;
    plvLogoScale = kPalvaronStartScale;
}

void interface_menu01_palvaron(void) {
    menuSet3DView();
    g_MenuTimer += g_ClockTimer;
    if (g_MenuTimer <= palvaronTicks()) {
        if (anyKey()) {
            logoKey(MENU_WENDMARK_LOGO);
        }
    } else {
        // Running out of time, unlike a key, leaves prev_keypresses alone, so the title logo still
        // leads to the cast display.
        frontChangeMenu(MENU_WENDMARK_LOGO, 1);
    }
}

Gfx_le* constructor_menu01_palvaron(Gfx_le* gdl) {
    // Comes before logoLights, which writes into the half s_buffer selects.
    s_buffer ^= 1;
    gdl = clear_framebuffer_black(gdl);
    gdl = logoLights(gdl, titlePalvaronLightLevel(g_MenuTimer));
    // Angle and scale step once per draw while the light follows g_MenuTimer, so slow frames delay
    // the turn but not the fade. The PAL step is 1.2 degrees against 1, and the PAL growth is
    // 1.07977 to the power 1.2, which makes 50 draws there do the work of 60.
    plvLogoRotRate += g_region.pal ? 0.020943953f : kDegree;
    plvLogoScale = std::min(plvLogoScale * (g_region.pal ? 1.0964719f : 1.07977f), kPalvaronMaxScale);
    if (logoinst != nullptr) {
        modelSetScale(logoinst, plvLogoScale);
    }
    return titleDrawLogoModel(gdl, kLegalCameraZ, plvLogoRotRate);
}

// ---- developer logo (menu 2) ----

void setupWendmarkLogoData(u8* buffer) {
    // Mode and counter have to return to 0 together: a mode above 1 left from an earlier run would
    // end the logo before its first frame.
    gunbarrel_mode = 0;
    s_wendCameraZ = kWendCameraZ;
    s_wendAngle = kWendStartAngle;
    intro_eye_counter = 0;
    s_wendBlob = buffer;
    // Without a buffer the state is still reset and the sequence runs its full length, with
    // segment 6 set to 0.
    if (buffer != nullptr) {
        romCopy(buffer, reinterpret_cast<void*>(static_cast<uintptr_t>(g_region.wendLogoRom)),
                kWendLogoCopyBytes);
    }
}

// Mode 2 means that the developer logo has finished. initializeGunBarrelIntro sets the same value
// as its own first mode, so this answer is only meaningful while menu 2 is up.
s32 isGunBarrelInMode2(void) {
    return gunbarrel_mode == 2;
}

void interface_menu02_wendmark(void) {
    menuSet3DView();
    if (isGunBarrelInMode2()) {
        frontChangeMenu(MENU_EYE_INTRO, 1);
    } else if (anyKey()) {
        logoKey(MENU_EYE_INTRO);
    }
}

Gfx_le* retrieve_display_wendmark_logo(Gfx_le* gdl) {
    s_buffer ^= 1;
    gdl = put(gdl, 0xBC001806, s_wendBlob != nullptr ? conAddr(s_wendBlob) : 0); // segment 6
    // Once the logo is over, the frames until the menu changes set the segment and nothing else:
    // no clearing and no further counting.
    if (gunbarrel_mode > 1) {
        return gdl;
    }
    // Taken before the counter rises, so the first frame is drawn at level 0.
    const s32 level = titleWendmarkLightLevel(intro_eye_counter);
    gdl = clear_framebuffer_black(gdl);
    // Perspective 60 degrees at 4:3 from 100 to 5000, the camera on the z axis looking along
    // -z, the logo turned about y; textured with perspective correction, bilinear filtering.
    Mtx* proj = titleMatrixSlot(matrixBufferWendLogo0, s_buffer);
    Mtx* view = titleMatrixSlot(matrixBufferWendLogo1, s_buffer);
    // If either matrix slot is missing, both loads are left out together, and the frame goes on
    // with the matrices already in force.
    if (proj != nullptr && view != nullptr) {
        u16 norm = 0;
        guPerspective(proj, &norm, 60.0f, 4.0f / 3.0f, 100.0f, 5000.0f, 1.0f);
        Mtxf camera, turn, both;
        matrix_4x4_set_lookat_target(&camera, 0.0f, 0.0f, s_wendCameraZ, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        matrix_4x4_set_rotation_around_y(s_wendAngle, &turn);
        matrix_4x4_multiply(&camera, &turn, &both);
        guMtxF2L(both.m, view);
        // guPerspective works out this scale for its own matrix, so the two have to be sent as a
        // pair.
        gdl = put(gdl, 0xBC00000E, norm); // perspective normalisation
        gdl = put(gdl, 0x01030040, conAddr(proj));
        gdl = put(gdl, 0x01020040, conAddr(view));
    }
    gdl = put(gdl, 0xBA001301, 0x00080000); // perspective correction
    gdl = put(gdl, 0xBA000C02, 0x00002000); // bilinear filtering
    gdl = logoLights(gdl, level);
    // The logo's own lists are drawn with these colours: two at the level, one tinted.
    gdl = put(gdl, 0xFA000000,
              static_cast<u32>(level) << 24 | static_cast<u32>(level) << 16 | static_cast<u32>(level) << 8 |
                  0xFF);
    // The tint keeps its proportions through the fades: level 255 gives 240, 208, 240 and level
    // 128 gives 120, 104, 120.
    const u32 r = static_cast<u32>(level * 240 / 255), g = static_cast<u32>(level * 208 / 255);
    gdl = put(gdl, 0xFA000000, r << 24 | g << 16 | r << 8 | 0xFF);
    // Two degrees per draw from -40: the angle is 0 at frame 20 and 538 degrees at the last frame,
    // about a turn and a half later.
    s_wendAngle += 2.0f * kDegree;
    intro_eye_counter++;
    // Checked after the increment, so this is true on the draw of frame 289. The mode goes from 0
    // to 2, which interface_menu02_wendmark waits for.
    if (intro_eye_counter > kWendFrames) {
        gunbarrel_mode += 2;
        intro_eye_counter = 0;
    }
    return gdl;
}

Gfx_le* constructor_menu02_wendmark(Gfx_le* gdl) {
    return retrieve_display_wendmark_logo(gdl);
}

// ---- folder background and fade ----

Gfx_le* titleRenderFolderMenuBackgroundLines(Gfx_le* gdl, const u8* image, s32 xoffset,
                                             FolderSelectColour top, FolderSelectColour bottom) {
    if (image == nullptr) {
        return gdl;
    }
    constexpr u32 kLineTexels = kBackdropWidth - 1;
    // Each pass loads one row of the picture into texture memory and draws it as a rectangle one
    // pixel high. The order load, sync, tile set-up, draw matters: without the syncs a new row or
    // colour could reach pixels of the previous line.
    for (s32 i = 0; i < kBackdropLines; i++) {
        const u8* row = image + i * kBackdropWidth;
        // Rows lie one after the other with no padding, so row i starts at i × kBackdropWidth
        // bytes.
        gdl = put(gdl, 0xFD880000 | kLineTexels, conAddr(row) - kConsoleMemory); // 8-bit intensity row
        gdl = put(gdl, 0xF5886E00, 0x07000000);
        gdl = put(gdl, 0xE6000000, 0);
        gdl = put(gdl, 0xF4000000, 0x07000000 | (kLineTexels << 2) << 12);
        gdl = put(gdl, 0xE7000000, 0);
        gdl = put(gdl, 0xF5886E00, 0);
        gdl = put(gdl, 0xF2000000, (kLineTexels << 2) << 12);
        auto mix = [i](s32 a, s32 b) { return static_cast<u32>(a + (b - a) * i / kBackdropLines) & 0xFF; };
        gdl = put(gdl, 0xFA000000,
                  mix(top.red, bottom.red) << 24 | mix(top.green, bottom.green) << 16 |
                      mix(top.blue, bottom.blue) << 8 | 0xFF);
        const s32 y = 16 + i;
        // A picture shifted left stays at x 0 and starts further into the row instead: an offset
        // of -10 gives x 0 and s = 10 << 5 = 320, since texture coordinates have 5 fraction bits.
        // The right edge is fixed at kBackdropWidth, so a shift to the right narrows the
        // rectangle.
        const s32 x = std::max(xoffset, 0);
        const u32 s = static_cast<u32>(xoffset < 0 ? -xoffset : 0) << 5;
        gdl = put(gdl,
                  0xE4000000 | static_cast<u32>(kBackdropWidth << 2) << 12 | static_cast<u32>((y + 1) << 2),
                  static_cast<u32>(x << 2) << 12 | static_cast<u32>(y << 2));
        // This command and the next belong to the rectangle before them and must follow it
        // directly. They carry the starting coordinate and the steps, 0x0400 being one texel per
        // pixel.
        gdl = put(gdl, 0xB4000000, (s & 0xFFFF) << 16);
        gdl = put(gdl, 0xB3000000, 0x04000400);
    }
    return gdl;
}

Gfx_le* titleRenderFolderMenuBackground(Gfx_le* gdl, s32 xoffset, FolderSelectColour top,
                                        FolderSelectColour bottom) {
    // Sets everything the lines need except the colour combiner, which the caller must have chosen
    // beforehand, as sightBackdrop does. With no decoded picture only this state is emitted.
    gdl = put(gdl, 0xB900031D, 0x0F0A4000); // opaque surface, both cycles
    gdl = put(gdl, 0xBA001402, 0);          // one cycle
    gdl = put(gdl, 0xBA001301, 0);          // perspective off
    gdl = put(gdl, 0xBA000C02, 0);          // point filtering
    gdl = put(gdl, 0xE7000000, 0);
    return titleRenderFolderMenuBackgroundLines(gdl, s_backdrop, xoffset, top, bottom);
}

void sub_GAME_7F008DE4(u8* buffer, u32 bytes) {
    // Cleared first, so a buffer that is too small leaves no pointer to an older picture.
    s_backdrop = nullptr;
    if (buffer == nullptr || bytes <= kIntroBackdropRleBytes + 16) {
        return;
    }
    // The run-length stream waits at the end of the area; the picture is decoded in front of it.
    const u32 room = (bytes - kIntroBackdropRleBytes) & ~15u;
    // `room` is rounded down to a multiple of 16, and the test above guarantees at least 16. With
    // 100 bytes beyond the stream's size, room is 96 and the stream starts at offset 96. Passing
    // `room` as the output limit tells the decoder where its own input begins.
    u8* packed = buffer + room;
    romCopy(packed, reinterpret_cast<void*>(static_cast<uintptr_t>(g_region.introBackdropRom)),
            kIntroBackdropRleBytes);
    // A stream that decodes to less than a whole picture is replaced by zeros, so the lines come
    // out black rather than showing half a picture.
    if (rle_expand_8bit(packed, kIntroBackdropRleBytes, buffer, room) < kBackdropWidth * kBackdropLines) {
        std::memset(buffer, 0, std::min<u32>(room, kBackdropWidth * kBackdropLines));
    }
    s_backdrop = buffer;
}

Gfx_le* sub_GAME_7F007E70(Gfx_le* gdl, s32 alpha) {
    gdl = put(gdl, 0xE7000000, 0);
    gdl = put(gdl, 0xBA001402, 0);
    gdl = put(gdl, 0xB900031D, 0x00504340); // image read, forced blend by alpha
    gdl = put(gdl, 0xFCFFFFFF, 0xFFFDF6FB); // primitive colour and alpha
    // The colour bytes are 0, so this lays black over the frame: the higher the alpha, the darker
    // the picture. Only the low 8 bits count, so the caller must stay at 255 or below.
    gdl = put(gdl, 0xFA000000, static_cast<u32>(alpha) & 0xFF);
    return fillScreen(gdl);
}

// ---- eye intro (menu 3) ----

namespace {

// Both point into the front end's buffer and are set by initializeGunBarrelIntro. While they are
// null, drawDot adds nothing to the list.
Vertex* s_hole = nullptr;
Gfx_le* s_holeList = nullptr;

constexpr f32 kOrthoWidth = 1280.0f, kOrthoHeight = 960.0f;
// The alpha byte is 0 without effect, because dotSetUp's combiner gives alpha 1.
constexpr u32 kDotGrey = 0xE6E6E600;
constexpr f32 kSightScaleX = 2.7f, kSightScaleY = 2.57f;

// The dot's frame set-up: orthographic over 1280 by 960, shaded, no depth, shade × primitive.
Gfx_le* dotSetUp(Gfx_le* gdl) {
    Mtx* proj = titleMatrixSlot(matrixBufferIntroBackdrop, s_buffer);
    if (proj == nullptr) {
        return gdl;
    }
    guOrtho(proj, 0.0f, kOrthoWidth, 0.0f, kOrthoHeight, -1.0f, 1.0f, 1.0f);
    gdl = put(gdl, 0xE7000000, 0);
    gdl = put(gdl, 0xB900031D, 0x0F0A4000); // opaque surface, both cycles
    gdl = put(gdl, 0xBA001402, 0);          // one cycle
    // Clears the geometry flags before the next command sets smooth shading, so nothing the
    // previous drawing enabled survives, such as lighting, which would read the vertex colours as
    // normals.
    gdl = put(gdl, 0xB6000000, 0xFFFFFFFF); // no culling, no depth, no lighting
    gdl = put(gdl, 0xB7000000, 0x00000204); // smooth shading
    gdl = put(gdl, 0xFC327E64, 0xFFFFFDFE); // colour = primitive × shade, alpha 1
    return put(gdl, 0x01030040, conAddr(proj));
}

// One dot at (x, y), scaled, in the dots' grey; its matrix in `buffer` (one per dot drawn in
// a frame).
Gfx_le* drawDot(Gfx_le* gdl, Mtxf* buffer, f32 x, f32 y, f32 sx, f32 sy) {
    // The renderer reads the matrix only when it runs the list, so two dots in one frame need two
    // buffers. With a shared one both would appear at the second position.
    Mtx* m = titleMatrixSlot(buffer, s_buffer);
    if (m == nullptr || s_holeList == nullptr) {
        return gdl;
    }
    f32 f[4][4];
    guMtxIdentF(f);
    f[0][0] = sx;
    f[1][1] = sy;
    f[3][0] = x;
    f[3][1] = y;
    guMtxF2L(f, m);
    gdl = put(gdl, 0x01020040, conAddr(m)); // load the model view
    gdl = put(gdl, 0xFA000000, kDotGrey);
    // Called as a sub-list: the end command written by sub_GAME_7F01BFF8 returns here.
    return put(gdl, 0x06000000, conAddr(s_holeList));
}

} // namespace

void createGunbarrelRenderHole(Vertex* out, s32 count) {
    // Walks half a circle from the top to the bottom and mirrors each point: even entries are the
    // right side, odd ones the left. With 5 pairs, the third lies at half the turn, so x is the
    // radius, y is 0 and the grey is 254 - 444 / 4 = 143. An odd `count` leaves the last vertex
    // untouched.
    const s32 pairs = count / 2;
    for (s32 i = 0; i < pairs; i++) {
        // A single pair would divide by zero here, so it gets angle 0 and grey 254.
        const f32 a = pairs > 1 ? 3.1415927f * static_cast<f32>(i) / static_cast<f32>(pairs - 1) : 0.0f;
        const s16 x = static_cast<s16>(std::lround(kGunbarrelHoleRadius * std::sin(a)));
        const s16 y = static_cast<s16>(std::lround(kGunbarrelHoleRadius * std::cos(a)));
        const u8 grey = static_cast<u8>(pairs > 1 ? 254 - 222 * i / (pairs - 1) : 254);
        for (s32 side = 0; side < 2; side++) {
            Vertex& v = out[2 * i + side];
            v = {};
            v.coord.x = side == 0 ? x : static_cast<s16>(-x);
            v.coord.y = y;
            v.r = v.g = v.b = grey;
            v.a = 255;
        }
    }
}

Gfx_le* sub_GAME_7F01BFF8(Gfx_le* gdl, const Vertex* vertices, s32 count) {
    constexpr s32 kLoad = 16; // vertex slots: eight pairs
    const s32 pairs = count / 2;
    // Each load takes up to eight pairs and repeats the last pair of the one before, so the
    // strip between the two sides runs on unbroken.
    for (s32 first = 0; first + 1 < pairs; first += kLoad / 2 - 1) {
        const s32 n = std::min(kLoad / 2, pairs - first);
        // Holds the vertex count less one and the length at 16 bytes each: eight pairs give
        // 0x04F00100.
        gdl = put(gdl, 0x04000000 | static_cast<u32>(2 * n - 1) << 20 | static_cast<u32>(2 * n * 16),
                  conAddr(vertices + 2 * first));
        for (s32 q = 0; q + 1 < n; q++) {
            // Triangle commands take vertex slots times ten; the highest slot, 15, gives 150 and
            // still fits its byte. The two triangles share the diagonal from r0 to l1 and run
            // round the same way.
            const u32 r0 = 2 * q * 10, l0 = (2 * q + 1) * 10, r1 = (2 * q + 2) * 10, l1 = (2 * q + 3) * 10;
            gdl = put(gdl, 0xBF000000, r0 << 16 | l0 << 8 | l1);
            gdl = put(gdl, 0xBF000000, r0 << 16 | l1 << 8 | r1);
        }
    }
    return put(gdl, 0xB8000000, 0);
}

Vertex* titleGunbarrelHole(void) {
    return s_hole;
}

Gfx_le* titleGunbarrelHoleList(void) {
    return s_holeList;
}

// ---- the eye intro's figure ----

namespace {

constexpr f32 kEyeIntroScale = 0.18779343f;
constexpr f32 kEyeIntroPlaySpeed = 0.5f;
constexpr f32 kEyeIntroAnimSpeed = 0.91f;
constexpr f32 kEyeIntroFireBlend = 16.0f;
constexpr f32 kEyeIntroFasterSpeed = 1.6f;
constexpr f32 kEyeIntroFasterRamp = 8.0f;
constexpr s32 kEyeIntroHand = 3;
constexpr f32 kEyeX = 1758.2957f, kEyeY = 220.0f, kEyeZ = 684.28143f;
constexpr f32 kLookX = -0.97f, kLookY = 0.0f, kLookZ = 0.24f;

// Its memory is the first kEyeIntroTexturePoolBytes of the area given to eyeIntroLoadFigure, so it
// is usable only as long as that buffer is.
texpool s_eyePool;
// 1 for the draw in which the shot falls, 0 otherwise; insert_tolv_eye_intro renews it on each
// call.
s32 s_flash = 0;
// The files loaded into the front end's buffer for the figure: forgotten when it goes, so no
// descriptor keeps pointing into a buffer the next screen overwrites.
ModelFileHeader* s_eyeLoaded[3] = {};

ChrModelFileRecord* eyeChrRow(s32 num) {
    return c_item_entries != nullptr && num >= 0 && num < chrModelRowsInUse(BODIES_MAX) ? &c_item_entries[num]
                                                                                        : nullptr;
}

// Loads one file at *pos and moves *pos behind it. On failure *pos stays where it was and the slot
// is not recorded, so the caller can go on with the next file or give up.
bool eyeLoad(ModelFileHeader* header, char* name, u8** pos, u8* end, s32 slot) {
    if (header == nullptr || name == nullptr || *pos >= end) {
        return false;
    }
    load_object_fill_header(header, name, *pos, static_cast<s32>(end - *pos), &s_eyePool);
    // A header without a root node is how a failed load shows.
    if (header->RootNode == nullptr) {
        sysLogPrintf(LOG_WARNING, "eye intro: %s does not fit the front end's buffer; the figure is left out",
                     name);
        return false;
    }
    s_eyeLoaded[slot] = header;
    modelCalculateRwDataLen(header);
    const u32 used = static_cast<u32>(get_pc_remaining_buffer_for_index(fileGetIndex(name)));
    // Rounds up to the next multiple of 64: 1000 bytes used from an aligned start move on by 1024.
    // The result is capped at `end`, and the next eyeLoad then refuses at once.
    const uintptr_t next = (reinterpret_cast<uintptr_t>(*pos) + used + 63) & ~uintptr_t{63};
    *pos = next < reinterpret_cast<uintptr_t>(end) ? reinterpret_cast<u8*>(next) : end;
    return true;
}

// Every gunfire node of the gun shown or hidden.
void setGunFlash(s32 shown) {
    Model* gun = gunModelInstance;
    if (gun == nullptr || gun->obj == nullptr || gun->obj->RootNode == nullptr) {
        return;
    }
    ModelNode* top = gun->obj->RootNode;
    // Goes through the whole tree below the root, since a gun may hold more than one gunfire node.
    // Nodes without run-time data are passed over.
    ModelWalk walk{"eye intro flash"};
    for (ModelNode* n = top; n != nullptr; n = walk.next(n, top)) {
        if (modelNodeKind(n) == MODELNODE_OPCODE_GUNFIRE) {
            if (auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(gun, n))) {
                rw->Gunfire.visible = static_cast<s16>(shown);
            }
        }
    }
}

void eyeIntroLoadFigure(u8* pos, u8* end) {
    // The old figure has to go before its buffer is filled again. It also means that an early
    // return below leaves both instances cleared instead of half replaced.
    clearChrGunModelInstances();
    s_flash = 0;
    if (pos == nullptr || end <= pos + kEyeIntroTexturePoolBytes) {
        return;
    }
    // The pool must exist before the first eyeLoad, which hands it to the loader. After it, body,
    // head and gun are packed in that order up to `end`.
    texInitPool(&s_eyePool, pos, static_cast<s32>(kEyeIntroTexturePoolBytes));
    pos += kEyeIntroTexturePoolBytes;
    ChrModelFileRecord* body = eyeChrRow(kEyeIntroBody);
    if (body == nullptr || !eyeLoad(body->header, body->filename, &pos, end, 0)) {
        return;
    }
    ModelFileHeader* headHeader = nullptr;
    // A body with hasHead 0 needs a head from a file of its own. If the head has no table row, the
    // figure is still built, with -1 for the head; only a head that fails to load cancels it.
    ChrModelFileRecord* head = body->hasHead == 0 ? eyeChrRow(kEyeIntroHead) : nullptr;
    if (head != nullptr && eyeLoad(head->header, head->filename, &pos, end, 1)) {
        headHeader = head->header;
    }
    if (head != nullptr && headHeader == nullptr) {
        return; // without its head the figure is not shown at all
    }
    chrModelInstance = setup_chr_instance(kEyeIntroBody, headHeader != nullptr ? kEyeIntroHead : -1,
                                          body->header, headHeader, 0);
    if (chrModelInstance == nullptr) {
        return;
    }
    modelSetScale(chrModelInstance, kEyeIntroScale);
    modelSetAnimTranslationScale(chrModelInstance, kEyeIntroScale);
    coord3d origin = {{0.0f, 0.0f, 0.0f}};
    setsuboffset(chrModelInstance, &origin);
    setsubroty(chrModelInstance, 0.0f);
    modelSetAnimPlaySpeed(chrModelInstance, kEyeIntroPlaySpeed, 0.0f);
    if (ModelAnimation* walk = titleEyeIntroAnimation(kEyeIntroWalkAnim)) {
        // Starts the walk kEyeIntroWalkLead frames before the value in unk04, or at frame 0 if the
        // animation is shorter than the lead.
        const f32 start = std::max(0.0f, static_cast<f32>(walk->unk04) - static_cast<f32>(kEyeIntroWalkLead));
        modelSetAnimation(chrModelInstance, walk, 0, start, kEyeIntroAnimSpeed, 0.0f);
    } else {
        sysLogPrintf(LOG_NOTE, "eye intro: the animation data holds no walk at %u; the figure stands",
                     kEyeIntroWalkAnim);
    }
    // The gun is optional: if its row, its file or its instance is missing, the figure appears
    // without it.
    if (PitemZ_entries != nullptr && kEyeIntroGunModel < g_PitemZCount) {
        ItemModelFileRecord& r = PitemZ_entries[kEyeIntroGunModel];
        if (eyeLoad(r.header, r.filename, &pos, end, 2)) {
            gunModelInstance = modelmgrInstantiateModel(r.header);
            if (gunModelInstance != nullptr) {
                modelSetScale(gunModelInstance, kEyeIntroScale);
                setGunFlash(0);
            }
        }
    }
}

void eyeIntroLights(Gfx_le*& gdl) {
    // Uses the layout of TitleLights: ambient at 0, the light at 8, and byte 18 is its z
    // direction. The memory is taken anew for each frame, so s_buffer plays no part. If none is
    // left, no light commands are sent and the lights in force remain.
    auto* l = static_cast<u8*>(dynAllocate(24));
    if (l == nullptr) {
        return;
    }
    std::memset(l, 0, 24);
    for (s32 i = 0; i < 3; i++) {
        l[i] = l[4 + i] = 220;       // ambient grey
        l[8 + i] = l[12 + i] = 0xFF; // the light white
    }
    l[18] = 127;
    gdl = put(gdl, 0xBC000002, 0x80000040);
    gdl = put(gdl, 0x03860010, conAddr(l + 8));
    gdl = put(gdl, 0x03880010, conAddr(l));
}

void toFixed(RenderPosView* mtx, s32 count) {
    for (s32 i = 0; i < count; i++) {
        // Copied out first because the fixed-point result is written into the same matrix that is
        // being read.
        Mtxf f = mtx[i].mtx;
        matrix_4x4_f32_to_s32(f.m, mtx[i].mtx.l);
    }
}

} // namespace

void eyeIntroForgetFiles(void) {
    for (ModelFileHeader*& h : s_eyeLoaded) {
        if (h != nullptr) {
            // Empties the shared headers as well as the list of them, so the root, switch and
            // texture pointers into the buffer are gone. A null slot is skipped, which makes a
            // second call harmless.
            h->RootNode = nullptr;
            h->Switches = nullptr;
            h->Textures = nullptr;
            h = nullptr;
        }
    }
}

ModelAnimation* titleEyeIntroAnimation(u32 offset) {
    if (ptr_animation_table == nullptr || offset >= ptr_animation_table_size) {
        return nullptr;
    }
    // `offset` counts from the start of the animation data. The address counts only if the
    // zero-terminated table lists it, so an offset that falls between animations gives null
    // instead of a pointer into the middle of one.
    const u32 addr = osVirtualToPhysical(ptr_animation_table) + offset;
    for (s32 i = 0; animation_table_ptrs1[i] != 0; i++) {
        if (static_cast<u32>(animation_table_ptrs1[i]) == addr) {
            return static_cast<ModelAnimation*>(portConToHost(addr));
        }
    }
    return nullptr;
}

s32 titleEyeIntroStep(void) {
    // Rises by exactly one per call, which is why the cues below can be tested with == and happen
    // once. Raising it by more could jump over a cue.
    gunbarrelTimer++;
    s32 fired = 0;
    if (chrModelInstance != nullptr) {
        if (gunbarrelTimer == kEyeIntroFireCue) {
            // If the firing animation is missing the walk simply goes on; the sound and the flash
            // still come at their cue.
            if (ModelAnimation* fire = titleEyeIntroAnimation(kEyeIntroFireAnim)) {
                modelSetAnimation(chrModelInstance, fire, 0, 0.0f, kEyeIntroAnimSpeed, kEyeIntroFireBlend);
            }
        } else if (gunbarrelTimer == kEyeIntroFasterCue) {
            modelSetAnimSpeed(chrModelInstance, kEyeIntroFasterSpeed, kEyeIntroFasterRamp);
        }
        if (chrModelInstance->anim != nullptr) {
            modelTickAnim(chrModelInstance, 1, 1);
        }
    }
    // Outside the figure's test, so the shot is heard even when no figure could be loaded.
    if (gunbarrelTimer == kEyeIntroShotCue) {
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kEyeIntroShotSfx, nullptr);
        sysLogPrintf(LOG_NOTE, "eye intro: the figure fires");
        fired = 1;
    }
    return fired;
}

s32 titleEyeIntroFlashShown(void) {
    return s_flash;
}

Gfx_le* insert_tolv_eye_intro(Gfx_le* gdl) {
    Mtx* proj = titleMatrixSlot(matrixBufferIntroTolv, s_buffer);
    s_flash = 0;
    // Two steps per draw on NTSC and one on PAL. The results are joined with |=, so a shot in
    // either step shows the flash for this draw.
    const s32 steps = g_region.pal ? 1 : 2;
    for (s32 i = 0; i < steps; i++) {
        s_flash |= titleEyeIntroStep();
    }
    setGunFlash(s_flash);
    Model* chr = chrModelInstance;
    // Tested only after the steps, so the timeline and the sound run on without a figure. The gdl
    // returned is then unchanged.
    if (proj == nullptr || chr == nullptr || chr->obj == nullptr || chr->obj->numMatrices <= 0) {
        return gdl;
    }
    const s32 count = chr->obj->numMatrices;
    auto* mtx = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    if (mtx == nullptr) {
        return gdl;
    }
    u16 norm = 0;
    guPerspective(proj, &norm, 46.0f, 4.0f / 3.0f, 10.0f, 10000.0f, 1.0f);
    gdl = put(gdl, 0xE7000000, 0);
    gdl = put(gdl, 0xBC00000E, norm); // perspective normalisation
    gdl = put(gdl, 0x01030040, conAddr(proj));
    eyeIntroLights(gdl);
    Mtxf camera;
    matrix_4x4_set_lookat(&camera, kEyeX, kEyeY, kEyeZ, kLookX, kLookY, kLookZ, 0.0f, 1.0f, 0.0f);
    // A global switch: the old value is kept and put back after the drawing, so other models are
    // not affected. There is no return between the two.
    const s32 wasDisabled = g_ModelDistanceDisabled;
    modelSetDistanceDisabled(1);
    ModelRenderData rd{};
    rd.basemtx = &camera;
    rd.zbufferenabled = 0;
    rd.flags = 1;
    rd.mtxlist = mtx;
    rd.gdl = gdl;
    // Fills `mtx` with the figure's matrices, starting from the camera. The search for the hand
    // below reads them, so the gun can only be placed afterwards.
    subcalcmatrices(&rd, chr);
    Model* gun = gunModelInstance;
    RenderPosView* gunMtx = nullptr;
    ModelFileHeader* file = chr->obj;
    if (gun != nullptr && gun->obj != nullptr && gun->obj->numMatrices > 0 && file->Switches != nullptr &&
        kEyeIntroHand < file->numSwitches && file->Switches[kEyeIntroHand] != nullptr) {
        Mtxf* hand = modelFindNodeMtx(chr, file->Switches[kEyeIntroHand], 0);
        gunMtx = static_cast<RenderPosView*>(
            dynAllocate(gun->obj->numMatrices * static_cast<s32>(sizeof(RenderPosView))));
        if (hand != nullptr && gunMtx != nullptr) {
            // The hand's matrix becomes the gun's base, so the gun follows the animated hand. It
            // is a copy, so the gun's calculation cannot alter the figure's own matrix.
            Mtxf base = *hand;
            ModelRenderData wr{};
            wr.basemtx = &base;
            wr.mtxlist = gunMtx;
            wr.flags = 1;
            subcalcmatrices(&wr, gun);
        } else {
            // A null gunMtx stands for "no gun" in the passes and in the conversion below.
            gunMtx = nullptr;
        }
    }
    // Opaque parts first, then the translucent ones (the flash among them).
    for (u32 pass : {1u, 2u}) {
        rd.flags = pass;
        subdraw(&rd, chr);
        if (gunMtx != nullptr) {
            ModelRenderData wr{};
            wr.flags = pass;
            // The gun continues the figure's command list and hands its end back to rd. Without
            // both assignments one model's commands would overwrite the other's.
            wr.gdl = rd.gdl;
            subdraw(&wr, gun);
            rd.gdl = wr.gdl;
        }
    }
    modelSetDistanceDisabled(wasDisabled);
    // Converted last, because the hand lookup and the gun's placement need the floating-point
    // values.
    toFixed(mtx, count);
    if (gunMtx != nullptr) {
        toFixed(gunMtx, gun->obj->numMatrices);
    }
    return rd.gdl;
}

void initializeGunBarrelIntro(u8* buffer) {
    gunbarrel_mode = 2;
    // On the first 12 draws the value falls from 66 to -6, so the second dot jumps on the 13th.
    // There g_TitleX is -30 + 13 × 6 = 48 and the dot goes to 36.
    s_dotPhase = 66;
    g_TitleX = -30.0f;
    titleTransitionX = -100.0f;
    g_TitleY = titleTransitionY = 482.0f;
    intro_eye_counter = 0;
    gunbarrelTimer = 0;
    // Cleared before the size test, so that with a missing or small buffer the intro still runs on
    // its timers, without backdrop, dots and figure.
    s_backdrop = nullptr;
    s_hole = nullptr;
    s_holeList = nullptr;
    // The vertices and the list are read by the renderer as they lie: 16-byte aligned.
    const u32 pad = buffer != nullptr ? static_cast<u32>(-reinterpret_cast<uintptr_t>(buffer) & 15) : 0;
    // Also guarantees that `end - backdrop` below is positive before it is cast to unsigned. From
    // `base` the area holds the vertices, their list, the backdrop and then the figure's files.
    if (buffer != nullptr && frontBufferBytes() > kGunbarrelHoleBytes + pad) {
        u8* base = buffer + pad;
        s_hole = reinterpret_cast<Vertex*>(base);
        createGunbarrelRenderHole(s_hole, kGunbarrelHoleVertices);
        s_holeList = reinterpret_cast<Gfx_le*>(base + kGunbarrelHoleVertices * sizeof(Vertex));
        sub_GAME_7F01BFF8(s_holeList, s_hole, kGunbarrelHoleVertices);
        u8* const end = buffer + frontBufferBytes();
        u8* const backdrop = base + kGunbarrelHoleBytes;
        const u32 room = std::min<u32>(kIntroBackdropBytes, static_cast<u32>(end - backdrop));
        sub_GAME_7F008DE4(backdrop, room);
        // The figure's textures and files follow the backdrop's room.
        eyeIntroLoadFigure(backdrop + room, end);
    }
}

// Mode 9 is set after the last black frames and tells interface_menu03_eye that the intro is over.
s32 isGunBarrelInMode9(void) {
    return gunbarrel_mode == 9;
}

void interface_menu03_eye(void) {
    menuSet3DView();
    if (isGunBarrelInMode9()) {
        frontChangeMenu(MENU_QUILLFERN_LOGO, 1);
    } else if (anyKey()) {
        logoKey(MENU_QUILLFERN_LOGO);
    }
}

namespace {

Gfx_le* sightBackdrop(Gfx_le* gdl) {
    gdl = clear_framebuffer_black(gdl);
    // Must come before the backdrop call, which sets no combiner. dotSetUp then replaces it for
    // the sight.
    gdl = put(gdl, 0xFC11FE23, 0xFFFFF7FB); // colour = image intensity × primitive, alpha = primitive
    // From the 1280-wide units to screen pixels: on a view 320 wide, 600 becomes 150 and -80
    // becomes -20, which titleRenderFolderMenuBackgroundLines turns into a start inside the row.
    const s32 offset = static_cast<s32>(g_TitleX * static_cast<f32>(viGetX()) / 1280.0f);
    gdl = titleRenderFolderMenuBackground(gdl, offset, g_FolderGradientBlack, g_FolderGradientWhite);
    // The sight: the dot widened over the backdrop.
    gdl = dotSetUp(gdl);
    return drawDot(gdl, matrixBufferGunbarrel0, 768.0f + g_TitleX, g_TitleY - 40.0f, kSightScaleX,
                   kSightScaleY);
}

void wobble() {
    // Adds 910 of 65536, just under 5 degrees, so a swing takes about 72 draws. The 16-bit wrap is
    // the full circle and causes no jump.
    s_wobblePhase = static_cast<u16>(s_wobblePhase + 910);
    g_TitleX = s_wobbleCentre + 64.0f * std::sin(static_cast<f32>(s_wobblePhase) * (6.2831855f / 65536.0f));
}

} // namespace

Gfx_le* renderGunbarrelEyeIntroSequence(Gfx_le* gdl) {
    // The single flip for the frame: the dots, the sight and the figure's projection use the same
    // half.
    s_buffer ^= 1;
    // One state per phase: 2 the dots, 3 the sight sliding in, 4 a short hold, 5 the blood image,
    // 6 and 7 the wobble without and with the fade, 8 black, 9 finished. A phase sets up the
    // counters of the next one as it leaves.
    switch (gunbarrel_mode) {
    case 2:
        gdl = clear_framebuffer_black(gdl);
        gdl = dotSetUp(gdl);
        gdl = drawDot(gdl, matrixBufferGunbarrel0, g_TitleX, g_TitleY, 1.0f, 1.0f);
        gdl = drawDot(gdl, matrixBufferGunbarrel1, titleTransitionX, titleTransitionY, 1.0f, 1.0f);
        g_TitleX += 6.0f;
        if (s_dotPhase < 0) {
            // The second dot is dropped 12 units behind the moving one and stays there until the
            // next jump. From 200 the countdown needs 34 draws to pass zero, so the jumps are 35
            // draws or 210 units apart.
            titleTransitionX = g_TitleX - 12.0f;
            s_dotPhase = 200;
        } else {
            s_dotPhase -= 6;
        }
        // Starting from -30, this is reached on the 237th draw, at 1392, beyond the right edge of
        // the 1280 units.
        if (g_TitleX > 1390.0f) {
            gunbarrel_mode = 3;
            g_TitleX = 1276.0f;
        }
        break;
    case 3:
        gdl = sightBackdrop(gdl);
        // The figure's timeline is stepped only inside insert_tolv_eye_intro, so the walk begins
        // here, on about the 118th draw of this mode. Changing this limit moves the shot relative
        // to the sight.
        if (g_TitleX < 600.0f) {
            gdl = insert_tolv_eye_intro(gdl);
        }
        g_TitleX -= 5.8183274f;
        if (g_TitleX <= -80.0f) {
            gunbarrel_mode = 4;
            intro_eye_counter = 20;
        }
        break;
    case 4:
        gdl = sightBackdrop(gdl);
        gdl = insert_tolv_eye_intro(gdl);
        // Counts 20 down to -1, which makes 21 draws.
        if (--intro_eye_counter < 0) {
            gunbarrel_mode = 5;
            // Called once with 0 here, before mode 5 calls it with 1 on each draw until it returns
            // non-zero.
            die_blood_image_routine(0);
            intro_eye_counter = 1;
        }
        break;
    case 5: {
        gdl = sightBackdrop(gdl);
        gdl = insert_tolv_eye_intro(gdl);
        gdl = gunbarrelBloodOverlayDL(gdl);
        if (intro_eye_counter == 1) {
            intro_eye_counter = 2;
        }
        if (die_blood_image_routine(1)) {
            gunbarrel_mode = 6;
            s_wobblePhase = 0;
            intro_eye_counter = 0;
            // The sight swings round the place where it stopped. With the phase at 0 the first
            // wobble moves it by only about 5.6 units, so there is no visible jump.
            s_wobbleCentre = g_TitleX;
        }
        break;
    }
    case 6:
        // Runs before the backdrop is drawn, so picture and sight use the same new position.
        wobble();
        gdl = sightBackdrop(gdl);
        gdl = insert_tolv_eye_intro(gdl);
        gdl = gunbarrelBloodOverlayDL(gdl);
        // 108 draws, about one and a half swings.
        if (++intro_eye_counter >= 108) {
            gunbarrel_mode = 7;
            intro_eye_counter = 0;
        }
        break;
    case 7:
        wobble();
        gdl = sightBackdrop(gdl);
        gdl = insert_tolv_eye_intro(gdl);
        gdl = gunbarrelBloodOverlayDL(gdl);
        // Drawn last to cover sight, figure and blood alike. The alpha goes 8, 16 and so on up to
        // 248 on the 31st draw, which is also when the test below first holds; 255 is never
        // exceeded.
        gdl = sub_GAME_7F007E70(gdl, intro_eye_counter + 8);
        intro_eye_counter += 8;
        if (intro_eye_counter >= 247) {
            gunbarrel_mode = 8;
            intro_eye_counter = 0;
        }
        break;
    case 8:
        gdl = clear_framebuffer_black(gdl);
        if (++intro_eye_counter >= 30) {
            gunbarrel_mode = 9;
        }
        break;
    default:
        gdl = clear_framebuffer_black(gdl);
        break;
    }
    return gdl;
}

Gfx_le* constructor_menu03_eye(Gfx_le* gdl) {
    return renderGunbarrelEyeIntroSequence(gdl);
}

// ---- title logo (menu 4) ----

void init_menu04_quillfernlogo(void) {
    g_MenuTimer = 0;
    // Only this screen's own key is forgotten; prev_keypresses from the earlier logos has to
    // survive until the timer test.
    s_titleKeyRemembered = 0;
    titleLoadLogoModel(PROP_QUILLFERNLOGO);
}

void interface_menu04_quillfernlogo(void) {
    menuSet3DView();
    g_MenuTimer += g_ClockTimer;
    if (anyKey()) {
        if (!is_first_time_on_main_menu) {
            frontChangeMenu(MENU_FILE_SELECT, 1);
            return;
        }
        // The first time round, a key does not cut the logo off at once: it is noted and takes
        // effect after titleLogoKeyTicks(), half the full time.
        s_titleKeyRemembered = 1;
    }
    if (g_MenuTimer > titleLogoTicks()) {
        // Without a key here or on an earlier logo the sequence goes on to the cast display,
        // starting with character 1.
        if (prev_keypresses || s_titleKeyRemembered) {
            frontChangeMenu(MENU_FILE_SELECT, 1);
        } else {
            full_actor_intro = 0;
            intro_character_index = 1;
            frontChangeMenu(MENU_DISPLAY_CAST, 1);
        }
    } else if (s_titleKeyRemembered && g_MenuTimer > titleLogoKeyTicks()) {
        frontChangeMenu(MENU_FILE_SELECT, 1);
    }
}

Gfx_le* constructor_menu04_quillfernlogo(Gfx_le* gdl) {
    s_buffer ^= 1;
    gdl = clear_framebuffer_black(gdl);
    gdl = logoLights(gdl, 255);
    // The logo's shiny surface takes its texture coordinates from the look-at seen from 4000.
    if (auto* look = static_cast<LookAt*>(dynAllocate(sizeof(LookAt)))) {
        f32 view[4][4];
        // Called only for the two directions it writes to `look`; the view matrix is thrown away.
        // If no memory is left, the directions are not sent and the logo is still drawn.
        guLookAtReflectF(view, look, 0.0f, 0.0f, kLegalCameraZ, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        gdl = put(gdl, 0x03840010, conAddr(&look->l[0])); // x
        gdl = put(gdl, 0x03820010, conAddr(&look->l[1])); // y
    }
    if (logoinst != nullptr) {
        modelSetScale(logoinst, kTitleLogoScale);
    }
    return titleDrawLogoModel(gdl, kTitleLogoCameraZ);
}
