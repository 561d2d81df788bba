#pragma once
// The model draw path's hooks into the remastered edition's HD models: characters (kelm/chr),
// props and first-person guns (kelm/props).
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct ModelFileHeader;
struct ModelNode;
struct Model;

s32 kelmChrModelIsHd(const ModelFileHeader* header);
Gfx_le* kelmChrNodeGdl(Model* instance, ModelNode* node, Gfx_le* current, void* baseAddr);
void kelmChrNoteCopy(ModelFileHeader* copy, const ModelFileHeader* original);
s32 kelmgunHasRound(Model* model);
Gfx_le* kelmgunNodeGdl(Model* instance, ModelNode* node, void* primary, void* baseAddr);
s32 kelmpropsModelIsHd(const ModelFileHeader* header);
Gfx_le* kelmpropsNodeGdl(const ModelFileHeader* header, ModelNode* node, Gfx_le* current, void* baseAddr);
Gfx_le* kelmpropsNodeGlassGdl(const ModelFileHeader* header, ModelNode* node);
Gfx_le* kelmpropsNodeReflGdl(const ModelFileHeader* header, ModelNode* node);
Gfx_le* kelmpropsNodeTintGdl(const ModelFileHeader* header, ModelNode* node);
// Moves a monitor screen's four corners onto the HD model's screen; nothing for other models.
void kelmpropsScreenQuad(const ModelFileHeader* obj, ModelNode* node, Vertex* vertices);

// Tests stand in for the HD assets: each hook that is set answers first, in place of the HD
// module's own answer.
struct KelmModelsHooks {
    s32 (*chrModelIsHd)(const ModelFileHeader* header) = nullptr;
    Gfx_le* (*chrNodeGdl)(Model* instance, ModelNode* node, Gfx_le* current, void* baseAddr) = nullptr;
    Gfx_le* (*gunNodeGdl)(Model* instance, ModelNode* node, void* primary, void* baseAddr) = nullptr;
    s32 (*propsModelIsHd)(const ModelFileHeader* header) = nullptr;
    Gfx_le* (*propsNodeGdl)(const ModelFileHeader* header, ModelNode* node, Gfx_le* current,
                            void* baseAddr) = nullptr;
    Gfx_le* (*propsNodeGlassGdl)(const ModelFileHeader* header, ModelNode* node) = nullptr;
    Gfx_le* (*propsNodeReflGdl)(const ModelFileHeader* header, ModelNode* node) = nullptr;
    Gfx_le* (*propsNodeTintGdl)(const ModelFileHeader* header, ModelNode* node) = nullptr;
};
// Null (the default) clears every hook.
void kelmModelsSetTestHooks(const KelmModelsHooks* hooks);
// The hooks tests have set (all null in the program); the character hook answers with them first.
const KelmModelsHooks* kelmModelsTestHooks(void);
