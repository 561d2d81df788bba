#pragma once
// Drawing a model instance: the walk over its node tree that appends segment settings, render
// modes by the caller's style and calls of the file's own display lists (or their HD
// replacements) to the caller's list, in an opaque and a translucent pass. Game thread only;
// the walk re-links the shared file (levels of detail, switches, BSP order, heads). Region
// code (reads the file layout).
#include <cstdint>

#include "PR/gbi_types.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/tex/tex.h"

// A view rectangle: four 32-bit values.
struct view4s32 {
    s32 v[4];
};
static_assert(sizeof(view4s32) == 16);

// The instance whose kind-4 node is being drawn (the HD gun hook reads it).
extern Model* s_gundlModel;

// Commands one node may append at most (tube strips check their own entries).
constexpr s32 MODEL_NODE_COMMANDS = 96;
// False when `gdl` lies in the frame's display-list memory with fewer than `commands` left
// before the end of its half; a list elsewhere was sized by its owner. Inline:
// the walks ask it for every node they draw.
inline bool modelGdlHasRoom(const Gfx_le* gdl, s32 commands) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(gdl);
    const uintptr_t lo = reinterpret_cast<uintptr_t>(g_GfxBuffers[0]);
    const uintptr_t hi = reinterpret_cast<uintptr_t>(g_GfxBuffers[2]);
    if (lo == 0 || hi == 0 || at < lo || at > hi) {
        return true;
    }
    // dynGetFreeGfx's count, worked in place: within the memory it is far inside an int.
    const s64 bytes = g_GfxBuffers[g_GfxActiveBufferIndex + 1] - reinterpret_cast<const u8*>(gdl);
    return bytes / DYN_GFX_COMMAND_BYTES >= commands;
}

void subdraw(ModelRenderData* rd, Model* inst);
// The step of one node, shared with the per-joint lists.
void sub_GAME_7F074534(ModelRenderData* rd, Model* inst, ModelNode* node);

void modelRenderNodeGundl(ModelRenderData* rd, ModelNode* node);           // kind 4
void modelRenderNodeDl(ModelRenderData* rd, Model* inst, ModelNode* node); // kind 24

void modelApplyRenderModeType1(ModelRenderData* rd);
void modelApplyRenderModeType2(ModelRenderData* rd);
// firstList non-zero: the modes of a node's first list; zero: of its second (translucent) list.
void modelApplyRenderModeType3(ModelRenderData* rd, s32 firstList);
void modelApplyRenderModeType4(ModelRenderData* rd, s32 firstList);
void modelApplyCullMode(ModelRenderData* rd);

// Helpers nothing calls.
Gfx_le* sub_GAME_7F073038(ModelRenderData* rd, sImageTableEntry* image, s32 kind);
void sub_GAME_7F074790(ModelRenderData* rd, Model* inst);
void sub_GAME_7F06C418(const view4s32 in[4], view4s32 out[4]);
void sub_GAME_7F072C10(void);
void sub_GAME_7F07306C(void);
void sub_GAME_7F0737EC(void);
void sub_GAME_7F0737FC(void);
void sub_GAME_7F074514(void);
void sub_GAME_7F074524(void);
// Does nothing; called after debug lines.
void return_null(void);
