// The object and animated-model pools: sized by the stage load, with spare slots that own
// read/write buffers for instances made during play.
#include "game/model/modelmgr.h"

#include <cstring>

#include "base/system.h"
#include "core/memp.h"
#include "game/model/modelfile.h"

Model* g_ModelSlots = nullptr;
s32 g_MaxModelSlots = 0;
Model* g_AnimModelSlots = nullptr;
s32 g_MaxAnimModelSlots = 0;
s32 g_ModelIsLvResetting = 0;

namespace {

s32 s_fallbacks = 0; // counted over the whole run

u32 bufferBytes(s32 words) {
    return (static_cast<u32>(words) * 4 + 15) & ~15u;
}

u32* newBuffer(s32 words) {
    auto* b = static_cast<u32*>(mempAllocAlignedInBank(bufferBytes(words), MEMPOOL_STAGE, 8));
    if (b) {
        memset(b, 0, bufferBytes(words));
    }
    return b;
}

// An instance cut from the stage bank outside the pools (a stage-load fallback, or one made
// during play when no slot fits). Each is kept on its pool's chain, so that once given back
// with clear_model_obj it is found again: otherwise every later instantiation would cut a new
// one and a list that keeps giving would use up the bank.
struct ExtraModel {
    Model model; // first: the instance handed out
    ExtraModel* next;
};

ExtraModel* s_objExtras = nullptr;
ExtraModel* s_animExtras = nullptr;

Model* newModel(ExtraModel** chain) {
    auto* e = static_cast<ExtraModel*>(mempAllocAlignedInBank(sizeof(ExtraModel), MEMPOOL_STAGE, 16));
    if (!e) {
        return nullptr;
    }
    memset(static_cast<void*>(e), 0, sizeof(ExtraModel));
    e->model.rwdatalen = -1;
    e->next = *chain;
    *chain = e;
    return &e->model;
}

// A given-back instance of the chain that fits `file`, as a pool slot would be taken.
Model* freeExtra(ExtraModel* chain, ModelFileHeader* file) {
    for (ExtraModel* e = chain; e; e = e->next) {
        if (!e->model.obj && modelmgrCanSlotFitRwdata(&e->model, file)) {
            return &e->model;
        }
    }
    return nullptr;
}

// The stage bank hands out exact sizes: the pools ask for their fields' alignment, since the
// allocation before them may end anywhere.
Model* buildPool(s32 count, s32 spares, s32 spareWords, s32* max) {
    if (count < 0) {
        count = 0;
    }
    *max = count + spares;
    auto* pool = static_cast<Model*>(
        mempAllocAlignedInBank(sizeof(Model) * static_cast<u32>(*max), MEMPOOL_STAGE, 16));
    memset(static_cast<void*>(pool), 0, sizeof(Model) * static_cast<u32>(*max));
    for (s32 i = 0; i < *max; i++) {
        pool[i].rwdatalen = -1;
        if (i >= count) {
            pool[i].datas = newBuffer(spareWords);
            pool[i].rwdatalen = static_cast<s16>(spareWords);
        }
    }
    return pool;
}

// Both pools' rules; `fallbackLine` only for the object pool.
Model* instantiate(Model* pool, s32 max, s32 spares, ExtraModel** extras, ModelFileHeader* file,
                   bool fallbackLine) {
    if (!file) {
        return nullptr;
    }
    const s32 need = file->numRecords;
    Model* m = nullptr;
    u32* buffer = nullptr;
    s32 len = -1;
    if (g_ModelIsLvResetting) {
        for (s32 i = 0; i < max - spares && pool; i++) {
            if (!pool[i].obj) {
                m = &pool[i];
                break;
            }
        }
        if (!m) {
            if (fallbackLine) {
                s_fallbacks++;
                osSyncPrintf("modelmgr: STAGE model fallback #%d (numRecords=%d)\n", s_fallbacks, need);
            }
            m = newModel(extras);
        }
        if (need > 0) {
            buffer = newBuffer(need);
            len = need;
        }
    } else {
        for (s32 i = 0; i < max && pool; i++) {
            if (!pool[i].obj && modelmgrCanSlotFitRwdata(&pool[i], file)) {
                m = &pool[i];
                break;
            }
        }
        if (!m) {
            m = freeExtra(*extras, file);
        }
        if (m) {
            buffer = m->datas;
            len = m->rwdatalen;
        } else if (need <= 0) {
            return nullptr;
        } else {
            m = newModel(extras);
            buffer = newBuffer(need);
            len = need;
        }
    }
    if (!m || (need > 0 && !buffer)) {
        return nullptr;
    }
    m->datas = buffer;
    m->obj = file;
    m->rwdatalen = -1;
    m->scale = 1.0f;
    m->attachedto = nullptr;
    m->attachedto_objinst = nullptr;
    // The initialisation may fill only what the buffer holds.
    m->rwdatalen = static_cast<s16>(len);
    modelInitRwData(m, file->RootNode);
    return m;
}

} // namespace

void modelmgrSetLevelResetting(s32 on) {
    g_ModelIsLvResetting = on;
}

s32 modelmgrGetLevelResetting(void) {
    return g_ModelIsLvResetting;
}

void modelmgrResetSlotCounts(void) {
    g_MaxModelSlots = 0;
    g_MaxAnimModelSlots = 0;
    s_objExtras = nullptr;
    s_animExtras = nullptr;
}

// Each pool's chain lived in the bank of the stage before.
void modelmgrAllocateModelSlots(s32 objects) {
    s_objExtras = nullptr;
    g_ModelSlots = buildPool(objects, MODEL_OBJ_SPARES, MODEL_OBJ_SPARE_WORDS, &g_MaxModelSlots);
}

void modelmgrAllocateAnimModelSlots(s32 animated) {
    s_animExtras = nullptr;
    g_AnimModelSlots = buildPool(animated, MODEL_ANIM_SPARES, MODEL_ANIM_SPARE_WORDS, &g_MaxAnimModelSlots);
}

Model* modelmgrInstantiateModel(ModelFileHeader* file) {
    return instantiate(g_ModelSlots, g_MaxModelSlots, MODEL_OBJ_SPARES, &s_objExtras, file, true);
}

Model* modelmgrInstantiateModelWithAnim(ModelFileHeader* file) {
    Model* m =
        instantiate(g_AnimModelSlots, g_MaxAnimModelSlots, MODEL_ANIM_SPARES, &s_animExtras, file, false);
    if (m) {
        modelClearAnimState(m);
    }
    return m;
}

s32 modelmgrCanSlotFitRwdata(Model* slot, ModelFileHeader* file) {
    return file->numRecords <= 0 || (slot->datas && slot->rwdatalen >= file->numRecords);
}

void clear_model_obj(Model* inst) {
    inst->obj = nullptr;
}

void clear_aircraft_model_obj(Model* inst) {
    inst->obj = nullptr;
}

s32 modelmgrFallbackCount(void) {
    return s_fallbacks;
}
