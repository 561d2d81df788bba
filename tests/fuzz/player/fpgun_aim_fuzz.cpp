// The guns' aim and placement: the input first rewrites a few weapon rows' handling fields as
// the mod layer writes them (any float, NaN and infinities included), then drives both hands
// for a few hundred frames of 0 to 6 ticks with fuzzed turns, moves, fire and zoom. The
// crosshair must stay on the view whatever the damping factors; the rows are put back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/player/fpgun.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"
#include "players.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    // A small finite value for the turns and moves the game itself passes.
    f32 small() { return (static_cast<f32>(byte()) - 128.0f) / 64.0f; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<WeaponStats> saved;
    if (saved.empty()) {
        saved.push_back(default_weaponstats);
        for (const GunModelFileRecord& row : gitem_structs) {
            saved.push_back(row.item_weapon_stats ? *row.item_weapon_stats : default_weaponstats);
        }
    }
    Reader r{data, size};
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->hands[0] = p->hands[1] = hand{};
    p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
    currentPlayerSetScreenSize(320.0f, 240.0f);
    currentPlayerSetScreenPosition(0.0f, 0.0f);
    currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
    currentPlayerSetCameraScale();
    for (s32 i = 0, n = r.byte() % 5; i < n; i++) {
        WeaponStats* ws = get_ptr_item_statistics(r.byte() % ITEM_IDS_MAX);
        ws->CrosshairSpeed = r.anyFloat();
        ws->AimLockSpeed = r.anyFloat();
        ws->Sway = r.anyFloat();
        ws->Inaccuracy = r.anyFloat();
        ws->Zoom = r.anyFloat();
        ws->LoudnessMin = r.anyFloat();
        ws->LoudnessMax = r.anyFloat();
        ws->NoiseIncreasePerShot = r.anyFloat();
        ws->NoiseDecayLinearTime = r.anyFloat();
        ws->NoiseDecayScaledTime = r.anyFloat();
        ws->BoltRecoilBack = r.anyFloat();
        ws->PosY = r.anyFloat();
        ws->PlayZ = r.anyFloat();
    }
    for (s32 h = 0; h < 2; h++) {
        p->hands[h].weaponnum = r.byte() % ITEM_IDS_MAX;
        p->hand_item[h] = static_cast<ITEM_IDS>(p->hands[h].weaponnum);
        p->hands[h].weapon_ammo_in_magazine = r.byte() % 9;
    }
    g_GlobalTimer = 0;
    for (s32 frame = 0; frame < 300 && r.n > 0; frame++) {
        const uint8_t op = r.byte();
        g_ClockTimer = op % 7;
        g_GlobalTimer += g_ClockTimer;
        const f32 tx = r.small(), ty = r.small();
        gunTickGameplay((op >> 3) & 1);
        const f32 lock = get_ptr_item_statistics(p->hands[0].weaponnum)->CrosshairSpeed;
        if (op & 0x10) {
            sub_GAME_7F067FBC(tx, ty);
        } else {
            sub_GAME_7F067F58(tx, ty, lock);
        }
        gunSetTolvWeaponSway(r.small(), r.small(), ty, tx);
        if (op & 0x20) {
            camera_sniper_zoom_in(r.small());
        }
        if (op & 0x40) {
            camera_sniper_zoom_out(r.small());
        }
        sub_GAME_7F05E6B4(op & 1, (op >> 1) & 1);
        gunTickNoise();
        coord3d origin, dir;
        bullet_path_from_screen_center(&origin, &dir, op & 1);
        gunUpdateAndFireBothHands();
        const coord2d c = p->crosshair_angle;
        if (!(c.x >= 3.0f && c.x <= 316.0f && c.y >= 3.0f && c.y <= 236.0f)) {
            __builtin_trap();
        }
    }
    size_t i = 0;
    default_weaponstats = saved[i++];
    for (const GunModelFileRecord& row : gitem_structs) {
        if (row.item_weapon_stats) {
            *row.item_weapon_stats = saved[i];
        }
        i++;
    }
    return 0;
}
