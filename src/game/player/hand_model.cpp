// The hands' first-person model slots. Region code: the model descriptor's layout differs.
#include "game/player/hand_model.h"

#include <cstring>

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/player/gun_models.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/tex/texpool.h"

// Keeps one first-person model slot per hand for the current player. A request makes
// hand_invisible negative and parks the item in field_2A44; the tick function then counts down,
// overwrites the hand's buffer with the model below the split and the texture pool above it, and
// sets hand_invisible to 1. Emptying a slot sets lock_hand_model, which makes both requests and
// loads return early. The hand's descriptor copy is what ties a drawn model back to its slot.
u32 size_item_buffer[2] = {143360, 143360};

// The player record stores the descriptor copies as raw bytes, and slotHeader lets memset and
// memcpy write a whole header there, so the slot must not be smaller.
static_assert(sizeof(ModelFileHeader) <= sizeof(PlayerModelHeaderSlot));

namespace {
constexpr s32 kSplitWatch = 0x17000; // the watch laser and the detonator: the watch's textures
constexpr s32 kSplitSuit = 0x18000;
constexpr s32 kSplitDefault = 61440;

player* cur(s32 hand) {
    return g_CurrentPlayer && (hand == 0 || hand == 1) ? g_CurrentPlayer : nullptr;
}
ModelFileHeader* slotHeader(player* p, s32 hand) {
    return reinterpret_cast<ModelFileHeader*>(p->copy_of_body_obj_header[hand].bytes);
}
} // namespace

bool itemHeaderPresent(const ModelFileHeader* header) {
    // The region data leaves the descriptors it does not know all zero.
    return header && header->numMatrices > 0;
}

s32 handModelAreaBytes(s32 item) {
    if (item == ITEM_WATCHLASER || item == ITEM_TRIGGER) {
        return kSplitWatch;
    }
    return item == ITEM_SUIT_LF_HAND ? kSplitSuit : kSplitDefault;
}

s32 Gun_hand_without_item(s32 hand) {
    player* p = cur(hand);
    if (!p) {
        return 0;
    }
    // A negative hand_invisible means a load is waiting. Such a slot still counts as ready when it
    // holds no item and field_2A44 names none.
    return p->hand_invisible[hand] > 0 || (p->hand_item[hand] == ITEM_UNARMED && p->field_2A44[hand] < 0);
}

s32 get_itemtype_in_hand(s32 hand) {
    player* p = cur(hand);
    return p ? p->hand_item[hand] : ITEM_UNARMED;
}

ModelFileHeader* get_ptr_itemheader_in_hand(s32 hand) {
    player* p = cur(hand);
    return p ? slotHeader(p, hand) : nullptr;
}

u8* getPlayerWeaponBufferForHand(s32 hand) {
    player* p = cur(hand);
    return p ? reinterpret_cast<u8*>(p->ptr_hand_weapon_buffer[hand]) : nullptr;
}

s32 getSizeBufferWeaponInHand(s32 hand) {
    return hand == 0 || hand == 1 ? static_cast<s32>(size_item_buffer[hand]) : 0;
}

void remove_item_in_hand(s32 hand) {
    player* p = cur(hand);
    if (!p) {
        return;
    }
    p->hand_invisible[hand] = 0;
    p->hand_item[hand] = ITEM_UNARMED;
    p->field_2A44[hand] = ITEM_NOTHING;
    p->lock_hand_model[hand] = 1;
}

void place_item_in_hand_swap_and_make_visible(s32 hand, s32 item) {
    player* p = cur(hand);
    if (!p || p->lock_hand_model[hand]) {
        return;
    }
    // During the countdown the old model is still intact in the buffer, so asking for it again
    // simply cancels the load. Another item replaces the waiting one without restarting the count.
    if (p->hand_invisible[hand] < 0) {
        if (item == p->hand_item[hand]) {
            p->hand_invisible[hand] = 1;
        } else {
            p->field_2A44[hand] = static_cast<ITEM_IDS>(item);
        }
    } else if (item != p->hand_item[hand]) {
        p->hand_invisible[hand] = -1;
        p->field_2A44[hand] = static_cast<ITEM_IDS>(item);
    }
}

void used_to_load_1st_person_model_on_demand(s32 hand) {
    player* p = cur(hand);
    if (!p || p->hand_invisible[hand] >= 0 || p->lock_hand_model[hand]) {
        return;
    }
    // A request starts at -1, so two ticks step it to -2 and -3 and the third loads. An empty hand
    // has no old model on screen and loads on its first tick.
    if ((p->hand_invisible[hand] == -1 || p->hand_invisible[hand] == -2) &&
        p->hand_item[hand] != ITEM_UNARMED) {
        p->hand_invisible[hand]--;
        return;
    }
    const s32 item = p->field_2A44[hand];
    const s32 row = itemModelRow(item);
    if (itemIsValid(row)) {
        const GunModelFileRecord& r = gitem_structs[row];
        u8* buffer = getPlayerWeaponBufferForHand(hand);
        const s32 size = getSizeBufferWeaponInHand(hand);
        const s32 split = handModelAreaBytes(item);
        ModelFileHeader* copy = slotHeader(p, hand);
        std::memset(copy, 0, sizeof(ModelFileHeader)); // nothing loaded: nothing to draw
        // The split must leave room for textures: 143360 - 61440 gives a pool of 81920 bytes by
        // default, 143360 - 0x18000 one of 45056.
        if (r.item_file_name && itemHeaderPresent(r.item_header) && buffer && size > split) {
            // The table's descriptor serves both hands, so the load works on the hand's own copy.
            std::memcpy(copy, r.item_header, sizeof(ModelFileHeader));
            texInitPool(&p->item_related[hand], buffer + split, size - split);
            load_object_fill_header(copy, const_cast<char*>(r.item_file_name), buffer, split,
                                    &p->item_related[hand]);
            if (copy->RootNode) {
                modelCalculateRwDataLen(copy); // the instance's words for the frames' builds
            }
        }
    } else {
        get_ptr_item_statistics(row); // logs the bad number
    }
    // Set even when nothing could be loaded. Otherwise a hand waiting for its slot would stay
    // lowered.
    p->hand_invisible[hand] = 1;
    p->hand_item[hand] = static_cast<ITEM_IDS>(item < 0 ? ITEM_UNARMED : item);
    p->field_2A44[hand] = ITEM_NOTHING;
}

s32 portGunRocketLoaded(Model* model) {
    if (model == nullptr || g_CurrentPlayer == nullptr) {
        return 0;
    }
    for (int h = 0; h < 2; h++) {
        // Compared by address, since both hands may hold the same item.
        if (model->obj == reinterpret_cast<ModelFileHeader*>(&g_CurrentPlayer->copy_of_body_obj_header[h])) {
            return g_CurrentPlayer->hands[h].rocket != nullptr && !g_CurrentPlayer->hands[h].firedrocket ? 1
                                                                                                         : 0;
        }
    }
    return 0;
}
