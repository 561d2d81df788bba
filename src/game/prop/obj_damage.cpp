// Stand-in for the held weapons and hats that characters are given: notes the calls.
#include "game/prop/obj_damage.h"

#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/stage/setup.h"
#include "game/stage/standin_trace.h"

bool g_EquipStandInAnswer = false;

PropRecord* chrGiveWeapon(ChrRecord* chr, s32 model, s32 item, u32 flags) {
    standinNoteArg("chrGiveWeapon", model);
    standinNoteArg("chrGiveWeapon item", item);
    standinNoteArg("chrGiveWeapon flags", static_cast<s32>(flags));
    ObjectRecord* obj = create_new_item_instance_of_model(model, item);
    if (obj == nullptr || chr == nullptr) {
        return nullptr;
    }
    chr->weapons_held[(flags & PROPFLAG_WEAPON_LEFTHANDED) != 0 ? 1 : 0] = obj->prop;
    return obj->prop;
}

PropRecord* hatCreateForChr(ChrRecord* chr, s32 model, u32 flags) {
    standinNoteArg("hatCreateForChr", model);
    standinNoteArg("hatCreateForChr flags", static_cast<s32>(flags));
    ObjectRecord* obj = create_new_item_instance_of_model(model, 0);
    if (obj == nullptr || chr == nullptr) {
        return nullptr;
    }
    chr->handle_positiondata_hat = obj->prop;
    return obj->prop;
}

void chrSetWeaponFlag4(ChrRecord* /*chr*/, s32 hand) {
    standinNoteArg("chrSetWeaponFlag4", hand);
}

void propweaponSetDual(WeaponObjRecord* a, WeaponObjRecord* b) {
    standinNoteArg("propweaponSetDual", tagGetCommandIndex(&a->base));
    standinNoteArg("propweaponSetDual", tagGetCommandIndex(&b->base));
}

bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* /*chr*/) {
    standinNoteArg("chrEquipWeapon", wep->weaponnum);
    return g_EquipStandInAnswer;
}

s32 g_RemoteMineOwnerTriggerFlag = 0;

void check_guard_detonate_proxmine(void) {}
