#pragma once
// HD props and first-person guns of the remastered edition: the table that places each source
// folder's mesh into its ROM model's space, the prop mesh build with its per-file mends, and
// the binding of the mesh's moving parts to the model's nodes. Game thread only.
#include "PR/gbi_types.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"
#include "kelm/kelmtex.h"
#include "game/math/matrix_types.h"
#include "kelm/level/klm_leaf.h"
#include "types.h"

struct ModelFileHeader;
struct ModelNode;

constexpr int KLP_PROP_ROWS = 209;
constexpr int KLP_GUN_ROWS = 30;
constexpr int KLP_ROWS = KLP_PROP_ROWS + KLP_GUN_ROWS;

// One placement: source point p maps to r[c] = (sign[c] * p[perm[c]] - voskc[c]) * scale + conc[c].
// A row without a scale (0) is uncalibrated: its mesh is never built.
struct KlPropRow {
    const char* file;
    const char* source;
    int perm[3];
    int sign[3];
    float scale;
    float voskc[3];
    float conc[3];
};

// The measured placements of the prop rows, kept with the data tables (assets/): file name,
// scale and centre. A prop row not listed keeps scale 0.
struct KlPropCal {
    const char* file;
    float scale;
    float conc[3];
};
extern const KlPropCal kelmpropsCal[];
extern const int kelmpropsCalRows;

// The row of a ROM model file name (prop rows first, then gun rows at 209 + k), -1 for null or
// a name in neither table.
int kelmpropsRow(const char* file);
// 1 for the gun rows 209..238.
int kelmpropsRowIsGun(int row);
// The row's source folder below "new", or null outside 0..238.
const char* kelmpropsSource(int row);
// The whole row with its calibration, or null outside 0..238.
const KlPropRow* kelmpropsRowData(int row);

struct KlPropMesh {
    u32 n;
    float (*pos)[3][3];
    float (*uv)[3][2];
    u8 (*col)[3][4];
    int* tex;
    u8* refl;
    float (*nrm)[3][3];
    u8* blend;
    double uvscale;
    int uv20;
    KlDraw* draws;
    u32 ndraws;
    u8* glass;
    u32 nglass;
    s16 (*bone)[3];
    int* draw;
    int* vbo;
    int (*vi)[3];
    int nbones;
    float bind[32][3];
    char bonename[32][32];
    int nbonenames;
};

// Builds the HD mesh of a row from "<folder>/new/<source>/default.bin": the triangle count, or
// -1 with out cleared (no folder, no such row, an uncalibrated row, no container, a failed decode).
int kelmpropsBuildMesh(const char* folder, int row, KlPropMesh* out);
// The same on a container already open, placed by the given row (its source names the mends).
int kelmpropsBuildMeshFrom(const KlCaff* c, const KlPropRow* row, KlPropMesh* out);
// Frees every array and clears the record; safe on a cleared record.
void kelmpropsFreeMesh(KlPropMesh* m);
// The texture-coordinate divisor of a decoded mesh (raw coordinates): the shader constant when
// the ".gpu" pool names exactly one, else measured from the pictures' largest coordinates.
double klpUvDivisor(const KlCaff* c, const KlMesh* m);

// ---- Moving parts

constexpr int KLP_MAX_NODES = 1024;
constexpr int KLP_MAX_PARTS = 16;
constexpr int KLP_MAX_DEPTH = 64;

struct KlpParts {
    int n;
    int unhosted;
    int mtx[KLP_MAX_PARTS];
    float origin[KLP_MAX_PARTS][3];
    ModelNode* node[KLP_MAX_PARTS];
    Gfx_le cmd[KLP_MAX_PARTS];
    int bonepart[32];
};

// The per-model record of the prop and gun hooks; lists live in the Kelm arena.
struct KlpModel {
    const ModelFileHeader* obj; // null while unbound after a stage change
    ModelNode* firstnode;       // the node first asked for: it answers the body list
    int state;                  // 0 not tried, -1 failed, 1 built
    const char* name;
    int secondaryLogged;
    Gfx_le* gdl;
    Gfx_le empty;
    int nparts;
    int partmtx[KLP_MAX_PARTS];
    ModelNode* partnode[KLP_MAX_PARTS];
    Gfx_le* partgdl[KLP_MAX_PARTS];
    Gfx_le* wrap;
    int wrapAt;
    int screenLogged;
    int screenfit;
    float screenquad[4][4][3];
    int gun;
    int clearpart;
    Gfx_le* armvar[7];
    Gfx_le* partvar[KLP_MAX_PARTS][2];
    int hasround;
    Gfx_le* tintgdl;
    Gfx_le* glassgdl;
    Gfx_le* reflgdl;
};

// The model's nodes depth first from the root (first child before the next sibling), at most
// 1,024; the count (0 for a null header or root).
int klpNodes(const ModelFileHeader* obj, ModelNode** out);
// The matrix index the list loads first, its G_MTX copied to cmd; -1 when a vertex load or the
// end comes first, after 64 commands, or for a null list.
int klpListMtx(const Gfx_le* list, Gfx_le* cmd);
// The first DLCOLLISION node whose primary list loads matrix mtx first, or null.
ModelNode* klpHostNode(ModelNode* const* nodes, int count, int mtx, Gfx_le* cmd);
// The sum of the GROUP origins from node up to the root (node included, at most 64 nodes).
void klpGroupPlace(const ModelNode* node, float out[3]);
// Puts bone i into the part of matrix pm (made, with origin, when there is none yet).
void klpTakeBone(KlpParts* parts, ModelNode* const* nodes, int count, int bone, int pm,
                 const float origin[3]);
// Matches the mesh's bones to the model's hinged groups (body matrix mtx); leaves is set for
// models whose moving pieces are plain lists.
void klpFindParts(const ModelFileHeader* obj, int mtx, const KlPropMesh* mesh, KlpParts* parts, int leaves);
// Per triangle: 0 body, else part + 1 (positions of part triangles moved by minus the part's
// origin). The triangles whose corners disagree go to *across. part may be null.
void klpSplitTriangles(const KlpParts* parts, KlPropMesh* mesh, int* part, int* across);
// Looks the host node of every part up again in a newly bound header.
void klpBindPartNodes(KlpModel* rec, const ModelFileHeader* obj);

// ---- The list build

constexpr int KLP_PICS = 32;               // pictures of one model
constexpr int KLP_MAX_PICS = KLP_PICS + 1; // and a baked reflection

// The writer's texture callback context: each picture's proxy and whether S clamps.
struct KlpBindCtx {
    void* proxy[KLP_MAX_PICS];
    u8 clampU[KLP_MAX_PICS];
};
// Loads picture tex's 32 x 32 proxy (nothing for tex < 0); always 0.
s32 klpBind(void* ctx, KlmLeaf* leaf, s32 tex, s32 clampV, s32 alphaState);
// One list: the G_MTX, the depth head (0 none, 1 depth on, 2 depth cleared first), the opaque
// writer's commands and then the translucent writer's; null when both write nothing or memory
// runs out. *verts grows by the vertices written.
Gfx_le* klpEmit(const KlmTri* tris, s32* opq, s32 nopq, s32* xlu, s32 nxlu, const KlmLeafParams* params,
                const Gfx_le* gmtx, s32* dropped, s32* verts, int depth);
// The HD lists of a ROM prop model from the dump: the body list (null keeps the model's own),
// with the record's parts, glass and tint lists filled. source is the resolved list of the node
// first asked for.
Gfx_le* klpBuild(const char* name, const Gfx_le* source, const ModelFileHeader* obj, KlpModel* rec);
// The same from the files folder given.
Gfx_le* klpBuildIn(const char* folder, const char* name, const Gfx_le* source, const ModelFileHeader* obj,
                   KlpModel* rec);

// The same on a container already open, placed by row (the fuzzers' and tests' way in).
Gfx_le* klpBuildWith(const KlCaff* c, const KlPropRow* row, const char* name, const Gfx_le* source,
                     const ModelFileHeader* obj, KlpModel* rec);

// ---- Monitor screens

// The name of the edition's screen placeholder picture begins with this (11 characters).
constexpr const char* kScreenPlaceholder = "_0x008C4635";

struct KlpScreen {
    float origin[3];  // the quad's first vertex
    float axis[3][3]; // u (first edge), v (n x u), n (normal)
    float lo[2], hi[2];
    float size;
    int quad;    // the node has exactly 4 vertices
    int corners; // rectangle corners touched by placeholder vertices
    int part;    // switch index
    int fit;
    float fitlo[2], fithi[2];
};

// The screen quads of the model's first four switch nodes drawn under matrix mtx; the count.
int klpFindScreens(const ModelFileHeader* obj, int mtx, KlpScreen out[4]);
// Marks the rectangle corner a placeholder vertex sits on.
void klpScreenCorners(KlpScreen* s, const float p[3]);
// Pushes a vertex that would poke through a fully covered screen behind it; 1 when moved.
int klpScreenFace(const KlpScreen* screens, int n, float p[3]);
// Lays a placeholder vertex near a screen behind it, black; 1 when moved.
int klpScreenBacking(const KlpScreen* screens, int n, float p[3], u32* argb);
// Looks for the HD pane under the screen (triangles with their mesh indices; picOrd gives each
// picture's texture ordinal); sets fit, fitlo and fithi when one of the screen's size is found.
void klpScreenFit(KlpScreen* s, const char* name, int index, const KlmTri* tris, const int* meshTri,
                  int ntris, const KlPropMesh* mesh, const int* picOrd, const KlTex* texs, int ntex);
// The dark pane under the quad's centre in the seed triangle's picture, as a (u, v) box.
bool klpScreenFitPicture(const KlpScreen& s, const KlmTri& seed, const KlTex* tex, float lo[2], float hi[2]);
// The four corners at which a fitted screen's programme is drawn, from the node's quad.
void klpScreenQuadOf(const KlpScreen& s, const ModelNode* node, float out[4][3]);

// ---- First-person guns

// The first plain list node that loads matrix mtx first (lists under a switch only when no
// other does); its G_MTX and its place in the node list. Null when none.
ModelNode* klpGunHostNode(ModelNode* const* nodes, int count, int mtx, Gfx_le* cmd, int* index);
// The gun's parts: each bone with corners at the nearest group (under 12 units), the unboned
// corners at a first group node; per triangle its part (0 body) into part, part triangles moved
// around their part's origin, *clearpart the part whose host comes first. The part count.
int klpGunParts(const ModelFileHeader* obj, const char* name, KlPropMesh* mesh, KlpParts* parts, int* part,
                int* clearpart);

// The muzzle-flash draws of a gun (thin or flat draws at either end of its long axis, few-
// triangle cut-out or blended draws there): leftOut[t] set for their triangles; the draw count.
int klpFlashDraws(const KlPropMesh* mesh, const char* name, u8* leftOut);

// Tints the marked triangles with colour, shaded by light over their corners' shared normals
// (the winding turned when most faces point inwards); the count tinted.
int klpGunTint(KlmTri* tris, const u8* tinted, int n, u32 colour, const float light[3]);

// The files with rules of their own: the player's arm, the rocket launcher, and the weapon
// pickup props ("Pchr<weapon word>Z").
bool klpArmIs(const char* name);
bool klpLauncherIs(const char* name);
bool klpWeaponPropIs(const char* name);
// The bone name is the joint's, or the joint's followed by "_" and only E, P, R, W and "_".
bool klpBoneNameIs(const char* bone, const char* joint);

// The HD arm laid onto the game's: HD shoulder to the game's, turned and scaled.
struct KlpArmFit {
    float hdShoulder[3];
    float gameShoulder[3];
    float rot[3][3];
    float scale;
};
void klpArmMap(const KlpArmFit* fit, const float p[3], float out[3]);
// Fits the arm mesh onto the model's three limb groups (corners and bind points moved, the watch
// hands' corners put on the wrist bone); 0 with the mesh untouched when it cannot.
int klpArmFit(const ModelFileHeader* obj, const char* name, KlPropMesh* mesh, KlpArmFit* fit);

// ---- The prop hooks (the model draw path's, declared in kelm/kelm_models.h)

// Overwrites a monitor programme's four vertex positions with the HD screen's fitted corners.
void kelmpropsScreenQuad(const ModelFileHeader* obj, ModelNode* node, Vertex* vertices);
// Test seams: forget every record and the cached switch; the records in use.
void kelmpropsTestReset(void);
int kelmpropsTestRecords(void);
KlpModel* kelmpropsTestRecord(int i);
// The same for the gun records (bindings and the cached switch forgotten too).
void kelmgunTestReset(void);
int kelmgunTestRecords(void);
KlpModel* kelmgunTestRecord(int i);
