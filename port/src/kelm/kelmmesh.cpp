// The render-stream replay. Every value read from the container is checked against its section:
// a damaged record, descriptor or index only drops the draw or triangle concerned.
#include "kelm/kelmmesh.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/system.h"
#include "kelm/kelmtex.h"

// Turns the big-endian render stream of a container into flat per-triangle arrays. klmeshBuild
// hands a Replay to replay, which builds lookup tables in setUp and then walks the stream twice.
// The first walk sums an upper bound of triangles and notes vertex buffers drawn under a matrix;
// the second emits triangles and draw entries. State records change fields of Replay and a draw
// record uses whatever they hold at that moment, so records must be handled in stream order. Bone
// numbers get their final mapping after both walks. klmeshShaderUv20 is a separate scan of ".gpu"
// that uses none of this state.
const char* const kGlass[6] = {"_0x059B9F65.tga.bin", "_0x00B5FD45.bin",     "_0x00B5FD45.bmp.bin",
                               "_0x03B30B95.tga.bin", "_0x018952E5.tga.bin", "_0x0F0BCEB5.tga.bin"};
// The order matters: bindTextures files indices 0 to 2 under spot and indices 3 and 4 under env,
// so reordering the list changes which textures a reflection gets.
const char* const kSphere[5] = {"_0x0E1C2BF5.tga.bin", "_0x081346B5.tga.bin", "_0x0B9D6195.tga.bin",
                                "_0x0C2BCE25.tga.bin", "_0x018248E5.tga.bin"};
const u16 kGeSamp[4] = {0, 0, 1, 2};

namespace {

// Starting capacity when the first pass found no bound to reserve; growTriangles doubles from here
// until KLMESH_MAX_TRIS.
constexpr u32 kFirstCap = 4096;
constexpr u32 kFirstDraws = 256;
// Matrices kept per pass. Once the table is full, further matrix records are passed over, which
// keeps the write into mats in range.
constexpr int kMatrices = 256;
constexpr int kCylinders = 32;

// Assembling the value byte by byte works on either host byte order and needs no alignment, which
// matters because offsets come straight from the data.
u32 be32(const u8* p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}
u16 be16(const u8* p) {
    return u16(p[0] << 8 | p[1]);
}
// The bits are copied with memcpy because reading a u32 through a float pointer breaks the
// aliasing rules. Damaged data can yield NaN or infinity here, so users of the value must compare
// accordingly.
float bef(const u8* p) {
    const u32 v = be32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// Whether n bytes at off lie inside a section of len bytes, without wrapping.
bool fits(size_t len, u64 off, u64 n) {
    // The second test may subtract because the first has shown that off is not past len. With len
    // 100, off 96 and n 8 it compares 8 with 4 and refuses.
    return off <= len && n <= len - off;
}

int nameIndex(const char* const* list, int n, const char* name) {
    for (int i = 0; i < n; i++) {
        if (std::strcmp(list[i], name) == 0) {
            return i;
        }
    }
    return -1;
}
bool inGlass(const char* name) {
    return nameIndex(kGlass, 6, name) >= 0;
}
int sphereIndex(const char* name) {
    return nameIndex(kSphere, 5, name);
}

// The read flag is kept apart from the cached pointer so that an unset variable, cached as null,
// is also looked up just once. A variable set after the first call goes unnoticed.
const char* envOnce(const char* name, const char** cache, bool* read) {
    if (!*read) {
        *cache = std::getenv(name);
        *read = true;
    }
    return *cache;
}
bool roomLogOn() {
    static const char* v;
    static bool read;
    const char* s = envOnce("QF_KLROOMLOG", &v, &read);
    return s != nullptr && *s != '\0';
}
// The ".gpu" offset named by QF_KLVTXDBG, or -1.
long long vtxDebugOffset() {
    static const char* v;
    static bool read;
    const char* s = envOnce("QF_KLVTXDBG", &v, &read);
    // Demanding a leading digit rules out signs, blanks and an empty value. The -1 then cannot
    // equal a buffer offset, because those are unsigned.
    if (s == nullptr || *s < '0' || *s > '9') {
        return -1;
    }
    return std::strtoll(s, nullptr, 10);
}

// An index buffer as its descriptor gives it: key is the word draw records refer to it by, off and
// size are bytes in ".gpu", and width is 2 or 4 bytes per index.
struct IbEntry {
    u32 key, off, size;
    u8 width; // 0: empty slot
};

// One texture of the container. Its position in the table is its place in the kltexNext walk, and
// bind records name textures by that ordinal.
struct Tex {
    char name[128];
    u64 texels;
};

// Set-up data and replay state of one build; owns its tables.
struct Replay {
    KlMesh* m;
    const KlCaff* c;
    double uvscale;
    int flags;
    bool skinned;
    const u8* data;
    size_t dataLen;
    const u8* gpu;
    size_t gpuLen;
    const u8* st;
    size_t stLen;
    u32 streamEnd;

    Tex* tex = nullptr;
    u32 ntex = 0;
    IbEntry* ib = nullptr;
    u32 ibMask = 0;
    float (*mats)[16] = nullptr;
    // Descriptor offsets of vertex buffers drawn while a matrix was current. The first pass fills
    // the list and the second reads it, so resetPass must leave it alone.
    u32 cyl[kCylinders];
    int ncyl = 0;

    // Replay state.
    int pass = 0;
    bool passBlend = false;
    // A type 21 record overrides passBlend for stream offsets below range21End; the next type 26
    // record cancels it.
    bool haveRange21 = false;
    u32 range21End = 0;
    bool range21Blend = false;
    bool atestOn = false;
    u32 aref = 0;
    int nmats = 0;
    int curMat = -1;
    u32 vs = 0;
    // True once textures were bound after the latest type 2 record. Sphere coordinates are baked
    // in skinned mode only while this holds.
    bool boundSince = false;
    u32 curVb = 0;
    bool haveVb = false;
    s32 chosen = -1;
    bool haveChosen = false;
    s32 maskOrd = -1;
    int maskSlot = -1;
    s32 spot = -1, env = -1;
    int spotSlot = -1, envSlot = -1, chosenSlot = -1;
    u8 reflAmount = 0;
    // Applied in replay after the stream has ended, so the table left by the last type 18 record
    // serves the whole mesh.
    u16 remap[64];
    u32 nremap = 0;
    u8 palette[64];
    u32 npalette = 0;

    // What the tables and the mesh's arrays hold, the most they held, and the cap's refusal.
    u64 held = 0;
    u64 peak = 0;
    bool capped = false;
    // The most triangles the draws of the stream can give, summed by the first pass.
    u64 bound = 0;

    // Caches of per-buffer scans.
    u32 col28Vb = UINT32_MAX;
    bool col28 = false;
    u32 centreVb = UINT32_MAX;
    float cx = 0, cz = 0, low = 0, radius = 0;
    int vtxDbgLeft = 3;

    // Frees the replay's own tables. The arrays behind m belong to the mesh and are released by
    // klmeshFree instead.
    ~Replay() {
        std::free(tex);
        std::free(ib);
        std::free(mats);
    }
};

bool texIsGlass(const Replay& r, u32 ord) {
    return ord < r.ntex && inGlass(r.tex[ord].name);
}
int texSphere(const Replay& r, u32 ord) {
    return ord < r.ntex ? sphereIndex(r.tex[ord].name) : -1;
}
u64 texTexels(const Replay& r, u32 ord) {
    return ord < r.ntex ? r.tex[ord].texels : 0;
}

void hold(Replay& r, u64 bytes) {
    r.held += bytes;
    r.peak = r.held > r.peak ? r.held : r.peak;
}

// A zeroed table of n elements of sz bytes, counted as held.
void* takeZeroed(Replay& r, size_t n, size_t sz) {
    void* p = std::calloc(n, sz);
    if (p != nullptr) {
        hold(r, u64(n) * sz);
    }
    return p;
}

// The mask must be a power of two minus one, so that the and keeps the slot inside the table; the
// multiplication wraps at 32 bits by design.
u32 ibSlot(u32 key, u32 mask) {
    return u32(key * 0x9E3779B1u) & mask;
}

// Reads 16 bytes at o, so the caller must keep o + 16 within ".data". The scan tries every fourth
// byte offset, and these plausibility tests are what separates a descriptor from other data: a
// known kind, a non-zero size in whole indices, a range inside ".gpu" and a key below the
// section's length. *e is filled even when the answer is false.
bool ibDescriptor(const Replay& r, size_t o, IbEntry* e) {
    const u8* p = r.data + o;
    const u32 kind = be32(p + 12);
    e->key = be32(p);
    e->off = be32(p + 4);
    e->size = be32(p + 8);
    e->width = kind == 1 ? 2 : kind == 6 ? 4 : 0;
    return e->width != 0 && e->size != 0 && e->size % e->width == 0 && fits(r.gpuLen, e->off, e->size) &&
           e->key < r.dataLen;
}

// The table is sized from the descriptors a first scan accepts, so a large damaged ".data"
// asks no more than its real descriptors need.
bool buildIbTable(Replay& r) {
    u64 count = 0;
    IbEntry e;
    // The length test comes first because dataLen - 16 is unsigned and would wrap to a huge limit
    // for a tiny section.
    for (size_t o = 0; r.dataLen > 16 && o < r.dataLen - 16; o += 4) {
        count += ibDescriptor(r, o, &e) ? 1 : 0;
    }
    u64 cap = 16;
    // Keeps the table at most half full, so probing soon meets an empty slot. With 20 descriptors
    // the need is 42 and the capacity becomes 64.
    while (cap < count * 2 + 2) {
        cap *= 2;
    }
    if (cap > (u64(1) << 31)) {
        return false;
    }
    r.ib = static_cast<IbEntry*>(takeZeroed(r, cap, sizeof(IbEntry)));
    if (r.ib == nullptr) {
        return false;
    }
    r.ibMask = u32(cap - 1);
    for (size_t o = 0; r.dataLen > 16 && o < r.dataLen - 16; o += 4) {
        if (!ibDescriptor(r, o, &e)) {
            continue;
        }
        u32 s = ibSlot(e.key, r.ibMask);
        // Linear probing that stops at an empty slot or at the same key. For duplicate keys the
        // first descriptor in ".data" order is kept, since an occupied slot is not overwritten.
        while (r.ib[s].width != 0 && r.ib[s].key != e.key) {
            s = (s + 1) & r.ibMask;
        }
        if (r.ib[s].width == 0) {
            r.ib[s] = e;
        }
    }
    return true;
}

const IbEntry* ibFind(const Replay& r, u32 key);

// The most triangles a draw record can give: none when its index buffer cannot hold its count.
u64 drawBound(const Replay& r, u32 prim, u32 count, u32 key) {
    // Applies the same count and size tests as emitDraw, so the sum is not below what the second
    // pass can emit. For a count of 12 the result is 4 for prim 4, 6 for prim 13 and 10 for prim
    // 5. Refusing counts below 3 here also keeps count - 2 from wrapping.
    const IbEntry* ib = count < 3 ? nullptr : ibFind(r, key);
    if (ib == nullptr || u64(count) * ib->width > ib->size) {
        return 0;
    }
    return prim == 4 ? count / 3 : prim == 13 ? u64(count / 4) * 2 : prim == 5 ? count - 2 : 0;
}

const IbEntry* ibFind(const Replay& r, u32 key) {
    u32 s = ibSlot(key, r.ibMask);
    for (u32 tries = 0; tries <= r.ibMask; tries++) {
        // Entries are not removed from the table, so an empty slot proves that the key is absent.
        if (r.ib[s].width == 0) {
            return nullptr;
        }
        if (r.ib[s].key == key) {
            return &r.ib[s];
        }
        s = (s + 1) & r.ibMask;
    }
    return nullptr;
}

void readBindPose(Replay& r) {
    KlMesh* m = r.m;
    // Looks at four-byte steps for the first "pose" marker followed by four zero bytes. The header
    // must offer 56 bytes because the offset of the first entry is read at +52. Later markers are
    // not tried, even when the first one gives no bones.
    for (size_t o = 0; fits(r.dataLen, o, 56); o += 4) {
        if (std::memcmp(r.data + o, "pose\0\0\0\0", 8) != 0) {
            continue;
        }
        const u32 count = be32(r.data + o + 24);
        if (count == 0) {
            return;
        }
        const u32 first = be32(r.data + o + 52);
        const u32 want = count < 32 ? count : 32;
        for (u32 i = 0; i < want; i++) {
            const u64 e = u64(first) + u64(i) * 52;
            // A table cut short keeps the bones read so far; nbones grows with each complete
            // 52-byte entry.
            if (!fits(r.dataLen, e, 52)) {
                break;
            }
            for (int k = 0; k < 3; k++) {
                m->bind[i][k] = bef(r.data + e + 12 + 4 * k);
            }
            m->nbones = int(i + 1);
        }
        return;
    }
}

void readBoneNames(Replay& r) {
    KlMesh* m = r.m;
    for (u32 i = 0; i < r.c->nf; i++) {
        // Only the first file that matches is searched, as the loop returns after it. Its blob is
        // walked as a run of zero-terminated strings.
        if (r.c->files[i].name != 2 || std::strcmp(klcaffSectName(r.c, i), ".data") != 0) {
            continue;
        }
        size_t n = 0;
        const u8* b = klcaffBlob(r.c, i, &n);
        size_t at = 0;
        while (b != nullptr && at < n && m->nbonenames < 32) {
            const char* s = reinterpret_cast<const char*>(b + at);
            // strnlen stops at the end of the blob, because the last string may lack its
            // terminator.
            const size_t len = strnlen(s, n - at);
            if (len >= 6 && (std::strncmp(s, "SKEL_", 5) == 0 || std::strncmp(s, "VOSK_", 5) == 0)) {
                // Names are cut to 31 characters to leave room for the terminator.
                const size_t keep = len < 31 ? len : 31;
                std::memcpy(m->bonename[m->nbonenames], s, keep);
                m->bonename[m->nbonenames][keep] = '\0';
                m->nbonenames++;
            }
            // Steps over the terminator too, so an empty string still advances by one byte and the
            // walk ends.
            at += len + 1;
        }
        return;
    }
}

// Grows an array from `from` to `cap` elements, counting the growth as held; false (array
// untouched) on overflow or a failed allocation.
template <class T> bool growArray(Replay& r, T** p, u32 from, u32 cap) {
    if (u64(cap) * sizeof(T) > SIZE_MAX / 2) {
        return false;
    }
    // The result goes to q first: when realloc fails, the old block stays valid and *p still owns
    // it.
    void* q = std::realloc(*p, size_t(cap) * sizeof(T));
    if (q == nullptr) {
        return false;
    }
    *p = static_cast<T*>(q);
    hold(r, (u64(cap) - from) * sizeof(T));
    return true;
}

// The per-triangle arrays at cap entries (not below what they hold); false on a failed growth.
bool reserveTriangles(Replay& r, u32 cap) {
    KlMesh* m = r.m;
    const u32 from = m->cap;
    if (cap <= from) {
        return true;
    }
    // The chain stops at the first failure, which may leave some arrays larger than others. Since
    // cap is raised only when all have grown, each array still holds at least cap entries and can
    // be freed as usual. A new per-triangle array belongs both here and in klmeshFree.
    const bool ok = growArray(r, &m->pos, from, cap) && growArray(r, &m->uv, from, cap) &&
                    growArray(r, &m->col, from, cap) && growArray(r, &m->tex, from, cap) &&
                    growArray(r, &m->blend, from, cap) && growArray(r, &m->draw, from, cap) &&
                    growArray(r, &m->water, from, cap) && growArray(r, &m->atest, from, cap) &&
                    growArray(r, &m->mask, from, cap) && growArray(r, &m->maskuv, from, cap) &&
                    growArray(r, &m->maskalpha, from, cap) && growArray(r, &m->vbo, from, cap) &&
                    growArray(r, &m->vi, from, cap) && growArray(r, &m->sphere, from, cap) &&
                    growArray(r, &m->refl, from, cap) && growArray(r, &m->nrm, from, cap) &&
                    growArray(r, &m->bone, from, cap) && growArray(r, &m->bone4, from, cap) &&
                    growArray(r, &m->weight4, from, cap);
    if (ok) {
        m->cap = cap;
    }
    return ok;
}

// Room for one more triangle; false on a failed growth or at the cap (r.capped).
bool growTriangles(Replay& r) {
    KlMesh* m = r.m;
    if (m->n < m->cap) {
        return true;
    }
    // Setting capped lets replay tell a stream over the limit from a failed allocation and log a
    // warning for the former.
    if (m->n >= KLMESH_MAX_TRIS) {
        r.capped = true;
        return false;
    }
    const u32 from = m->cap;
    return reserveTriangles(r, from == 0                    ? kFirstCap
                               : from * 2 < KLMESH_MAX_TRIS ? from * 2
                                                            : KLMESH_MAX_TRIS);
}

bool growDraws(Replay& r) {
    KlMesh* m = r.m;
    if (m->ndraws < m->capdraws) {
        return true;
    }
    // Guards the doubling below against 32-bit wrap.
    if (m->capdraws > UINT32_MAX / 2) {
        return false;
    }
    const u32 cap = m->capdraws == 0 ? kFirstDraws : m->capdraws * 2;
    if (!growArray(r, &m->draws, m->capdraws, cap)) {
        return false;
    }
    m->capdraws = cap;
    return true;
}

// off is the stream offset of the record asked about. The end of the range is exclusive, so a draw
// exactly at range21End already takes the pass setting.
bool blendedAt(const Replay& r, u32 off) {
    if (r.haveRange21 && off < r.range21End) {
        return r.range21Blend;
    }
    return r.passBlend;
}

// Adding 256 keeps an active test with threshold 0 apart from no test at all: off gives 0,
// threshold 0 gives 256 and threshold 128 gives 384.
u16 atestValue(const Replay& r) {
    return r.atestOn ? u16(256 + r.aref) : 0;
}

// A reflection needs this exact arrangement of slots from the latest bind: spot in 0, env in 1 and
// the chosen texture in 2.
bool reflActive(const Replay& r) {
    return r.chosenSlot == 2 && r.spotSlot == 0 && r.envSlot == 1;
}

void bindTextures(Replay& r, u32 off, u32 size) {
    // The caller has checked for more than 19 bytes, so at least one 8-byte entry follows the
    // 12-byte head. An entry is a texture ordinal, a slot at +4 and another halfword at +6.
    const u32 n = (size - 12) / 8;
    const u8* e0 = r.st + off + 12;
    u32 ch = be32(e0);
    for (u32 e = 1; e < n; e++) {
        const u32 ord = be32(e0 + 8 * e);
        const bool curG = texIsGlass(r, ch);
        const bool eG = texIsGlass(r, ord);
        bool take = false;
        // Picks the texture that colours the draw. Something else replaces glass, but glass does
        // not replace anything. A sphere texture can replace only glass and gives way to an
        // ordinary one. Between ordinary textures the larger wins and a tie goes to the later
        // entry: 65536 texels stay against 4096, while a second texture of 65536 takes over.
        if (curG && !eG) {
            take = true;
        } else if (!curG && !eG && texSphere(r, ord) < 0 &&
                   (texSphere(r, ch) >= 0 || texTexels(r, ord) >= texTexels(r, ch))) {
            take = true;
        }
        if (take) {
            ch = ord;
        }
    }
    // A bind of exactly four entries in slots 0 to 3, whose second halfwords are 0, 0, 1 and
    // something above 1, overrides the choice by size and takes the fourth entry, provided its
    // ordinal exists.
    if (n == 4) {
        bool pattern = true;
        for (u32 k = 0; k < 4 && pattern; k++) {
            const u8* p = e0 + 8 * k;
            const u16 two = be16(p + 6);
            pattern = be16(p + 4) == k && (k < 3 ? two == kGeSamp[k] : two > 1);
        }
        if (pattern && be32(e0 + 24) < r.ntex) {
            ch = be32(e0 + 24);
        }
    }
    r.haveChosen = true;
    r.chosen = ch < r.ntex ? s32(ch) : -1;
    r.boundSince = true;
    r.maskOrd = -1;
    r.maskSlot = -1;
    // The mask candidate is the first entry other than the chosen one. emitDraw uses it only if it
    // sits in slot 1.
    for (u32 e = 0; e < n; e++) {
        const u32 ord = be32(e0 + 8 * e);
        if (ord != ch) {
            r.maskOrd = ord < r.ntex ? s32(ord) : -1;
            r.maskSlot = be16(e0 + 8 * e + 4);
            break;
        }
    }
    r.spot = r.env = -1;
    r.spotSlot = r.envSlot = r.chosenSlot = -1;
    r.reflAmount = 0;
    // When several entries fall into the same group, the last one wins. A sphere texture that was
    // itself chosen is filed here as spot or env, so chosenSlot then stays -1 and no reflection
    // becomes active.
    for (u32 e = 0; e < n; e++) {
        const u32 ord = be32(e0 + 8 * e);
        const int slot = be16(e0 + 8 * e + 4);
        const int si = texSphere(r, ord);
        if (si >= 0 && si <= 2) {
            r.spot = s32(ord);
            r.spotSlot = slot;
        } else if (si >= 3) {
            r.env = s32(ord);
            r.envSlot = slot;
        } else if (ord == ch) {
            r.chosenSlot = slot;
        }
    }
    // Marks the chosen texture as drawn blended together with glass. Bit 0 stands for a glass
    // texture in the bind and bit 1 for one of the two partner names. The bits are only added, so
    // they gather over the whole stream.
    if (blendedAt(r, off) && r.chosen >= 0 && !inGlass(r.tex[r.chosen].name)) {
        for (u32 e = 0; e < n; e++) {
            const u32 ord = be32(e0 + 8 * e);
            if (!texIsGlass(r, ord)) {
                continue;
            }
            const char* nm = r.tex[ord].name;
            const bool partner =
                std::strcmp(nm, "_0x00B5FD45.bin") == 0 || std::strcmp(nm, "_0x00B5FD45.bmp.bin") == 0;
            r.m->glass[r.chosen] |= partner ? 3 : 1;
        }
    }
}

void reflectionAmount(Replay& r, u32 off) {
    const u8* p = r.st + off;
    // This must follow the bind it applies to, because bindTextures sets the amount back to 0 and
    // supplies the slots tested here.
    if (!reflActive(r) || p[10] != 0 || p[11] != 2) {
        return;
    }
    const float a = bef(p + 12);
    if (a >= 1) {
        r.reflAmount = 255;
    } else if (a > 0) {
        // Rounds to the nearest step: 0.5 gives 127.5 plus 0.5, stored as 128.
        r.reflAmount = u8(a * 255 + 0.5f);
    } else {
        r.reflAmount = 0; // also NaN
    }
}

struct Vb {
    u32 desc, stride, off, size, nv;
};

// The bound vertex buffer's descriptor when it lies inside ".data".
bool vbDescriptor(const Replay& r, Vb* vb) {
    if (!r.haveVb || !fits(r.dataLen, r.curVb, 16)) {
        return false;
    }
    const u8* p = r.data + r.curVb;
    vb->desc = r.curVb;
    vb->stride = be32(p);
    vb->off = be32(p + 8);
    vb->size = be32(p + 12);
    // Counts whole vertices, so 100 bytes at stride 32 make 3 and the rest is ignored. A zero
    // stride gives none instead of dividing by zero. The buffer's range in ".gpu" is not tested
    // here; callers do that before reading vertices.
    vb->nv = vb->stride ? vb->size / vb->stride : 0;
    return true;
}

// Raises bufend to the highest ".gpu" offset reached by the vertex and index buffers of the draws
// passed in. It does not shrink, so the order of draws has no influence.
void growBufend(Replay& r, u32 key) {
    Vb vb;
    if (vbDescriptor(r, &vb) && vb.stride >= 16 && fits(r.gpuLen, vb.off, vb.size)) {
        const u32 end = vb.off + vb.nv * vb.stride;
        r.m->bufend = end > r.m->bufend ? end : r.m->bufend;
    }
    if (const IbEntry* ib = ibFind(r, key)) {
        const u32 end = ib->off + ib->size;
        r.m->bufend = end > r.m->bufend ? end : r.m->bufend;
    }
}

// layoutFor knows these strides and no others. Admitting a new one means giving it offsets there
// too, or it is read as bare positions.
bool strideAccepted(const Replay& r, u32 stride) {
    switch (stride) {
    case 16:
    case 20:
    case 24:
    case 28:
    case 32:
        return true;
    case 36:
        return r.skinned || (r.flags & KLMESH_WATER36) != 0;
    default:
        return false;
    }
}

struct Layout {
    int pos, uv, col; // -1: none
    int nrm;
};

// The stride alone does not settle the layout: 28 depends on colourTest28, 20 on KLMESH_UV20, and
// 32 and 36 on skinned mode. A skinned 32-byte vertex, for instance, has texture coordinates at 24
// and colour at 28, a level one has coordinates at 16. Stride 16 keeps the default of a position
// and a normal.
Layout layoutFor(const Replay& r, u32 stride, bool col28) {
    Layout l{0, -1, -1, 12};
    const bool uv20 = (r.flags & KLMESH_UV20) != 0;
    switch (stride) {
    case 36:
        if (!r.skinned) {
            l = {4, 20, 32, 24};
        } else {
            l = {0, 28, 32, 24};
        }
        break;
    case 28:
        l = col28 ? Layout{0, -1, 24, 20} : Layout{0, 24, -1, 20};
        break;
    case 24:
        l = {0, 16, 20, 12};
        break;
    case 32:
        l = {0, r.skinned ? 24 : 16, 28, 20};
        break;
    case 20:
        l = uv20 ? Layout{0, 16, -1, 12} : Layout{0, -1, 16, 12};
        break;
    default:
        break;
    }
    return l;
}

// Decides whether the last four bytes of a 28-byte vertex are a colour: yes when byte 24, which
// would be alpha, is 255 in all vertices. One other value ends the scan, and an empty buffer
// counts as colour. The caller must have checked that the buffer lies inside ".gpu".
bool colourTest28(Replay& r, const Vb& vb) {
    if (r.col28Vb != vb.off) {
        r.col28Vb = vb.off;
        r.col28 = true;
        for (u32 i = 0; i < vb.nv && r.col28; i++) {
            r.col28 = r.gpu[vb.off + u64(i) * vb.stride + 24] == 255;
        }
    }
    return r.col28;
}

bool onCylinderList(const Replay& r, u32 desc) {
    for (int i = 0; i < r.ncyl; i++) {
        if (r.cyl[i] == desc) {
            return true;
        }
    }
    return false;
}

void bufferCentre(Replay& r, const Vb& vb) {
    // cylinderUv and quadStripUv read the centre left here, so this has to run for the same buffer
    // before them. Positions are read at offset 0 of the vertex, which holds for the strides 20
    // and 28 used with it.
    if (r.centreVb == vb.off) {
        return;
    }
    r.centreVb = vb.off;
    double sx = 0, sz = 0;
    float low = 1e30f;
    for (u32 i = 0; i < vb.nv; i++) {
        const u8* p = r.gpu + vb.off + u64(i) * vb.stride;
        sx += bef(p);
        sz += bef(p + 8);
        low = std::fmin(low, bef(p + 4));
    }
    r.cx = vb.nv ? float(sx / vb.nv) : 0;
    r.cz = vb.nv ? float(sz / vb.nv) : 0;
    r.low = low;
    double sum = 0;
    u32 cnt = 0;
    for (u32 i = 0; i < vb.nv; i++) {
        const u8* p = r.gpu + vb.off + u64(i) * vb.stride;
        // The radius is the mean horizontal distance of the vertices less than one unit above the
        // lowest, that is, of the bottom rim. This needs the first loop's centre and lowest
        // height, hence two scans.
        if (bef(p + 4) < low + 1) {
            sum += std::hypot(bef(p) - r.cx, bef(p + 8) - r.cz);
            cnt++;
        }
    }
    r.radius = cnt ? float(sum / cnt) : 50.0f;
}

void cylinderUv(Replay& r, const Vb& vb, u32 t) {
    KlMesh* m = r.m;
    float u[3];
    bool axis[3];
    float lo = 1e30f, hi = -1e30f;
    for (int k = 0; k < 3; k++) {
        const u8* p = r.gpu + vb.off + u64(m->vi[t][k]) * vb.stride;
        const float d1 = bef(p) - r.cx;
        const float d3 = bef(p + 8) - r.cz;
        // A corner within a quarter of the radius counts as lying on the axis, where the angle
        // means little; squaring turns r / 4 into r * r / 16.
        axis[k] = d1 * d1 + d3 * d3 < r.radius * r.radius / 16;
        // Maps the angle round the axis to 0 to 1: a corner straight along the first axis gets
        // 0.5, one straight along the third gets 0.75.
        u[k] = axis[k] ? 0 : float(std::atan2(d3, d1) / (2 * M_PI) + 0.5);
        m->uv[t][k][1] = float((r.low - bef(p + 4)) / (4 * M_PI * r.radius));
        if (!axis[k]) {
            lo = std::fmin(lo, u[k]);
            hi = std::fmax(hi, u[k]);
        }
    }
    // A spread above half a turn means the triangle crosses the seam. Corners at 0.95, 0.05 and
    // 0.98 become 0.95, 1.05 and 0.98, so the texture is not squeezed backwards across the face.
    if (hi - lo > 0.5f) {
        for (int k = 0; k < 3; k++) {
            if (!axis[k] && u[k] < 0.5f) {
                u[k] += 1;
            }
        }
    }
    for (int k = 0; k < 3; k++) {
        // An axis corner takes the mean of the others. This comes after the seam step so that the
        // mean uses values from the same side; with three axis corners it is 0.
        if (axis[k]) {
            float s = 0;
            int cnt = 0;
            for (int j = 0; j < 3; j++) {
                if (!axis[j]) {
                    s += u[j];
                    cnt++;
                }
            }
            u[k] = cnt ? s / cnt : 0;
        }
        m->uv[t][k][0] = u[k];
    }
}

float horizontal(const Replay& r, const Vb& vb, u32 i) {
    const u8* p = r.gpu + vb.off + u64(i) * vb.stride;
    return std::hypot(bef(p) - r.cx, bef(p + 8) - r.cz);
}

void quadStripUv(Replay& r, const Vb& vb, u32 t) {
    KlMesh* m = r.m;
    for (int k = 0; k < 3; k++) {
        const u32 i = m->vi[t][k];
        // Vertices are taken in groups of four by their number, so vertex 6 belongs to the group
        // starting at 4. A group cut off by the end of the buffer gets zero coordinates.
        const u32 q = i / 4 * 4;
        if (u64(q) + 3 >= vb.nv) {
            m->uv[t][k][0] = m->uv[t][k][1] = 0;
            continue;
        }
        const float d01 = horizontal(r, vb, q + 1) + horizontal(r, vb, q);
        const float d23 = horizontal(r, vb, q + 3) + horizontal(r, vb, q + 2);
        // Of the pairs 0,1 and 2,3 the one farther from the centre gets u 0 and the nearer gets 1;
        // on a tie the first pair gets 1. Within a pair the even vertex has v 1 and the odd one 0.
        m->uv[t][k][0] = (((i >> 1) & 1) ^ (d01 > d23 ? 1 : 0)) ? 0.0f : 1.0f;
        m->uv[t][k][1] = (i & 1) ? 0.0f : 1.0f;
    }
}

void cross(const float a[3], const float b[3], float o[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}
float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void normalise(float v[3]) {
    const float l = std::sqrt(dot(v, v));
    // A zero vector is left as it is instead of turning into NaN.
    if (l > 0) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

// Sphere-map coordinates over the triangles [t0, m->n) of one draw.
void sphereBake(Replay& r, const Vb& vb, u32 t0) {
    KlMesh* m = r.m;
    const u32 corners = (m->n - t0) * 3;
    if (corners == 0) {
        return;
    }
    float sum[3] = {0, 0, 0}, first[3] = {0, 0, 0};
    float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
    for (u32 t = t0; t < m->n; t++) {
        for (int k = 0; k < 3; k++) {
            float nv[3];
            sphereNormal(r.gpu + vb.off + u64(m->vi[t][k]) * vb.stride, nv);
            if (t == t0 && k == 0) {
                std::memcpy(first, nv, sizeof first);
            }
            // Normals that oppose the first one are flipped before summing, so a two-sided sheet
            // adds up instead of cancelling itself out.
            const float sign = dot(nv, first) < 0 ? -1.0f : 1.0f;
            for (int a = 0; a < 3; a++) {
                sum[a] += sign * nv[a];
                bmin[a] = std::fmin(bmin[a], m->pos[t][k][a]);
                bmax[a] = std::fmax(bmax[a], m->pos[t][k][a]);
            }
        }
    }
    float n[3], tv[3] = {1, 0, 0}, sv[3] = {0, 1, 0};
    float weight = 0;
    // A sum at least half as long as the corner count means that the normals largely agree: for 6
    // corners the length must reach 3. Such a flat piece gets axes in its own plane and a share of
    // the position, since nearly equal normals alone would map it to one spot. Other shapes keep
    // the x and y axes and use normals only.
    if (std::sqrt(dot(sum, sum)) >= 0.5f * float(corners)) {
        std::memcpy(n, sum, sizeof n);
        normalise(n);
        const float z[3] = {0, 0, 1}, y[3] = {0, 1, 0};
        // The helper axis switches to z when the normal is close to y, because the cross product
        // of nearly parallel vectors is too short to give a direction.
        cross(std::fabs(n[1]) > 0.9f ? z : y, n, tv);
        normalise(tv);
        cross(n, tv, sv);
        weight = 0.2f;
    }
    float scale = 0, centre[3];
    for (int a = 0; a < 3; a++) {
        centre[a] = (bmin[a] + bmax[a]) / 2;
        scale = std::fmax(scale, (bmax[a] - bmin[a]) / 2);
    }
    // Written as a negation so that NaN is caught along with zero extent, which would otherwise be
    // divided by below.
    if (!(scale > 0)) {
        scale = 1;
        weight = 0;
    }
    for (u32 t = t0; t < m->n; t++) {
        for (int k = 0; k < 3; k++) {
            float nv[3], p[3];
            sphereNormal(r.gpu + vb.off + u64(m->vi[t][k]) * vb.stride, nv);
            for (int a = 0; a < 3; a++) {
                p[a] = (m->pos[t][k][a] - centre[a]) / scale;
            }
            float u = 0.45f * dot(tv, nv) + weight * dot(tv, p);
            float v = 0.45f * dot(sv, nv) + weight * dot(sv, p) + 0.5f * weight;
            const float l = std::sqrt(u * u + v * v);
            // Pulls the point back into a circle of radius 0.45, so coordinates stay between 0.05
            // and 0.95. For 0.6 and 0.45 the length is 0.75, and scaling by 0.6 gives 0.36 and
            // 0.27.
            if (l > 0.45f) {
                u *= 0.45f / l;
                v *= 0.45f / l;
            }
            m->uv[t][k][0] = 0.5f + u;
            m->uv[t][k][1] = 0.5f - v;
        }
        m->sphere[t] = 1;
    }
}

void logVertex(const Replay& r, const Vb& vb, bool col28, int uvOff, u32 i) {
    std::string hex;
    const u8* p = r.gpu + vb.off + u64(i) * vb.stride;
    for (u32 b = 0; b < vb.stride; b++) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", p[b]);
        hex += h;
        if (b % 4 == 3 && b + 1 < vb.stride) {
            hex += ' ';
        }
    }
    sysLogPrintf(LOG_NOTE, "VD vb %u stride %u col28 %d uv20 %d u0 %d vi %u: %s", vb.off, vb.stride,
                 col28 ? 1 : 0, (r.flags & KLMESH_UV20) ? 1 : 0, uvOff, i, hex.c_str());
}

s16 paletteBone(const Replay& r, u32 v) {
    // Vertices store three times the palette position, so 7 selects entry 2. The limit of 191 is
    // the last value that falls within 64 entries; anything beyond the loaded palette becomes -1.
    if (v > 191 || v / 3 >= r.npalette) {
        return -1;
    }
    return r.palette[v / 3];
}

// What every triangle of one draw shares.
struct DrawCtx {
    Vb vb;
    Layout l;
    bool col28;
    u32 pc;
    bool level;    // level mode
    bool skin;     // the stride carries bone indices
    bool maskOn;   // mask texture coordinates and alpha are read
    bool refl;     // corner normals are read
    bool vtxDebug; // QF_KLVTXDBG names this buffer
    u8 blend;
    u16 atest;
    const float* mat; // the instance matrix, or null
};

// One triangle from corner indices; false only when the arrays could not grow.
bool emitTriangle(Replay& r, const DrawCtx& d, const u32 idx[3]) {
    // All corners are checked before a row is claimed, so a dropped triangle leaves nothing half
    // written. Dropping returns true, because false makes the whole build fail.
    KlMesh* m = r.m;
    const Vb& vb = d.vb;
    const Layout& l = d.l;
    const u8* const gpu = r.gpu;
    const u8* v[3];
    float p[3][3];
    for (int k = 0; k < 3; k++) {
        if (idx[k] >= vb.nv) {
            return true;
        }
        v[k] = gpu + vb.off + u64(idx[k]) * vb.stride;
        for (int a = 0; a < 3; a++) {
            p[k][a] = bef(v[k] + l.pos + 4 * a);
            // The negated comparison also rejects NaN, which fails both tests.
            if (!(p[k][a] > -1e8f && p[k][a] < 1e8f)) {
                return true;
            }
        }
    }
    if (!growTriangles(r)) {
        return false;
    }
    const u32 t = m->n++;
    // Every destination once, before the byte stores below (which may alias any pointer).
    float(*const pos)[3] = m->pos[t];
    float(*const uv)[2] = m->uv[t];
    u8(*const col)[4] = m->col[t];
    u32* const vi = m->vi[t];
    s16* const bone = m->bone[t];
    s16(*const bone4)[4] = m->bone4[t];
    u8(*const weight4)[4] = m->weight4[t];
    float(*const maskuv)[2] = m->maskuv[t];
    u8* const maskalpha = m->maskalpha[t];
    float(*const nrm)[3] = m->nrm[t];
    const double uvscale = r.uvscale;
    m->tex[t] = r.chosen;
    m->draw[t] = d.pc;
    m->atest[t] = d.atest;
    m->mask[t] = d.maskOn ? r.maskOrd : -1;
    m->vbo[t] = vb.off;
    m->blend[t] = d.blend;
    m->water[t] = d.level && vb.stride == 36 ? 1 : 0;
    m->sphere[t] = 0;
    m->refl[t] = d.refl ? 1 : 0;
    for (int k = 0; k < 3; k++) {
        const u8* c = v[k];
        vi[k] = idx[k];
        if (d.mat != nullptr) {
            const float* e = d.mat;
            for (int a = 0; a < 3; a++) {
                // The matrix is stored by columns with the move in elements 12 to 14: an identity
                // matrix with 5 in element 12 shifts x by 5.
                pos[k][a] = e[a] * p[k][0] + e[4 + a] * p[k][1] + e[8 + a] * p[k][2] + e[12 + a];
            }
        } else {
            pos[k][0] = p[k][0];
            pos[k][1] = p[k][1];
            pos[k][2] = p[k][2];
        }
        if (l.uv >= 0) {
            // Coordinates are signed 16-bit values; with a uvscale of 1024 a stored 512 gives 0.5.
            uv[k][0] = float(s16(be16(c + l.uv)) / uvscale);
            uv[k][1] = float(s16(be16(c + l.uv + 2)) / uvscale);
        } else {
            uv[k][0] = uv[k][1] = 0;
        }
        if (d.skin) {
            bone[k] = paletteBone(r, be16(c + 12));
            for (int b = 0; b < 4; b++) {
                bone4[k][b] = paletteBone(r, be16(c + 12 + 2 * b));
            }
        } else {
            bone[k] = -1;
            bone4[k][0] = bone4[k][1] = bone4[k][2] = bone4[k][3] = -1;
        }
        if (d.maskOn) {
            maskuv[k][0] = float(s16(be16(c + 20)) / uvscale);
            maskuv[k][1] = float(s16(be16(c + 22)) / uvscale);
        } else {
            maskuv[k][0] = maskuv[k][1] = 0;
        }
        if (d.refl) {
            // sphereNormal reads at +12 of its argument, so the pointer is shifted by the
            // difference to where this layout keeps the normal.
            sphereNormal(c + (l.nrm - 12), nrm[k]);
        } else {
            nrm[k][0] = nrm[k][1] = nrm[k][2] = 0;
        }
        if (l.col >= 0) {
            // The four colour bytes are stored in reverse, so the first byte in the vertex ends up
            // in col[3].
            col[k][0] = c[l.col + 3];
            col[k][1] = c[l.col + 2];
            col[k][2] = c[l.col + 1];
            col[k][3] = c[l.col];
        } else {
            std::memset(col[k], 255, 4);
        }
        if (d.skin && vb.stride == 36) {
            for (int b = 0; b < 4; b++) {
                // The weights at bytes 20 to 23 are reversed as well: byte 23 belongs to the first
                // bone. Vertices of other kinds put the full 255 on the first bone.
                weight4[k][b] = c[23 - b];
            }
        } else {
            weight4[k][0] = 255;
            weight4[k][1] = weight4[k][2] = weight4[k][3] = 0;
        }
        maskalpha[k] = d.maskOn ? c[24] : 0;
    }
    if (d.vtxDebug && r.vtxDbgLeft > 0) {
        r.vtxDbgLeft--;
        for (int k = 0; k < 3; k++) {
            logVertex(r, vb, d.col28, l.uv, idx[k]);
        }
    }
    return true;
}

// The triangles of one draw record; false only when the arrays could not grow.
bool emitDraw(Replay& r, u32 pc, u32 prim, u32 count, u32 key) {
    Vb vb;
    if (!vbDescriptor(r, &vb)) {
        return true;
    }
    const bool inGpu = fits(r.gpuLen, vb.off, vb.size);
    if (vb.stride == 36 && roomLogOn()) {
        const bool read = strideAccepted(r, 36) && inGpu;
        sysLogPrintf(LOG_NOTE, "kelmmesh: stride-36 vertex buffer at %u: %u bytes at %u of %u, %s", vb.desc,
                     vb.size, vb.off, u32(r.gpuLen), read ? "read" : "NOT read");
    }
    if (!strideAccepted(r, vb.stride) || !inGpu) {
        return true;
    }
    const IbEntry* ib = ibFind(r, key);
    // The product is taken in 64 bits so that a damaged count cannot wrap and pass. Six 2-byte
    // indices, for example, need 12 bytes in the buffer.
    if (ib == nullptr || count < 3 || u64(count) * ib->width > ib->size) {
        return true;
    }
    DrawCtx d;
    d.vb = vb;
    d.col28 = vb.stride == 28 && colourTest28(r, vb);
    d.l = layoutFor(r, vb.stride, d.col28);
    d.pc = pc;
    d.level = !r.skinned;
    d.skin = vb.stride == 28 || vb.stride == 32 || vb.stride == 36;
    // Bytes 20 to 24 hold mask coordinates and alpha only in a level vertex of 32 bytes; in
    // skinned mode the same bytes mean something else.
    d.maskOn = r.atestOn && d.level && vb.stride == 32 && r.maskSlot == 1 && r.chosen >= 0 && r.maskOrd >= 0;
    d.refl = reflActive(r) && r.skinned && r.spot >= 0 && r.env >= 0;
    d.vtxDebug = d.level && vtxDebugOffset() == (long long)vb.off;
    d.blend = blendedAt(r, pc) ? 1 : 0;
    d.atest = atestValue(r);
    // Skinned mode has no matrix table, so the mode is tested before mats is touched.
    d.mat = d.level && r.curMat >= 0 ? r.mats[r.curMat] : nullptr;
    const u8* ip = r.gpu + ib->off;
    auto index = [&](u32 i) -> u32 { return ib->width == 2 ? be16(ip + 2 * u64(i)) : be32(ip + 4 * u64(i)); };
    KlMesh* m = r.m;
    const u32 t0 = m->n;
    u32 idx[3];
    if (prim == 4) {
        for (u32 t = 0; t < count / 3; t++) {
            idx[0] = index(3 * t);
            idx[1] = index(3 * t + 1);
            idx[2] = index(3 * t + 2);
            if (!emitTriangle(r, d, idx)) {
                return false;
            }
        }
    } else if (prim == 13) {
        // Splits quads into corners 0,1,2 and 0,2,3. The first halves of all quads come before the
        // second halves, so the two triangles of one quad are usually not neighbours in the
        // arrays.
        for (int half = 0; half < 2; half++) {
            for (u32 q = 0; q < count / 4; q++) {
                idx[0] = index(4 * q);
                idx[1] = index(4 * q + 1 + half);
                idx[2] = index(4 * q + 2 + half);
                if (!emitTriangle(r, d, idx)) {
                    return false;
                }
            }
        }
    } else if (prim == 5) {
        // Every triangle shares the first index, as in a fan: a count of 5 gives 0,1,2 then 0,2,3
        // then 0,3,4.
        for (u32 i = 0; i + 2 < count; i++) {
            idx[0] = index(0);
            idx[1] = index(i + 1);
            idx[2] = index(i + 2);
            if (!emitTriangle(r, d, idx)) {
                return false;
            }
        }
    }
    const bool uv20 = (r.flags & KLMESH_UV20) != 0;
    if (r.skinned) {
        // These strides carry no texture coordinates in this mode, so they are derived from the
        // normals. It runs after emission because it needs the bounds of the whole draw, from t0
        // on.
        if (r.chosen >= 0 && r.boundSince && (vb.stride == 16 || (vb.stride == 20 && !uv20))) {
            sphereBake(r, vb, t0);
        }
    } else if (onCylinderList(r, vb.desc) && (vb.stride == 28 || (vb.stride == 20 && !uv20))) {
        bufferCentre(r, vb);
        for (u32 t = t0; t < m->n; t++) {
            if (vb.stride == 28) {
                cylinderUv(r, vb, t);
            } else {
                quadStripUv(r, vb, t);
            }
        }
    }
    return true;
}

// Gives both passes the same starting state. The cylinder list and the triangle bound are
// deliberately left out, as the second pass depends on them.
void resetPass(Replay& r) {
    r.passBlend = false;
    r.haveRange21 = false;
    r.atestOn = false;
    r.aref = 0;
    r.nmats = 0;
    r.curMat = -1;
    r.vs = 0;
    r.boundSince = false;
    r.haveVb = false;
    r.chosen = -1;
    r.haveChosen = false;
    r.maskOrd = -1;
    r.maskSlot = -1;
    r.spot = r.env = -1;
    r.spotSlot = r.envSlot = r.chosenSlot = -1;
    r.reflAmount = 0;
}

// A draw record (types 48 and 1 of more than 15 bytes) in pass 1.
bool drawRecord(Replay& r, u32 off, u32 size, u8 type) {
    const u8* p = r.st + off;
    const u32 prim = be32(p + 4);
    const u32 count = be32(p + 8);
    const u32 key = be32(p + 12);
    const u32 inst = size > 19 ? be32(p + 16) : 0;
    if (type == 1 || size <= 19 || inst < 2) {
        growBufend(r, key);
    }
    // In skinned mode, type 48 records with an instance count of 2 or more get no entry in the
    // draw list, though emitDraw below still handles their triangles.
    if (!(type == 48 && size > 19 && inst >= 2 && r.skinned)) {
        KlMesh* m = r.m;
        if (!growDraws(r)) {
            return false;
        }
        const bool refl = reflActive(r);
        m->draws[m->ndraws++] = KlDraw{off,
                                       r.chosen,
                                       r.vs,
                                       u8(blendedAt(r, off) ? 1 : 0),
                                       atestValue(r),
                                       p[7],
                                       refl ? r.spot : -1,
                                       refl ? r.env : -1,
                                       u8(refl ? r.reflAmount : 0)};
    }
    return emitDraw(r, off, prim, count, key);
}

// One pass over the stream; false only when an array could not grow.
bool replayPass(Replay& r) {
    resetPass(r);
    // Records begin at offset 36 and need a 4-byte head, so a shorter stream is simply empty and
    // not an error.
    if (r.streamEnd <= 39) {
        return true;
    }
    u32 off = 36;
    // Jump records may lead backwards, so a stream could loop for ever; the budget limits the
    // records handled per pass.
    for (u32 budget = KLMESH_BUDGET; budget > 0; budget--) {
        if (off > r.streamEnd || !fits(r.stLen, off, 4)) {
            break;
        }
        const u8* p = r.st + off;
        const u32 size = be16(p);
        const u8 type = p[2];
        // A size below 4 cannot hold the head, and 0 would not advance. After this test the whole
        // record is readable, so the cases below need to check only its size. Type 29 ends the
        // stream.
        if (size < 4 || !fits(r.stLen, off, size) || type == 29) {
            break;
        }
        u32 next = off + size;
        // The first pass follows only jumps, matrices and vertex buffers, which is what the bound
        // and the cylinder list need; the other state is gathered in the second.
        const bool full = r.pass == 1;
        switch (type) {
        case 26:
            if (full && size > 7) {
                r.passBlend = p[7] == 2;
                r.haveRange21 = false;
            }
            break;
        case 21:
            if (full && size > 11) {
                r.haveRange21 = true;
                r.range21End = be32(p + 4);
                r.range21Blend = p[11] == 2;
            }
            break;
        case 12:
            if (full && size > 11) {
                const u32 state = be32(p + 4), value = be32(p + 8);
                if (state == 100) {
                    r.aref = value > 255 ? 255 : value;
                } else if (state == 96) {
                    r.atestOn = value != 0;
                }
            }
            break;
        case 22:
            if (size > 11) {
                // Jump targets are absolute stream offsets and are used unchecked here, because
                // the top of the loop tests the new offset before reading.
                next = be32(p + 8);
            }
            break;
        case 25:
            if (size > 7) {
                next = be32(p + 4);
            }
            break;
        case 23:
            if (size > 11 && be32(p + 4) == 2) {
                next = be32(p + 8);
            }
            break;
        case 33:
            // The 16 floats start at +16, so the record must have 80 bytes.
            if (!r.skinned && size > 79 && r.nmats < kMatrices) {
                for (int i = 0; i < 16; i++) {
                    r.mats[r.nmats][i] = bef(p + 16 + 4 * i);
                }
                r.curMat = r.nmats++;
            }
            break;
        case 37:
            r.curMat = -1;
            break;
        case 2:
            if (full) {
                r.vs = size > 7 ? be32(p + 4) : 0;
                r.boundSince = false;
            }
            break;
        case 18:
            if (full && size > 11) {
                const u32 want = be16(p + 8) < 64 ? be16(p + 8) : 64;
                r.nremap = 0;
                // Entries are 8 bytes apart and each is checked against the section, so a table
                // that is cut short keeps the part that could be read.
                while (r.nremap < want && fits(r.stLen, u64(off) + 12 + 8 * u64(r.nremap), 2)) {
                    r.remap[r.nremap] = be16(p + 12 + 8 * r.nremap);
                    r.nremap++;
                }
            }
            break;
        case 19:
            if (full && size > 11) {
                const u32 cnt = be16(p + 8) < 64 ? be16(p + 8) : 64;
                // Unlike the remap table, the palette is taken whole or not at all: if it does not
                // fit, the count becomes 0 and paletteBone answers -1.
                r.npalette = fits(r.stLen, u64(off) + 12, cnt) ? cnt : 0;
                std::memcpy(r.palette, p + 12, r.npalette);
            }
            break;
        case 46:
            if (size > 11) {
                r.curVb = be32(p + 8);
                r.haveVb = true;
            }
            break;
        case 45:
            if (full && size > 19) {
                bindTextures(r, off, size);
            }
            break;
        case 48:
        case 1:
            if (size > 15) {
                if (!full) {
                    r.bound += drawBound(r, be32(p + 4), be32(p + 8), be32(p + 12));
                    Vb vb;
                    // The list is capped at kCylinders and each descriptor is entered once, so
                    // repeated draws of one buffer do not use it up.
                    if (r.curMat >= 0 && r.haveVb && vbDescriptor(r, &vb) && !onCylinderList(r, vb.desc) &&
                        r.ncyl < kCylinders) {
                        r.cyl[r.ncyl++] = vb.desc;
                    }
                } else if (!drawRecord(r, off, size, type)) {
                    return false;
                }
            }
            break;
        case 6:
            if (full && size > 27 && be32(p + 4) == 0 && be16(p + 8) == 12) {
                reflectionAmount(r, off);
            }
            break;
        default:
            break;
        }
        off = next;
    }
    return true;
}

bool setUp(Replay& r) {
    KlMesh* m = r.m;
    r.data = klcaffPool(r.c, ".data", &r.dataLen);
    r.gpu = klcaffPool(r.c, ".gpu", &r.gpuLen);
    r.st = klcaffPool(r.c, ".stream", &r.stLen);
    if (r.data == nullptr || r.gpu == nullptr || r.st == nullptr) {
        return false;
    }
    r.streamEnd = r.stLen > UINT32_MAX ? UINT32_MAX : u32(r.stLen);
    // The stream's own length word can shorten the walk but not extend it past the section.
    if (r.stLen >= 8 && be32(r.st + 4) < r.streamEnd) {
        r.streamEnd = be32(r.st + 4);
    }
    u32 cursor = 0;
    KlTex t;
    u32 cap = 0;
    while (kltexNext(r.c, &cursor, &t)) {
        if (r.ntex == cap) {
            cap = cap ? cap * 2 : 64;
            if (!growArray(r, &r.tex, r.ntex, cap)) {
                return false;
            }
        }
        std::snprintf(r.tex[r.ntex].name, sizeof r.tex[r.ntex].name, "%.127s", t.name);
        r.tex[r.ntex].texels = u64(t.w) * u64(t.h);
        r.ntex++;
    }
    m->nglass = r.ntex;
    // At least one byte is asked for, because calloc of zero elements may return null, which would
    // look like a failure.
    m->glass = static_cast<u8*>(takeZeroed(r, r.ntex ? r.ntex : 1, 1));
    if (m->glass == nullptr || !buildIbTable(r)) {
        return false;
    }
    readBindPose(r);
    readBoneNames(r);
    if (!r.skinned) {
        r.mats = static_cast<float(*)[16]>(takeZeroed(r, kMatrices, sizeof(float[16])));
        if (r.mats == nullptr) {
            return false;
        }
    }
    return true;
}

} // namespace

// Unpacks three signed 10-bit numbers from the word at +12, lowest bits first. Raw 511 gives 1.0,
// and 1023 is read as -1, giving about -0.002.
void sphereNormal(const u8* vtx, float out[3]) {
    const u32 w = be32(vtx + 12);
    for (int i = 0; i < 3; i++) {
        int v = int((w >> (10 * i)) & 0x3FF);
        if (v >= 512) {
            v -= 1024;
        }
        out[i] = float(v) / 511.0f;
    }
}

void klmeshFree(KlMesh* m) {
    std::free(m->pos);
    std::free(m->uv);
    std::free(m->col);
    std::free(m->tex);
    std::free(m->blend);
    std::free(m->draw);
    std::free(m->water);
    std::free(m->atest);
    std::free(m->mask);
    std::free(m->maskuv);
    std::free(m->maskalpha);
    std::free(m->vbo);
    std::free(m->vi);
    std::free(m->sphere);
    std::free(m->refl);
    std::free(m->nrm);
    std::free(m->bone);
    std::free(m->bone4);
    std::free(m->weight4);
    std::free(m->draws);
    std::free(m->glass);
    // Clearing the struct makes a second call harmless, since free accepts null, and leaves the
    // counts matching the missing arrays.
    std::memset(m, 0, sizeof *m);
}

namespace {

int replay(Replay& r) {
    KlMesh* m = r.m;
    if (!setUp(r)) {
        return 0;
    }
    // Character mode has no first pass of its own; it walks the stream once more only to size
    // the arrays, so the triangles are written once instead of copied at every doubling.
    for (r.pass = 0; r.pass < 2; r.pass++) {
        if (r.pass == 1) {
            m->ndraws = 0;
            // The clamp stops damaged counts from asking for more than the limit. A bound above
            // the limit is not yet a refusal: only triangles actually emitted beyond it are,
            // through growTriangles.
            const u64 want = r.bound < KLMESH_MAX_TRIS ? r.bound : KLMESH_MAX_TRIS;
            if (!reserveTriangles(r, u32(want))) {
                return 0;
            }
        }
        if (!replayPass(r)) {
            if (r.capped) {
                sysLogPrintf(LOG_WARNING,
                             "kelmmesh: the stream draws more than %u triangles (%u draws read): refused",
                             KLMESH_MAX_TRIS, m->ndraws);
            }
            return 0;
        }
    }
    for (u32 t = 0; t < m->n; t++) {
        for (int k = 0; k < 3; k++) {
            // Until now the bones hold palette values. They are mapped once through the remap
            // table; -1 and values beyond the table stay as they are.
            if (m->bone[t][k] >= 0 && u32(m->bone[t][k]) < r.nremap) {
                m->bone[t][k] = s16(r.remap[m->bone[t][k]]);
            }
            for (int b = 0; b < 4; b++) {
                if (m->bone4[t][k][b] >= 0 && u32(m->bone4[t][k][b]) < r.nremap) {
                    m->bone4[t][k][b] = s16(r.remap[m->bone4[t][k][b]]);
                }
            }
        }
    }
    return 1;
}

} // namespace

int klmeshBuild(KlMesh* m, const KlCaff* c, double uvscale, int flags, KlMeshStats* stats) {
    // The old contents are wiped without being freed, so a mesh that still owns arrays must go
    // through klmeshFree first. On success the caller owns the new arrays; on failure the mesh
    // comes back empty. The stats are filled in both cases.
    std::memset(m, 0, sizeof *m);
    Replay r;
    r.m = m;
    r.c = c;
    r.uvscale = uvscale;
    r.flags = flags;
    r.skinned = (flags & KLMESH_SKINNED) != 0;
    const int ok = replay(r);
    if (!ok) {
        klmeshFree(m);
    }
    if (stats != nullptr) {
        stats->peakBytes = r.peak;
        stats->capped = r.capped ? 1 : 0;
    }
    return ok;
}

int klmeshShaderUv20(const KlCaff* c, u32 end) {
    size_t len = 0;
    const u8* g = klcaffPool(c, ".gpu", &len);
    if (g == nullptr) {
        return 0;
    }
    // Rounds up to the next multiple of 4, so an end of 13 starts the scan at 16.
    u64 o = (u64(end) + 3) & ~u64(3);
    const u8* prev1 = nullptr;
    const u8* prev2 = nullptr;
    int answer = 0;
    for (; o + 4 <= len; o += 4) {
        const u8* w = g + o;
        // Tests three consecutive words together: the current one and prev2 must match fixed bits,
        // and the low six bits of the second byte of prev1 then decide. The value 6 settles the
        // answer as 0 at once, while 0x19 only notes a 1 and scans on, because a later 6 overrules
        // it. Without a match the answer is 0.
        if (prev1 != nullptr && prev2 != nullptr && (w[0] & 0x7F) == 0 && w[1] == 0 && w[2] == 4 &&
            w[3] == 5 && (prev2[1] & 8) != 0 && (prev2[3] & 0x1F) == 0) {
            const int fmt = prev1[1] & 0x3F;
            if (fmt == 6) {
                return 0;
            }
            if (fmt == 0x19) {
                answer = 1;
            }
        }
        // prev2 has to take the old prev1 before that is replaced, or both would point at the same
        // word.
        prev2 = prev1;
        prev1 = w;
    }
    return answer;
}
