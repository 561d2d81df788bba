#pragma once
// Stand-in for the remastered edition's HD characters, props and first-person guns: no model
// has an HD form, so every node keeps the model's own display list.
#include "PR/gbi_types.h"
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
