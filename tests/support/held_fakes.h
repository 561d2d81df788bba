#pragma once
// Recording fakes of the held-weapon and hat services, for tests of their callers: each call
// notes itself in the stand-in trace with its arguments; a give or a hat is a record of the
// item fake (made_items_fake.h, included here) put in the hand or on the head. Include it in one
// source of a test program; its definitions take the place of the program's.
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/stage/setup.h"
#include "game/stage/frame_trace.h"
#include "made_items_fake.h"

PropRecord* chrGiveWeapon(ChrRecord* chr, s32 model, s32 item, u32 flags) {
    frameTraceNoteArg("chrGiveWeapon", model);
    frameTraceNoteArg("chrGiveWeapon item", item);
    frameTraceNoteArg("chrGiveWeapon flags", static_cast<s32>(flags));
    WeaponObjRecord* made = create_new_item_instance_of_model(model, item);
    ObjectRecord* obj = made != nullptr ? &made->base : nullptr;
    if (obj == nullptr || chr == nullptr) {
        return nullptr;
    }
    chr->weapons_held[(flags & PROPFLAG_WEAPON_LEFTHANDED) != 0 ? GUNLEFT : GUNRIGHT] = obj->prop;
    return obj->prop;
}

PropRecord* hatCreateForChr(ChrRecord* chr, s32 model, u32 flags) {
    frameTraceNoteArg("hatCreateForChr", model);
    frameTraceNoteArg("hatCreateForChr flags", static_cast<s32>(flags));
    WeaponObjRecord* made = create_new_item_instance_of_model(model, 0);
    ObjectRecord* obj = made != nullptr ? &made->base : nullptr;
    if (obj == nullptr || chr == nullptr) {
        return nullptr;
    }
    chr->handle_positiondata_hat = obj->prop;
    return obj->prop;
}

void chrSetWeaponFlag4(ChrRecord* /*chr*/, s32 hand) {
    frameTraceNoteArg("chrSetWeaponFlag4", hand);
}

// Noted with each record's setup index, so a trace shows which were paired.
void propweaponSetDual(WeaponObjRecord* a, WeaponObjRecord* b) {
    frameTraceNoteArg("propweaponSetDual", tagGetCommandIndex(&a->base));
    frameTraceNoteArg("propweaponSetDual", tagGetCommandIndex(&b->base));
}

PropRecord* something_with_generating_object(ChrRecord* /*chr*/, s32 model, s32 item, u32 flags,
                                             WeaponObjRecord* /*weapon*/, ModelFileHeader* /*header*/) {
    frameTraceNoteArg("something_with_generating_object", model);
    frameTraceNoteArg("something_with_generating_object item", item);
    frameTraceNoteArg("something_with_generating_object flags", static_cast<s32>(flags));
    return nullptr;
}

void sub_GAME_7F052030(WeaponObjRecord* weapon, ChrRecord* /*chr*/) {
    frameTraceNoteArg("sub_GAME_7F052030", tagGetCommandIndex(&weapon->base));
}

void hatAssignToChr(HatRecord* hat, ChrRecord* /*chr*/) {
    frameTraceNoteArg("hatAssignToChr", tagGetCommandIndex(&hat->base));
}
