#pragma once
// Object instances for in-between images: each on-screen model's joint matrices are taken
// from the snapshot of the list, carried from the previous tick into this tick's camera frame,
// checked, and blended as a whole (a model and every model of its prop group, or none of
// them). The matrix command asks here for the blended joint of a model-view load. Render
// worker only.
#include <vector>

#include "gfx/interp/matrix_replay.h"
#include "types.h"

// Identifies a drawn model instance across ticks: the model instance and its file header.
struct ObjKey {
    u64 model;
    u64 modelobj;
    bool operator==(const ObjKey& o) const { return model == o.model && modelobj == o.modelobj; }
};

// An instance's matrices and position kept from the previous tick.
struct ObjPose {
    std::vector<InterpMtx> mtx;
    float pos[3];
};

struct ObjInst {
    u64 lo, hi; // its joint matrices in memory, 64 bytes each; hi == lo: never keyed
    s32 nmtx;
    s32 group;
    s32 type;
    s32 rigid;
    ObjKey key;
    bool hit;                   // a matrix of it was loaded this tick
    bool blend;                 // it may be blended
    std::vector<InterpMtx> cur; // this tick's matrices
    std::vector<InterpMtx> a;   // the previous tick's, carried into this tick's camera frame
    float pos[3];
};

// Takes the instances and the two camera matrices of the snapshot the pass selected
// (interpPortalPassBegin) and decides which instances blend this tick. Once a tick, before
// the first pass.
void gfx_interp_obj_prepare(void);
// A model-view load from resolved address `addr` during a pass: when it is a joint matrix of
// an instance, marks the instance hit and, in a blending pass, replaces m with its blend.
void gfx_interp_obj_matrix(u64 addr, float m[4][4]);
// End of the tick: the instances hit become the previous poses; instances go inactive.
void gfx_interp_obj_tick_end(void);
// Forgets the previous poses and camera transform.
void gfx_interp_obj_reset(void);
// Logs the period's "D955 obj" line and clears its counts.
void gfx_interp_obj_report(void);
// Clears the period's counts without a report.
void gfx_interp_obj_clear_counts(void);

// This tick's instances, sorted by lo (empty when inactive), and whether they are active.
const std::vector<ObjInst>& gfx_interp_obj_instances(void);
bool gfx_interp_obj_active(void);
// Instances emptied because their range met another's, since the last clear.
u32 gfx_interp_obj_overlaps(void);
