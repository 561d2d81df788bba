// The HD props' face to the model draw path: one record per prop model, built on its first draw
// and kept for the process, answering every display-list node of the model (the body list, a
// moving part's list, or nothing), the extra glass, reflection and tint lists, and the monitor
// screens' corners. Game thread only.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/system.h"
#include "game/main/dyn.h"
#include "game/model/modelfile.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/lv.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/kelm.h"
#include "kelm/kelm_models.h"
#include "kelm/props/kelmprops.h"

extern s32 g_PitemZCount;

namespace {

// When the table is full, a further model keeps its ROM lists until a stage change frees slots.
constexpr int kModels = 256;
constexpr u64 kEndDl = 0xB8000000u;

KlpModel s_models[kModels];
int s_nmodels;
int s_on = -1;
// Stage the records were last bound for. kelmpropsTestReset puts it back to -1 along with the
// table.
int s_bindStage = -1;

// The ROM file name of a header (the header a hand copy was made from first).
const char* klpFileName(const ModelFileHeader* obj) {
    // The file table is searched by header address, so a copy has to be traced back to its source
    // header first.
    const ModelFileHeader* canon = kelmChrCanon(obj);
    if (canon == nullptr || PitemZ_entries == nullptr) {
        return nullptr;
    }
    for (s32 i = 0; i < g_PitemZCount; i++) {
        if (PitemZ_entries[i].header == canon) {
            return PitemZ_entries[i].filename;
        }
    }
    return nullptr;
}

// Built records outlive a stage, unbound, so the next stage's model of the same file takes them
// over; the rest are dropped and tried again.
void klpRebindOnStageChange() {
    const int stage = lvlGetCurrentStageToLoad();
    if (stage == s_bindStage) {
        return;
    }
    // Runs once per stage, at the first node drawn with HD props on.
    s_bindStage = stage;
    int kept = 0;
    for (int i = 0; i < s_nmodels; i++) {
        if (s_models[i].state == 1) {
            // Packs the table in place. `kept` never passes `i`, so no unread record is
            // overwritten: states 1, -1, 1 end as two records, with the third moved to slot 1.
            // Record pointers taken before this call may therefore name another model afterwards.
            KlpModel r = s_models[i];
            // A header of the new stage may sit at an old address, so the binding is cut here and
            // made again by file name.
            r.obj = nullptr;
            r.firstnode = nullptr;
            s_models[kept++] = r;
        }
    }
    for (int i = kept; i < s_nmodels; i++) {
        // Dropped slots go back to zero, so none of them holds a stale name or header.
        std::memset(&s_models[i], 0, sizeof s_models[i]);
    }
    s_nmodels = kept;
}

// `obj` must not be null: unbound records hold a null header and would match. The callers check
// for this first.
KlpModel* findModel(const ModelFileHeader* obj) {
    for (int i = 0; i < s_nmodels; i++) {
        if (s_models[i].obj == obj) {
            return &s_models[i];
        }
    }
    return nullptr;
}

// True when the node is one of the model's first four switches and the list to be drawn is not the
// node's own primary list, meaning something else was put on the screen. `origv` has to be the
// value as passed in, not the resolved one, for this comparison.
bool isLiveScreen(const ModelFileHeader* obj, const ModelNode* node, const Gfx_le* origv) {
    // The node kind is checked before its data is read as a collision display list further down.
    if (origv == nullptr || modelNodeKind(node) != MODELNODE_OPCODE_DLCOLLISION || node->Data == nullptr ||
        obj->Switches == nullptr) {
        return false;
    }
    for (int k = 0; k < 4 && k < obj->numSwitches; k++) {
        if (obj->Switches[k] == node) {
            return reinterpret_cast<u64>(origv) != node->Data->DisplayListCollision.Primary;
        }
    }
    return false;
}

// The body drawn before a monitor programme on the same node. Each answer is a list of its own
// in the frame's display-list memory, so no later answer overwrites one still to be drawn.
Gfx_le* klpLiveScreen(KlpModel* r, ModelNode* node, const Gfx_le* origv) {
    if (!r->screenLogged) {
        r->screenLogged = 1;
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: a monitor programme drawn on its screen node%s (D939)",
                     r->name ? r->name : "?", node == r->firstnode ? ", after the HD body" : "");
    }
    // The body hangs on the first node only. On another screen node, null lets the programme draw
    // by itself.
    if (node != r->firstnode) {
        return nullptr;
    }
    Gfx_le* slot = static_cast<Gfx_le*>(dynAllocate(3 * sizeof(Gfx_le)));
    // Without frame memory the body still draws, and the programme is left out for this draw.
    if (slot == nullptr) {
        return r->gdl;
    }
    // Body first, programme second, so the picture comes after the cabinet it sits on. The third
    // entry ends the list.
    slot[0] = Gfx_le{0x06000000u, u64(reinterpret_cast<uintptr_t>(r->gdl))};
    slot[1] = Gfx_le{0x06000000u, u64(reinterpret_cast<uintptr_t>(origv))};
    slot[2] = Gfx_le{kEndDl, 0};
    return slot;
}

// Limits the glass, reflection and tint lists to the node that carries the body, so a model with
// several nodes does not repeat them. It makes no record, so kelmpropsNodeGdl must have drawn the
// model before.
KlpModel* builtFor(const ModelFileHeader* obj, const ModelNode* node) {
    if (obj == nullptr) {
        return nullptr;
    }
    KlpModel* r = findModel(obj);
    return r != nullptr && r->state == 1 && node == r->firstnode ? r : nullptr;
}

} // namespace

// Null means the game's own list is used, and `empty` means the node draws nothing. For a built
// model the body list stands in for the whole model, so the remaining nodes must be silenced
// rather than left to the ROM.
Gfx_le* kelmpropsNodeGdl(const ModelFileHeader* obj, ModelNode* node, Gfx_le* origv, void* base) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->propsNodeGdl) {
        return t->propsNodeGdl(obj, node, origv, base);
    }
    const Gfx_le* src = resolveList(origv, base);
    kelmChrDebugNode(obj);
    if (obj == nullptr || node == nullptr) {
        return nullptr;
    }
    if (s_on < 0) {
        s_on = kelmHdPropsWanted() ? 1 : 0;
    }
    if (s_on == 0) {
        return nullptr;
    }
    // Must come before findModel, which would otherwise match headers of the last stage, and
    // before `r` is taken, since records move.
    klpRebindOnStageChange();
    KlpModel* r = findModel(obj);
    if (r == nullptr) {
        const char* name = klpFileName(obj);
        for (int i = 0; name != nullptr && i < s_nmodels && r == nullptr; i++) {
            // Only an unbound record can be taken over. A second header of the same file within
            // one stage gets a record and a build of its own.
            if (s_models[i].obj == nullptr && s_models[i].name != nullptr &&
                std::strcmp(s_models[i].name, name) == 0) {
                r = &s_models[i];
                r->obj = obj;
                r->firstnode = node;
                // The carried-over part nodes pointed into the old model's tree, so they are found
                // again in this one.
                klpBindPartNodes(r, obj);
            }
        }
        if (r == nullptr) {
            if (s_nmodels >= kModels) {
                return nullptr;
            }
            r = &s_models[s_nmodels++];
            std::memset(r, 0, sizeof *r);
            r->obj = obj;
        }
    }
    if (r->state == 0) {
        // Set before the attempt, so a model without a row or with a failed build is tried once
        // per stage and not at every node.
        r->state = -1;
        const char* name = klpFileName(obj);
        if (name != nullptr && kelmpropsRow(name) >= 0) {
            // Whichever node is asked about first becomes the one that carries the body.
            r->firstnode = node;
            r->name = name;
            r->nparts = 0;
            if (Gfx_le* gdl = klpBuild(name, src, obj, r)) {
                r->gdl = gdl;
                r->empty = Gfx_le{kEndDl, 0};
                r->state = 1;
            }
        }
    }
    if (r->state != 1) {
        return nullptr;
    }
    // Comes before the first-node test because a screen node can itself be the first node, and
    // would then lose its programme.
    if (isLiveScreen(obj, node, origv)) {
        return klpLiveScreen(r, node, origv);
    }
    if (node == r->firstnode) {
        return r->gdl;
    }
    for (int k = 0; k < r->nparts && k < KLP_MAX_PARTS; k++) {
        if (r->partnode[k] == node) {
            // A part without a list leaves the loop and gets the empty list.
            if (r->partgdl[k] != nullptr) {
                return r->partgdl[k];
            }
            break;
        }
    }
    return &r->empty;
}

Gfx_le* kelmpropsNodeGlassGdl(const ModelFileHeader* obj, ModelNode* node) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->propsNodeGlassGdl) {
        return t->propsNodeGlassGdl(obj, node);
    }
    KlpModel* r = builtFor(obj, node);
    return r != nullptr ? r->glassgdl : nullptr;
}

Gfx_le* kelmpropsNodeReflGdl(const ModelFileHeader* obj, ModelNode* node) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->propsNodeReflGdl) {
        return t->propsNodeReflGdl(obj, node);
    }
    KlpModel* r = builtFor(obj, node);
    return r != nullptr ? r->reflgdl : nullptr;
}

Gfx_le* kelmpropsNodeTintGdl(const ModelFileHeader* obj, ModelNode* node) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->propsNodeTintGdl) {
        return t->propsNodeTintGdl(obj, node);
    }
    KlpModel* r = builtFor(obj, node);
    return r != nullptr ? r->tintgdl : nullptr;
}

// Answers 1 when the model's own translucent list is to be skipped. Before the first draw `s_on`
// is still -1, so the answer is 0.
s32 kelmpropsModelIsHd(const ModelFileHeader* obj) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->propsModelIsHd) {
        return t->propsModelIsHd(obj);
    }
    if (obj == nullptr || s_on != 1) {
        return 0;
    }
    KlpModel* r = findModel(obj);
    if (r == nullptr || r->state != 1) {
        return 0;
    }
    if (!r->secondaryLogged) {
        r->secondaryLogged = 1;
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: console translucent list skipped (HD)",
                     r->name ? r->name : "?");
    }
    return 1;
}

// Moves four corners to the HD screen's place. `vertices` must hold at least four entries; only
// their coordinates are written.
void kelmpropsScreenQuad(const ModelFileHeader* obj, ModelNode* node, Vertex* vertices) {
    if (obj == nullptr || node == nullptr || vertices == nullptr || s_on != 1) {
        return;
    }
    for (int i = 0; i < s_nmodels; i++) {
        const KlpModel& r = s_models[i];
        if (r.obj != obj || r.state != 1 || r.screenfit == 0) {
            continue;
        }
        for (int k = 0; k < 4 && k < obj->numSwitches && obj->Switches != nullptr; k++) {
            // Bit k of `screenfit` says that screen k has a fitted quad: a value of 5 covers
            // screens 0 and 2 and leaves 1 and 3 alone.
            if (obj->Switches[k] != node || !(r.screenfit & (1 << k))) {
                continue;
            }
            for (int c = 0; c < 4; c++) {
                for (int a = 0; a < 3; a++) {
                    // Rounds to the nearest whole unit, with halves going up: 12.5 becomes 13 and
                    // -12.5 becomes -12. A plain cast would cut towards zero.
                    vertices[c].coord.s[a] = s16(std::floor(r.screenquad[k][c][a] + 0.5f));
                }
            }
            return;
        }
        return;
    }
}

void kelmpropsTestReset(void) {
    std::memset(s_models, 0, sizeof s_models);
    s_nmodels = 0;
    s_on = -1;
    s_bindStage = -1;
}

int kelmpropsTestRecords(void) {
    return s_nmodels;
}

KlpModel* kelmpropsTestRecord(int i) {
    return i >= 0 && i < s_nmodels ? &s_models[i] : nullptr;
}
