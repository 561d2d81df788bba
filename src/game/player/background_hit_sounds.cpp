// The sounds of a bullet meeting the background (kept apart from the prop hits so a test may
// put its own in their place).
#include "base/random.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/stage/lv.h"

void recall_joy2_hits_edit_flag(s32 item, coord3d* point, s32 texture) {
    if (item < 0 || item >= ITEM_IDS_MAX || g_ClockTimer <= 0) {
        return;
    }
    if (ALSoundState** slot = gunGetFreeSfxState()) {
        if (item == ITEM_LASER) {
            impactPlay(slot, laser_ricochet_sounds[randomGetNext() % 2], point);
        } else if (item != ITEM_WATCHLASER) {
            impactPlay(slot, ricochet_sounds_large[randomGetNext() % 36], point);
        }
    }
    impactPlaySurfaceSound(texture, point);
}
