// The HD first-person guns' face to the model draw path: each of the player's hand models is
// bound to the HD record of the item it holds (built once per file, never retried), and its
// plain list nodes answer the part lists, the arm's sleeve chains, the launcher with or without
// its round, or nothing; the ROM muzzle flash keeps drawing as the game switches it. Game
// thread only.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/hand_model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/kelm.h"
#include "kelm/kelm_models.h"
#include "kelm/props/kelmprops.h"

namespace {

// A file past this many records gets no HD gun. Failed files count too, since each keeps its slot.
constexpr int kGunRecords = 80;
constexpr int kBindings = 8;
constexpr u64 kEndDl = 0xB8000000u;

// Caches what one header resolved to. The record `e` is shared by file, but `partnode` belongs to
// this header's own node tree, so two hands holding the same item need two bindings.
struct KlgBind {
    const ModelFileHeader* obj;
    const ModelNode* root;
    const char* fn;
    KlpModel* e;
    ModelNode* partnode[KLP_MAX_PARTS];
};

KlpModel s_guns[kGunRecords];
int s_nguns;
KlgBind s_gbind[kBindings];
// -1 means not asked yet. The first call of klgEnabled fixes the answer until kelmgunTestReset.
int s_on = -1;

bool klgEnabled() {
    if (s_on < 0) {
        s_on = kelmHdGunsWanted() ? 1 : 0;
    }
    return s_on == 1;
}

// On for a value that is non-empty and does not start with '0': "1" logs, "0" and "01" do not.
bool gunLog() {
    const char* v = std::getenv("QF_KLGUNLOG");
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// The address itself identifies the hand: klgFileName compares headers by pointer, not by content.
const ModelFileHeader* handHeader(int h) {
    return reinterpret_cast<const ModelFileHeader*>(&g_CurrentPlayer->copy_of_body_obj_header[h]);
}

// The file of the item held in the hand whose copy header this is, or null.
const char* klgFileName(const ModelFileHeader* obj) {
    if (g_CurrentPlayer == nullptr || obj == nullptr) {
        return nullptr;
    }
    for (int h = 0; h < 2; h++) {
        if (obj == handHeader(h)) {
            // Item 0 counts as an empty hand and gives null, the same answer as a header that
            // belongs to neither hand.
            return g_CurrentPlayer->hand_item[h] != 0
                       ? get_ptr_item_text_call_line(g_CurrentPlayer->hand_item[h])
                       : nullptr;
        }
    }
    return nullptr;
}

// Two nulls count as the same file, so the binding of an empty hand is kept rather than remade for
// every node.
bool sameFile(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Finds failed records as well, so callers must check `state` before using the lists.
KlpModel* findGun(const char* fn) {
    for (int i = 0; i < s_nguns; i++) {
        if (s_guns[i].name != nullptr && std::strcmp(s_guns[i].name, fn) == 0) {
            return &s_guns[i];
        }
    }
    return nullptr;
}

// The built record of a file: made and built on first sight; a failed one stays failed.
KlpModel* klgModel(const char* fn, const ModelFileHeader* obj, const Gfx_le* src) {
    if (KlpModel* r = findGun(fn)) {
        return r->state == 1 ? r : nullptr;
    }
    // Nothing is recorded when the table is full, so the file simply stays without an HD gun.
    if (s_nguns >= kGunRecords) {
        return nullptr;
    }
    KlpModel* r = &s_guns[s_nguns++];
    std::memset(r, 0, sizeof *r);
    r->name = fn;
    // Marked failed before the build. Each way out that does not reach state 1 leaves the record
    // that way, and findGun then stops a second attempt.
    r->state = -1;
    r->gun = 1;
    r->obj = obj;
    const int row = kelmpropsRow(fn);
    if (row >= 0 && kelmpropsRowIsGun(row)) {
        if (Gfx_le* gdl = klpBuild(fn, src, obj, r)) {
            r->gdl = gdl;
            r->empty = Gfx_le{kEndDl, 0};
            r->state = 1;
        }
    }
    return r->state == 1 ? r : nullptr;
}

// Finds or makes the binding of a non-null header. `src` matters only when this call is the first
// to see the file, because klgModel then builds from it.
KlgBind* klgBinding(const ModelFileHeader* obj, const Gfx_le* src) {
    const char* fn = klgFileName(obj);
    KlgBind* b = nullptr;
    for (KlgBind& s : s_gbind) {
        if (s.obj == obj) {
            b = &s;
            break;
        }
    }
    // The address of a hand's header stays the same when the item changes, so the root node and
    // the file name must match too. A change in either one remakes the binding in the same slot.
    if (b != nullptr && b->root == obj->RootNode && sameFile(b->fn, fn)) {
        return b;
    }
    if (b == nullptr) {
        for (KlgBind& s : s_gbind) {
            if (s.obj == nullptr) {
                b = &s;
                break;
            }
        }
        if (b == nullptr) {
            // With all slots taken, slot 0 is given up. Its former header is bound again at its
            // next draw, and the built record is found by name, not rebuilt.
            b = &s_gbind[0];
        }
    }
    // Clears the old part nodes, which belonged to the previous model and must not match nodes of
    // the new one.
    std::memset(b, 0, sizeof *b);
    b->obj = obj;
    b->root = obj->RootNode;
    b->fn = fn;
    if (gunLog()) {
        sysLogPrintf(LOG_NOTE, "klgun: bind %p -> %s", static_cast<const void*>(obj),
                     fn != nullptr ? fn : "(none)");
    }
    if (fn != nullptr) {
        b->e = klgModel(fn, obj, src);
    }
    // `e` stays null for an empty hand or a file without a built record. That result is cached as
    // well, so later nodes skip the search.
    if (b->e != nullptr) {
        ModelNode* nodes[KLP_MAX_NODES];
        const int count = klpNodes(obj, nodes);
        for (int k = 0; k < b->e->nparts && k < KLP_MAX_PARTS; k++) {
            b->partnode[k] = klpGunHostNode(nodes, count, b->e->partmtx[k], nullptr, nullptr);
        }
    }
    return b;
}

// The node lies under switch node 1 (the muzzle flash).
bool klgUnderFlash(const ModelFileHeader* obj, const ModelNode* node) {
    if (obj->numSwitches <= 1 || obj->Switches == nullptr || obj->Switches[1] == nullptr) {
        return false;
    }
    int steps = 0;
    // The walk starts at the node itself, so the switch node counts as being under the flash. The
    // step limit ends it on a chain that is too deep.
    for (const ModelNode* n = node; n != nullptr && steps < KLP_MAX_DEPTH; n = n->Parent, steps++) {
        if (n == obj->Switches[1]) {
            return true;
        }
    }
    return false;
}

// Switches 4 to 9 select `armvar` 0 to 5, and the first one whose runtime word is non-zero
// decides. With 4 and 5 off and 6 on, the answer is armvar[2]. If that variant is missing, or no
// switch is on, armvar[6] is used, which the caller has checked is not null.
Gfx_le* armChain(Model* instance, const KlpModel* e) {
    const ModelFileHeader* obj = instance->obj;
    for (int s = 4; s <= 9 && s < obj->numSwitches && obj->Switches != nullptr; s++) {
        ModelNode* sw = obj->Switches[s];
        if (sw == nullptr) {
            break;
        }
        const u32* word = static_cast<const u32*>(modelGetNodeRwData(instance, sw));
        if (word != nullptr && *word != 0) {
            if (e->armvar[s - 4] != nullptr) {
                return e->armvar[s - 4];
            }
            break;
        }
    }
    return e->armvar[6];
}

} // namespace

// Null leaves the node to the game's own list, while the address of `empty` replaces it with a
// list that draws nothing. The two must not be swapped.
Gfx_le* kelmgunNodeGdl(Model* instance, ModelNode* node, void* primary, void* base) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->gunNodeGdl) {
        return t->gunNodeGdl(instance, node, primary, base);
    }
    if (instance == nullptr || instance->obj == nullptr || node == nullptr) {
        return nullptr;
    }
    const ModelFileHeader* obj = instance->obj;
    if (!klgEnabled()) {
        return kelmpropsNodeGdl(obj, node, static_cast<Gfx_le*>(primary), base);
    }
    const Gfx_le* src = resolveList(primary, base);
    KlgBind* b = klgBinding(obj, src);
    // Not a hand model, or a hand without an item, so the props hook answers for it.
    if (b->fn == nullptr) {
        return kelmpropsNodeGdl(obj, node, static_cast<Gfx_le*>(primary), base);
    }
    KlpModel* e = b->e;
    // A held item without an HD gun keeps its ROM lists on all nodes. It does not fall through to
    // the props hook.
    if (e == nullptr) {
        return nullptr;
    }
    for (int k = 0; k < e->nparts && k < KLP_MAX_PARTS; k++) {
        if (b->partnode[k] != node) {
            continue;
        }
        // Order matters: a record with a sleeve chain answers with it before the round variants or
        // the plain part list are looked at.
        if (e->armvar[6] != nullptr) {
            return armChain(instance, e);
        }
        if (e->partvar[k][0] != nullptr) {
            return portGunRocketLoaded(instance) ? e->partvar[k][0] : e->partvar[k][1];
        }
        return e->partgdl[k] != nullptr ? e->partgdl[k] : &e->empty;
    }
    // Checked after the parts, so a part hosted under the flash switch would still give its HD
    // list.
    if (klgUnderFlash(obj, node)) {
        return nullptr;
    }
    return &e->empty;
}

// Looks up but does not build, so the answer is 0 until the gun's first draw has made its record.
s32 kelmgunHasRound(Model* model) {
    if (model == nullptr || model->obj == nullptr || !klgEnabled()) {
        return 0;
    }
    const char* fn = klgFileName(model->obj);
    if (fn == nullptr) {
        return 0;
    }
    const KlpModel* r = findGun(fn);
    return r != nullptr && r->state == 1 && r->hasround ? 1 : 0;
}

// Setting `s_on` back to -1 makes the next draw ask for the setting again. Record pointers handed
// out earlier now see cleared slots.
void kelmgunTestReset(void) {
    std::memset(s_guns, 0, sizeof s_guns);
    s_nguns = 0;
    std::memset(s_gbind, 0, sizeof s_gbind);
    s_on = -1;
}

int kelmgunTestRecords(void) {
    return s_nguns;
}

KlpModel* kelmgunTestRecord(int i) {
    return i >= 0 && i < s_nguns ? &s_guns[i] : nullptr;
}
