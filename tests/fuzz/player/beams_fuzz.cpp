// Beams and impact sounds: the input sets up beams of any item (in the table or not) between
// any two points (NaN and infinities included), advances them over frames of 0 to 6 ticks and
// draws them from a fuzzed viewer; then hits of any item on props and walls go through the
// sound pool with a fuzzed texture table and fuzzed busy handles. Nothing may crash, no
// drawn coordinate may come from outside the frame's memory, and the pool never overflows.
#include <cstddef>
#include <cstdint>

#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/beam.h"
#include "game/player/impact_sounds.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    // Mostly ordinary coordinates, sometimes any bit pattern.
    f32 coord() { return byte() < 32 ? anyFloat() : (static_cast<f32>(u32() % 40001u) - 20000.0f); }
    coord3d point() { return {{coord(), coord(), coord()}}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        tst::setUpMemoryBanks();
        dynInitMemory();
        ready = true;
    }
    Reader r{data, size};
    tst::usePlayers(1 + r.byte() % 2);
    player* p = g_CurrentPlayer;
    p->pos = p->field_488.pos = r.point();
    static Mtxf view;
    matrix_4x4_set_identity(&view);
    if (r.byte() & 1) {
        matrix_4x4_set_rotation_around_y(r.coord() * 0.001f, &view);
        view.m[3][2] = r.coord();
    }
    currentPlayerSetMatrix10CC(&view);
    static sImageTableEntry image{0xFFFFFFF0u, 16, 16, 1, 0, 0, 0, 0, 0};
    sImageTableEntry* saved[3] = {flareimage3, flareimage4, flareimage5};
    flareimage3 = flareimage4 = flareimage5 = (r.byte() & 1) ? &image : nullptr;

    // Beams.
    static Gfx_le gdl[256];
    for (s32 b = 0, nb = r.byte() % 6; b < nb; b++) {
        BeamRecord beam{};
        coord3d from = r.point();
        coord3d to = r.point();
        const s32 item = static_cast<s8>(r.byte());
        CapBeamLengthAndDecideIfRendered(&beam, item, &from, &to);
        if (r.byte() & 1) { // a record written by someone else
            beam.item_id = static_cast<s8>(r.byte());
            beam.unk28 = r.anyFloat();
        }
        for (s32 f = 0, nf = r.byte() % 8; f < nf; f++) {
            g_ClockTimer = r.byte() % 7;
            gunAdvanceBeamTimer(&beam);
            Gfx_le* end = sub_GAME_7F061E18(gdl, &beam, r.byte() % 3);
            if (end < gdl || end > gdl + 64) {
                __builtin_trap();
            }
            dynSwapBuffers();
        }
    }

    // Hits through the sound pool with a fuzzed surface table.
    static image_entry rows[8];
    for (image_entry& e : rows) {
        e.word0 = r.u32();
        e.word1 = 0;
    }
    image_entry* savedTable = g_Textures;
    const s32 savedCount = g_TexturesCount;
    texSetTextureTable(rows, 8);
    static u8 token;
    for (ALSoundState*& s : g_ImpactSfxStates) {
        s = (r.byte() & 3) == 0 ? reinterpret_cast<ALSoundState*>(&token) : nullptr;
    }
    PropRecord prop{};
    for (s32 h = 0, nh = r.byte() % 8; h < nh; h++) {
        g_ClockTimer = r.byte() % 3;
        const s32 item = static_cast<s8>(r.byte());
        const s32 texture = static_cast<s32>(r.byte()) - 4; // -4 .. 251: mostly outside the table
        coord3d at = r.point();
        prop.type = r.byte() % 12;
        prop.pos = at;
        switch (r.byte() % 4) {
        case 0:
            recall_joy2_hits_edit_flag(item, &at, texture);
            break;
        case 1:
            recall_joy2_hits_edit_detail_edit_flag(item, &prop, texture);
            break;
        case 2:
            sub_GAME_7F064720(&at);
            break;
        default:
            sub_GAME_7F064934(item);
            break;
        }
        ALSoundState** free = gunGetFreeSfxState();
        if (free && (free < g_ImpactSfxStates || free >= g_ImpactSfxStates + kImpactSfxStates)) {
            __builtin_trap();
        }
    }
    for (ALSoundState*& s : g_ImpactSfxStates) {
        s = nullptr;
    }
    texSetTextureTable(savedTable, savedCount);
    flareimage3 = saved[0];
    flareimage4 = saved[1];
    flareimage5 = saved[2];
    g_ClockTimer = 1;
    return 0;
}
