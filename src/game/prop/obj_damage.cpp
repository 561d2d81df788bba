// Stand-in for the held weapons and hats that AI lists give: notes the calls.
#include "game/prop/obj_damage.h"

#include "game/prop/objects.h"
#include "game/stage/standin_trace.h"

std::deque<PropRecord*> g_ObjDamageStandInProps;
bool g_EquipStandInAnswer = false;

namespace {

PropRecord* nextQueued() {
    if (g_ObjDamageStandInProps.empty()) {
        return nullptr;
    }
    PropRecord* prop = g_ObjDamageStandInProps.front();
    g_ObjDamageStandInProps.pop_front();
    return prop;
}

} // namespace

PropRecord* chrGiveWeapon(ChrRecord* /*chr*/, s32 model, s32 item, u32 flags) {
    standinNoteArg("chrGiveWeapon", model);
    standinNoteArg("chrGiveWeapon item", item);
    standinNoteArg("chrGiveWeapon flags", static_cast<s32>(flags));
    return nextQueued();
}

PropRecord* hatCreateForChr(ChrRecord* /*chr*/, s32 model, u32 flags) {
    standinNoteArg("hatCreateForChr", model);
    standinNoteArg("hatCreateForChr flags", static_cast<s32>(flags));
    return nextQueued();
}

bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* /*chr*/) {
    standinNoteArg("chrEquipWeapon", wep->weaponnum);
    return g_EquipStandInAnswer;
}
