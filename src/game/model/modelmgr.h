#pragma once
// Model instances and their two pools (objects, animated models), rebuilt from the stage bank
// every stage; the instance operations that are not animation or drawing. Game thread only.
#include "game/math/matrix_types.h"
#include "game/model/model.h"
#include "types.h"

extern Model* g_ModelSlots;
extern s32 g_MaxModelSlots;
extern Model* g_AnimModelSlots;
extern s32 g_MaxAnimModelSlots;
extern s32 g_ModelIsLvResetting;

// Spare slots with their own read/write buffers, for instances made during play.
constexpr s32 MODEL_OBJ_SPARES = 30;
constexpr s32 MODEL_OBJ_SPARE_WORDS = 56;
constexpr s32 MODEL_ANIM_SPARES = 10;
constexpr s32 MODEL_ANIM_SPARE_WORDS = 168;

void modelmgrSetLevelResetting(s32 on);
s32 modelmgrGetLevelResetting(void);
void modelmgrResetSlotCounts(void);
void modelmgrAllocateModelSlots(s32 objects);
void modelmgrAllocateAnimModelSlots(s32 animated);
// An instance of `file` from the object pool, or null (see the pool rules in the source).
Model* modelmgrInstantiateModel(ModelFileHeader* file);
// The same from the animated pool, with cleared animation state.
Model* modelmgrInstantiateModelWithAnim(ModelFileHeader* file);
s32 modelmgrCanSlotFitRwdata(Model* slot, ModelFileHeader* file);
void clear_model_obj(Model* inst);
void clear_aircraft_model_obj(Model* inst);
// The stage-load fallbacks counted over the run (the number the debug line shows).
s32 modelmgrFallbackCount(void);

// Caller-owned records: make `inst` an instance of `file` over `words`.
void modelInit(Model* inst, ModelFileHeader* file, u32* words);
void animInit(Model* inst, ModelFileHeader* file, u32* words);

// animInit's part after modelInit: no animation, speeds 1, end frames -1.
void modelClearAnimState(Model* inst);

void modelInitRwData(Model* inst, ModelNode* start);
// The node's slot: in the instance's words, or in an attached head's block. Null when the slot
// would lie outside its block.
void* modelGetNodeRwData(Model* inst, ModelNode* node);

s32 modelAttachPart(Model* inst, ModelFileHeader* body, ModelNode* placeholder, ModelFileHeader* head);
void modelAttachHead(Model* inst, ModelNode* placeholder, ModelFileHeader* head);
void modelApplyHeadRelations(Model* inst, ModelNode* placeholder);

void getpartoffset(Model* inst, ModelNode* node, coord3d* pos);
void setpartoffset(Model* inst, ModelNode* node, coord3d* pos);
void getsuboffset(Model* inst, coord3d* pos);
void setsuboffset(Model* inst, coord3d* pos);
f32 getsubroty(Model* inst);
void setsubroty(Model* inst, f32 angle);
void modelSetScale(Model* inst, f32 scale);
void modelSetAnimTranslationScale(Model* inst, f32 factor);
f32 getjointsize(Model* inst, ModelNode* node);
f32 getinstsize(Model* inst);

// The hit-entry pool (modelhit.cpp): every entry back on the free list.
void initModelHitEntryFreeList(void);
