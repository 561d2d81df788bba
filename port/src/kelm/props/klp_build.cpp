// The HD prop list build: one ROM prop model's display lists drawn from the HD mesh of the same
// object, under the model's own matrices, with the moving parts, glass panes and tinted panes
// in lists of their own. Runs once per model, on its first draw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "kelm/kelm.h"
#include "kelm/kelmpics.h"
#include "kelm/kelmtex.h"
#include "kelm/level/klm_leaf.h"
#include "kelm/props/kelmprops.h"

namespace {

// These opcodes sit in the low 32 bits of the 64-bit w0. The builders below use them to hand on to
// another list and to end their own.
constexpr u64 kEndDl = 0xB8000000u;
constexpr u64 kDl = 0x06000000u;
// Each pair holds the two 32-bit words of a colour combiner command (0xFC). setParams copies a
// pair into both the plain and the alpha combiner slots of the leaf parameters.
constexpr u32 kCcTexShade[2] = {0xFC1219FF, 0xFFFFFE38};
constexpr u32 kCcGlass[2] = {0xFC1219FF, 0xFFCFFE00};
constexpr u32 kCcTint[2] = {0xFCFFFFFF, 0xFFFEF77B};
// Bounds each walk over a finished list, so a list without an end command cannot keep a loop
// running.
constexpr int kCommandCap = 200000;

bool envSet(const char* name) {
    return std::getenv(name) != nullptr;
}

// Read at each build: a build runs once per model.
bool noGlassFade() {
    return envSet("QF_KLNOGLASSFADE");
}
bool noTint() {
    return envSet("QF_KLNOTINT");
}
bool noRefl() {
    return envSet("QF_KLNOREFL");
}
bool roomLog() {
    return envSet("QF_KLROOMLOG");
}

// A normal component as a signed byte: times 127, rounded half away from zero, clamped.
u8 normalByte(float x) {
    const float r = std::round(x * 127.0f);
    return u8(s8(std::clamp(r, -127.0f, 127.0f)));
}

// Per-picture state, indexed by slot, where a slot is the order in which a picture is first met
// and not its ordinal in the mesh. readPictures fills at most KLP_PICS slots; buildReflection may
// then claim one more, up to KLP_MAX_PICS.
struct Pictures {
    int n = 0;
    // Maps a slot back to the picture's ordinal, which is the index into Build::texs. An ordinal
    // may lie beyond that table, so readers check it against ntex first.
    int ord[KLP_MAX_PICS] = {};
    // 0 is opaque, 1 cut-out and 2 blended. readPictures derives alpha (1 or 2) and soft (2) from
    // it.
    int cls[KLP_MAX_PICS] = {};
    // Stays null when no picture could be made for the slot; klpBuildWith then leaves out the
    // triangles that carry it.
    void* proxy[KLP_MAX_PICS] = {};
    u8 alpha[KLP_MAX_PICS] = {};
    u8 soft[KLP_MAX_PICS] = {};
    u8 clampV[KLP_MAX_PICS] = {};
    s16 clampShift[KLP_MAX_PICS] = {};
    u8 edgeOk[KLP_MAX_PICS] = {};
    s32 edgeFirst[KLP_MAX_PICS] = {};
    s32 edgeLast[KLP_MAX_PICS] = {};
    u8 clampU[KLP_MAX_PICS] = {};
    u8 glass[KLP_MAX_PICS] = {};
    u8 tinted[KLP_MAX_PICS] = {};

    // The view points into these arrays, so later writes to clampU or alpha show through it, but n
    // is copied. Code that adds a slot must raise both counts, as buildReflection does, and the
    // Pictures object must stay where it is.
    KlmPics view() {
        return KlmPics{n, alpha, soft, clampV, clampShift, edgeOk, edgeFirst, edgeLast, clampU};
    }
};

// Counts a list's commands up to its end (at most 200,000) and its triangle commands.
void countList(const Gfx_le* list, int* cmds, int* tris) {
    *cmds = *tris = 0;
    // A null list leaves both counts at zero. The end command itself is counted in cmds.
    for (int i = 0; list != nullptr && i < kCommandCap; i++) {
        (*cmds)++;
        // The opcode is bits 24 to 31 of w0: 0xB8000000 gives 0xB8.
        const u32 op = u32(list[i].w0 >> 24) & 0xFF;
        if (op == 0xBF || op == 0xB1) {
            (*tris)++;
        }
        if (op == 0xB8) {
            break;
        }
    }
}

// Bit 0 marks a glass pane and bit 1 a tinted one. An ordinal outside the glass table, or a mesh
// without one, reads as plain (0).
u8 glassBits(const KlPropMesh& m, int ord) {
    return ord >= 0 && u32(ord) < m.nglass && m.glass != nullptr ? m.glass[ord] : 0;
}

// Step 4: the pictures in the order their ordinals are first met, at most 32.
void readPictures(const char* name, const KlPropMesh& m, const std::vector<KlTex>& texs, int ntex,
                  std::vector<int>& picOf, Pictures* pics) {
    for (u32 t = 0; t < m.n; t++) {
        const int ord = m.tex[t];
        // picOf holds -1 for a picture not met yet, -2 for one met when the slots were full, and
        // otherwise the slot. Triangles carrying ordinals 5, 2, 5 give picture 5 slot 0 and
        // picture 2 slot 1; the third triangle changes nothing.
        if (ord < 0 || size_t(ord) >= picOf.size() || picOf[size_t(ord)] != -1) {
            continue;
        }
        if (pics->n >= KLP_PICS) {
            // Marking it -2 stops later triangles from trying again, and klpBuildWith drops any
            // triangle whose entry is negative.
            picOf[size_t(ord)] = -2;
            continue;
        }
        pics->ord[pics->n] = ord;
        picOf[size_t(ord)] = pics->n++;
    }
    for (int p = 0; p < pics->n; p++) {
        const int ord = pics->ord[p];
        // The slot keeps its null proxy, so triangles naming a picture past the table are not
        // drawn.
        if (ord >= ntex) {
            continue;
        }
        int sub = -1, paint = 0;
        const bool placeholder =
            kelmPicPlaceholder(m.draws, int(m.ndraws), texs.data(), ntex, ord, &sub, &paint) != 0;
        if (placeholder && sub >= 0) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmprops: %s: picture %d is the release's magenta placeholder, drawn with its neighbour "
                "%d (D933)",
                name, ord, sub);
        } else if (placeholder) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmprops: %s: picture %d is the release's magenta placeholder, painted %06x (D933)", name,
                ord, paint);
        }
        const bool glass = (glassBits(m, ord) & 1) != 0;
        // Black may be keyed out only if each triangle carrying the picture blends. One solid
        // triangle rules it out, since clear texels would open holes in that surface.
        bool allBlend = true;
        for (u32 t = 0; t < m.n && allBlend; t++) {
            allBlend = m.tex[t] != ord || m.blend[t] != 0;
        }
        const bool keyable = allBlend && !glass;
        // A placeholder takes its neighbour's picture when that ordinal is valid, and the flat
        // paint colour otherwise. An ordinary picture passes null and -1, which asks for neither.
        const bool useSub = placeholder && sub >= 0 && sub < ntex;
        KelmPic pic{};
        const int ok =
            kelmPicFromTexEx(&texs[size_t(ord)], useSub ? &texs[size_t(sub)] : nullptr,
                             placeholder && !useSub ? paint : -1, keyable ? 1 : 0, 0, glass ? 1 : 0, &pic);
        if (glass) {
            sysLogPrintf(LOG_NOTE, "kelmprops: %s: picture %d is a glass pane%s (D934)", name, ord,
                         (glassBits(m, ord) & 2) ? ", tinted" : "");
        }
        if (ok && pic.keyed) {
            sysLogPrintf(LOG_NOTE, "kelmprops: %s: picture %d is lettering on black, the black made clear",
                         name, ord);
        }
        // Skipping here leaves the proxy null and the class 0, so the slot exists but draws
        // nothing.
        if (!ok || pic.stand == nullptr) {
            continue;
        }
        // The glass and tint flags follow the picture really drawn, so a placeholder standing in
        // front of a glass neighbour counts as glass too.
        const int drawn = useSub ? sub : ord;
        pics->proxy[p] = pic.stand;
        pics->cls[p] = pic.cls;
        pics->edgeOk[p] = 1;
        pics->edgeFirst[p] = pic.edgeFirst;
        pics->edgeLast[p] = pic.edgeLast;
        pics->glass[p] = (glassBits(m, drawn) & 1) ? 1 : 0;
        // Tint needs both bits: a value of 2 alone, tinted but not glass, does not count.
        pics->tinted[p] = (glassBits(m, drawn) & 3) == 3 ? 1 : 0;
    }
    for (int p = 0; p < pics->n; p++) {
        pics->alpha[p] = pics->cls[p] == 1 || pics->cls[p] == 2 ? 1 : 0;
        pics->soft[p] = pics->cls[p] == 2 ? 1 : 0;
    }
}

// Everything one build shares between its steps. The destructor releases the mesh on each early
// return. The view, params and bind members refer to one another by address, so a Build must not
// be moved once it is set up.
struct Build {
    const char* name;
    KlPropMesh mesh{};
    const KlCaff* caff = nullptr;
    std::vector<KlTex> texs;
    Pictures pics;
    KlmPics view{};
    // The kept triangles. tris[i], meshTri[i], part[i] and cls[i] describe the same triangle for i
    // below the kept count. buildReflection appends copies to tris alone, so an index past that
    // count must not be used with the other three.
    std::vector<KlmTri> tris;
    // Index of the kept triangle in the source mesh, needed because dropped triangles make the two
    // numberings drift apart.
    std::vector<int> meshTri;
    // 0 is the body; p above 0 is entry p - 1 of KlpParts and of the record's part arrays.
    std::vector<int> part;
    std::vector<int> cls; // 0 ordinary; the arm's sleeves and the launcher's round 1..5
    // Indices into tris in rising order, one list for the opaque and one for the translucent pass.
    std::vector<s32> opq, xlu;
    // What klpBind reads. Its clampU is a copy of the one in pics and has to be refreshed when
    // that changes.
    KlpBindCtx bind{};
    KlmLeafParams params{};
    s32 dropped = 0, verts = 0;

    ~Build() { kelmpropsFreeMesh(&mesh); }

    // Starts from blank parameters each time, so nothing set for one list's combiner carries over
    // to the next.
    void setParams(const u32 cc[2]) {
        params = KlmLeafParams{};
        params.pics = &view;
        params.propModes = 1;
        params.cc[0] = params.ccAlpha[0] = cc[0];
        params.cc[1] = params.ccAlpha[1] = cc[1];
        params.bind = klpBind;
        params.ctx = &bind;
    }

    // The entries of an index list on part p of class c.
    std::vector<s32> ofPart(const std::vector<s32>& list, int p, int c) const {
        // Keeps the order of the incoming list, which matters for translucent triangles because
        // they are drawn in that order.
        std::vector<s32> out;
        for (s32 i : list) {
            if (part[size_t(i)] == p && cls[size_t(i)] == c) {
                out.push_back(i);
            }
        }
        return out;
    }

    // The index lists are taken by value because klpEmit is given writable arrays; the caller's
    // opq and xlu stay as they were. Returns null when nothing was written or memory ran out.
    Gfx_le* emit(std::vector<s32> o, std::vector<s32> x, const Gfx_le& gmtx, const u32 cc[2], int depth = 0) {
        setParams(cc);
        return klpEmit(tris.data(), o.data(), s32(o.size()), x.data(), s32(x.size()), &params, &gmtx,
                       &dropped, &verts, depth);
    }
};

// Both light vectors are close to unit length: 0.75 squared plus 0.66 squared is 0.998.
constexpr float kLightGun[3] = {0, 0.75f, -0.66f};
constexpr float kLightPickup[3] = {0, 0.5f, 0.87f};
constexpr u32 kGunTint = 0xFFF0C86Eu;
// Sleeve k of the arm's switch 4 + k.
constexpr int kSleeveOf[6] = {3, 0, 4, 4, 1, 2};
// Word s belongs to class s + 1, which comes from picture ordinal s + 4: ordinal 6 is class 3, the
// word \"snow\".
constexpr const char* kSleeveWords[5] = {"tux", "jungle", "snow", "boiler", "blue"};

// The launcher's loaded round: whole draws of the mesh, and draw 2's triangles reaching up to it.
bool roundTriangle(const KlPropMesh& m, u32 t) {
    // m.draw[t] holds a draw's pc value and not its index, so the index is found by search. It
    // stays -1 when no draw matches, and the triangle is then not part of the round.
    int d = -1;
    for (u32 i = 0; i < m.ndraws; i++) {
        if (m.draws[i].pc == u32(m.draw[t])) {
            d = int(i);
            break;
        }
    }
    switch (d) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 21:
    case 22:
        return true;
    case 2:
        // The highest z of the three corners decides, in mesh units. A triangle with z values 200,
        // 205 and 213 belongs to the round although two corners lie below the limit.
        return std::fmax(m.pos[t][0][2], std::fmax(m.pos[t][1][2], m.pos[t][2][2])) >= 212.76596f;
    default:
        return false;
    }
}

// The zorvic gun, the gold pistol and the zorvic pickup are shaded in gold; a 512 x 511
// picture keeps its own colours.
void tintGun(Build& b, bool gun, int ntex) {
    const char* n = b.name;
    const bool pickup = std::strcmp(n, "PchrzorvicZ") == 0;
    // The two gun names count only when the record says the model is a gun; the pickup's name
    // counts either way.
    if (!(pickup || (gun && (std::strcmp(n, "GzorvicgunZ") == 0 || std::strcmp(n, "GgoldwppkZ") == 0)))) {
        return;
    }
    std::vector<u8> marked(b.tris.size(), 0);
    for (size_t i = 0; i < b.tris.size(); i++) {
        const int ord = b.tris[i].tex >= 0 ? b.pics.ord[b.tris[i].tex] : -1;
        const bool kept =
            ord >= 0 && ord < ntex && b.texs[size_t(ord)].w == 512 && b.texs[size_t(ord)].h == 511;
        // A triangle without a picture stays unmarked, as does one whose picture is exactly 512 x
        // 511.
        marked[i] = ord >= 0 && !kept ? 1 : 0;
    }
    const int count = klpGunTint(b.tris.data(), marked.data(), int(b.tris.size()), kGunTint,
                                 gun ? kLightGun : kLightPickup);
    sysLogPrintf(LOG_NOTE, "kelmprops: %s: %d triangles tinted %08x under the %s light", n, count, kGunTint,
                 gun ? "gun's" : "pickup's");
}

// A call chain: G_DL to each list given (nulls left out), then G_ENDDL; null when memory runs out.
Gfx_le* chain(std::initializer_list<const Gfx_le*> lists) {
    // Room for each list plus the end command. Nulls leave unused commands after the end, which is
    // harmless because drawing stops there.
    Gfx_le* out = static_cast<Gfx_le*>(kelmArenaAlloc((lists.size() + 1) * sizeof(Gfx_le)));
    if (out == nullptr) {
        return nullptr;
    }
    int k = 0;
    for (const Gfx_le* l : lists) {
        if (l != nullptr) {
            out[k++] = Gfx_le{0x06000000u, u64(reinterpret_cast<uintptr_t>(l))};
        }
    }
    // k is the number of lists written, so the end follows the last call directly even when nulls
    // were skipped.
    out[k] = Gfx_le{0xB8000000u, 0};
    return out;
}

// The arm: each sleeve's triangles alone per part, and one chain per cuff switch from the last
// part list written (the part list, then the sleeve of that switch).
void buildSleeves(Build& b, const KlpParts& parts, KlpModel* rec) {
    const Gfx_le* sleeves[5] = {};
    // Reads rec->partgdl, so the part lists must be built before this runs.
    for (int p = 1; p <= parts.n && p - 1 < rec->nparts; p++) {
        const Gfx_le* list = rec->partgdl[p - 1];
        if (list == nullptr) {
            continue;
        }
        for (int s = 0; s < 5; s++) {
            // Class s + 1 selects the sleeve. Depth 1 switches depth testing on without clearing
            // the buffer, since the part list called before it has already drawn into it.
            sleeves[s] = b.emit(b.ofPart(b.opq, p, s + 1), b.ofPart(b.xlu, p, s + 1), parts.cmd[p - 1],
                                kCcTexShade, 1);
        }
        for (int k = 0; k < 6; k++) {
            // Each part that has a list overwrites the chains of the part before it. Entry k = 0
            // is switch 4 and takes sleeve 3; entries 2 and 3, switches 6 and 7, share sleeve 4. A
            // sleeve that came out null is left out of the chain.
            rec->armvar[k] = chain({list, sleeves[kSleeveOf[k]]});
        }
        // The bare arm: the part list with no sleeve.
        rec->armvar[6] = chain({list});
    }
    // Null when no part had a list, or when the last chain found no memory.
    if (rec->armvar[6] == nullptr) {
        return;
    }
    const char* w[5];
    for (int s = 0; s < 5; s++) {
        w[s] = sleeves[s] != nullptr ? kSleeveWords[s] : "-";
    }
    sysLogPrintf(LOG_NOTE, "kelmprops: %s: HD sleeves %s %s %s %s %s, one chain per cuff (A2)", b.name, w[0],
                 w[1], w[2], w[3], w[4]);
}

// The launcher: each part carrying the round gets a list with it and one without.
void buildRound(Build& b, const KlpParts& parts, KlpModel* rec) {
    for (int p = 1; p <= parts.n && p - 1 < rec->nparts; p++) {
        // Class 1 on this part is the round. The ordinary part list was built from class 0, so the
        // two share no triangles.
        const std::vector<s32> o = b.ofPart(b.opq, p, 1), x = b.ofPart(b.xlu, p, 1);
        if (o.empty() && x.empty()) {
            continue;
        }
        const Gfx_le* round = b.emit(o, x, parts.cmd[p - 1], kCcTexShade, 1);
        if (round == nullptr) {
            continue;
        }
        Gfx_le* list = rec->partgdl[p - 1];
        // A null part list is skipped by the chain, which then draws the round alone.
        Gfx_le* with = chain({list, round});
        if (with == nullptr) {
            continue;
        }
        rec->partvar[p - 1][0] = with;
        // When the part holds nothing but the round, the variant without it points at a command
        // inside the record. The record must therefore stay at the same address as long as the
        // lists are in use.
        rec->partvar[p - 1][1] = list != nullptr ? list : &rec->empty;
        rec->hasround = 1;
        sysLogPrintf(LOG_NOTE,
                     "kelmprops: %s: part %d carries the round (%d opaque + %d translucent tris): built with "
                     "and without it (A4)",
                     b.name, p - 1, int(o.size()), int(x.size()));
    }
}

// Step 9: cut-out pictures whose coordinates stay within one repeat (and a texel's slack) are
// sampled clamped, so their edges do not bleed in from the far side.
int layCutoutsOnce(Build& b) {
    int laid = 0;
    // One texel of slack at 64 texels across: 1/64 is 0.015625.
    const float lo = -0.015625f, hi = 1.015625f;
    for (int p = 0; p < b.pics.n; p++) {
        if (!b.pics.alpha[p] || b.pics.glass[p]) {
            continue;
        }
        // inside starts true, so it is tested together with used; otherwise a picture that no
        // triangle carries would count as laid.
        bool used = false, inside = true;
        for (const KlmTri& t : b.tris) {
            if (t.tex != p) {
                continue;
            }
            used = true;
            for (int k = 0; k < 3 && inside; k++) {
                // One corner outside is enough to rule the picture out. Clamping a tiled picture
                // would smear its edge texels over the rest of the surface.
                inside = t.uv[k][0] >= lo && t.uv[k][0] <= hi && t.uv[k][1] >= lo && t.uv[k][1] <= hi;
            }
        }
        if (used && inside) {
            // Sets both directions and drops the shift that klmClampCutouts may have chosen.
            // klpBuildWith copies clampU into the bind context afterwards.
            b.pics.clampU[p] = b.pics.clampV[p] = 1;
            b.pics.clampShift[p] = 0;
            laid++;
        }
    }
    return laid;
}

// Step 7: the game's screen quads get the HD placeholder screen as black backing behind them,
// geometry poking through is pushed back, and the programme is fitted onto another pane.
void layScreens(Build& b, const Gfx_le* source, const ModelFileHeader* obj, KlpModel* rec, int ntex) {
    KlpScreen screens[4];
    // The screens are looked up under the matrix the source list loads first. A list without one
    // has no screens here.
    const int mtx = klpListMtx(source, nullptr);
    const int ns = mtx >= 0 ? klpFindScreens(obj, mtx, screens) : 0;
    if (ns == 0) {
        return;
    }
    auto placeholder = [&](const KlmTri& t) {
        const int ord = t.tex >= 0 ? b.pics.ord[t.tex] : -1;
        // Compares the first 11 characters of the picture's name.
        return ord >= 0 && ord < ntex && std::strncmp(b.texs[size_t(ord)].name, kScreenPlaceholder, 11) == 0;
    };
    // A pass of its own: the screens gather the corners of the whole placeholder before the next
    // loop moves any vertex.
    for (KlmTri& t : b.tris) {
        for (int k = 0; k < 3 && placeholder(t); k++) {
            for (int i = 0; i < ns; i++) {
                klpScreenCorners(&screens[i], t.pos[k]);
            }
        }
    }
    int recess = 0, backed = 0;
    for (KlmTri& t : b.tris) {
        const bool ph = placeholder(t);
        for (int k = 0; k < 3; k++) {
            if (ph) {
                // Moves the vertex and writes its colour. The return value is added to a count of
                // vertices, not triangles.
                backed += klpScreenBacking(screens, ns, t.pos[k], &t.argb[k]);
            } else {
                recess += klpScreenFace(screens, ns, t.pos[k]);
            }
        }
    }
    sysLogPrintf(
        LOG_NOTE,
        "kelmprops: %s: %d monitor screens, %d placeholder vertices laid behind them as black backing, %d "
        "recess vertices pushed back (D939)",
        b.name, ns, backed, recess);
    // Fitting the programme is limited to models whose screens hang on matrix 0 and which, by the
    // test below, have no moving parts.
    if (mtx != 0) {
        return;
    }
    KlpParts parts{};
    klpFindParts(obj, 0, &b.mesh, &parts, 0);
    if (parts.n > 0) {
        return;
    }
    for (int i = 0; i < ns; i++) {
        KlpScreen& s = screens[i];
        klpScreenFit(&s, b.name, s.part, b.tris.data(), b.meshTri.data(), int(b.tris.size()), &b.mesh,
                     b.pics.ord, b.texs.data(), ntex);
        const ModelNode* node = obj->Switches[s.part];
        if (s.fit && node != nullptr) {
            klpScreenQuadOf(s, node, rec->screenquad[s.part]);
            // One bit per switch index: a screen on switch 2 sets the value 4. The caller clears
            // the mask before this runs.
            rec->screenfit |= 1 << s.part;
        }
    }
}

// Step 14: the gas tank's reflection, baked from its draw's spot map and landscape, drawn lit
// and sphere-mapped over the picture in a list of its own.
void buildReflection(Build& b, const Gfx_le& gmtx, KlpModel* rec, int ntex) {
    // Cleared first so that each early return below leaves the record without a reflection.
    rec->reflgdl = nullptr;
    if (noRefl()) {
        return;
    }
    const KlPropMesh& m = b.mesh;
    auto drawOf = [&](u32 t) -> const KlDraw* {
        for (u32 d = 0; d < m.ndraws; d++) {
            if (m.draws[d].pc == u32(m.draw[t])) {
                return &m.draws[d];
            }
        }
        return nullptr;
    };
    std::vector<s32> refl;
    // Runs before any copy is appended, so each index here still has an entry in meshTri.
    for (s32 i = 0; i < s32(b.tris.size()); i++) {
        if (m.refl[b.meshTri[size_t(i)]]) {
            refl.push_back(i);
        }
    }
    if (roomLog()) {
        for (u32 d = 0; d < m.ndraws; d++) {
            const KlDraw& dr = m.draws[d];
            if (dr.reflspot >= 0) {
                sysLogPrintf(LOG_NOTE,
                             "kelmprops: %s: draw %u has the tank's material shape (spot %d, landscape %d, "
                             "amount %d); "
                             "%d reflecting triangles in all (D1018)",
                             b.name, d, dr.reflspot, dr.reflenv, dr.reflamount, int(refl.size()));
            }
        }
    }
    if (refl.empty() || b.pics.n >= KLP_MAX_PICS) {
        return;
    }
    // The first reflecting triangle's draw supplies the spot map, landscape and amount for the
    // whole list.
    const KlDraw* dr = drawOf(u32(b.meshTri[size_t(refl[0])]));
    if (dr == nullptr || dr->reflspot < 0 || dr->reflspot >= ntex || dr->reflenv < 0 || dr->reflenv >= ntex) {
        return;
    }
    KelmPic pic{};
    if (!kelmPicReflection(&b.texs[size_t(dr->reflspot)], &b.texs[size_t(dr->reflenv)], &pic) ||
        pic.stand == nullptr) {
        return;
    }
    // Takes the next slot. The count in the view is a copy and has to be raised with it, and the
    // proxy goes into the bind context as well because klpBind reads it from there.
    const int p = b.pics.n++;
    b.view.n = b.pics.n;
    b.pics.proxy[p] = b.bind.proxy[p] = pic.stand;
    b.pics.alpha[p] = 1;
    std::vector<s32> copies;
    for (s32 i : refl) {
        // Copied by value, since push_back below may move the array.
        KlmTri t = b.tris[size_t(i)];
        t.tex = s16(p);
        // Marked as a decal because the copy lies exactly on the triangle it reflects over.
        t.decal = 1;
        const int mt = b.meshTri[size_t(i)];
        for (int k = 0; k < 3; k++) {
            const float* n = m.nrm[mt][k];
            // With lighting on, the vertex colour bytes are read as a normal, so the normal
            // replaces the colour. A normal of (0, 0, 1) packs to 0xFF00007F, and a component of
            // -1 becomes the byte 0x81.
            t.argb[k] =
                0xFF000000u | u32(normalByte(n[0])) << 16 | u32(normalByte(n[1])) << 8 | normalByte(n[2]);
        }
        copies.push_back(s32(b.tris.size()));
        b.tris.push_back(t);
    }
    const u32 cc[2] = {0xFCFFFFFF, 0xFFFCF638};
    Gfx_le* list = b.emit({}, copies, gmtx, cc);
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < kCommandCap; i++) {
        const u32 op = u32(list[i].w0 >> 24) & 0xFF;
        if (op == 0xBB) {
            // Under sphere mapping the texture scale multiplies coordinates generated from the
            // normals. klpEmit wrote full scale, 0xFFFF; 0x0800 in each direction is 1/32 of that.
            list[i].w1 = 0x08000800u;
        }
        if (op == 0xB8) {
            break;
        }
    }
    Gfx_le* wrap = static_cast<Gfx_le*>(kelmArenaAlloc(7 * sizeof(Gfx_le)));
    if (wrap == nullptr) {
        return;
    }
    // The amount goes in as the primitive colour word, so it lands in the low byte, the alpha.
    wrap[0] = Gfx_le{0xFA000000u, dr->reflamount};
    // Turns on lighting (0x20000) and generated texture coordinates (0x40000). The matching clear
    // in wrap[5] keeps both from leaking into whatever is drawn next.
    wrap[1] = Gfx_le{0xB7000000u, 0x00060000u};
    wrap[2] = Gfx_le{0x3AFFFFFFu, 0x400};
    wrap[3] = Gfx_le{kDl, u64(reinterpret_cast<uintptr_t>(list))};
    wrap[4] = Gfx_le{0x3AFFFBFFu, 0};
    wrap[5] = Gfx_le{0xB6000000u, 0x00060000u};
    wrap[6] = Gfx_le{kEndDl, 0};
    rec->reflgdl = wrap;
    sysLogPrintf(
        LOG_NOTE,
        "kelmprops: %s: %d gas-tank triangles reflect (spot map %d x landscape %d, amount %d/255): lit and "
        "sphere-mapped, added over the picture (D1018)",
        b.name, int(copies.size()), dr->reflspot, dr->reflenv, dr->reflamount);
}

} // namespace

// The callback the leaf writer uses to select a picture. It writes the standard load sequence for
// a 32 x 32 picture of 16-bit texels: image address, load tile, load sync, block load, pipe sync,
// draw tile, tile size. A negative slot writes nothing.
s32 klpBind(void* ctx, KlmLeaf* leaf, s32 tex, s32 clampV, s32 /*alphaState*/) {
    const KlpBindCtx* c = static_cast<const KlpBindCtx*>(ctx);
    if (tex < 0 || c == nullptr) {
        return 0;
    }
    // 0x80000 clamps vertically and 0x200 horizontally. With both set, the draw tile's second word
    // is 0x00094250 instead of 0x00014050.
    const u64 clamp = (clampV ? 0x80000u : 0) + (tex < KLP_MAX_PICS && c->clampU[tex] ? 0x200u : 0);
    const u64 proxy = tex < KLP_MAX_PICS ? u64(reinterpret_cast<uintptr_t>(c->proxy[tex])) : 0;
    klmLeafEmit(leaf, 0xFD100000u, proxy);
    klmLeafEmit(leaf, 0xF5100000u, 0x07014000u + clamp + 0x50);
    klmLeafEmit(leaf, 0xE6000000u, 0);
    // Loads texels 0 to 0x3FF, which is 1024, or 32 x 32.
    klmLeafEmit(leaf, 0xF3000000u, 0x073FF100u);
    klmLeafEmit(leaf, 0xE7000000u, 0);
    klmLeafEmit(leaf, 0xF5101000u, 0x00014000u + clamp + 0x50);
    // The last texel in each direction is 31, stored in quarter texels: 31 x 4 is 0x7C.
    klmLeafEmit(leaf, 0xF2000000u, 0x0007C07Cu);
    return 0;
}

// Writes opaque and translucent triangles as two leaves, then joins them into one arena list
// behind a shared head that loads the matrix and resets the texture state. depth 0 leaves depth
// testing alone, 1 turns it on, 2 also clears the buffer first. Returns null when neither leaf
// wrote a triangle or an allocation failed.
Gfx_le* klpEmit(const KlmTri* tris, s32* opq, s32 nopq, s32* xlu, s32 nxlu, const KlmLeafParams* params,
                const Gfx_le* gmtx, s32* dropped, s32* verts, int depth) {
    KlmLeaf o, x;
    klmLeafInit(&o);
    klmLeafInit(&x);
    KlmLeafParams po = *params, px = *params;
    po.xlu = 0;
    px.xlu = 1;
    const s32 wo = klmLeafWrite(&o, tris, opq, nopq, &po, dropped);
    const s32 wx = klmLeafWrite(&x, tris, xlu, nxlu, &px, dropped);
    Gfx_le* out = nullptr;
    if (!o.oom && !x.oom && (wo || wx)) {
        // Six is exactly what depth 2 fills; depth 1 uses five and depth 0 four.
        Gfx_le head[6];
        int h = 0;
        head[h++] = *gmtx;
        if (depth == 2) {
            head[h++] = Gfx_le{0x44000000u, 0};
        }
        if (depth >= 1) {
            head[h++] = Gfx_le{0xB7000000u, 1};
        }
        head[h++] = Gfx_le{0xE7000000u, 0};
        head[h++] = Gfx_le{0xBA001001u, 0};
        head[h++] = Gfx_le{0xBB000001u, 0xFFFFFFFFu};
        Gfx_le* list = static_cast<Gfx_le*>(kelmArenaAlloc(u64(h + o.ncmd + x.ncmd + 1) * sizeof(Gfx_le)));
        // Asks for at least one vertex so that the request is not of zero size.
        KlmVtx* vtx =
            static_cast<KlmVtx*>(kelmArenaAlloc(u64(std::max(o.nvtx + x.nvtx, 1)) * sizeof(KlmVtx)));
        if (list != nullptr && vtx != nullptr) {
            std::memcpy(list, head, sizeof(Gfx_le) * size_t(h));
            klmLeafToGfx(&o, list + h, vtx);
            // The translucent leaf starts on top of the opaque leaf's end command, so that one
            // list runs through both. With a head of 4 and 10 opaque commands, the opaque leaf
            // fills 4 to 13 and the translucent one starts at 13.
            const int at = h + (o.ncmd > 0 ? o.ncmd - 1 : 0);
            if (x.ncmd > 0) {
                // Its vertices follow the opaque ones in the same block.
                klmLeafToGfx(&x, list + at, vtx + o.nvtx);
            } else {
                list[at] = Gfx_le{kEndDl, 0};
            }
            if (verts != nullptr) {
                *verts += o.nvtx + x.nvtx;
            }
            out = list;
        }
    }
    // The leaves are scratch memory and are released on success and failure alike; the joined list
    // lives in the arena.
    klmLeafFree(&o);
    klmLeafFree(&x);
    return out;
}

// Returns the body's list, or null when the caller should keep the console model. The record is
// complete only when a list comes back.
Gfx_le* klpBuild(const char* name, const Gfx_le* source, const ModelFileHeader* obj, KlpModel* rec) {
    return klpBuildIn(kelmDumpFiles(), name, source, obj, rec);
}

Gfx_le* klpBuildIn(const char* folder, const char* name, const Gfx_le* source, const ModelFileHeader* obj,
                   KlpModel* rec) {
    const int row = kelmpropsRow(name);
    if (row < 0 || folder == nullptr || rec == nullptr) {
        return nullptr;
    }
    // A missing placement is said once by the mesh build.
    KlPropMesh probe{};
    // Written as a negated test so that a scale that is not a number is refused along with zero
    // and negative ones.
    if (!(kelmpropsRowData(row)->scale > 0)) {
        kelmpropsBuildMesh(folder, row, &probe);
        return nullptr;
    }
    char path[1024];
    KlCaff c{};
    // snprintf returns the length it needed, so a result of sizeof path or more means the path was
    // cut short, and it is not opened.
    if (std::snprintf(path, sizeof path, "%s/new/%s/default.bin", folder, kelmpropsSource(row)) >=
            int(sizeof path) ||
        !klcaffOpen(&c, path)) {
        return nullptr;
    }
    // The container stays open through the build because the mesh and the pictures are read from
    // it.
    Gfx_le* list = klpBuildWith(&c, kelmpropsRowData(row), name, source, obj, rec);
    klcaffFree(&c);
    return list;
}

Gfx_le* klpBuildWith(const KlCaff* c, const KlPropRow* row, const char* name, const Gfx_le* source,
                     const ModelFileHeader* obj, KlpModel* rec) {
    if (c == nullptr || row == nullptr || name == nullptr || rec == nullptr) {
        return nullptr;
    }
    const bool gun = rec->gun != 0;
    const bool arm = gun && klpArmIs(name);
    // -1 means that no part clears the depth buffer; klpGunParts may set another value for a gun.
    rec->clearpart = -1;
    rec->hasround = 0;
    std::memset(rec->armvar, 0, sizeof rec->armvar);
    std::memset(rec->partvar, 0, sizeof rec->partvar);
    Build b;
    b.name = name;
    b.caff = c;
    if (kelmpropsBuildMeshFrom(c, row, &b.mesh) <= 0) {
        return nullptr;
    }
    // Fits the arm's mesh before any triangle is copied out of it. Without a fit the console model
    // stays.
    if (arm && !klpArmFit(obj, name, &b.mesh, nullptr)) {
        return nullptr;
    }
    {
        u32 cursor = 0;
        KlTex t;
        while (kltexNext(b.caff, &cursor, &t)) {
            b.texs.push_back(t);
        }
    }
    const int ntex = int(b.texs.size());
    // A blank entry past the real ones, so the table has storage even for a model without
    // pictures. ntex leaves it out, and range checks use ntex.
    b.texs.push_back(KlTex{});
    int maxOrd = 0;
    for (u32 t = 0; t < b.mesh.n; t++) {
        // One past the highest ordinal. An untextured triangle holds a negative value and adds
        // nothing.
        maxOrd = std::max(maxOrd, b.mesh.tex[t] + 1);
    }
    std::vector<int> picOf(size_t(maxOrd), -1);
    readPictures(name, b.mesh, b.texs, ntex, picOf, &b.pics);
    b.view = b.pics.view();
    for (int p = 0; p < b.pics.n; p++) {
        b.bind.proxy[p] = b.pics.proxy[p];
        b.bind.clampU[p] = b.pics.clampU[p];
    }

    // Step 5: the kept triangles, without a gun's muzzle flash, small pictures (the arm: its
    // pictures past the sleeves).
    std::vector<u8> flash(b.mesh.n, 0);
    // The arm is left out of the flash search; weapon props are searched although they are not
    // guns.
    if (((gun && !arm) || klpWeaponPropIs(name)) && b.mesh.ndraws > 0) {
        klpFlashDraws(&b.mesh, name, flash.data());
    }
    const bool launcher = gun && klpLauncherIs(name);
    for (u32 t = 0; t < b.mesh.n; t++) {
        const int ord = b.mesh.tex[t];
        const int p = ord >= 0 && ord < maxOrd ? picOf[size_t(ord)] : -1;
        // Drops triangles with no picture, with a picture that found no slot or could not be made,
        // and those of the muzzle flash.
        if (p < 0 || b.pics.proxy[p] == nullptr || flash[t]) {
            continue;
        }
        // The condition reads as two cases: the arm drops ordinals above 8, and any other gun
        // drops pictures of at most 64 in both width and height. A 64 x 128 picture stays.
        if (arm ? ord > 8 : gun && ord < ntex && b.texs[size_t(ord)].w <= 64 && b.texs[size_t(ord)].h <= 64) {
            continue;
        }
        int cls = 0;
        if (arm && ord >= 4 && ord <= 8) {
            // Ordinals 4 to 8 become classes 1 to 5.
            cls = ord - 3;
        } else if (launcher) {
            cls = roundTriangle(b.mesh, t) ? 1 : 0;
        }
        KlmTri tri{};
        std::memcpy(tri.pos, b.mesh.pos[t], sizeof tri.pos);
        std::memcpy(tri.uv, b.mesh.uv[t], sizeof tri.uv);
        for (int k = 0; k < 3; k++) {
            const u8* c = b.mesh.col[t][k];
            // The mesh stores red, green, blue, alpha and the triangle wants alpha on top: bytes
            // 10 20 30 FF become 0xFF102030.
            tri.argb[k] = u32(c[3]) << 24 | u32(c[0]) << 16 | u32(c[1]) << 8 | c[2];
        }
        tri.tex = s16(p);
        tri.blend = b.mesh.blend[t];
        // These three pushes must stay together, as the arrays are read by the same index.
        b.tris.push_back(tri);
        b.meshTri.push_back(int(t));
        b.cls.push_back(cls);
    }
    const s32 n = s32(b.tris.size());

    // Step 6: the gold and zorvic finishes.
    tintGun(b, gun, ntex);

    // Step 7: monitor screens.
    rec->screenfit = 0;
    // Runs before the grid is built, because it moves vertices that the classification compares.
    layScreens(b, source, obj, rec, ntex);

    // Step 8: classification.
    s32 backed = 0, fights = 0, decals = 0;
    {
        KlmGrid g;
        // If the grid cannot be built, the marks are skipped and their counts stay 0; the build
        // goes on.
        if (klmGridBuild(&g, b.tris.data(), n)) {
            backed = klmMarkBacked(b.tris.data(), n, &g, &b.view);
            fights = klmMarkFights(b.tris.data(), n, &g, &b.view);
            decals = klmMarkDecals(b.tris.data(), n, &g, &b.view);
        }
        klmGridFree(&g);
        klmClampCutouts(b.tris.data(), n, &b.view);
    }
    const int laid = layCutoutsOnce(b);
    // klpBind reads its own copy of clampU, so it is brought up to date here, after the last step
    // that changes it and before the first list is written.
    for (int p = 0; p < b.pics.n; p++) {
        b.bind.clampU[p] = b.pics.clampU[p];
    }

    // Step 10: opaque and translucent.
    for (s32 i = 0; i < n; i++) {
        (klmTexIsXlu(&b.view, b.tris[size_t(i)].tex) || klmTriFades(&b.view, &b.tris[size_t(i)]) ? b.xlu
                                                                                                 : b.opq)
            .push_back(i);
    }

    // Step 11: the body's matrix.
    Gfx_le gmtx{};
    // Also copies the matrix command into gmtx, which heads the body, glass, reflection and tint
    // lists.
    const int mtx = klpListMtx(source, &gmtx);
    if (mtx < 0) {
        // Up to four commands, never past the list's end.
        for (int i = 0; i < 4 && source != nullptr; i++) {
            sysLogPrintf(LOG_NOTE, "kelmprops:   gdl[%d] %016llx %016llx", i,
                         (unsigned long long)source[i].w0, (unsigned long long)source[i].w1);
            if (((source[i].w0 >> 24) & 0xFF) == 0xB8) {
                break;
            }
        }
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: no G_MTX before the first G_VTX; kept console", name);
        return nullptr;
    }

    // Step 12: moving parts.
    KlpParts parts{};
    b.part.assign(size_t(n), 0);
    int across = 0, onParts = 0;
    int clearpart = -1;
    if (gun) {
        std::vector<int> meshPart(b.mesh.n, 0);
        // Fills one part number per mesh triangle. A gun whose groups match no bone is not drawn
        // in HD at all.
        if (klpGunParts(obj, name, &b.mesh, &parts, meshPart.data(), &clearpart) == 0) {
            sysLogPrintf(LOG_NOTE, "kelmprops: %s: no bone found a group of the model; kept console (D1002)",
                         name);
            return nullptr;
        }
        rec->clearpart = clearpart;
        for (s32 i = 0; i < n; i++) {
            // Goes from the kept triangle to its mesh triangle and from there to the part.
            const int p = meshPart[size_t(b.meshTri[size_t(i)])];
            b.part[size_t(i)] = p;
            if (p > 0) {
                for (int k = 0; k < 3; k++) {
                    for (int a = 0; a < 3; a++) {
                        // The part's own matrix places it, so its corners are made relative to the
                        // part's origin: z 120 with the origin at 100 becomes 20. This has to
                        // follow the classification, which needs the triangles in one shared
                        // space.
                        b.tris[size_t(i)].pos[k][a] -= parts.origin[p - 1][a];
                    }
                }
            }
        }
    } else {
        const int leaves = std::strcmp(name, "Pdoor_eyelidZ") == 0 || std::strcmp(name, "Pdoor_irisZ") == 0;
        klpFindParts(obj, mtx, &b.mesh, &parts, leaves);
    }
    if (!gun && parts.n > 0) {
        std::vector<int> meshPart(b.mesh.n, 0);
        // Triangles spanning several parts are counted in across and stay on the body.
        klpSplitTriangles(&parts, &b.mesh, meshPart.data(), &across);
        for (s32 i = 0; i < n; i++) {
            const int p = meshPart[size_t(b.meshTri[size_t(i)])];
            b.part[size_t(i)] = p;
            if (p > 0) {
                onParts++;
                for (int k = 0; k < 3; k++) {
                    for (int a = 0; a < 3; a++) {
                        b.tris[size_t(i)].pos[k][a] -= parts.origin[p - 1][a];
                    }
                }
            }
        }
    }

    // Step 13: glass panes alone, fading with the game's pane opacity.
    std::vector<s32> bodyXlu;
    std::vector<s32> glass;
    for (s32 i : b.xlu) {
        // Panes on a moving part stay in that part's list, since the glass list is drawn under the
        // body's matrix.
        if (b.part[size_t(i)] == 0 && b.cls[size_t(i)] == 0) {
            (b.pics.glass[b.tris[size_t(i)].tex] ? glass : bodyXlu).push_back(i);
        }
    }
    rec->glassgdl = nullptr;
    if (!noGlassFade() && !glass.empty()) {
        rec->glassgdl = b.emit({}, glass, gmtx, kCcGlass);
        if (rec->glassgdl != nullptr) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmprops: %s: %d glass pane triangles in a list of their own, fading with the game's pane "
                "opacity (D1017)",
                name, int(glass.size()));
        }
    }
    // Reached when fading is off, there are no panes, or the list could not be written. The panes
    // return to the body, and the sort restores their old place: {1, 4} with pane 2 becomes {1, 2,
    // 4}.
    if (rec->glassgdl == nullptr) {
        bodyXlu.insert(bodyXlu.end(), glass.begin(), glass.end());
        std::sort(bodyXlu.begin(), bodyXlu.end());
    }

    // Step 14: reflections (their copies come after every ordinary triangle).
    buildReflection(b, gmtx, rec, ntex);

    // Step 15: the body and the parts.
    std::vector<s32> bodyOpq;
    for (s32 i : b.opq) {
        // Sleeves and the loaded round have a class above 0 and are kept out of the body as well
        // as out of the part lists.
        if (b.part[size_t(i)] == 0 && b.cls[size_t(i)] == 0) {
            bodyOpq.push_back(i);
        }
    }
    // A gun draws over the world with its own depth; the part drawn first clears it.
    Gfx_le* body = b.emit(bodyOpq, bodyXlu, gmtx, kCcTexShade, gun ? 1 : 0);
    // A gun's triangles usually all ride on its parts; its body list is never drawn, so an
    // empty one is no failure.
    if (body == nullptr && gun && bodyOpq.empty() && bodyXlu.empty()) {
        body = static_cast<Gfx_le*>(kelmArenaAlloc(sizeof(Gfx_le)));
        if (body != nullptr) {
            *body = Gfx_le{kEndDl, 0};
        }
    }
    if (body == nullptr) {
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: leaf build failed; kept console", name);
        return nullptr;
    }
    rec->nparts = 0;
    for (int p = 1; p <= parts.n; p++) {
        std::vector<s32> o = b.ofPart(b.opq, p, 0), x = b.ofPart(b.xlu, p, 0);
        // On a gun, the part named by clearpart clears the depth buffer and the others only test
        // against it. A part with no triangles gives a null list but is still recorded, so that
        // entry p - 1 keeps matching its matrix and node.
        Gfx_le* list = b.emit(o, x, parts.cmd[p - 1], kCcTexShade, !gun ? 0 : p - 1 == clearpart ? 2 : 1);
        if (rec->nparts < KLP_MAX_PARTS) {
            rec->partmtx[rec->nparts] = parts.mtx[p - 1];
            rec->partnode[rec->nparts] = parts.node[p - 1];
            rec->partgdl[rec->nparts] = list;
            rec->nparts++;
        }
    }

    // Step 17: the arm's sleeves and the launcher's round, in lists of their own.
    if (arm) {
        // Must follow the loop above, since both builders chain onto the part lists it stored.
        buildSleeves(b, parts, rec);
    } else if (launcher) {
        buildRound(b, parts, rec);
    }

    // Step 16: tinted panes also drawn in the far grey.
    rec->tintgdl = nullptr;
    if (!gun && !noTint()) {
        int all = 0, inOpq = 0;
        for (s32 i : b.opq) {
            // Counted for the log alone: tinted panes among the opaque triangles get no grey list.
            inOpq += b.pics.tinted[b.tris[size_t(i)].tex];
        }
        std::vector<s32> tint;
        for (s32 i : b.xlu) {
            if (b.pics.tinted[b.tris[size_t(i)].tex]) {
                all++;
                // Panes on moving parts are counted but not drawn again, because this list runs
                // under the body's matrix.
                if (b.part[size_t(i)] == 0) {
                    tint.push_back(i);
                }
            }
        }
        all += inOpq;
        if (all > 0) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmprops: %s: %d tinted-pane triangles (%d in the opaque leaf, %d translucent) (D1017)",
                name, all, inOpq, all - inOpq);
        }
        Gfx_le* list = tint.empty() ? nullptr : b.emit({}, tint, gmtx, kCcTint);
        Gfx_le* wrap = list != nullptr ? static_cast<Gfx_le*>(kelmArenaAlloc(3 * sizeof(Gfx_le))) : nullptr;
        if (wrap != nullptr) {
            // Sets the environment colour, which stays in force for the list called next.
            wrap[0] = Gfx_le{0xFB000000u, 0x161514FFu};
            wrap[1] = Gfx_le{kDl, u64(reinterpret_cast<uintptr_t>(list))};
            wrap[2] = Gfx_le{kEndDl, 0};
            rec->tintgdl = wrap;
            int cmds = 0, tcmds = 0;
            countList(list, &cmds, &tcmds);
            sysLogPrintf(LOG_NOTE,
                         "kelmprops: %s: %d tinted-pane triangles also drawn as the far grey: %d commands, "
                         "%d triangle "
                         "commands (D1017)",
                         name, int(tint.size()), cmds, tcmds);
        }
    }

    // Step 18: what was built.
    if (!gun && parts.n > 0) {
        int m4[4];
        for (int k = 0; k < 4; k++) {
            // The log line prints four matrices; unused places show -1.
            m4[k] = k < parts.n ? parts.mtx[k] : -1;
        }
        sysLogPrintf(
            LOG_NOTE,
            "kelmprops: %s: %d moving parts (matrices %d %d %d %d...), %d triangles on them, %d across parts "
            "kept on the body, %d bones unhosted (D937)",
            name, parts.n, m4[0], m4[1], m4[2], m4[3], onParts, across, parts.unhosted);
    }
    if (laid > 0) {
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: %d cut-out pictures laid once, sampled clamped (D938)", name,
                     laid);
    }
    int nopq = 0, ncut = 0, nblend = 0;
    for (int p = 0; p < b.pics.n; p++) {
        (b.pics.cls[p] == 0 ? nopq : b.pics.cls[p] == 1 ? ncut : nblend)++;
    }
    sysLogPrintf(
        LOG_NOTE,
        "kelmprops: %s -> HD (%d verts, uv 1/%.0f, %d pictures: %d opaque %d cut-out %d blended; %d decal %d "
        "backed %d fights, %d opaque + %d translucent tris, %d dropped)",
        name, b.verts, b.mesh.uvscale, b.pics.n, nopq, ncut, nblend, decals, backed, fights,
        int(b.opq.size()), int(b.xlu.size()), b.dropped);
    // The glass, reflection, tint and part lists are not called from the body; the caller finds
    // them in the record.
    return body;
}
