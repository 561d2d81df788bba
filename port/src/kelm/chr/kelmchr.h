#pragma once
// HD characters of the remastered edition: the game's skeleton found in a character model, the
// HD mesh fitted onto its rest pose, body and head lists built once per model file, skinned in
// software each frame and handed to the model draw path by the character hook. Game thread
// only; every failure keeps the model's own lists.
#include <cstddef>

#include "PR/gbi_types.h"
#include "kelm/kelmmesh.h"
#include "types.h"

struct ModelFileHeader;
struct ModelNode;
struct Model;

enum KlcJoint {
    SKEL_BASE = 0,
    SKEL_BACK,
    SKEL_NECK,
    SKEL_POSITION,
    SKEL_LF_SHOULDER,
    SKEL_LF_ELBOW,
    SKEL_LF_WRIST,
    SKEL_RT_SHOULDER,
    SKEL_RT_ELBOW,
    SKEL_RT_WRIST,
    SKEL_LF_HIP,
    SKEL_LF_KNEE,
    SKEL_LF_ANKLE,
    SKEL_RT_HIP,
    SKEL_RT_KNEE,
    SKEL_RT_ANKLE,
    KLC_JOINTS
};
constexpr int KLC_MTX = 64;    // game matrices a rig, palette or skin looks at
constexpr int KLC_BODIES = 96; // HD character records
constexpr int KLC_PICS = 64;   // pictures read per mesh
constexpr int KLC_NODES = 4096;
constexpr float KLC_HEAD_SCALE = 0.213f;

// A console vertex as the HD lists carry it.
struct KlcVtx {
    s16 ob[3];
    u16 flag;
    s16 tc[2];
    u8 cn[4];
};
static_assert(sizeof(KlcVtx) == 16);

struct KlcRig {
    u8 have[KLC_JOINTS];
    float joint[KLC_JOINTS][3]; // rest pose, model space
    int mtx[KLC_JOINTS];
    u8 hasrest[KLC_MTX];
    float rest[KLC_MTX][3];
    int badlimb, badcount; // limb group + 1 and its candidates
    int missing;           // joint + 1
    float rot[KLC_JOINTS][3][3];
    float lin[KLC_JOINTS][3][3];
    float scale;
    u8 haspal[KLC_MTX];
    float pal[KLC_MTX][12]; // 3 rows of 4
};

// The measured ROM neck stub, relative to the neck matrix's rest position.
struct KlcNeck {
    float necktop;
    float top[16];
    float radius[16];
    int ok;
    int nverts;
};

struct KlcBody {
    const ModelFileHeader* obj;
    int state; // 0 not built, -1 failed or under way, 1 built
    int hashead;
    int basemtx, neckmtx;
    const ModelFileHeader* live;
    KlcRig rig;
    int nv;
    float (*sb)[3];
    u8 (*vm)[3];
    float (*vw)[3];
    KlcVtx* tmpl;
    Gfx_le* list;
    int ncmd;
    u8 mtxused[KLC_MTX];
    int nu;
    u16* bsrc;
    float (*skinned)[3];
    char name[72];
    int logged;
    int fillOn;
    int ishead;
    Gfx_le* headlist;
    KlcVtx* hvtx;
    float* hwb;
    int hnv, hncmd;
    int hback;
    int hmtx;
    float diag0;
};

// Pictures of one mesh as the builds use them: the proxy each list loads (null when the
// picture did not decode), its class (1 cut-out, 2 soft) and whether it is a placeholder.
struct KlcPics {
    int n;
    void* stand[KLC_PICS];
    int cls[KLC_PICS];
    int placeholder[KLC_PICS];
};

// ---- Skeleton map, rig and fit
// The joint of an HD bone name, or -1.
int kelmChrSkelOf(const char* name);
// The joint's name; "?" outside 0..15.
const char* kelmChrSkelName(int sk);
// Finds the 16 joints in the header's node tree. 1, or 0 with badlimb/badcount/missing set.
int kelmChrRig(const ModelFileHeader* obj, KlcRig* rig);
// Fits the HD bind pose onto the rig's rest pose (rot, lin, scale, palette). 1 or 0.
int kelmChrFit(KlcRig* rig, const float bind[KLC_JOINTS][3], const u8 havebind[KLC_JOINTS]);
// The least-squares map of joint a onto its three branches; 1 with out filled, or 0.
int fitBranch(const KlcRig* rig, int a, const int c[3], const float bind[KLC_JOINTS][3], float scale,
              float out[3][3]);
// The joints of the mesh bones below 32 (-1 for none) and the bind positions they give.
void klcMapBones(const KlMesh* m, int boneJoint[32], float bind[KLC_JOINTS][3], u8 havebind[KLC_JOINTS]);

// ---- Body build and the list form
// The game matrix the list loads first, the G_MTX copied into *cmd; -1 when a vertex load or
// the end comes first, or within 64 commands neither.
int listMtx(const Gfx_le* list, Gfx_le* cmd);
// diag(1/16, 1/16, 1/16, 1), once from the arena; null when the arena is exhausted.
const float* klcUnitMtx(void);
// Appends the translucent mode's six commands at cmds[n]; the new count.
int klcXluMode(Gfx_le* cmds, int n);
// Per triangle its dominant joint (-1 none) into dom; the face picture (the picture most used
// by SKEL_NECK triangles), or -1.
int klcHeadTex(const KlMesh* m, const int boneJoint[32], int* dom);
// Measures the ROM neck stub of a header's neck matrix.
void measureNeck(const ModelFileHeader* obj, const KlcRig* rig, int neckmtx, KlcNeck* out);
// The folder of a ROM character file name ("CdjtolvZ" -> "djtolv"); 0 when the name is not one.
int klcDirOf(const char* name, char* dir, size_t cap);
// The whole body build from the dump. 1, or 0 with the record untouched but for the rig.
int buildBody(KlcBody* e, const char* name, const Gfx_le* gmtx);
// The build on a mesh and its pictures already read; hdr is the header whose tree is rigged.
int buildBodyFrom(KlcBody* e, const ModelFileHeader* hdr, const char* dir, const KlMesh* m,
                  const KlcPics* pics, const Gfx_le* gmtx);

// ---- Head build
// The head list from the dump; *ntri the triangles kept. Null on failure.
Gfx_le* buildHead(const char* name, const Gfx_le* gmtx, int* ntri, KlcBody* e);
// The build on a mesh already read (dir the head folder); with tolvBody set the mesh is that
// Tolv body and its face is cut out.
Gfx_le* buildHeadFrom(const char* name, const char* dir, const char* tolvBody, const KlMesh* m,
                      const KlcPics* pics, const Gfx_le* gmtx, int* ntri, KlcBody* e);

// ---- Per-frame skinning
constexpr u32 KLC_RING_BYTES = 0x1800000;
// A block of the per-frame ring (size rounded up to 16), or null.
void* ringAlloc(u32 n);
// 4x4 inverse; 0 when |det| < 1e-20.
int inv4(const float m[4][4], float out[4][4]);
// out = a x b (row-major); out may alias neither.
void mul4(const float a[4][4], const float b[4][4], float out[4][4]);
// Matrix i of an instance's frame matrices as floats.
void poseMtx(const Model* inst, int i, float out[4][4]);
// The skinned body list in the ring, or null.
Gfx_le* drawBody(KlcBody* e, const Model* inst);
// The head list with its back-weighted vertices following the back joint, or null.
Gfx_le* drawHeadBack(KlcBody* h, const Model* body);
// The neck and back groups of a body model for head matrix hmtx: *bk the back's matrix and d
// the neck's rest offset. 0 when not found.
int neckBack(const ModelFileHeader* obj, int hmtx, int* bk, float d[3]);

// ---- The character hook
const ModelFileHeader* kelmChrCanon(const ModelFileHeader* obj);
void kelmChrDebugNode(const ModelFileHeader* obj);
// A list address: segment-5 addresses resolved against base.
const Gfx_le* resolveList(const void* addr, const void* base);
// The built record of a canonical header, or null.
KlcBody* klcFindBuilt(const ModelFileHeader* canon);

// Test seams: forget every record, copy and cached switch; the ring starts over.
void kelmChrTestReset(void);
// The ring's next offset and the records in use.
u32 klcTestRingAt(void);
// 0 keeps the skinning on four lanes, 1 lets it take eight where the processor has them (the
// default after a reset); whether it will.
int klcTestSkinWide(int on);
int klcTestRecords(void);
KlcBody* klcTestRecord(int i);
// A cleared record keyed by a header, as the hook would make it (null when the table is full).
KlcBody* klcTestAdd(const ModelFileHeader* key);
