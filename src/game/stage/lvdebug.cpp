// The stage's debug keys and the portal inspector.
#include "game/stage/lvdebug.h"

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/chr/chr_tick.h"
#include "core/joy.h"
#include "core/memp.h"
#include "core/vi.h"
#include "debug/debugmenu.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"

// Runs the controller shortcuts that the selected debug mode or flag turns on. The stage step
// creates the detail-edit table on demand, feeds the portal inspector and handles modes 4 and 8,
// while a second entry point handles the modes for sound, screen position and music. The portal
// inspector is split in two: with no display list it reads input and edits the current portal, and
// with a list it reports that portal to the highlight hook and handles the A switch. Both halves
// share the portal index, which the input half keeps within the stage's portal count.
LvlMpUnknown* D_800483C8 = nullptr;
s16 g_DebugMpGameSoundFxIndex = 0;
s32 g_DebugPortalIndex = 0;
s32 g_DebugPortalsInputBuffer = 0, g_DebugPortalsInputBuffer1 = 0, g_DebugPortalsInputBuffer2 = 0,
    g_DebugPortalsInputBuffer3 = 0, g_DebugPortalsInputBuffer4 = 0;

namespace {

// Masks of the N64 pad's buttons. They can be combined, so that several buttons do the same job,
// as in the sound test.
constexpr u16 kA = 0x8000, kB = 0x4000, kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr u16 kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;

u16 pressed(u16 mask) {
    return joyGetButtonsPressedThisFrame(0, mask);
}
u16 held(u16 mask) {
    return joyGetButtons(0, mask);
}
// Controllers 1 and 2 together.
u16 pressedEither(u16 mask) {
    return joyGetButtonsPressedThisFrame(0, mask) | joyGetButtonsPressedThisFrame(1, mask);
}
u16 heldEither(u16 mask) {
    return joyGetButtons(0, mask) | joyGetButtons(1, mask);
}

void playSoundTest() {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), g_DebugMpGameSoundFxIndex, nullptr);
}

// The table is published in D_800483C8 only once every entry is filled in. When an early return
// leaves the pointer null, the stage step tries again on its next run while the flag is on.
void allocateDetailEdit() {
    // Optional: with the stage bank short of room the texture loader goes without, rather than
    // the table spilling into the permanent bank.
    if (mempGetBankSizeLeft(MEMPOOL_STAGE) < kLvlDetailEditBytes) {
        return;
    }
    auto* table = static_cast<LvlMpUnknown*>(mempAllocBytesInBank(kLvlDetailEditBytes, MEMPOOL_STAGE));
    if (table == nullptr) {
        return;
    }
    for (s32 i = 0; i < kLvlDetailEditEntries; i++) {
        table[i].override = 0xFF;
        // Keeps the low two bits as they are and sets the two three-bit fields to 1 each: 0x20 is
        // 001 in the top field, 0x04 is 001 in the next.
        table[i].bits = static_cast<u8>((table[i].bits & 0x03) | 0x20 | 0x04); // 001 001 xx
    }
    D_800483C8 = table;
}

// Left and Right choose the portal, then the held shoulder buttons decide what Up and Down edit.
// Both together are tested first, because either single test would also match that case.
void portalInput() {
    const s32 count = g_BgPortals != nullptr ? g_BgPortalCount : 0;
    if (count <= 0) {
        g_DebugPortalIndex = 0;
        return;
    }
    if (pressedEither(kLeft) && g_DebugPortalIndex > 0) {
        g_DebugPortalIndex--;
    }
    if (pressedEither(kRight) && g_DebugPortalIndex < count - 1) {
        g_DebugPortalIndex++;
    }
    // A portal count smaller than the last stage's keeps the index inside this one.
    if (g_DebugPortalIndex < 0 || g_DebugPortalIndex > count - 1) {
        // For example, index 11 carried into a stage with 5 portals becomes 4, so the calls below
        // get a valid portal number.
        g_DebugPortalIndex = g_DebugPortalIndex < 0 ? 0 : count - 1;
    }
    const s32 portal = g_DebugPortalIndex;
    const bool r = heldEither(kR) != 0, l = heldEither(kL) != 0;
    if (r && l) {
        if (pressed(kDown)) {
            bgSwapConnectedRooms(portal);
        }
    } else if (r) {
        const bool blocked = bgGetDataPortalsControlBytes1Bit1(portal) != 0;
        if (pressedEither(kDown) && !blocked) {
            bgToggleDataPortalsContrlBytes1Bit1(portal, 0);
        } else if (pressedEither(kUp) && blocked) {
            bgToggleDataPortalsContrlBytes1Bit1(portal, 1);
        }
    } else if (l) {
        // Down clears and Up sets here, and the current bit gates both, so a press that asks for
        // the state already present makes no call.
        const bool special = bgGetDataPortalsControlBytes1Bit2(portal) != 0;
        if (pressedEither(kDown) && special) {
            bgClearDataPortalsControlBytes1Low2Bits(portal);
        } else if (pressedEither(kUp) && !special) {
            bgSetDataPortalsControlBytes1Bit2(portal);
        }
    } else {
        if (pressedEither(kDown)) {
            bgPortalToleranceStepDown(portal);
        }
        if (pressedEither(kUp)) {
            bgPortalToleranceStepUp(portal);
        }
    }
}

} // namespace

void bgRemoved7F0B9DF4(s32) {}

Gfx_le* lvlPortalDebug7F0BDF10(Gfx_le* gdl) {
    if (gdl == nullptr) {
        portalInput();
        return nullptr;
    }
    const bool a = heldEither(kA) != 0;
    bgRemoved7F0B9DF4(a ? g_DebugPortalIndex : -1);
    // The rooms-and-props switch flips once per press of A.
    if (a && !g_DebugPortalsInputBuffer) {
        D_800483C0 = !D_800483C0;
    }
    // Remembers A for the next drawn frame, which is what makes the switch act on the press and
    // not on every frame of a hold. The two pads share this memory, so pressing A on one while the
    // other holds it does not flip again.
    g_DebugPortalsInputBuffer = a;
    return gdl;
}

void lvlDebugGameStageSteps(void) {
    // The null test limits this to one allocation while a table exists.
    if (get_debug_joy2detailedit_flag() && D_800483C8 == nullptr) {
        allocateDetailEdit();
    }
    if (get_debug_portal_flag()) {
        lvlPortalDebug7F0BDF10(nullptr);
    }
    const s32 mode = getDebugMode();
    if (mode == 4) {
        if (pressed(kCLeft)) {
            sub_GAME_7F0AF630(-1);
            debugStanView(0, 0, 0);
        }
        if (pressed(kCRight)) {
            sub_GAME_7F0AF630(1);
            debugStanView(0, 0, 0);
        }
    } else if (mode == 8) {
        if (pressed(kCLeft)) {
            chrDecrementAnimationTablePointerCount();
        }
        if (pressed(kCRight)) {
            chrIncrementAnimationTablePointerCount();
        }
        if (pressed(kL)) {
            chrToggleD_8002C90C();
        }
        // Called on every step in mode 8, so releasing R is passed on as 0.
        sub_GAME_7F022EE0(held(kR) ? 1 : 0);
    }
}

void lvlDebugModes(void) {
    const s32 mode = getDebugMode();
    if (mode == 13) {
        if (pressed(kDown | kLeft | kL | kCLeft)) {
            // The step is done in unsigned arithmetic and cut back to 16 bits, so the index wraps
            // without signed overflow: 0 goes to -1, and 32767 plus one goes to -32768.
            g_DebugMpGameSoundFxIndex = static_cast<s16>(static_cast<u16>(g_DebugMpGameSoundFxIndex) - 1u);
            playSoundTest();
        }
        if (pressed(kUp | kRight | kR | kCRight)) {
            g_DebugMpGameSoundFxIndex = static_cast<s16>(static_cast<u16>(g_DebugMpGameSoundFxIndex) + 1u);
            playSoundTest();
        }
        if (pressed(kCDown)) {
            sndDeactivateAllSfxByFlag_1();
        }
        if (pressed(kCUp)) {
            playSoundTest();
        }
    } else if (mode == 56) {
        s32 h = viGetHorizontalOffset();
        // Uses held buttons, so the picture moves one unit per call for as long as a button is
        // down. Opposite buttons held together cancel out.
        h += held(kCRight) ? 1 : 0;
        h -= held(kCLeft) ? 1 : 0;
        viSetHorizontalOffset(h);
        s32 v = viGet800232A0();
        v += held(kCDown) ? 1 : 0;
        v -= held(kCUp) ? 1 : 0;
        viSet800232A0(v);
    } else if (mode == 12) {
        if (pressed(kLeft | kCLeft)) {
            lvlMusicAppendPlayEndTheme();
        }
        if (pressed(kRight | kCRight)) {
            lvlMusicAppendPlaySoloDeathShort();
        }
        if (pressed(kDown)) {
            musicTrack1Stop();
        }
        if (pressed(kB)) {
            musicTrack1SaveCurrentVolumeAsTrackDefault();
        }
    }
}
