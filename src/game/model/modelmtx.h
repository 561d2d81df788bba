#pragma once
// The matrix pass of a model instance: one matrix per matrix slot of its file, each mapping a
// node's space to the caller's, and the same walk's run-time relations (levels of detail,
// switches, BSP drawing order, tube pictures, attached heads). Game thread only; instances of
// one file must be computed and drawn one after the other, since relations re-link the file.
#include "game/model/model.h"
#include "game/model/modelfile.h"

// Joint callback of the character code: joint number and its main matrix (may change it).
typedef void (*ModelJointPositionedFunc)(s32 joint, Mtxf* mtx);
extern ModelJointPositionedFunc g_ModelJointPositionedFunc;
extern s32 g_ModelDistanceDisabled;
extern f32 g_ModelDistanceScale;

// Tube picture table: {base index, offset, shift} per elevation band.
extern const s32 D_800360C4[32][3];

void subcalcmatrices(ModelRenderData* rd, Model* inst);
void instcalcmatrices(ModelRenderData* rd, Model* inst);
void modelUpdateMatrices(ModelRenderData* rd, Model* inst);

void process_01_group_heading(ModelRenderData* rd, Model* inst, ModelNode* node);
void process_02_position(ModelRenderData* rd, Model* inst, ModelNode* node);
void process_03_unknown(ModelRenderData* rd, Model* inst, ModelNode* node);
void process_07_unknown(ModelRenderData* rd, Model* inst, ModelNode* node);
void process_15_subposition(ModelRenderData* rd, Model* inst, ModelNode* node);
void modelUpdateDistanceRelations(Model* inst, ModelNode* node);
void modelUpdateReorderRelations(Model* inst, ModelNode* node);
// Group matrices from Euler angles (radians), from a quaternion (w, x, y, z), from one Y angle.
void modelBuildGroupMatrices(ModelRenderData* rd, Model* inst, ModelNode* node, coord3d* angles);
void sub_GAME_7F06DB5C(ModelRenderData* rd, Model* inst, ModelNode* node, f32* quat);
void sub_GAME_7F06E2B8(ModelRenderData* rd, Model* inst, ModelNode* node, f32 angle);

void modelUpdateNodeRelations(Model* inst);
void modelUpdateRelationsQuick(Model* inst, ModelNode* node);
void modelApplyDistanceRelations(Model* inst, ModelNode* node);
void modelApplyToggleRelations(Model* inst, ModelNode* node);
void modelApplyReorderRelations(Model* inst, ModelNode* node);

s32 modelFindNodeMtxIndex(ModelNode* node, s32 choice);
Mtxf* modelFindNodeMtx(Model* inst, ModelNode* node, s32 choice);
Mtxf* getsubmatrix(Model* inst);
f32 sub_GAME_7F06C768(Model* inst);
void modelCalculateScaledRootToOriginDir(Model* inst, coord3d* dir);
void modelGetScaledRootToOriginDir(Model* inst, coord3d* dir);
void sub_GAME_7F06C710(Model* inst, coord3d* pos);

void modelSetDistanceDisabled(s32 flag);
void modelSetDistanceScale(f32 factor);
