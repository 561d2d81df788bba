#pragma once
// What the HD character files share among themselves.
#include "PR/gbi_types.h"
#include "types.h"

struct ModelNode;
struct KlCaff;
struct KlMesh;
struct KlcPics;

// The next node of a depth-first walk below root (children first unless told not to enter
// them), or null at the end.
const ModelNode* klcNextNode(const ModelNode* n, const ModelNode* root, bool enterChildren);
// A group node's first matrix index.
int klcGroupMtx(const ModelNode* n);
// 1 when the environment variable is set; read once per name.
int klcEnv(const char* name);
// The diagnostic switches QF_KLCHRRIG and QF_KLCHRCENSUS, each read once; the test reset
// forgets them so a later test may set them.
int klcRigSwitch(void);
int klcCensusSwitch(void);
void klcSwitchesReset(void);

inline Gfx_le klcCmd(u64 w0, u64 w1) {
    return Gfx_le{w0, w1};
}
inline u32 klcOp(const Gfx_le& g) {
    return u32(g.w0 >> 24) & 0xFF;
}
// Rounded to nearest with halves away from zero, clamped to s16; NaN (damaged HD data) gives 0.
// Without library calls: the skinning rounds every vertex of every character each frame.
// v + 0.5 is exact for the float-precision values passed here.
inline s16 klcRoundS16(double v) {
    if (!(v > -32768)) {
        return v <= -32768 ? -32768 : 0;
    }
    if (v >= 32767) {
        return 32767;
    }
    return s16(int(v >= 0 ? v + 0.5 : v - 0.5));
}
// Truncated toward zero, clamped to s16; NaN gives 0.
inline s16 klcTruncS16(double v) {
    if (!(v > -32768)) {
        return v <= -32768 ? -32768 : 0;
    }
    return v >= 32767 ? 32767 : s16(int(v));
}
// Appends the seven commands that load a picture's 32 x 32 proxy.
int klcLoadPic(Gfx_le* cmds, int n, const void* proxy);
// The six commands every list begins with; the first is gmtx as given.
int klcListHead(Gfx_le* cmds, const Gfx_le& gmtx, const float* unit);
// The pictures of a container's texture records (at most 64); their number.
int klcReadPics(const KlCaff* c, const KlMesh* m, KlcPics* pics);
// The five Tolv bodies whose HD file carries the player's face.
bool klcIsTolv(const char* dir);
