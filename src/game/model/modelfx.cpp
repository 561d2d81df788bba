// Generated geometry of the model walk: rotating textures, muzzle flashes, ground shadows and
// tube strips. Every step reads outside input (the model file and the instance's words), so
// counts and indexes are checked before they are followed; a step that cannot draw leaves its
// node out and the rest of the model draws as usual.
#include "game/model/modelfx.h"

#include <cmath>
#include <cstdint>

#include "PR/gu.h"
#include "base/random.h"
#include "base/system.h"
#include "game/math/matrix.h"
#include "game/math/trig.h"
#include "game/model/modeldraw.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/tex/texselect.h"

ModelVtxAllocator vtxallocator = nullptr;
s32 D_800363F0 = 80;

// Flash quad: opaque white. Shadow quad: white, its alpha set per draw.
Vertex D_800363E0 = {{{0, 0, 0}}, 0, {{0, 0}}, {{255, 255, 255, 255}}};
Vertex D_800363F8 = {{{0, 0, 0}}, 0, {{0, 0}}, {{255, 255, 255, 0}}};

namespace {

constexpr f32 kTwoPi = 6.2831855f;

constexpr u32 kMoveWordSegment = 0xBC000006;
constexpr u32 kSetGeometryMode = 0xB7000000;
constexpr u32 kCullBack = 0x2000;
constexpr u32 kSetFogColor = 0xF8000000;
constexpr u32 kCallList = 0x06000000;
constexpr u32 kLoadModelView = 0x01020040;
constexpr u32 kLoadFourVertices = 0x04300040;
constexpr u32 kLoadTwoVertices = 0x04100020;
constexpr u32 kTri1 = 0xBF000000;
constexpr u32 kQuad = 0xB1000002;
constexpr u32 kQuadIndexes = 0x3210;

// A tube strip loads at most the renderer's 16 vertex slots; two of them are the pinned pair.
constexpr s32 kTubeMaxStrip = 16;
// Commands one child-list entry may append at most (an image selection is the largest).
constexpr s32 kTubeEntryCommands = 48;
constexpr u8 kNoImage = 255;

Gfx_le* put(Gfx_le* g, u64 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// Address words of the commands: memory below 4 GiB is named by its console address, which
// is the pointer's value; anything else by its host address, which the renderer also reads.
u64 addrWord(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

Gfx_le* segment(Gfx_le* g, u32 seg, u64 base) {
    return put(g, kMoveWordSegment | (seg * 4) << 8, base);
}

// The vertex coordinate of a computed value: truncated toward zero; values a 16-bit
// coordinate cannot hold saturate and NaN gives 0, so a degenerate matrix cannot wrap a
// corner across the screen.
s16 coordOf(f32 v) {
    if (!(v == v)) {
        return 0;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    if (v >= 32767.0f) {
        return 32767;
    }
    return static_cast<s16>(static_cast<s32>(v));
}

// The frame's vertices, or null (the JP program names the step when there is no allocator).
Vertex* takeVertices(const char* who, s32 count) {
    if (!vtxallocator) {
        if constexpr (!kRegion.pal) {
            osSyncPrintf("%s: no vtx allocator!\n", who);
        }
        return nullptr;
    }
    return vtxallocator(count);
}

// Texture coordinates of a picture turned by a random angle about (centre, centre):
// `radius` scales the 16-bit sine, the corners go round in the flash's and flicker's order.
void turnedCorners(Vertex* v, s32 centre, s32 radius) {
    const u16 angle = static_cast<u16>(randomGetNext() << 10);
    const s32 c = (coss(angle) * radius * 181) >> 18;
    const s32 s = (sins(angle) * radius * 181) >> 18;
    v[0].s = static_cast<s16>(centre - c);
    v[0].t = static_cast<s16>(centre - s);
    v[1].s = static_cast<s16>(centre + s);
    v[1].t = static_cast<s16>(centre - c);
    v[2].s = static_cast<s16>(centre + c);
    v[2].t = static_cast<s16>(centre + s);
    v[3].s = static_cast<s16>(centre - s);
    v[3].t = static_cast<s16>(centre + c);
}

// The quad both flash and shadow end with: back faces culled, the node's matrix, the four
// vertices and the quad.
Gfx_le* quad(Gfx_le* g, Mtxf* mtx, Vertex* v) {
    g = put(g, kSetGeometryMode, kCullBack);
    g = put(g, kLoadModelView, addrWord(mtx));
    g = put(g, kLoadFourVertices, addrWord(v));
    return put(g, kQuad, kQuadIndexes);
}

f32 dot(const f32* column, const coord3d& u) {
    return column[0] * u.x + column[1] * u.y + column[2] * u.z;
}

s32 wrap(s32 x, s32 n) {
    const s32 r = x % n;
    return r < 0 ? r + n : r;
}

ModelRwData* slotOf(Model* inst, ModelNode* node) {
    return static_cast<ModelRwData*>(modelGetNodeRwData(inst, node));
}

// The first vertex entry of a child table: its first vertex index, or -1 when the table has
// none before its end or before an entry of unknown type.
s32 firstStripVertex(const ModelRoData_Child& table) {
    if (!table.Entries) {
        return -1;
    }
    for (u32 e = 0; e < table.NumEntries; e++) {
        const ModelRoData_Child_Entry& entry = table.Entries[e];
        if (entry.Type == MODELNODE_CHILD_VTX) {
            return entry.vtx.VtxIndex;
        }
        if (entry.Type != MODELNODE_CHILD_IMAGE && entry.Type != MODELNODE_CHILD_TRI) {
            return -1;
        }
    }
    return -1;
}

struct TubeChoice {
    s32 reference;
    bool swap;
};

// Which of the partner's strips pins this strip's first two vertices, and whether the pair
// is crossed: d is how far round the two picture indexes are from each other.
TubeChoice tubeReference(s32 n, s32 own, s32 partner, bool firstCase) {
    const s32 d = firstCase ? wrap(own - partner, n) : wrap(partner - own, n);
    s32 r = firstCase ? partner : own;
    bool swap = false;
    if (d >= 2 && d <= 3) {
        r = wrap(r + 1, n);
        swap = true;
    } else if (d >= 4 && d <= 6) {
        r = wrap(r - (8 - d) / 2, n);
    } else if (d >= 10 && d <= 12) {
        r = wrap(r - 4 + d / 2, n);
    } else if (d >= 13 && d <= 14) {
        r = wrap(r - 1, n);
        swap = true;
    } else {
        swap = d < 7 || d > 9;
    }
    return {r, swap};
}

} // namespace

void set_vtxallocator(ModelVtxAllocator allocator) {
    vtxallocator = allocator;
}

void sub_GAME_7F073FC8(s32 alpha) {
    D_800363F0 = alpha;
}

void dorottex(ModelRenderData* rd, ModelNode* node) {
    ModelRoData_DisplayListPrimaryRecord& rec = node->Data->DisplayListPrimary;
    if (!rec.Primary) {
        return;
    }
    // A count the file cannot mean (none, or more quads than the loader lets a table hold).
    const s32 quads = rec.numVertices;
    if (quads <= 0 || quads > 0x4000 || !rec.Vertices) {
        return;
    }
    Vertex* v = takeVertices("dorottex", quads * 4);
    if (!v) {
        return;
    }
    Gfx_le* g = rd->gdl;
    g = segment(g, 4, addrWord(v));
    g = segment(g, 5, addrWord(rec.BaseAddr));
    g = put(g, kSetFogColor, 0);
    g = put(g, kCallList, rec.Primary);
    rd->gdl = g;

    for (s32 i = 0; i < quads; i++) {
        const Vertex* src = rec.Vertices + i * 4;
        Vertex* dst = v + i * 4;
        for (s32 j = 0; j < 4; j++) {
            dst[j] = src[j];
        }
        turnedCorners(dst, 512, 32);
        // A random shrink of up to a quarter and a random one-step turn of the corners.
        const s32 k = static_cast<s32>(randomGetNext() >> 31);
        const s32 f = 65536 - static_cast<s32>(randomGetNext() & 0x3FFF);
        for (s32 j = 0; j < 4; j++) {
            const coord16& from = src[(k + j) % 4].coord;
            for (s32 a = 0; a < 3; a++) {
                dst[j].coord.s[a] = static_cast<s16>((from.s[a] * f) >> 16);
            }
        }
    }
}

void dogfnegx(ModelRenderData* rd, Model* inst, ModelNode* node) {
    ModelRoData_GunfireRecord& rec = node->Data->Gunfire;
    ModelRwData* rw = slotOf(inst, node);
    if (!(rd->flags & 2) || !rw || rw->Gunfire.visible == 0) {
        return;
    }
    Mtxf* t = modelFindNodeMtx(inst, node, 0);
    if (!t) {
        return;
    }
    Vertex* v = takeVertices("dogfnegx", 4);
    if (!v) {
        return;
    }

    // The direction from the muzzle toward the eye, in the node's scaled axes.
    coord3d p;
    matrix_4x4_transform_vector(t, &rec.Offset, &p);
    const f32 len = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
    coord3d u;
    if (len == 0) {
        u = {{0, 0, 1 / inst->scale}};
    } else {
        const f32 k = len * inst->scale;
        u = {{-p.x / k, -p.y / k, -p.z / k}};
    }
    const f32 theta = game::acosf(dot(t->m[1], u));
    const f32 sinTheta = sinf(theta);
    // Seen straight along the node's second axis the azimuth has no meaning: take 0.
    f32 phi = sinTheta != 0 ? game::acosf(-dot(t->m[2], u) / sinTheta) : 0;
    if (dot(t->m[0], u) > 0) {
        phi = kTwoPi - phi;
    }

    const f32 grow = static_cast<f32>(randomGetNext() & 0x7F) / 256.0f + 0.75f;
    const f32 w = rec.Size.x * grow;
    const f32 h = rec.Size.y * grow;
    const f32 d = rec.Size.z * grow;
    const f32 cosTheta = cosf(theta);
    const f32 sinPhi = sinf(phi);
    const f32 cosPhi = cosf(phi);
    const f32 a = cosPhi * w / 2;
    const f32 k = cosTheta * sinPhi * w / 2;
    const f32 c = sinPhi * d / 2;
    const f32 e = cosTheta * cosPhi * d / 2;
    const f32 gy = sinTheta * h / 2;
    const f32 cx = rec.Offset.x - w / 2;
    const f32 oy = rec.Offset.y;
    const f32 oz = rec.Offset.z;
    const f32 corners[4][3] = {
        {cx - a - k, oy - gy, oz + c - e},
        {cx - a + k, oy + gy, oz + c + e},
        {cx + a + k, oy + gy, oz - c + e},
        {cx + a - k, oy - gy, oz - c - e},
    };
    for (s32 i = 0; i < 4; i++) {
        v[i] = D_800363E0;
        for (s32 j = 0; j < 3; j++) {
            v[i].coord.s[j] = coordOf(corners[i][j]);
        }
    }

    Gfx_le* g = segment(rd->gdl, 5, rec.BaseAddr);
    if (rec.Image) {
        turnedCorners(v, rec.Image->width * 16, rec.Image->width);
        texSelect(&g, rec.Image, 4, rd->zbufferenabled, 2);
    } else {
        texSelect(&g, nullptr, 1, rd->zbufferenabled, 2);
    }
    rd->gdl = quad(g, t, v);
}

void doshadow(ModelRenderData* rd, Model* inst, ModelNode* node) {
    ModelRoData_ShadowRecord& rec = node->Data->Shadow;
    if (D_800363F0 < 1 || !(rd->flags & 2)) {
        return;
    }
    // The shadow follows the ground under a header node; any other node has no ground.
    ModelNode* header = rec.Header;
    if (!header || modelNodeKind(header) != MODELNODE_OPCODE_HEADER) {
        return;
    }
    ModelRwData* hs = slotOf(inst, header);
    Mtxf* mtx = modelFindNodeMtx(inst, node, 0);
    if (!hs || !mtx) {
        return;
    }
    const f32 height = hs->Header.pos.y - hs->Header.ground;
    s32 alpha = D_800363F0;
    if (rd->PropType == 3 || rd->PropType == 8) {
        alpha = alpha * static_cast<s32>(rd->envcolour & 0xFF) / 255;
    }
    f32 sx, sz;
    if (height < 50) {
        sx = rec.size.x * 1.25f;
        sz = rec.size.y * 1.25f;
    } else if (height > 300) {
        sx = 0;
        sz = 0;
    } else {
        sx = rec.size.x * (300 - height) / 200;
        sz = rec.size.y * (300 - height) / 200;
    }
    // Just above the ground when the depth buffer compares, so the floor does not hide it.
    const s16 y = coordOf((rd->zbufferenabled ? 2 - height : -height) / inst->scale);

    Vertex* v = takeVertices("doshadow", 4);
    if (!v) {
        return;
    }
    const f32 xs[4] = {rec.pos.x - sx, rec.pos.x - sx, rec.pos.x + sx, rec.pos.x + sx};
    const f32 zs[4] = {rec.pos.y - sz, rec.pos.y + sz, rec.pos.y + sz, rec.pos.y - sz};
    for (s32 i = 0; i < 4; i++) {
        v[i] = D_800363F8;
        v[i].a = static_cast<u8>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
        v[i].coord.x = coordOf(xs[i]);
        v[i].coord.y = y;
        v[i].coord.z = coordOf(zs[i]);
    }

    Gfx_le* g = segment(rd->gdl, 5, addrWord(rec.BaseAddr));
    if (rec.image) {
        const s16 smax = static_cast<s16>(rec.image->width * 32 - 1);
        const s16 tmax = static_cast<s16>(rec.image->height * 32 - 1);
        v[1].s = smax;
        v[2].s = smax;
        v[2].t = tmax;
        v[3].t = tmax;
        texSelect(&g, rec.image, 4, rd->zbufferenabled, 2);
    } else {
        texSelect(&g, nullptr, 1, rd->zbufferenabled, 2);
    }
    rd->gdl = quad(g, mtx, v);
}

void dotube(ModelRenderData* rd, Model* inst, ModelNode* node) {
    if (!(rd->flags & 1)) {
        return;
    }
    ModelRoData_Op07Record& own = node->Data->Op07;
    const bool firstCase = own.unk00 != nullptr;
    ModelNode* partnerNode = firstCase ? own.unk00 : own.unk04;
    // Without a partner tube there is nothing to bend toward.
    if (!partnerNode || modelNodeKind(partnerNode) != MODELNODE_OPCODE_OP07) {
        return;
    }
    ModelRoData_Op07Record& partner = partnerNode->Data->Op07;
    ModelRwData* ownSlot = slotOf(inst, node);
    ModelRwData* partnerSlot = slotOf(inst, partnerNode);
    const s32 n = own.NumChildren;
    if (!ownSlot || !partnerSlot || n <= 0 || !own.Children) {
        return;
    }
    const s32 i = ownSlot->Op07.index;
    const s32 j = partnerSlot->Op07.index;
    if (i < 0 || i >= n) {
        return;
    }
    const TubeChoice choice = tubeReference(n, i, wrap(j, n), firstCase);
    // The strip the pair is pinned to: the partner's in the first case, our own otherwise.
    const ModelRoData_Op07Record& pinned = firstCase ? partner : own;
    if (choice.reference >= pinned.NumChildren || !pinned.Children || !pinned.Vertices) {
        return;
    }
    const s32 w = firstStripVertex(pinned.Children[choice.reference]);
    Mtxf* bend = modelFindNodeMtx(inst, firstCase ? node : partnerNode, MODELGROUP_MTX_HAS_MATRIX2);
    Mtxf* main = modelFindNodeMtx(inst, node, 0);
    if (!bend || !main) {
        return;
    }

    Gfx_le* g = segment(rd->gdl, 5, addrWord(own.BaseAddr));
    const ModelRoData_Child& list = own.Children[i];
    for (u32 e = 0; list.Entries && e < list.NumEntries; e++) {
        if (!modelGdlHasRoom(g, kTubeEntryCommands)) {
            break; // the frame's list is full
        }
        const ModelRoData_Child_Entry& entry = list.Entries[e];
        if (entry.Type == MODELNODE_CHILD_IMAGE) {
            const u8 index = entry.image.ImageIndex;
            if (index != kNoImage && !own.Images) {
                break;
            }
            texSelect(&g, index == kNoImage ? nullptr : &own.Images[index], 1, rd->zbufferenabled, 2);
        } else if (entry.Type == MODELNODE_CHILD_TRI) {
            const u32 a = entry.tri.Index[0] * 10u;
            const u32 b = entry.tri.Index[1] * 10u;
            const u32 c = entry.tri.Index[2] * 10u;
            g = put(g, kTri1, (a & 0xFF) << 16 | (b & 0xFF) << 8 | (c & 0xFF));
        } else if (entry.Type == MODELNODE_CHILD_VTX) {
            const s32 count = entry.vtx.unk01;
            const s32 first = entry.vtx.VtxIndex;
            // A strip needs its pinned pair and fits the renderer's vertex slots.
            if (count < 2 || count > kTubeMaxStrip || !own.Vertices) {
                break;
            }
            Vertex* pair = takeVertices("dotube", 2);
            if (!pair) {
                break;
            }
            pair[0] = own.Vertices[first];
            pair[1] = own.Vertices[first + 1];
            if (w >= 0) {
                const Vertex* src = pinned.Vertices + w;
                const bool swap = firstCase && choice.swap;
                pair[0].coord = src[swap ? 1 : 0].coord;
                pair[1].coord = src[swap ? 0 : 1].coord;
            }
            g = put(g, kLoadModelView, addrWord(bend));
            g = put(g, kLoadTwoVertices, addrWord(pair));
            g = put(g, kLoadModelView, addrWord(main));
            if (count > 2) {
                const u32 rest = static_cast<u32>(count - 2);
                const u32 w0 = 0x04020000u | ((rest - 1) << 20 & 0xFD0000) | (rest << 4 & 0xFFFF);
                g = put(g, w0, addrWord(own.Vertices + first + 2));
            }
        } else {
            break; // an entry of unknown type ends the list
        }
    }
    rd->gdl = g;
}
