// Node matrices and the run-time tree relations of a model instance.
#include "game/model/modelmtx.h"

#include <cmath>

#include "base/system.h"
#include "game/math/matrix.h"
#include "game/math/quaternion.h"
#include "game/math/trig.h"
#include "game/model/modelanim.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelwalk.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "video/video.h"

// Turns the pose held by a model instance into one matrix per matrix-owning slot, and relinks the
// Child pointers of the node tree to match distance, facing and switches. subcalcmatrices fetches
// the animation frames and hands over to instcalcmatrices, which takes the instance's matrices
// from the caller's list and starts the walk from the root. Parents come before children there,
// because a node's matrix is its local one multiplied by an ancestor's finished one. The relation
// handlers read those matrices and keep their result in the instance's read/write words, while the
// Child links sit in file nodes that instances of the same file share. Before walking another
// instance's tree, the links therefore have to be updated or applied again for it.
ModelJointPositionedFunc g_ModelJointPositionedFunc = nullptr;
// Non-zero leaves the distance at 0 in modelUpdateDistanceRelations, so the levels whose
// MinDistance is 0 are linked wherever the model stands.
s32 g_ModelDistanceDisabled = 0;
// Multiplies the measured distance, not the limits: with 2.0 a model 300 away is judged as if it
// were 600 away and drops to its coarser levels sooner.
f32 g_ModelDistanceScale = 1.0f;

// One row per band of the polar angle, read by process_07_unknown: first cell of the band,
// rounding offset, shift. The shift cuts a 65536-step turn into cells (13 gives 8 cells, 12 gives
// 16, 11 gives 32), and the offset is half a cell, so the nearest cell is taken. Two neighbouring
// rows share a band's cells, except the single-cell rows at both ends.
const s32 D_800360C4[32][3] = {
    {0, 0, 16},      {1, 4096, 13},   {1, 4096, 13},   {9, 2048, 12},   {9, 2048, 12},   {25, 1024, 11},
    {25, 1024, 11},  {57, 1024, 11},  {57, 1024, 11},  {89, 1024, 11},  {89, 1024, 11},  {121, 1024, 11},
    {121, 1024, 11}, {153, 1024, 11}, {153, 1024, 11}, {185, 1024, 11}, {185, 1024, 11}, {217, 1024, 11},
    {217, 1024, 11}, {249, 1024, 11}, {249, 1024, 11}, {281, 1024, 11}, {281, 1024, 11}, {313, 1024, 11},
    {313, 1024, 11}, {345, 1024, 11}, {345, 1024, 11}, {377, 2048, 12}, {377, 2048, 12}, {393, 4096, 13},
    {393, 4096, 13}, {401, 0, 16},
};

namespace {

constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
// In radians, about 51 degrees of half angle, so a joint bent by about 102 degrees.
constexpr f32 kBendLimit = 0.890118f;

// Shared by all instances, so a broken model cannot flood the log on every frame; later bad
// indexes are dropped silently.
bool s_badIndexReported = false;

// The instance's matrix `index`, or null (logged once) outside its file's matrices.
Mtxf* slotMtx(Model* inst, s32 index) {
    // An index equal to numMatrices is already out: instcalcmatrices reserves exactly numMatrices
    // entries, and the next one belongs to whoever uses the list after this instance. A null
    // render_pos is refused without logging, since it means the caller gave no matrix list and
    // says nothing about the file.
    if (!inst->render_pos || !inst->obj || index < 0 || index >= inst->obj->numMatrices) {
        if (inst->render_pos && !s_badIndexReported) {
            s_badIndexReported = true;
            sysLogPrintf(LOG_ERROR, "model %p: matrix index %d outside its %d matrices; not computed",
                         static_cast<void*>(inst), index, inst->obj ? inst->obj->numMatrices : 0);
        }
        return nullptr;
    }
    return &inst->render_pos[index].mtx;
}

// The matrix a node's matrices are multiplied by: the nearest matrix-owning ancestor's, the
// caller's base for a node without a parent, or none.
Mtxf* parentMtx(ModelRenderData* rd, Model* inst, ModelNode* node) {
    // The base is applied at the top of the tree and reaches the rest through multiplication. A
    // node that has a parent but no matrix owner above it gets null here, and its local matrix is
    // then stored as it is.
    if (!node->Parent) {
        return rd ? rd->basemtx : nullptr;
    }
    // The search starts at the parent because starting at the node would find its own matrix,
    // which is the one about to be written.
    return modelFindNodeMtx(inst, node->Parent, 0);
}

// A null `out` is how a slot refused by slotMtx arrives here, so callers pass its result on
// untested.
void store(Mtxf* parent, Mtxf* local, Mtxf* out) {
    if (!out) {
        return;
    }
    if (parent) {
        matrix_4x4_multiply_homogeneous(parent, local, out);
    } else {
        matrix_4x4_copy(local, out);
    }
}

// The bend rule: the half angle h and the angle the stretch is taken of.
void bendAngles(f32 a, f32* h, f32* bend) {
    // Halves the turn the short way round, for angles from 0 to two pi. 90 degrees gives h = 45
    // and bend = 45; 270 degrees gives h = 315, which is 45 the other way, and again bend = 45.
    // Exactly pi takes the second branch, with h = 270 and bend = 90 degrees.
    if (a < kPi) {
        *h = a * 0.5f;
        *bend = *h;
    } else {
        *h = kTwoPi - (kTwoPi - a) * 0.5f;
        *bend = kTwoPi - *h;
    }
}

// Builds the matrix for the middle of a bent joint: half the turn about y, stretched by an amount
// that follows the bend. From kBendLimit on the stretch stays at 1.5.
void bendMatrix(Mtxf* parent, coord3d* origin, f32 a, Mtxf* out) {
    f32 h, bend;
    bendAngles(a, &h, &bend);
    Mtxf local;
    matrix_4x4_set_rotation_around_y(h, &local);
    matrix_column_3_scalar_multiply_2(bend < kBendLimit ? modelGetBendStretchScale(bend) : 1.5f,
                                      &local.m[0][0]);
    // Set after the stretch, so that the scaling cannot disturb the joint's origin.
    matrix_4x4_set_position(origin, &local);
    store(parent, &local, out);
}

ModelRwData* rwOf(Model* inst, ModelNode* node) {
    return static_cast<ModelRwData*>(modelGetNodeRwData(inst, node));
}

f32 dot(const f32* a, const coord3d& b) {
    return a[0] * b.x + a[1] * b.y + a[2] * b.z;
}

// The angles of joint `joint` from the main or the second track, interpolated.
void trackAngles(Model* inst, ModelNode* node, bool second, coord3d* r) {
    // Zero angles are the answer without an animation or frame data, which leaves the joint
    // unrotated at its origin.
    r->x = r->y = r->z = 0;
    ModelSkeleton* skel = inst->obj->Skeleton;
    const s32 joint = node->Data->Group.JointID;
    ModelAnimation* anim = second ? inst->anim2 : inst->anim;
    u8* a = second ? inst->unk64 : inst->unk34;
    u8* b = second ? inst->unk68 : inst->unk38;
    const f32 frac = second ? inst->unk5c : inst->unk2c;
    const s32 mirrored = second ? inst->unk25 : inst->gunhand;
    if (!anim || !a) {
        return;
    }
    sub_GAME_7F06DEC0(joint, mirrored, skel, anim, a, r);
    // The second frame is decoded only when the instance stands between two frames; at fraction 0
    // the first one is exact.
    if (frac != 0 && b) {
        coord3d r2;
        sub_GAME_7F06DEC0(joint, mirrored, skel, anim, b, &r2);
        sub_GAME_7F06D160(r, &r2, frac);
    }
}

// The single-angle counterpart of trackAngles, for joints that turn about y alone. It uses the
// same fields per track and returns 0 where the other leaves zero angles.
f32 trackAngle(Model* inst, ModelNode* node, bool second) {
    ModelSkeleton* skel = inst->obj->Skeleton;
    const s32 joint = node->Data->Group.JointID;
    ModelAnimation* anim = second ? inst->anim2 : inst->anim;
    u8* a = second ? inst->unk64 : inst->unk34;
    u8* b = second ? inst->unk68 : inst->unk38;
    const f32 frac = second ? inst->unk5c : inst->unk2c;
    const s32 mirrored = second ? inst->unk25 : inst->gunhand;
    if (!anim || !a) {
        return 0;
    }
    f32 angle = sub_GAME_7F06E540(joint, mirrored, skel, anim, a);
    if (frac != 0 && b) {
        angle = sub_GAME_7F06D0CC(angle, sub_GAME_7F06E540(joint, mirrored, skel, anim, b), frac);
    }
    return angle;
}

} // namespace

// Climbs from the node itself through its ancestors to the first kind that owns a matrix, and
// gives -1 when there is none. The index comes straight from the file data, so it must be checked
// against numMatrices before use, as modelFindNodeMtx does.
s32 modelFindNodeMtxIndex(ModelNode* node, s32 choice) {
    ModelWalk walk{"matrix search"};
    for (ModelNode* n = node; n && walk.step(); n = n->Parent) {
        ModelRoData* d = n->Data;
        if (!d) {
            continue;
        }
        switch (modelNodeKind(n)) {
        case MODELNODE_OPCODE_HEADER:
            return d->Header.MatrixIndex;
        case MODELNODE_OPCODE_GROUP:
        case MODELNODE_OPCODE_OP03:
            // 0x200 picks the bend matrix, 0x100 the half-turn matrix, any other value the main
            // one. The first two are filled by the matrix pass only if the node's opcode carries
            // the matching flag, which is not tested here.
            return d->Group.MatrixIDs[choice == 0x200 ? 2 : choice == 0x100 ? 1 : 0];
        case MODELNODE_OPCODE_GROUPSIMPLE:
            return d->GroupSimple.Group1;
        default:
            break;
        }
    }
    return -1;
}

// The result points into the matrix list given to instcalcmatrices, so it is usable as long as
// that memory is, and holds this frame's values only once the matrix pass has reached the owning
// node.
Mtxf* modelFindNodeMtx(Model* inst, ModelNode* node, s32 choice) {
    const s32 index = modelFindNodeMtxIndex(node, choice);
    if (index < 0 || !inst || !inst->obj || index >= inst->obj->numMatrices || !inst->render_pos) {
        return nullptr;
    }
    return &inst->render_pos[index].mtx;
}

// The root's matrix stands for the whole model in the functions below. They accept null from here
// and fall back to a position of zero.
Mtxf* getsubmatrix(Model* inst) {
    if (!inst) {
        if constexpr (!kRegion.pal) {
            osSyncPrintf("getsubmatrix: no objinst!\n");
        }
        return nullptr;
    }
    if (!inst->obj) {
        if constexpr (!kRegion.pal) {
            osSyncPrintf("getsubmatrix: objinst has no object!\n");
        }
        return nullptr;
    }
    return modelFindNodeMtx(inst, inst->obj->RootNode, 0);
}

// With matrices built on a view that looks down -z, this is the depth in front of the viewer: a
// root at z = -250 gives 250.
f32 sub_GAME_7F06C768(Model* inst) {
    Mtxf* m = getsubmatrix(inst);
    return m ? -m->m[3][2] : 0;
}

void sub_GAME_7F06C710(Model* inst, coord3d* pos) {
    Mtxf* m = getsubmatrix(inst);
    pos->x = m ? m->m[3][0] : 0;
    pos->y = m ? m->m[3][1] : 0;
    pos->z = m ? m->m[3][2] : 0;
}

// Unit vector from the root towards the origin, divided by the scale. Matrix rows carry the scale
// as their length, so the dot products in process_07_unknown come out as plain cosines. With scale
// 2 and the root at (0, 0, -10) the result is (0, 0, 0.5). The scale must not be zero.
void modelCalculateScaledRootToOriginDir(Model* inst, coord3d* dir) {
    Mtxf* m = getsubmatrix(inst);
    const f32 x = m ? m->m[3][0] : 0;
    const f32 y = m ? m->m[3][1] : 0;
    const f32 z = m ? m->m[3][2] : 0;
    const f32 len = sqrtf(x * x + y * y + z * z);
    // A root exactly at the origin has no direction; z is chosen so that nothing is divided by
    // zero.
    if (len == 0) {
        dir->x = 0;
        dir->y = 0;
        dir->z = 1.0f / inst->scale;
        return;
    }
    dir->x = -x / len / inst->scale;
    dir->y = -y / len / inst->scale;
    dir->z = -z / len / inst->scale;
}

void modelGetScaledRootToOriginDir(Model* inst, coord3d* dir) {
    modelCalculateScaledRootToOriginDir(inst, dir);
}

// Places the model from its read/write slot: position, and a heading that moves from unk14 towards
// unk1c by the fraction unk18.
void process_01_group_heading(ModelRenderData* rd, Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    if (!rw) {
        return;
    }
    f32 angle = rw->Header.unk14;
    if (rw->Header.unk18 != 0) {
        angle = sub_GAME_7F06D0CC(angle, rw->Header.unk1c, rw->Header.unk18);
    }
    Mtxf local;
    coord3d pos = rw->Header.pos;
    matrix_4x4_set_position_and_rotation_around_y(pos.f, angle, &local);
    // The instance's scale enters the matrices here and nowhere else in this pass; nodes below get
    // it by multiplying with this matrix.
    if (inst->scale != 1.0f) {
        matrix_scalar_multiply_2(inst->scale, &local.m[0][0]);
    }
    store(parentMtx(rd, inst, node), &local, slotMtx(inst, node->Data->Header.MatrixIndex));
}

// Writes up to three matrices for one joint: the full turn, half of it, and the stretched bend,
// the last two when the opcode asks for them. All three are built on the parent's matrix, not on
// each other.
void modelBuildGroupMatrices(ModelRenderData* rd, Model* inst, ModelNode* node, coord3d* angles) {
    ModelRoData_GroupRecord& g = node->Data->Group;
    Mtxf* parent = parentMtx(rd, inst, node);
    coord3d origin = g.Origin;
    Mtxf local;
    matrix_4x4_set_position_and_rotation_around_xyz(&origin, angles, &local);
    Mtxf* main = slotMtx(inst, g.MatrixIDs[0]);
    store(parent, &local, main);
    // The hook gets the stored matrix itself, so a change it makes carries over to child nodes
    // that are computed later. The half-turn and bend matrices below do not see it, as they start
    // from the parent.
    if (parent && main && g_ModelJointPositionedFunc) {
        g_ModelJointPositionedFunc(g.MatrixIDs[0], main);
    }
    if (node->Opcode & MODELGROUP_MTX_HAS_MATRIX1) {
        f32 q[4], half[4];
        quaternion_set_rotation_around_xyzf(angles->f, q);
        quaternion_7F05BC68(q, 0.5f, half);
        quaternion_to_transform_matrix(origin.f, half, local.m);
        store(parent, &local, slotMtx(inst, g.MatrixIDs[1]));
    }
    if (node->Opcode & MODELGROUP_MTX_HAS_MATRIX2) {
        bendMatrix(parent, &origin, angles->y, slotMtx(inst, g.MatrixIDs[2]));
    }
}

// The quaternion form of modelBuildGroupMatrices, used when two tracks are blended. The same slots
// are written in the same order and the hook is called under the same conditions, so a change to
// one belongs in the other.
void sub_GAME_7F06DB5C(ModelRenderData* rd, Model* inst, ModelNode* node, f32* quat) {
    ModelRoData_GroupRecord& g = node->Data->Group;
    Mtxf* parent = parentMtx(rd, inst, node);
    coord3d origin = g.Origin;
    Mtxf local;
    quaternion_to_transform_matrix(origin.f, quat, local.m);
    Mtxf* main = slotMtx(inst, g.MatrixIDs[0]);
    store(parent, &local, main);
    if (parent && main && g_ModelJointPositionedFunc) {
        g_ModelJointPositionedFunc(g.MatrixIDs[0], main);
    }
    if (node->Opcode & MODELGROUP_MTX_HAS_MATRIX1) {
        f32 half[4];
        quaternion_7F05BC68(quat, 0.5f, half);
        quaternion_to_transform_matrix(origin.f, half, local.m);
        store(parent, &local, slotMtx(inst, g.MatrixIDs[1]));
    }
    if (node->Opcode & MODELGROUP_MTX_HAS_MATRIX2) {
        // There is no separate y angle here, so the whole turn of the quaternion serves as the
        // bend: a first component of 0.7071 is the cosine of 45 degrees and gives 90.
        bendMatrix(parent, &origin, 2.0f * game::acosf(quat[0]), slotMtx(inst, g.MatrixIDs[2]));
    }
}

void process_02_position(ModelRenderData* rd, Model* inst, ModelNode* node) {
    coord3d r;
    trackAngles(inst, node, false, &r);
    // A zero weight means the second track plays no part, so its frames are not decoded and the
    // joint is built directly from the angles.
    if (inst->unk84 == 0) {
        modelBuildGroupMatrices(rd, inst, node, &r);
        return;
    }
    coord3d r2;
    trackAngles(inst, node, true, &r2);
    f32 q1[4], q2[4], q[4];
    quaternion_set_rotation_around_xyzf(r.f, q1);
    quaternion_set_rotation_around_xyzf(r2.f, q2);
    // A quaternion and its negative are the same rotation. The pair has to be brought to the same
    // side first, or the slerp could swing the joint the long way round.
    quaternion_ensure_shortest_path(q1, q2);
    quaternion_slerp(q1, q2, inst->unk84, q);
    sub_GAME_7F06DB5C(rd, inst, node, q);
}

// Joint with a single angle about y, from the same kind of record and into the same three slots.
// g_ModelJointPositionedFunc is not called for these joints.
void sub_GAME_7F06E2B8(ModelRenderData* rd, Model* inst, ModelNode* node, f32 angle) {
    ModelRoData_GroupRecord& g = node->Data->Group;
    Mtxf* parent = parentMtx(rd, inst, node);
    coord3d origin = g.Origin;
    Mtxf local;
    matrix_4x4_set_position_and_rotation_around_y(origin.f, angle, &local);
    store(parent, &local, slotMtx(inst, g.MatrixIDs[0]));
    if (node->Opcode & MODELGROUP_MTX_HAS_MATRIX1) {
        f32 h, bend;
        // Plain halving would be wrong past pi: 300 degrees must give 330, half of the short way
        // back, and not 150.
        bendAngles(angle, &h, &bend);
        matrix_4x4_set_position_and_rotation_around_y(origin.f, h, &local);
        store(parent, &local, slotMtx(inst, g.MatrixIDs[1]));
    }
    if (node->Opcode & MODELGROUP_MTX_HAS_MATRIX2) {
        bendMatrix(parent, &origin, angle, slotMtx(inst, g.MatrixIDs[2]));
    }
}

void process_03_unknown(ModelRenderData* rd, Model* inst, ModelNode* node) {
    f32 angle = trackAngle(inst, node, false);
    // The blend is done on the angle itself, so this kind needs no quaternions.
    if (inst->unk84 != 0) {
        angle = sub_GAME_7F06D0CC(angle, trackAngle(inst, node, true), inst->unk84);
    }
    sub_GAME_7F06E2B8(rd, inst, node, angle);
}

// The offset is fixed in the file and nothing of the pose is read, so the node turns and scales
// with its parent only.
void process_15_subposition(ModelRenderData* rd, Model* inst, ModelNode* node) {
    coord3d origin = node->Data->GroupSimple.Origin;
    Mtxf local;
    matrix_4x4_set_identity_and_position(&origin, &local);
    store(parentMtx(rd, inst, node), &local, slotMtx(inst, node->Data->GroupSimple.Group1));
}

// Picks a picture byte by the direction the model is seen from. It relies on the root's matrix and
// the one found from this node being finished, which holds in the matrix pass because ancestors
// are visited first.
void process_07_unknown(ModelRenderData* /*rd*/, Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    Mtxf* m = modelFindNodeMtx(inst, node, 0);
    if (!rw || !m) {
        return;
    }
    coord3d u;
    modelCalculateScaledRootToOriginDir(inst, &u);
    // Polar angle between the matrix's second row and the direction to the origin, from 0 to pi.
    const f32 theta = game::acosf(dot(m->m[1], u));
    const f32 s = sinf(theta);
    // Dividing by the sine leaves the cosine of the azimuth, measured from the third row. Straight
    // along the second row the sine can be 0 and there is no azimuth, so 0 is used.
    f32 phi = s != 0 ? game::acosf(dot(m->m[2], u) / s) : 0;
    // The arc cosine covers half a turn only; the sign along the first row tells which half, and
    // the negative one is mirrored into pi to two pi.
    if (dot(m->m[0], u) < 0 && phi > 0) {
        phi = kTwoPi - phi;
    }
    // 64 bands to the full turn make 32 for the half turn covered by theta, matching the table's
    // rows.
    s32 row = static_cast<s32>(floorf(theta * 64.0f / kTwoPi));
    row = row < 0 ? 0 : row > 31 ? 31 : row; // theta = pi lands on row 32: the last band
    const s32 azimuth = static_cast<s32>(floorf(phi * 65536.0f / kTwoPi));
    // For theta = 1.6 the row is 16, {185, 1024, 11}; an azimuth of 16384, a quarter turn, gives
    // (16384 + 1024) >> 11 = 8 and so index 193.
    s32 index = D_800360C4[row][0] + ((azimuth + D_800360C4[row][1]) >> D_800360C4[row][2]);
    index = index < 0 ? 0 : index > 401 ? 401 : index;
    // The 400 picture bytes and the two after them.
    rw->Op07.index = reinterpret_cast<const u8*>(&node->Data->Op07)[48 + index];
}

void modelUpdateDistanceRelations(Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    if (!rw) {
        return;
    }
    ModelRoData_LODRecord& r = node->Data->LOD;
    // Stays 0 when distances are disabled, and also results from a missing matrix.
    f32 d = 0;
    if (!g_ModelDistanceDisabled) {
        Mtxf* m = modelFindNodeMtx(inst, node, 0);
        // No current player (nothing is drawn then): the 60-degree view's scale.
        const f32 lodScale = g_CurrentPlayer != nullptr ? getPlayer_c_lodscalez() : 1.0f;
        d = (m ? -m->m[3][2] : 0) * lodScale * portLodScaleOwnFov();
        if (g_ModelDistanceScale != 1.0f) {
            d *= g_ModelDistanceScale;
        }
        d *= portLodDistanceMultiplier();
    }
    // The lower limit is exclusive and the upper one inclusive, so two levels meeting at one
    // distance are not both shown there. With limits 100 and 400 and scale 2 the node shows above
    // 200 and up to 800. A MinDistance of 0 drops the lower test, which keeps the nearest level at
    // distance 0 and for models behind the view.
    if ((d > r.MinDistance * inst->scale || r.MinDistance == 0) && d <= r.MaxDistance * inst->scale) {
        rw->LOD.visible = 1;
        // The link is changed in the shared file node; the flag in the read/write slot is what
        // lets modelApplyDistanceRelations restore it for this instance later.
        node->Child = r.Affects;
    } else {
        rw->LOD.visible = 0;
        node->Child = nullptr;
    }
}

void modelUpdateReorderRelations(Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    Mtxf* m = modelFindNodeMtx(inst, node, 0);
    if (!rw) {
        return;
    }
    ModelRoData_BSPRecord& r = node->Data->BSP;
    // With both vectors left at zero, as without a matrix, the test below gives 0 and the order
    // still has a defined value.
    coord3d n = {{0, 0, 0}};
    coord3d p = {{0, 0, 0}};
    if (m) {
        coord3d v = r.Vector;
        switch (r.reserved) {
        case 0:
            matrix_4x4_rotate_vector(m, &v, &n);
            break;
        case 1:
        case 2:
        case 3: {
            // Values 1 to 3 mark a normal along a single axis, so one matrix row is enough: 2
            // gives c = 1 and uses the second row times the vector's y.
            const s32 c = r.reserved - 1;
            n.x = m->m[c][0] * v.f[c];
            n.y = m->m[c][1] * v.f[c];
            n.z = m->m[c][2] * v.f[c];
            break;
        }
        default:
            break;
        }
        coord3d point = r.Point;
        matrix_4x4_transform_vector(m, &point, &p);
    }
    // The plane passes through p with normal n. A negative product means the origin, where the
    // viewer is, lies on the side the normal points to.
    rw->BSP.visible = (n.x * p.x + n.y * p.y + n.z * p.z) < 0;
    modelApplyReorderRelationsByArg(node, rw->BSP.visible);
}

// Relinks from the stored flag without measuring again, for use after another instance of the same
// file has changed the node.
void modelApplyDistanceRelations(Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    if (rw) {
        node->Child = rw->LOD.visible ? node->Data->LOD.Affects : nullptr;
    }
}

// The flag is an input here: nothing in this pass computes it, so whoever toggles a part writes
// Switch.visible beforehand.
void modelApplyToggleRelations(Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    if (rw) {
        node->Child = rw->Switch.visible ? node->Data->Switch.Controls : nullptr;
    }
}

void modelApplyReorderRelations(Model* inst, ModelNode* node) {
    ModelRwData* rw = rwOf(inst, node);
    if (rw) {
        modelApplyReorderRelationsByArg(node, rw->BSP.visible);
    }
}

// Needs render_pos to be set and obj to be non-null. Matrices and relations share one walk, so a
// relation node can use the matrices of the nodes above it.
void modelUpdateMatrices(ModelRenderData* rd, Model* inst) {
    ModelWalk walk{"matrix pass"};
    for (ModelNode* n = inst->obj->RootNode; n; n = walk.next(n, nullptr)) {
        // The handlers read node->Data without testing it, so nodes without data are passed over
        // here.
        if (!n->Data) {
            continue;
        }
        switch (modelNodeKind(n)) {
        case MODELNODE_OPCODE_HEADER:
            process_01_group_heading(rd, inst, n);
            break;
        case MODELNODE_OPCODE_GROUP:
            process_02_position(rd, inst, n);
            break;
        case MODELNODE_OPCODE_OP03:
            process_03_unknown(rd, inst, n);
            break;
        case MODELNODE_OPCODE_GROUPSIMPLE:
            process_15_subposition(rd, inst, n);
            break;
        case MODELNODE_OPCODE_OP07:
            process_07_unknown(rd, inst, n);
            break;
        case MODELNODE_OPCODE_LOD:
            modelUpdateDistanceRelations(inst, n);
            break;
        case MODELNODE_OPCODE_BSP:
            modelUpdateReorderRelations(inst, n);
            break;
        case MODELNODE_OPCODE_SWITCH:
            modelApplyToggleRelations(inst, n);
            break;
        case MODELNODE_OPCODE_HEAD:
            modelApplyHeadRelations(inst, n);
            break;
        default:
            break;
        }
    }
}

// The messages only report; the combined test after them is what stops the call. A missing basemtx
// or mtxlist does not stop it.
void instcalcmatrices(ModelRenderData* rd, Model* inst) {
    if constexpr (!kRegion.pal) {
        if (!inst) {
            osSyncPrintf("instcalcmatrices: no objinst!\n");
        }
        if (rd && !rd->basemtx) {
            osSyncPrintf("instcalcmatrices: no basemtx!\n");
        }
        if (rd && !rd->mtxlist) {
            osSyncPrintf("instcalcmatrices: no mtxlist!\n");
        }
    }
    if (!inst || !rd || !inst->obj || !inst->obj->RootNode) {
        return;
    }
    // A null list is stored as well: the matrix handlers then write nothing, while the relations
    // are still updated, with distance 0.
    inst->render_pos = rd->mtxlist;
    if (rd->mtxlist) {
        // Moves the list past this instance's share, so the next model drawn with the same render
        // data does not overwrite it: after a model with 15 matrices the next starts 15 entries
        // on.
        rd->mtxlist += inst->obj->numMatrices > 0 ? inst->obj->numMatrices : 0;
    }
    modelUpdateMatrices(rd, inst);
}

namespace {

// Valid frames run from 0 to unk04 - 1. Without an animation no frame counts as out of range.
bool frameOut(ModelAnimation* anim, s32 frame) {
    return anim && (frame < 0 || frame >= anim->unk04);
}

} // namespace

void subcalcmatrices(ModelRenderData* rd, Model* inst) {
    if constexpr (!kRegion.pal) {
        if (!inst) {
            osSyncPrintf("subcalcmatrices: no objanim!\n");
        } else {
            if (rd && !rd->basemtx) {
                osSyncPrintf("subcalcmatrices: no basemtx!\n");
            }
            if (rd && !rd->mtxlist) {
                osSyncPrintf("subcalcmatrices: no mtxlist!\n");
            }
            if (frameOut(inst->anim, inst->framea)) {
                osSyncPrintf("subcalcmatrices: framea out of range!\n");
            }
            // The second frame of a track matters only when its fraction is non-zero, so a stale
            // value is not reported otherwise.
            if (inst->unk2c != 0 && frameOut(inst->anim, inst->frameb)) {
                osSyncPrintf("subcalcmatrices: frameb out of range!\n");
            }
            if (frameOut(inst->anim2, inst->frame2a)) {
                osSyncPrintf("subcalcmatrices: frame2a out of range!\n");
            }
            if (inst->unk5c != 0 && frameOut(inst->anim2, inst->frame2b)) {
                osSyncPrintf("subcalcmatrices: frame2b out of range!\n");
            }
        }
    }
    // Has to come before the matrix pass, whose joint handlers decode the frame data the instance
    // points to.
    if (inst) {
        modelFetchFramesForDraw(inst);
    }
    instcalcmatrices(rd, inst);
}

namespace {

// With `full` false a switch keeps the link it has; the other relations are worked out in both
// cases.
void relationStep(Model* inst, ModelNode* n, bool full) {
    switch (modelNodeKind(n)) {
    case MODELNODE_OPCODE_OP07:
        // No render data is needed, since the handler ignores that argument.
        process_07_unknown(nullptr, inst, n);
        break;
    case MODELNODE_OPCODE_LOD:
        modelUpdateDistanceRelations(inst, n);
        break;
    case MODELNODE_OPCODE_BSP:
        modelUpdateReorderRelations(inst, n);
        break;
    case MODELNODE_OPCODE_SWITCH:
        if (full) {
            modelApplyToggleRelations(inst, n);
        }
        break;
    case MODELNODE_OPCODE_HEAD:
        modelApplyHeadRelations(inst, n);
        break;
    default:
        break;
    }
}

} // namespace

// Recomputes no matrices: distance, order and picture index come from whatever render_pos holds,
// so the instance needs a finished matrix pass whose list is still alive.
void modelUpdateNodeRelations(Model* inst) {
    ModelWalk walk{"relation pass"};
    for (ModelNode* n = inst->obj->RootNode; n; n = walk.next(n, nullptr)) {
        if (n->Data) {
            relationStep(inst, n, true);
        }
    }
}

// Refreshes relations from the node's children on, without touching the node itself. The climb
// stops at the node's parent, so the node's later siblings and what hangs below them are visited
// too.
void modelUpdateRelationsQuick(Model* inst, ModelNode* node) {
    if (!node || !node->Child) {
        return;
    }
    ModelWalk walk{"quick relation pass"};
    const ModelNode* stop = node->Parent;
    for (ModelNode* n = node->Child; n && walk.step();) {
        if (n->Data) {
            relationStep(inst, n, false);
        }
        // Not below the matrix-owning and sized kinds.
        const u32 kind = modelNodeKind(n);
        const bool closed = kind == MODELNODE_OPCODE_HEADER || kind == MODELNODE_OPCODE_GROUP ||
                            kind == MODELNODE_OPCODE_OP03 ||
                            (kind >= MODELNODE_OPCODE_OP11 && kind <= MODELNODE_OPCODE_OP16) ||
                            kind == MODELNODE_OPCODE_GROUPSIMPLE;
        // Child is read after the step above, so a level that was just linked is entered and one
        // that was just hidden is skipped.
        if (n->Child && !closed) {
            n = n->Child;
            continue;
        }
        // No child to enter: go to the next sibling, or climb until an ancestor has one. The walk
        // is asked on the way up as well, so it can also end a climb through looping Parent links.
        while (n) {
            if (n->Next) {
                n = n->Next;
                break;
            }
            n = n->Parent;
            if (n == stop || !walk.step()) {
                n = nullptr;
            }
        }
    }
}

void modelSetDistanceDisabled(s32 flag) {
    g_ModelDistanceDisabled = flag;
}

void modelSetDistanceScale(f32 factor) {
    g_ModelDistanceScale = factor;
}
