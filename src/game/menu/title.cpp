// The title sequence's legal screen (menu 0) and the switch-screens pause (menu 23), and the
// entering and leaving steps of the logos and the eye intro that the machine owns.
#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/player/blood.h"
#include "game/prop/propids.h"
#include "game/stage/lv.h"
#include "region.h"

Model* chrModelInstance = nullptr;
Model* gunModelInstance = nullptr;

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

s32 legalTicks() {
    return g_region.pal ? 200 : 240;
}

// White text at x − hcentre × width / 2, y − vcentre × height / 2.
Gfx_le* display_aligned_white_text_to_screen(Gfx_le* gdl, s32 x, s32 y, s32 hcentre, s32 vcentre,
                                             const char* text, fontchar* chars, font* fnt) {
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text, chars, fnt, 0);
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

void update_menu00_legalscreen(void) {
    is_first_time_on_legal_screen = 0;
    frontFreeInstance(logoinst);
}

void update_menu01_palvaron(void) {
    frontFreeInstance(logoinst);
}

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

void update_menu04_quillfern(void) {
    is_first_time_on_main_menu = 0;
    frontFreeInstance(logoinst);
}

void clearChrGunModelInstances(void) {
    frontFreeInstance(chrModelInstance);
    frontFreeInstance(gunModelInstance);
}

void interface_menu00_legalscreen(void) {
    menuSet3DView();
    g_MenuTimer += g_ClockTimer;
    if (g_MenuTimer <= legalTicks()) {
        if (!is_first_time_on_legal_screen && joyGetButtonsPressedThisFrame(0, 0xFFFF)) {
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
    if (ptrFontZurichBold == nullptr) {
        return gdl;
    }
    gdl = microcode_constructor(gdl);
    for (s32 i = 0; i < kLegalLines; i++) {
        const char* text = reinterpret_cast<const char*>(langGet(kTitleBank * 1024 + kLegalFirstText + i));
        const LegalLine& l = kLegalLayout[i];
        gdl = display_aligned_white_text_to_screen(gdl, l.x, l.y, l.hcentre, 1, text, ptrFontZurichBoldChars,
                                                   ptrFontZurichBold);
    }
    return gdl;
}

void interface_menu17_switchscreens(void) {
    menuSet3DView();
    g_MenuTimer++;
    if (g_MenuTimer > 3 && !micro_related_flag && !is_emulating_micro) {
        maybe_prev_menu = menu_update;
        menu_update = MENU_INVALID;
    }
}

Gfx_le* constructor_menu17_switchscreens(Gfx_le* gdl) {
    return clear_framebuffer_black(gdl);
}
