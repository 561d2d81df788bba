#pragma once
// Meshes of CAFF containers: the recorded render stream replayed into flat triangles with
// positions, texture coordinates, colours, texture ordinals, skinning and per-draw records.
#include <cstddef>

#include "kelm/kelmcaff.h"
#include "types.h"

// Build flags.
enum {
    KLMESH_WATER36 = 1, // level mode: also read 36-byte-stride vertex buffers
    KLMESH_SKINNED = 2, // character/prop mode
    KLMESH_UV20 = 4,    // 20-byte vertices carry texture coordinates at +16, not colour
};

// The record budget of one replay pass.
constexpr u32 KLMESH_BUDGET = 200000;
// Triangles one container may give: five times a level-sized stream's 200,000. The record
// budget alone lets a short loop of large draws ask for tens of millions (gigabytes).
constexpr u32 KLMESH_MAX_TRIS = 1u << 20;

struct KlDraw {
    u32 pc;  // stream offset of the draw record
    s32 tex; // chosen texture ordinal or -1
    u32 vs;  // vertex-shader value of the last type-2 record
    u8 blend;
    u16 atest; // 0 off, else 256 + alpha reference
    u8 prim;   // low byte of the primitive type
    s32 reflspot;
    s32 reflenv;
    u8 reflamount;
};

// Every array is owned by the mesh and freed by klmeshFree; per-triangle arrays have n entries.
struct KlMesh {
    u32 n, cap;
    float (*pos)[3][3];
    float (*uv)[3][2];
    u8 (*col)[3][4];
    s32* tex;
    u8* blend;
    u32* draw;
    u8* water;
    u16* atest;
    s32* mask;
    float (*maskuv)[3][2];
    u8 (*maskalpha)[3];
    u32* vbo;
    u32 (*vi)[3];
    u8* sphere;
    u8* refl;
    float (*nrm)[3][3];
    s16 (*bone)[3];
    s16 (*bone4)[3][4];
    u8 (*weight4)[3][4];
    u32 bufend; // highest end in ".gpu" of any vertex or index buffer met
    KlDraw* draws;
    u32 ndraws, capdraws;
    u8* glass; // per texture ordinal: bit 0 glass in a blended pass, bit 1 the 0x00B5FD45 partner
    u32 nglass;
    int nbones;
    float bind[32][3];
    char bonename[32][32];
    int nbonenames;
};

// What one replay asked of the allocator, for the callers that weigh it.
struct KlMeshStats {
    u64 peakBytes; // the most its tables and arrays held at once
    int capped;    // 1 when the stream drew more than KLMESH_MAX_TRIS and was refused
};

// Replays the container's stream. 1, or 0 with the mesh freed and zeroed; a stream past the
// triangle cap is refused with a line. stats, when given, is filled either way.
int klmeshBuild(KlMesh* m, const KlCaff* c, double uvscale, int flags, KlMeshStats* stats = nullptr);
// Frees every array and zeroes the record; safe on a zeroed record.
void klmeshFree(KlMesh* m);
// 1 when the shader code in ".gpu" after end fetches texture coordinates in format 0x19; 0
// when format 6 comes first or nothing is found.
int klmeshShaderUv20(const KlCaff* c, u32 end);
// The normal packed in the big-endian u32 at +12 of a vertex: three signed 10-bit fields / 511.
void sphereNormal(const u8* vtx, float out[3]);

// The texture-role name lists.
extern const char* const kGlass[6];
extern const char* const kSphere[5];
extern const u16 kGeSamp[4];
