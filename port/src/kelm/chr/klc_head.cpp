// HD heads: a rigid list on the game's head matrix from the edition's head file, or the face
// cut out of the HD body of the same outfit; vertices below the neck keep a share on the back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/chr/klc_internal.h"
#include "kelm/kelm.h"

namespace {

// Head folders whose HD source is the face of a Tolv body.
const char* const kTolvHeadSource[5][2] = {{"headferrishboiler", "boilertolv"},
                                           {"headferrishsuit", "suittolv"},
                                           {"headferrishtimber", "timbertolv"},
                                           {"headferrishsnow", "snowtolv"},
                                           {"headferrish", "djtolv"}};

} // namespace

// Returns the finished list, or null when no HD head can be made. The arena owns the vertices and
// the list, while the share array is a heap block that passes to e. Both e and ntri are written
// only after the last step that can fail, so a null return leaves them as they were.
Gfx_le* buildHeadFrom(const char* name, const char* dir, const char* tolvBody, const KlMesh* m,
                      const KlcPics* pics, const Gfx_le* gmtx, int* ntri, KlcBody* e) {
    const bool tolv = tolvBody != nullptr;
    if (!m || m->n == 0 || !gmtx) {
        return nullptr;
    }
    int boneJoint[32];
    float bind[KLC_JOINTS][3];
    u8 havebind[KLC_JOINTS];
    klcMapBones(m, boneJoint, bind, havebind);
    int neckBone = -1;
    for (int b = 0; b < m->nbones && b < 32 && b < m->nbonenames; b++) {
        if (kelmChrSkelOf(m->bonename[b]) == SKEL_NECK) {
            neckBone = b;
            break;
        }
    }
    if (neckBone < 0) {
        sysLogPrintf(LOG_WARNING, "kelmchr: head/%s has no neck joint; console head kept (D998)", dir);
        return nullptr;
    }
    // This bind position becomes the origin of the head: it is subtracted from each vertex below,
    // because the list hangs on a single matrix of the game.
    const float* neck = m->bind[neckBone];
    std::vector<int> dom(m->n);
    const int face = klcHeadTex(m, boneJoint, dom.data());
    if (tolv && face < 0) {
        return nullptr;
    }
    // The divisor is picked from the largest coordinate in the whole mesh, dropped triangles
    // included. With a maximum of 16384 it is 16384, and a coordinate of 8192 becomes 8192 / 16384
    // * 1024 = 512; with a maximum of 20000 it is 32768, and the same coordinate becomes 256.
    float maxuv = 0;
    for (u32 t = 0; t < m->n; t++) {
        for (int k = 0; k < 3; k++) {
            maxuv = std::max({maxuv, std::fabs(m->uv[t][k][0]), std::fabs(m->uv[t][k][1])});
        }
    }
    const float uvdiv = maxuv <= 16500 ? 16384.0f : 32768.0f;
    const int npics = std::min(pics->n, KLC_PICS);
    // Sorting the triangles by picture lets each picture be loaded once, in front of all its
    // triangles.
    std::vector<std::vector<u32>> byPic(size_t(std::max(npics, 1)));
    int kept = 0, dNoPic = 0;
    for (u32 t = 0; t < m->n; t++) {
        const int tex = m->tex[t];
        if (tex < 0 || tex >= npics || !pics->stand[tex]) {
            dNoPic++;
            continue;
        }
        // A Tolv mesh is a whole body, so a triangle stays only if its entry in dom is the neck
        // and it wears the face picture.
        if (tolv && (dom[t] != SKEL_NECK || tex != face)) {
            continue;
        }
        byPic[size_t(tex)].push_back(t);
        kept++;
    }
    int soft = 0, placeholders = 0;
    for (int p = 0; p < npics; p++) {
        soft += pics->stand[p] && pics->cls[p] == 2 ? 1 : 0;
        placeholders += pics->placeholder[p] ? 1 : 0;
    }
    sysLogPrintf(LOG_NOTE,
                 "kelmchr: AUDIT head %s: %u source tris, kept %d, %d dropped for no picture (of %d "
                 "pictures); %d soft "
                 "pictures drawn blended (D1013), %d placeholder pictures",
                 dir, m->n, kept, dNoPic, npics, soft, placeholders);
    const int nv = kept * 3;
    KlcVtx* vtx = static_cast<KlcVtx*>(kelmArenaAlloc(u64(std::max(nv, 1)) * sizeof(KlcVtx)));
    float* wb = static_cast<float*>(std::calloc(size_t(std::max(nv, 1)), sizeof(float)));
    const float* unit = klcUnitMtx();
    if (!vtx || !wb || !unit) {
        std::free(wb);
        return nullptr;
    }
    // Room for 64 commands, 20 a picture and 2 a triangle. Seven triangles of one picture need two
    // vertex loads and seven triangle commands, 9 of the 14 reserved for them. Anyone adding
    // commands per picture or triangle must raise this, since the writes through nc are not
    // checked.
    std::vector<Gfx_le> cmds(size_t(64 + npics * 20 + kept * 2));
    int nc = klcListHead(cmds.data(), *gmtx, unit);
    bool alpha = false, softSeen = false;
    int w = 0, nback = 0;
    // Pictures of class 2 wait for the second pass, so that blended triangles are drawn over the
    // finished opaque ones.
    for (int pass = 0; pass < 2; pass++) {
        for (int p = 0; p < npics; p++) {
            const std::vector<u32>& tris = byPic[size_t(p)];
            if ((pics->cls[p] == 2) != (pass == 1) || tris.empty()) {
                continue;
            }
            const int first = w;
            for (u32 t : tris) {
                for (int k = 0; k < 3; k++) {
                    KlcVtx& v = vtx[w];
                    for (int l = 0; l < 3; l++) {
                        v.ob[l] =
                            klcRoundS16((double(m->pos[t][k][l]) - neck[l]) * double(KLC_HEAD_SCALE) * 16);
                    }
                    v.flag = 0;
                    v.tc[0] = klcTruncS16(double(m->uv[t][k][0]) / uvdiv * 1024);
                    v.tc[1] = klcTruncS16(double(m->uv[t][k][1]) / uvdiv * 1024);
                    std::memset(v.cn, 0xFF, 4);
                    // A Tolv face skips this, so its shares keep the zero from calloc and hback
                    // ends up 0.
                    if (!tolv) {
                        float tot = 0, back = 0;
                        for (int b = 0; b < 4; b++) {
                            const int bone = m->bone4[t][k][b];
                            // Bones without a joint count in neither sum, so the share is taken
                            // over mapped weight only. Weights of 128 on the back, 64 on the neck
                            // and 63 on an unmapped bone give 128 / 192, about 0.67.
                            if (bone < 0 || bone > 31 || boneJoint[bone] < 0 || m->weight4[t][k][b] == 0) {
                                continue;
                            }
                            tot += m->weight4[t][k][b];
                            back += boneJoint[bone] == SKEL_BACK ? m->weight4[t][k][b] : 0;
                        }
                        wb[w] = tot > 0 ? back / tot : 0;
                        nback += wb[w] > 0 ? 1 : 0;
                    }
                    w++;
                }
            }
            // The blend mode is set once, before the first soft picture; the class 1 setting is
            // turned off first if the previous pass left it on.
            if (pass == 1 && !softSeen) {
                softSeen = true;
                if (alpha) {
                    cmds[size_t(nc++)] = klcCmd(0xB9000002, 0);
                }
                nc = klcXluMode(cmds.data(), nc);
                alpha = false;
            }
            cmds[size_t(nc++)] = klcCmd(0xE7000000, 0);
            // alpha mirrors the last value sent, so the command goes out only when the class of
            // picture changes.
            if ((pics->cls[p] == 1) != alpha) {
                alpha = pics->cls[p] == 1;
                cmds[size_t(nc++)] = klcCmd(0xB9000002, alpha ? 1 : 0);
            }
            nc = klcLoadPic(cmds.data(), nc, pics->stand[p]);
            // Fifteen vertices are five whole triangles, so no triangle is split between loads.
            // Seven triangles make loads of 15 and 6.
            for (int at = first; at < w; at += 15) {
                const int n = std::min(15, w - at);
                cmds[size_t(nc++)] =
                    klcCmd(0x04000000u | u32(n - 1) << 20 | u32(n * 16), reinterpret_cast<u64>(vtx + at));
                for (int k = 0; k < n / 3; k++) {
                    // Corner numbers count from the start of the current load and are stored times
                    // ten, one byte each: the second triangle has corners 3, 4 and 5, stored as
                    // 30, 40 and 50. The largest, 140, still fits a byte.
                    cmds[size_t(nc++)] =
                        klcCmd(0xBF000000,
                               u64(3 * k * 10) << 16 | u64((3 * k + 1) * 10) << 8 | u64((3 * k + 2) * 10));
                }
            }
        }
    }
    if (alpha) {
        cmds[size_t(nc++)] = klcCmd(0xB9000002, 0);
    }
    cmds[size_t(nc++)] = klcCmd(0xBD000000, 0);
    cmds[size_t(nc++)] = klcCmd(0xB8000000, 0);
    Gfx_le* list = static_cast<Gfx_le*>(kelmArenaAlloc(u64(nc) * sizeof(Gfx_le)));
    if (!list) {
        std::free(wb);
        return nullptr;
    }
    std::memcpy(list, cmds.data(), sizeof(Gfx_le) * size_t(nc));
    e->hvtx = vtx;
    e->hnv = w;
    e->hncmd = nc;
    // Drops the top byte of the low 32 bits of the address and divides the rest by 64, giving a
    // matrix index: 0x030000C0 becomes 3.
    e->hmtx = int((gmtx->w1 >> 6) & 0x3FFFF);
    e->hback = nback > 0 ? 1 : 0;
    e->hwb = wb;
    if (ntri) {
        *ntri = kept;
    }
    sysLogPrintf(
        LOG_NOTE,
        "kelmchr: %s <- %s/%s: %d triangles, rigid at scale %.3f, uv 1/%.0f, %d vertices partly on the "
        "back (D945, D1000%s)",
        name, tolv ? "char" : "head", tolv ? tolvBody : dir, kept, double(KLC_HEAD_SCALE), double(uvdiv),
        nback, tolv ? "; D1003 Ferrish face cut off the Tolv body" : "");
    return list;
}

// Opens the source file, builds the list and releases mesh and file again whatever the result; the
// list points at vertices copied to the arena, not into the mesh.
Gfx_le* buildHead(const char* name, const Gfx_le* gmtx, int* ntri, KlcBody* e) {
    const char* files = kelmDumpFiles();
    char dir[64];
    if (!files || !klcDirOf(name, dir, sizeof dir)) {
        return nullptr;
    }
    const char* body = nullptr;
    for (const auto& row : kTolvHeadSource) {
        // The whole name is compared, so headferrishsuit does not also match the shorter
        // headferrish row.
        if (std::strcmp(dir, row[0]) == 0) {
            body = row[1];
        }
    }
    char path[1024];
    // A result as long as the buffer means the path was cut, and a cut path must not be opened.
    if (std::snprintf(path, sizeof path, "%s/new/%s/%s/default.bin", files, body ? "char" : "head",
                      body ? body : dir) >= int(sizeof path)) {
        return nullptr;
    }
    KlCaff c{};
    if (!klcaffOpen(&c, path)) {
        return nullptr;
    }
    KlMesh m{};
    if (!klmeshBuild(&m, &c, 1, KLMESH_SKINNED)) {
        klcaffFree(&c);
        return nullptr;
    }
    KlcPics pics;
    klcReadPics(&c, &m, &pics);
    Gfx_le* list = buildHeadFrom(name, dir, body, &m, &pics, gmtx, ntri, e);
    klmeshFree(&m);
    klcaffFree(&c);
    return list;
}
