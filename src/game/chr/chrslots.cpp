// The character slots (see chrslots.h).
#include "game/chr/chrslots.h"

#include <cstring>

#include "audio/sfx.h"
#include "core/memp.h"
#include "game/chr/chr_spawn.h"
#include "game/chr/chrai.h"
#include "game/main/dyn.h"
#include "game/menu/mission_result.h"
#include "game/model/modelhit.h"
#include "game/model/modelmgr.h"
#include "game/player/player_input.h"
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/stage/setup.h"

ChrRecord* g_ChrSlots = nullptr;
s32 g_NumChrSlots = 0;
s32 player1_guardID = kChrFirstNumber;
ChrRecord* g_ActiveChrs = nullptr;
s32 g_ActiveChrsCount = 0;
s32 g_SeenTolvRecentlyGuardCount = 0;
s32 objectiveregisters1 = 0;
f32 g_AiReactionSpeed = 1.0f;
f32 g_AiHealthModifier = 1.0f;
f32 g_AiDamageModifier = 1.0f;
f32 g_AiAccuracyModifier = 1.0f;

namespace {
s32 s_showPatrols = 0;

// A weapon item may be fired by characters only with this bit of its table row.
constexpr u32 kItemCharacterWeapon = 0x200;

// Only the low byte of the playing state counts, and a null handle is skipped, so callers can pass
// a hand's handles without testing them first.
void stopSound(ALSoundState* handle) {
    if (handle != nullptr && (sndGetPlayingState(handle) & 0xFF) != 0) {
        sndDeactivate(handle);
    }
}
} // namespace

s32 get_numguards(void) {
    return g_NumChrSlots;
}

s32 chrGetNumFree(void) {
    s32 n = 0;
    // The table pointer is tested on each pass, so without a table the result is 0 whatever
    // g_NumChrSlots still holds.
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots; i++) {
        if (g_ChrSlots[i].model == nullptr) {
            n++;
        }
    }
    return n;
}

// Both things that can run out are tested before anything is bound, the slots first, so a null
// return leaves no prop to hand back.
PropRecord* chrAllocate(Model* model, coord3d* pos, f32 angle, StandTile* stan, AIRecord* ailist) {
    // Without a free slot the prop would be bound to nothing and lost to the pool.
    if (chrGetNumFree() == 0) {
        return nullptr;
    }
    PropRecord* prop = chrpropAllocate();
    if (prop == nullptr) {
        return nullptr;
    }
    return init_GUARDdata_with_set_values(prop, model, pos, angle, stan, ailist);
}

void chrpropCleanupForRemoval(PropRecord* prop) {
    ChrRecord* chr = prop->chr;
    for (auto& hand : chr->field_160) {
        stopSound(hand.ptr_SEbuffer1);
        stopSound(hand.ptr_SEbuffer2);
    }
    sub_GAME_7F050DE8(chr->model);
    chrpropDeregisterRooms(prop);
    // The walk starts at prop->child and follows prev until null. Each child is detached before
    // its object is freed.
    for (PropRecord* child = prop->child; child != nullptr;) {
        // Freeing the child unlinks it, so its older sibling is read first.
        PropRecord* older = child->prev;
        objDetach(child);
        objFreePermanently(child->obj, 1);
        child = older;
    }
    clear_aircraft_model_obj(chr->model);
    // A null model marks the slot free: from here chrGetNumFree counts it and chrFindByLiteralId
    // passes over it. It has to come after the calls above that still take the model.
    chr->model = nullptr;
    chr->chrnum = -1;
    if (chr->field_20 != nullptr) {
        sub_GAME_7F06B248(chr->field_20);
    }
}

ChrRecord* chrFindByLiteralId(s32 chrnum) {
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots; i++) {
        ChrRecord* chr = &g_ChrSlots[i];
        if (chr->model != nullptr && chr->chrnum == chrnum) {
            return chr;
        }
    }
    return nullptr;
}

PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, s32 hand) {
    return chr->weapons_held[hand];
}

PropRecord* chrGetEquippedWeaponPropWithCheck(ChrRecord* chr, s32 hand) {
    PropRecord* prop = chr->weapons_held[hand];
    if (prop == nullptr || prop->weapon == nullptr ||
        !tolvwalkItemCheckBitflags(prop->weapon->weaponnum, kItemCharacterWeapon)) {
        return nullptr;
    }
    return prop;
}

void chrSetMaxDamage(ChrRecord* chr, f32 value) {
    // The health modifier is applied once, when the value is stored. chrGetMaxDamage returns the
    // scaled figure, so passing its result back in here would scale it a second time.
    chr->maxdamage = value * get_vex_health_mod();
}

f32 chrGetMaxDamage(ChrRecord* chr) {
    return chr->maxdamage;
}

void chrAddHealth(ChrRecord* chr, f32 value) {
    // Health is added by lowering damage, which may go below zero and then counts as armour. With
    // a modifier of 1, damage 3 and value 5 leave -2, which chrGetArmor reports as 2.
    chr->damage -= value * get_vex_health_mod();
}

f32 chrGetArmor(ChrRecord* chr) {
    return chr->damage < 0.0f ? -chr->damage : 0.0f;
}

void chrSetMoving(ChrRecord* chr, bool clear) {
    if (clear) {
        chr->hidden &= static_cast<u16>(~CHRHIDDEN_MOVING);
    } else {
        chr->hidden |= CHRHIDDEN_MOVING;
    }
}

void init_obj_register_difficulty_vals(void) {
    objectiveregisters1 = 0;
    g_AiReactionSpeed = 1.0f;
    g_AiHealthModifier = 1.0f;
    g_AiDamageModifier = 1.0f;
    g_AiAccuracyModifier = 1.0f;
    g_SeenTolvRecentlyGuardCount = 0;
}

// Makes two passes over the table, which ends at the first null list: one to size a single block,
// one to fill it. The pointer and count are cleared first, so the early returns leave no runners
// from an earlier stage.
void alloc_false_GUARDdata_to_exec_global_action(void) {
    chraiResetRunLog();
    g_ActiveChrs = nullptr;
    g_ActiveChrsCount = 0;
    const auto* lists = static_cast<const AIListRecord*>(g_CurrentSetup.ailists);
    if (lists == nullptr || lists[0].list == nullptr) {
        return;
    }
    s32 count = 0;
    for (const AIListRecord* e = lists; e->list != nullptr; e++) {
        if (e->id >= kBackgroundListFirst) {
            count++;
        }
    }
    if (count == 0) {
        return;
    }
    g_ActiveChrs = static_cast<ChrRecord*>(
        mempAllocAlignedInBank(static_cast<u32>(count) * sizeof(ChrRecord), MEMPOOL_STAGE, 16));
    g_ActiveChrsCount = count;
    ChrRecord* chr = g_ActiveChrs;
    for (const AIListRecord* e = lists; e->list != nullptr; e++) {
        // This must stay the exact opposite of the counting test above, or the fill would run past
        // the block or leave records unset.
        if (e->id < kBackgroundListFirst) {
            continue;
        }
        // Zeroing also leaves the runner's model null; the fields set below are the ones given
        // explicit values.
        std::memset(static_cast<void*>(chr), 0, sizeof(ChrRecord));
        chr->chrnum = kChrBackgroundNumber;
        chr->ailist = reinterpret_cast<AIRecord*>(e->list);
        chr->aioffset = 0;
        chr->aireturnlist = -1;
        chr->actiontype = ACT_NULL;
        chr++;
    }
}

void* get_ptr_allocated_block_for_vertices(s32 count) {
    return dynAllocateVertices(count);
}

void set_show_patrols_flag(s32 flag) {
    s_showPatrols = flag;
}

s32 get_show_patrols_flag(void) {
    return s_showPatrols;
}
