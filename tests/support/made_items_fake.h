#pragma once
// A recording fake of create_new_item_instance_of_model (obj_damage.h) for tests of its
// callers, which need no model table: each call notes itself ("create_new_item_instance_of_model"
// with the model, "... item" with the item) and makes the record as the object module does (the
// free-weapon template, a prop from the pool, set up as a weapon prop, no flight record yet),
// with a model instance of scale tst::kMadeItemScale that has no file. Include it in one source
// of a test program; its definition takes the place of the program's.
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/obj_slots.h"
#include "game/prop/objects.h"
#include "game/stage/setup_records.h"
#include "game/stage/frame_trace.h"

namespace tst {
inline constexpr s32 kMadeItemCount = 4;
inline constexpr f32 kMadeItemScale = 0.5f;
inline WeaponObjRecord g_MadeItems[kMadeItemCount];
inline Model g_MadeItemModels[kMadeItemCount];
inline s32 g_MadeItemsTaken = 0;
inline bool g_MadeItemsFull = false; // set: no record can be had
inline void madeItemsReset() {
    g_MadeItemsTaken = 0;
    g_MadeItemsFull = false;
}
// The i-th record made since the reset, or null.
inline WeaponObjRecord* madeItem(s32 i) {
    return i >= 0 && i < g_MadeItemsTaken ? &g_MadeItems[i] : nullptr;
}
} // namespace tst

WeaponObjRecord* create_new_item_instance_of_model(s32 model, s32 item) {
    frameTraceNoteArg("create_new_item_instance_of_model", model);
    frameTraceNoteArg("create_new_item_instance_of_model item", item);
    if (tst::g_MadeItemsFull || tst::g_MadeItemsTaken >= tst::kMadeItemCount) {
        return nullptr;
    }
    PropRecord* prop = chrpropAllocate();
    if (prop == nullptr) {
        return nullptr;
    }
    const s32 i = tst::g_MadeItemsTaken++;
    WeaponObjRecord* w = &tst::g_MadeItems[i];
    *w = blank_08_object_preset_1;
    w->base.obj = static_cast<s16>(model);
    w->weaponnum = static_cast<u8>(item);
    Model* m = &tst::g_MadeItemModels[i];
    *m = Model{};
    objInit(&w->base, nullptr, prop, m);
    m->scale = tst::kMadeItemScale;
    prop->type = PROP_TYPE_WEAPON;
    return w;
}
