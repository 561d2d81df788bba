#pragma once
// Per-joint lists: each joint of a drawn model gets an entry from a fixed pool, entries are
// sorted far to near for drawing and walked near to far for shot tests against the boxes and
// hit spheres below each joint. Game thread only. Region code (reads the file layout).
#include "game/math/matrix_types.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"

struct ModelHitEntry {
    Model* model;
    ModelNode* rootnode;
    f32 sortvalue; // depth in front of the eye
    ModelHitEntry* next;
    ModelHitEntry* prev;
};

constexpr s32 MODEL_HIT_ENTRIES = 600;
extern ModelHitEntry g_ModelHitEntries[MODEL_HIT_ENTRIES];
extern ModelHitEntry* g_ModelHitFreeList;

// Hit-sphere option bits of the node's opcode.
constexpr u16 MODELHIT_SPHERE_AT_POS = 0x100;
constexpr u16 MODELHIT_SPHERE_MIDPOINT = 0x200;
constexpr u16 MODELHIT_SQUASH_AXES01 = 0x400;
constexpr u16 MODELHIT_SQUASH_AXIS0 = 0x800;
constexpr u16 MODELHIT_SQUASH_AXIS1 = 0x1000;
constexpr u16 MODELHIT_SQUASH_AXIS2 = 0x2000;

// True for the kinds that own an entry (and whose subtrees belong to it).
bool modelHitIsJointKind(u32 kind);

void initModelHitEntryFreeList(void);
ModelHitEntry* sub_GAME_7F06B120(ModelHitEntry* list, Model* inst);
void sub_GAME_7F06B248(ModelHitEntry* list);
void sub_GAME_7F06B29C(ModelHitEntry* list);
ModelHitEntry* sub_GAME_7F06BB28(ModelHitEntry* list);

// Draws each entry's joint subtree in list order; with rd->unk18 set, joints that reach the
// eye's plane are left out and no matrices are set.
void drawjointlist(ModelRenderData* rd, ModelHitEntry* list);

s32 sub_GAME_7F06C010(ModelHitEntry** list, coord3d* start, coord3d* dir, Model** outInst,
                      ModelNode** outNode);
s32 probably_damage_detail_blood_effect_related(ModelHitEntry** entry, coord3d* start, coord3d* dir,
                                                Model** outInst, ModelNode** node);
s32 modelFindNextProjectileHitCandidate(Model* inst, coord3d* start, coord3d* dir, ModelNode** node);
s32 sub_GAME_7F07549C(Model* inst, coord3d* start, coord3d* dir, ModelNode** node);

bool modelTestRayIntersectsNodeBBox(Model* inst, ModelNode* node, coord3d* start, coord3d* dir);
bool modelTestRayIntersectsTransformedBBox(ModelRoData_BoundingBoxRecord* box, Mtxf* mtx, coord3d* start,
                                           coord3d* dir);
bool sub_GAME_7F074CAC(Model* inst, ModelNode* node, coord3d* start, coord3d* dir);
