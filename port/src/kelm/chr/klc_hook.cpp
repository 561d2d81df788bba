// The character hook the model draw path asks for every display-list node: one HD record per
// character model file, built on first draw, drawn once per model, view and frame; and the
// bookkeeping of model headers the game copies into buffers of its own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/chr/klc_internal.h"
#include "kelm/kelm.h"
#include "kelm/kelm_models.h"
#include "video/video.h"

void klcRingReset(void);

namespace {

constexpr int kRows = 80;

// Ties a header the game copied to the one it came from. The snapshot shows later whether the
// buffer still holds that copy or has been filled with something else.
struct CopyNote {
    const ModelFileHeader* copy;
    const ModelFileHeader* orig;
    ModelFileHeader snap; // as long as the region's header
};

// Records fill this array from the front and stay until the test reset, so pointers to them remain
// valid. In each, state 0 means no build was tried, 1 built and -1 failed.
KlcBody s_bodies[KLC_BODIES];
int s_nbodies = 0;
CopyNote s_copies[8];
int s_copyAt = 0;
// Below zero means the setting has not been asked for yet.
int s_charsOn = -1;
// A list with nothing but its end command, handed out for nodes whose HD geometry has already been
// drawn through another node.
Gfx_le s_empty = {0xB8000000, 0};
// The last model drawn and its frame key, for bodies and for heads.
const Model* s_lastBody = nullptr;
u64 s_lastBodyKey = 0;
const Model* s_lastHead = nullptr;
u64 s_lastHeadKey = 0;
// The build-all self-test's stage, the skinning time sums and the debug rows done.
int s_rigStage = -1;
u32 s_skinDraws = 0;
double s_skinUs = 0;
double s_skinVerts = 0;
u8 s_debugDone[kRows];
// The census: the models asked about in the remembered display frame.
const Model* s_seen[128];
int s_nseen = 0;
u32 s_censusFrame = 0;
bool s_censusStarted = false;

// Callers receive s_empty through a writable pointer, so its one command is written afresh before
// it is handed out again.
void emptyList() {
    s_empty = Gfx_le{0xB8000000, 0};
}

// The body table ends at its first null header or after kRows entries. A copied header is not in
// it, so callers that may hold a copy pass it through kelmChrCanon first.
int rowOf(const ModelFileHeader* h) {
    if (!h || !c_item_entries) {
        return -1;
    }
    for (int i = 0; i < kRows && c_item_entries[i].header; i++) {
        if (c_item_entries[i].header == h) {
            return i;
        }
    }
    return -1;
}

// Finds a record in whatever state, failed ones included, which is how a failed build is
// remembered.
KlcBody* findRecord(const ModelFileHeader* key) {
    for (int i = 0; i < s_nbodies; i++) {
        if (s_bodies[i].obj == key) {
            return &s_bodies[i];
        }
    }
    return nullptr;
}

// A new record for a body-table row, or null when the header is none or the table is full.
KlcBody* newRecord(const ModelFileHeader* key, bool head) {
    const int row = rowOf(key);
    if (row < 0 || s_nbodies >= KLC_BODIES) {
        return nullptr;
    }
    KlcBody* e = &s_bodies[s_nbodies++];
    // Clearing the record leaves state at 0, so the next draw that finds it tries the build.
    std::memset(e, 0, sizeof *e);
    e->obj = key;
    e->ishead = head ? 1 : 0;
    e->hashead = head ? 0 : c_item_entries[row].hasHead;
    std::snprintf(e->name, sizeof e->name, "%s",
                  c_item_entries[row].filename ? c_item_entries[row].filename : "");
    return e;
}

// Changes with the active buffer index and with the current player, so a model is drawn again for
// each view. For one player, index 0 and index 1 give keys that differ in bit 1.
u64 frameKey() {
    return (u64(g_GfxActiveBufferIndex) * 2) ^ reinterpret_cast<u64>(g_CurrentPlayer);
}

bool charsOn() {
    if (s_charsOn < 0) {
        s_charsOn = kelmHdCharsWanted() ? 1 : 0;
    }
    return s_charsOn == 1;
}

bool rigDiag() {
    return klcRigSwitch() == 1;
}

// The first display-list node whose list loads a matrix, counting the ones before it.
int firstMtxList(const ModelFileHeader* obj, Gfx_le* gmtx, int* before) {
    *before = 0;
    if (!obj || !obj->RootNode) {
        return -1;
    }
    const ModelNode* root = obj->RootNode;
    int visited = 0;
    // The visit limit bounds the walk even if the node links are damaged or form a loop.
    for (const ModelNode* n = root; n && visited < KLC_NODES; n = klcNextNode(n, root, true), visited++) {
        if (modelNodeKind(n) != MODELNODE_OPCODE_DLCOLLISION || !n->Data) {
            continue;
        }
        const auto& r = n->Data->DisplayListCollision;
        const int mx = listMtx(resolveList(reinterpret_cast<const void*>(r.Primary), r.BaseAddr), gmtx);
        if (mx >= 0) {
            return mx;
        }
        (*before)++;
    }
    return -1;
}

// Tries a body for each character slot once per stage. The stage is stored before the loop, so
// characters that arrive later are left to kelmChrNodeGdl, which builds them at first draw.
void buildAll() {
    const int stage = lvlGetCurrentStageToLoad();
    if (stage == s_rigStage) {
        return;
    }
    s_rigStage = stage;
    for (int i = 0; g_ChrSlots && i < g_NumChrSlots; i++) {
        const ChrRecord& c = g_ChrSlots[i];
        if (c.chrnum < 0 || !c.model || !c.model->obj) {
            continue;
        }
        const ModelFileHeader* key = kelmChrCanon(c.model->obj);
        // These tests cover both reasons newRecord has for returning null, so its result can be
        // used below without a check.
        if (findRecord(key) || rowOf(key) < 0 || s_nbodies >= KLC_BODIES) {
            continue;
        }
        KlcBody* e = newRecord(key, false);
        e->live = c.model->obj;
        // Marked as failed in advance; only a successful build changes it, so kelmChrNodeGdl does
        // not try this body again.
        e->state = -1;
        Gfx_le gmtx{};
        int before = 0;
        const int mx = firstMtxList(c.model->obj, &gmtx, &before);
        if (before > 0) {
            sysLogPrintf(LOG_NOTE, "kelmchr: %s: its first %d lists load no matrix (D1003 self-test)",
                         e->name, before);
        }
        if (mx >= 0 && buildBody(e, e->name, &gmtx)) {
            e->state = 1;
            emptyList();
        } else {
            sysLogPrintf(LOG_NOTE,
                         "kelmchr: %s: no HD body (no Vosk file, rig or fit; chr %d) (D1003 self-test)",
                         e->name, c.chrnum);
        }
    }
}

bool isLiveSlotModel(const Model* m) {
    for (int i = 0; g_ChrSlots && i < g_NumChrSlots; i++) {
        if (g_ChrSlots[i].chrnum >= 0 && g_ChrSlots[i].model == m) {
            return true;
        }
    }
    return false;
}

bool seen(const Model* m) {
    for (int i = 0; i < s_nseen; i++) {
        if (s_seen[i] == m) {
            return true;
        }
    }
    return false;
}

// Collects the models asked about during one display frame. The first call of a new frame reports
// on the frame before, then clears the list, so the report must come before the reset. Only frames
// whose number divides by 120 are printed.
void census(const Model* model) {
    const u32 frame = videoGetFrameCount();
    if (!s_censusStarted || frame != s_censusFrame) {
        if (s_censusStarted && s_censusFrame % 120 == 0) {
            int live = 0, onScreen = 0, onDrawn = 0, offDrawn = 0, noProp = 0, example = -1;
            for (int i = 0; g_ChrSlots && i < g_NumChrSlots; i++) {
                const ChrRecord& c = g_ChrSlots[i];
                if (c.chrnum < 0 || !c.model) {
                    continue;
                }
                live++;
                if (!c.prop) {
                    noProp++;
                    continue;
                }
                const bool on = (c.prop->flags & 0x02) != 0;
                const bool drawn = seen(c.model);
                onScreen += on ? 1 : 0;
                onDrawn += on && drawn ? 1 : 0;
                offDrawn += !on && drawn ? 1 : 0;
                // Keeps the first slot the game counts as visible whose model never asked for a
                // list; -1 in the log means there was none.
                if (on && !drawn && example < 0) {
                    example = i;
                }
            }
            char names[161] = "";
            size_t at = 0;
            for (int i = 0; i < s_nseen; i++) {
                const int row = s_seen[i]->obj ? rowOf(kelmChrCanon(s_seen[i]->obj)) : -1;
                const char* nm =
                    row >= 0 && c_item_entries[row].filename ? c_item_entries[row].filename : "?";
                const int n = std::snprintf(names + at, sizeof names - at, " %s", nm);
                // snprintf ends the text even when it cuts it, so stopping here leaves a valid
                // string whose last name may be shortened.
                if (n < 0 || at + size_t(n) >= sizeof names) {
                    break;
                }
                at += size_t(n);
            }
            sysLogPrintf(
                LOG_NOTE,
                "kelmchr: CENSUS frame %u: %d character models asked for a list, %d live character slots:%s",
                s_censusFrame, s_nseen, live, names);
            sysLogPrintf(
                LOG_NOTE,
                "kelmchr: CENSUS   on screen by the game's own test: %d (of them drawn %d), drawn though not "
                "on screen: %d, no prop: %d, example on screen but not drawn: slot %d",
                onScreen, onDrawn, offDrawn, noProp, example);
        }
        s_censusStarted = true;
        s_censusFrame = frame;
        s_nseen = 0;
    }
    // Each model is kept once, and only if a character slot in use owns it. When 128 are held,
    // further models are ignored, so the printed count stops there.
    if (s_nseen < 128 && !seen(model) && isLiveSlotModel(model)) {
        s_seen[s_nseen++] = model;
    }
}

// Serves nodes at or below a head placeholder. The head's header comes from the model's run-time
// data, not from the body file, so one body can carry different heads, and each head has a record
// of its own. Null means there is no HD head for this node.
Gfx_le* headNodeGdl(Model* model, const ModelNode* headNode, Gfx_le* origv, void* base) {
    auto* rw = static_cast<ModelRwData_HeadPlaceholderRecord*>(
        modelGetNodeRwData(model, const_cast<ModelNode*>(headNode)));
    if (!rw || !rw->ModelFileHeader) {
        return nullptr;
    }
    const ModelFileHeader* key = kelmChrCanon(rw->ModelFileHeader);
    KlcBody* h = findRecord(key);
    if (!h) {
        h = newRecord(key, true);
        if (!h) {
            return nullptr;
        }
    }
    if (h->state == 0) {
        // Set before the attempt, so that each early return below leaves the head marked as failed
        // and it is not built again on every draw.
        h->state = -1;
        Gfx_le gmtx;
        if (listMtx(resolveList(origv, base), &gmtx) < 0) {
            return nullptr;
        }
        int ntri = 0;
        if (Gfx_le* list = buildHead(h->name, &gmtx, &ntri, h)) {
            h->headlist = list;
            h->state = 1;
            emptyList();
        } else {
            return nullptr;
        }
    }
    if (h->state != 1) {
        return nullptr;
    }
    const u64 key2 = frameKey();
    // The HD list holds the whole head, so the first node to ask in a view gets it and the head's
    // other nodes get the empty list.
    if (model == s_lastHead && key2 == s_lastHeadKey) {
        return &s_empty;
    }
    s_lastHead = model;
    s_lastHeadKey = key2;
    // A head with vertices that partly follow the back needs them moved for the current pose; if
    // that yields no list, the rigid one is used.
    if (h->hback) {
        if (Gfx_le* moved = drawHeadBack(h, model)) {
            return moved;
        }
    }
    return h->headlist;
}

} // namespace

const Gfx_le* resolveList(const void* addr, const void* base) {
    const u64 a = reinterpret_cast<u64>(addr);
    // An address whose upper bits equal 5 is an offset into base, and its lowest bit is cleared:
    // 0x05000121 gives base + 0x120. Other addresses, and any address without a base, are taken as
    // plain pointers.
    if ((a >> 24) == 5 && base) {
        return reinterpret_cast<const Gfx_le*>(reinterpret_cast<const u8*>(base) +
                                               ((a & 0xFFFFFF) & ~u64(1)));
    }
    return static_cast<const Gfx_le*>(addr);
}

// Maps a copied header to its source so that all copies share one record. A header with no valid
// note is returned as it is.
const ModelFileHeader* kelmChrCanon(const ModelFileHeader* obj) {
    if (!obj) {
        return nullptr;
    }
    for (const CopyNote& c : s_copies) {
        if (c.copy != obj) {
            continue;
        }
        const ModelFileHeader& s = c.snap;
        // The game may load another model into the same buffer. If one of these fields has changed
        // since the note was made, the note no longer applies and the address stands for itself.
        if (s.RootNode == obj->RootNode && s.Skeleton == obj->Skeleton && s.Switches == obj->Switches &&
            s.numSwitches == obj->numSwitches && s.numMatrices == obj->numMatrices &&
            s.Textures == obj->Textures) {
            return c.orig;
        }
    }
    return obj;
}

// Call this after the copy has been filled, because the snapshot is taken from it here. The source
// is stored as given, not resolved further.
void kelmChrNoteCopy(ModelFileHeader* copy, const ModelFileHeader* orig) {
    if (!copy || !orig) {
        return;
    }
    CopyNote* slot = nullptr;
    // A buffer already noted reuses its slot, so an address never has two notes that disagree.
    for (CopyNote& c : s_copies) {
        if (c.copy == copy) {
            slot = &c;
            break;
        }
    }
    if (!slot) {
        // With eight slots in turn, the ninth different buffer replaces the note in slot 0.
        slot = &s_copies[s_copyAt % 8];
        s_copyAt++;
    }
    slot->copy = copy;
    slot->orig = orig;
    std::memcpy(&slot->snap, copy, sizeof(ModelFileHeader));
    sysLogPrintf(LOG_NOTE, "kelmchr: header %p loaded as a copy of %p (D1003)", static_cast<void*>(copy),
                 static_cast<const void*>(orig));
}

// Unlike findRecord, this returns only finished builds. The header must already have gone through
// kelmChrCanon, since pointers are compared directly.
KlcBody* klcFindBuilt(const ModelFileHeader* canon) {
    for (int i = 0; i < s_nbodies; i++) {
        if (s_bodies[i].obj == canon && s_bodies[i].state == 1) {
            return &s_bodies[i];
        }
    }
    return nullptr;
}

// Only looks up and never builds, so a model that has not been drawn yet gives 0 even if an HD
// version could be made.
s32 kelmChrModelIsHd(const ModelFileHeader* obj) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->chrModelIsHd) {
        return t->chrModelIsHd(obj);
    }
    if (!obj || !charsOn()) {
        return 0;
    }
    const ModelFileHeader* key = kelmChrCanon(obj);
    const KlcBody* e = findRecord(key);
    return e && e->state == 1 ? 1 : 0;
}

// Chooses what a node draws. Null means there is no HD version, origv keeps the node's own list,
// s_empty draws nothing because the HD geometry is supplied elsewhere, and any other result is the
// HD list. A test hook, when set, replaces all of this.
Gfx_le* kelmChrNodeGdl(Model* model, ModelNode* node, Gfx_le* origv, void* base) {
    if (const KelmModelsHooks* t = kelmModelsTestHooks(); t->chrNodeGdl) {
        return t->chrNodeGdl(model, node, origv, base);
    }
    if (!model || !model->obj) {
        return nullptr;
    }
    // Runs before the HD setting is checked, so the census also counts when HD characters are off.
    if (klcCensusSwitch()) {
        census(model);
    }
    if (!charsOn()) {
        return nullptr;
    }
    const ModelFileHeader* key = kelmChrCanon(model->obj);
    emptyList();
    if (rigDiag()) {
        buildAll();
    }
    // The search starts at the node itself and climbs its parents. A node belonging to a head must
    // leave here, or it would be counted as part of the body and use up the body's one draw.
    for (const ModelNode* a = node; a; a = a->Parent) {
        if (modelNodeKind(a) == MODELNODE_OPCODE_HEAD) {
            return headNodeGdl(model, a, origv, base);
        }
    }
    KlcBody* e = findRecord(key);
    if (!e) {
        e = newRecord(key, false);
        if (!e) {
            return nullptr;
        }
    }
    Gfx_le gmtx;
    const int mtx = listMtx(resolveList(origv, base), &gmtx);
    // Refreshed on every call, because the record is shared by copies and the header in use may
    // differ from the one it is filed under.
    e->live = model->obj;
    if (e->state == 0) {
        // Marking failure first means a body that cannot be built is tried, and logged, only once.
        e->state = -1;
        const char* why = nullptr;
        if (mtx < 0) {
            why = "no G_MTX in its first list";
        } else if (buildBody(e, e->name, &gmtx)) {
            e->state = 1;
            emptyList();
        } else {
            why = "no Vosk file, rig or fit";
        }
        if (why) {
            sysLogPrintf(LOG_NOTE, "kelmchr: %s: no HD body (%s); console drawn", e->name, why);
        }
    }
    if (e->state != 1) {
        return nullptr;
    }
    // For a body without a separate head, the node on the neck matrix keeps its own list unless
    // fillOn is set. This must come before the frame check, so that such a node neither takes the
    // body's single draw nor is emptied by it.
    if (e->hashead == 0 && mtx == e->neckmtx) {
        return e->fillOn ? &s_empty : origv;
    }
    const u64 fk = frameKey();
    // One HD list covers the whole body. If five of its nodes ask in the same view, the first gets
    // the list and the other four get the empty one.
    if (model == s_lastBody && fk == s_lastBodyKey) {
        return &s_empty;
    }
    s_lastBody = model;
    s_lastBodyKey = fk;
    const auto t0 = std::chrono::steady_clock::now();
    Gfx_le* list = drawBody(e, model);
    if (rigDiag()) {
        s_skinUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        s_skinVerts += e->nu;
        // Averages are logged every 600 draws and then start over. A sum of 30000 us over 1200000
        // vertices prints as 50.0 us a draw and 25.00 us per 1000 vertices.
        if (++s_skinDraws >= 600) {
            sysLogPrintf(LOG_NOTE, "kelmchr: skinning: %u draws, %.1f us a draw, %.2f us per 1000 vertices",
                         s_skinDraws, s_skinUs / s_skinDraws,
                         s_skinVerts > 0 ? s_skinUs * 1000 / s_skinVerts : 0.0);
            s_skinDraws = 0;
            s_skinUs = s_skinVerts = 0;
        }
    }
    return list ? list : origv;
}

// Logs a model's rig and how its HD mesh fits the rest pose, without drawing or changing a record.
void kelmChrDebugNode(const ModelFileHeader* obj) {
    if (!rigDiag()) {
        return;
    }
    const int row = rowOf(obj);
    if (row < 0 || s_debugDone[row]) {
        return;
    }
    // Set before the work, so a model that fails at a later step is not reported again on each
    // call.
    s_debugDone[row] = 1;
    const char* name = c_item_entries[row].filename ? c_item_entries[row].filename : "?";
    static KlcRig rig;
    if (!kelmChrRig(obj, &rig)) {
        // badlimb and missing are stored one higher than the real index, which leaves 0 of missing
        // free for none: a value of 3 names joint 2.
        sysLogPrintf(LOG_NOTE, "kelmchr: %s: no rig (limb %d has %d joints; missing %s)", name,
                     rig.badlimb - 1, rig.badcount, rig.missing ? kelmChrSkelName(rig.missing - 1) : "-");
        return;
    }
    for (int j = 0; j < KLC_JOINTS; j++) {
        sysLogPrintf(LOG_NOTE, "kelmchr: %s: %-16s matrix %2d at (%.0f %.0f %.0f)", name, kelmChrSkelName(j),
                     rig.mtx[j], double(rig.joint[j][0]), double(rig.joint[j][1]), double(rig.joint[j][2]));
    }
    char dir[64], path[1024];
    const char* files = kelmDumpFiles();
    if (!files || !klcDirOf(name, dir, sizeof dir) ||
        std::snprintf(path, sizeof path, "%s/new/char/%s/default.bin", files, dir) >= int(sizeof path)) {
        return;
    }
    KlCaff c{};
    KlMesh m{};
    if (!klcaffOpen(&c, path) || !klmeshBuild(&m, &c, 1, KLMESH_SKINNED)) {
        sysLogPrintf(LOG_NOTE, "kelmchr: %s: no Vosk char/%s", name, dir);
        klcaffFree(&c);
        return;
    }
    int boneJoint[32];
    float bind[KLC_JOINTS][3];
    u8 havebind[KLC_JOINTS];
    klcMapBones(&m, boneJoint, bind, havebind);
    if (!kelmChrFit(&rig, bind, havebind)) {
        sysLogPrintf(LOG_NOTE, "kelmchr: %s: char/%s has no full skeleton: not fitted", name, dir);
    } else {
        // The bounds start inside out, so the first placed vertex sets both ends.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        int placed = 0, none = 0;
        for (u32 t = 0; t < m.n; t++) {
            for (int k = 0; k < 3; k++) {
                float p[3] = {0, 0, 0}, wsum = 0;
                for (int b = 0; b < 4; b++) {
                    const int bone = m.bone4[t][k][b];
                    const float w = m.weight4[t][k][b] / 255.0f;
                    if (bone < 0 || bone > 31 || boneJoint[bone] < 0 || w <= 0) {
                        continue;
                    }
                    const int mx = rig.mtx[boneJoint[bone]];
                    // A joint whose matrix has no palette entry adds neither position nor weight.
                    if (mx < 0 || mx >= KLC_MTX || !rig.haspal[mx]) {
                        continue;
                    }
                    const float* P = rig.pal[mx];
                    for (int l = 0; l < 3; l++) {
                        const float* s = m.pos[t][k];
                        // Row l of a 3 by 4 matrix: three factors for the scaled position, then
                        // the offset in the fourth place. The rest offset is added after it.
                        float q = P[4 * l] * s[0] * rig.scale + P[4 * l + 1] * s[1] * rig.scale +
                                  P[4 * l + 2] * s[2] * rig.scale + P[4 * l + 3];
                        q += rig.hasrest[mx] ? rig.rest[mx][l] : 0;
                        p[l] += w * q;
                    }
                    wsum += w;
                }
                if (wsum <= 0) {
                    none++;
                    continue;
                }
                placed++;
                for (int l = 0; l < 3; l++) {
                    // Dividing by the weight actually used keeps skipped bones from pulling the
                    // vertex towards zero: with only 0.5 of weight mapped, the sum is doubled.
                    lo[l] = std::min(lo[l], p[l] / wsum);
                    hi[l] = std::max(hi[l], p[l] / wsum);
                }
            }
        }
        sysLogPrintf(
            LOG_NOTE,
            "kelmchr: %s <- char/%s: scale %.4f, %d vertices fitted into the rest pose: x %.0f..%.0f y "
            "%.0f..%.0f z %.0f..%.0f (%d with no joint)",
            name, dir, double(rig.scale), placed, double(lo[0]), double(hi[0]), double(lo[1]), double(hi[1]),
            double(lo[2]), double(hi[2]), none);
    }
    klmeshFree(&m);
    klcaffFree(&c);
}

// Returns the module to its first-use state. The heap arrays have to be freed before the records
// are cleared, since the records hold the only pointers used to free them here.
void kelmChrTestReset(void) {
    // The heap arrays of the builds (the arena's blocks stay where they are).
    for (int i = 0; i < s_nbodies; i++) {
        KlcBody& e = s_bodies[i];
        for (void* p : {static_cast<void*>(e.sb), static_cast<void*>(e.vm), static_cast<void*>(e.vw),
                        static_cast<void*>(e.skinned), static_cast<void*>(e.bsrc), static_cast<void*>(e.tmpl),
                        static_cast<void*>(e.list), static_cast<void*>(e.hwb)}) {
            // Freeing null does nothing, so records that were never built, or built only as a
            // head, need no special case.
            std::free(p);
        }
    }
    std::memset(s_bodies, 0, sizeof s_bodies);
    s_nbodies = 0;
    std::memset(s_copies, 0, sizeof s_copies);
    s_copyAt = 0;
    s_charsOn = -1;
    s_lastBody = s_lastHead = nullptr;
    s_lastBodyKey = s_lastHeadKey = 0;
    s_rigStage = -1;
    s_nseen = 0;
    s_censusStarted = false;
    s_skinDraws = 0;
    s_skinUs = s_skinVerts = 0;
    std::memset(s_debugDone, 0, sizeof s_debugDone);
    klcRingReset();
    klcSwitchesReset();
}
int klcTestRecords(void) {
    return s_nbodies;
}
// An index outside the records in use gives null instead of a cleared entry.
KlcBody* klcTestRecord(int i) {
    return i >= 0 && i < s_nbodies ? &s_bodies[i] : nullptr;
}
// Adds a blank record without looking in the body table or checking for an existing one, so a test
// can use any header and fill in the rest itself.
KlcBody* klcTestAdd(const ModelFileHeader* key) {
    if (s_nbodies >= KLC_BODIES) {
        return nullptr;
    }
    KlcBody* e = &s_bodies[s_nbodies++];
    std::memset(e, 0, sizeof *e);
    e->obj = key;
    return e;
}
