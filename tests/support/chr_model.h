#pragma once
// A character model built in memory node by node (header, groups placed so the rig finds each
// joint, display-list nodes, a neck stub, a head node), and hand-made HD meshes. Header-only:
// it uses the region's model layout, which the including test or harness links.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "chr_kit.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"

namespace klct {

struct ChrModel {
    ModelFileHeader hdr{};
    std::deque<ModelNode> nodes;
    std::deque<ModelRoData> recs;
    std::deque<std::vector<Gfx_le>> lists;
    std::deque<std::vector<Vertex>> verts;

    ModelNode* add(u16 op, ModelNode* parent) {
        nodes.emplace_back();
        ModelNode* n = &nodes.back();
        std::memset(n, 0, sizeof *n);
        n->Opcode = op;
        recs.emplace_back();
        std::memset(&recs.back(), 0, sizeof(ModelRoData));
        n->Data = &recs.back();
        n->Parent = parent;
        if (!parent) {
            hdr.RootNode = n;
        } else if (!parent->Child) {
            parent->Child = n;
        } else {
            ModelNode* c = parent->Child;
            while (c->Next) {
                c = c->Next;
            }
            c->Next = n;
            n->Prev = c;
        }
        return n;
    }
    ModelNode* header(s16 mtx) {
        ModelNode* n = add(MODELNODE_OPCODE_HEADER, nullptr);
        n->Data->Header.MatrixIndex = mtx;
        return n;
    }
    ModelNode* group(ModelNode* parent, float x, float y, float z, s16 mtx) {
        ModelNode* n = add(MODELNODE_OPCODE_GROUP, parent);
        n->Data->Group.Origin = coord3d{{x, y, z}};
        n->Data->Group.MatrixIDs[0] = mtx;
        return n;
    }
    // A display-list node whose primary list is the given commands (host memory, no base).
    ModelNode* dl(ModelNode* parent, std::vector<Gfx_le> list, std::vector<Vertex> v = {}) {
        ModelNode* n = add(MODELNODE_OPCODE_DLCOLLISION, parent);
        lists.push_back(std::move(list));
        verts.push_back(std::move(v));
        n->Data->DisplayListCollision.Primary = reinterpret_cast<u64>(lists.back().data());
        n->Data->DisplayListCollision.Vertices = verts.back().empty() ? nullptr : verts.back().data();
        n->Data->DisplayListCollision.numVertices = s16(verts.back().size());
        return n;
    }
    ModelNode* head(ModelNode* parent) { return add(MODELNODE_OPCODE_HEAD, parent); }
};

// Matrix numbers of the standard skeleton: header 0, then one per joint in table order but
// SKEL_POSITION (which shares the base's).
enum : s16 {
    M_HDR = 0,
    M_BASE = 1,
    M_BACK = 2,
    M_NECK = 3,
    M_LSH = 4,
    M_LEL = 5,
    M_LWR = 6,
    M_RSH = 7,
    M_REL = 8,
    M_RWR = 9,
    M_LHIP = 10,
    M_LKN = 11,
    M_LAN = 12,
    M_RHIP = 13,
    M_RKN = 14,
    M_RAN = 15,
};

struct Skeleton {
    ModelNode *root, *base, *back, *neck, *lsh, *lel, *lwr, *rsh, *rel, *rwr, *lhip, *lkn, *lan, *rhip, *rkn,
        *ran;
};

// The standard skeleton; rest positions (model space) in the comments.
inline Skeleton standardSkeleton(ChrModel& m) {
    Skeleton s{};
    s.root = m.header(M_HDR);
    s.base = m.group(s.root, 0, 0, 0, M_BASE);     // (0 0 0)
    s.back = m.group(s.base, 0, 100, 0, M_BACK);   // (0 100 0)
    s.neck = m.group(s.back, 0, 150, 0, M_NECK);   // (0 250 0)
    s.lsh = m.group(s.back, 60, 120, 0, M_LSH);    // (60 220 0)
    s.lel = m.group(s.lsh, 40, 0, 0, M_LEL);       // (100 220 0)
    s.lwr = m.group(s.lel, 40, 0, 0, M_LWR);       // (140 220 0)
    s.rsh = m.group(s.back, -60, 120, 0, M_RSH);   // (-60 220 0)
    s.rel = m.group(s.rsh, -40, 0, 0, M_REL);      // (-100 220 0)
    s.rwr = m.group(s.rel, -40, 0, 0, M_RWR);      // (-140 220 0)
    s.lhip = m.group(s.base, 40, -10, 0, M_LHIP);  // (40 -10 0)
    s.lkn = m.group(s.lhip, 5, -100, 0, M_LKN);    // (45 -110 0)
    s.lan = m.group(s.lkn, 5, -100, 0, M_LAN);     // (50 -210 0)
    s.rhip = m.group(s.base, -40, -10, 0, M_RHIP); // (-40 -10 0)
    s.rkn = m.group(s.rhip, -5, -100, 0, M_RKN);   // (-45 -110 0)
    s.ran = m.group(s.rkn, -5, -100, 0, M_RAN);    // (-50 -210 0)
    m.hdr.numMatrices = 16;
    return s;
}

// The standard skeleton's rest positions by joint.
inline const float (*standardJoints())[3] {
    return tst::kChrStandardJoints;
}

inline Gfx_le mtxCmd(int m) {
    return Gfx_le{0x01000040u, u64(0x03000000u + u32(m) * 64)};
}

// A list command's opcode (its top byte).
inline u32 cmdOp(const Gfx_le& g) {
    return u32(g.w0 >> 24) & 0xFF;
}

// Commands in a list with its end command; a list with no end within 200000 stops there.
inline int listLength(const Gfx_le* list) {
    int n = 0;
    while (n < 200000 && cmdOp(list[n]) != 0xB8) {
        n++;
    }
    return n + 1;
}

// A KlMesh of hand-made triangles (owned here; freed by the destructor).
struct Mesh {
    KlMesh m{};
    explicit Mesh(u32 n) {
        m.n = m.cap = n;
        const size_t c = n ? n : 1;
        m.pos = static_cast<float(*)[3][3]>(std::calloc(c, sizeof *m.pos));
        m.uv = static_cast<float(*)[3][2]>(std::calloc(c, sizeof *m.uv));
        m.tex = static_cast<s32*>(std::calloc(c, sizeof *m.tex));
        m.draw = static_cast<u32*>(std::calloc(c, sizeof *m.draw));
        m.vi = static_cast<u32(*)[3]>(std::calloc(c, sizeof *m.vi));
        m.bone4 = static_cast<s16(*)[3][4]>(std::calloc(c, sizeof *m.bone4));
        m.weight4 = static_cast<u8(*)[3][4]>(std::calloc(c, sizeof *m.weight4));
        for (u32 t = 0; t < n; t++) {
            for (int k = 0; k < 3; k++) {
                m.vi[t][k] = t * 3 + u32(k);
                for (int b = 0; b < 4; b++) {
                    m.bone4[t][k][b] = -1;
                }
            }
        }
    }
    ~Mesh() {
        std::free(m.pos);
        std::free(m.uv);
        std::free(m.tex);
        std::free(m.draw);
        std::free(m.vi);
        std::free(m.bone4);
        std::free(m.weight4);
    }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // Every corner of triangle t on one bone with full weight.
    void bone(u32 t, int b) {
        for (int k = 0; k < 3; k++) {
            m.bone4[t][k][0] = s16(b);
            m.weight4[t][k][0] = 255;
        }
    }
    void bones(const std::vector<const char*>& names, const float (*bind)[3]) {
        m.nbones = m.nbonenames = int(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            std::strncpy(m.bonename[i], names[i], 31);
            std::memcpy(m.bind[i], bind[i], sizeof m.bind[i]);
        }
    }
};

// Bone names in joint order (bone i is joint i).
inline std::vector<const char*> jointNames() {
    std::vector<const char*> v;
    for (int j = 0; j < KLC_JOINTS; j++) {
        v.push_back(kelmChrSkelName(j));
    }
    return v;
}

// A record whose build arrays (never freed by the program) are freed with it.
struct Rec {
    KlcBody e{};
    Rec() = default;
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
    ~Rec() {
        std::free(e.sb);
        std::free(e.vm);
        std::free(e.vw);
        std::free(e.skinned);
        std::free(e.bsrc);
        std::free(e.tmpl);
        std::free(e.list);
        std::free(e.hwb);
    }
};

// A neck stub under the neck: 16 vertices in two rings of radius 10 at heights 0 and 20.
inline ModelNode* neckStub(ChrModel& model, const Skeleton& s) {
    std::vector<Vertex> v(16);
    for (int i = 0; i < 16; i++) {
        const double a = (i % 8) * 3.14159265358979 / 4;
        v[size_t(i)].coord.x = s16(std::lround(10 * std::sin(a)));
        v[size_t(i)].coord.z = s16(std::lround(10 * std::cos(a)));
        v[size_t(i)].coord.y = s16(i < 8 ? 0 : 20);
    }
    return model.dl(s.neck, {{0x01000040, 0x030000C0}, {0x04F00100, 0x04000000}, {0xB8000000, 0}}, v);
}

} // namespace klct
