// The synthetic twin of the player's gait model: an animated root and a head 1680 above it
// (168 at the gait model's scale 0.1), with a walk (30 frames) and a run (20 frames) whose root
// moves 10 and 20 along z each frame while every joint keeps its angles, and a two-frame
// standing pose; the header names its root once the boot has pointed it there. The animations' frames live in
// the stage bank, as animation data in console memory does; they are made afresh for each stage.
#include <cstring>

#include "core/memp.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/tolvhead.h"

ModelFileHeader player_gait_object_header{};
ModelNode player_gait_hdr{};

namespace {

constexpr u32 kWalk = 16708, kRun = 16496;
constexpr u32 kMemoryBase = 0x70000000, kMirrorBase = 0x80000000;

struct SynthGait {
    ModelNode head{};
    ModelRoData rootRec{}, headRec{};
    ModelJoint joints[2] = {{0x401, 0, 0}, {2, 0, 0}};
    ModelSkeleton skel{2, joints, 2};
    ModelAnimation walk{}, run{}, stand{};
};
SynthGait s_gait;

// Zeroed bytes in the stage bank, as a console address through the mirror ("in memory").
u32 stageBytes(u32 n, void** host) {
    auto* p = static_cast<u8*>(mempAllocAlignedInBank(n + 16, MEMPOOL_STAGE, 8));
    if (!p) {
        *host = nullptr;
        return 0;
    }
    std::memset(p, 0, n + 16);
    *host = p;
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p)) - kMemoryBase + kMirrorBase;
}

// Angles of 4 bits, 24 bits a frame (all 0); root motion from four constant fields.
ModelAnimation animation(u16 frames, u16 dz) {
    ModelAnimation a{};
    void* host = nullptr;
    a.address = static_cast<s32>(stageBytes(3u * frames, &host));
    a.unk04 = frames;
    a.unk06 = 4;
    a.unk07 = 1; // loops
    a.unk0C = 8;
    a.unk0E = 24;
    ModelAnimBitField fields[4] = {};
    fields[2].valueOffset = dz;
    a.bitDescriptors = stageBytes(sizeof fields, &host);
    if (host) {
        std::memcpy(host, fields, sizeof fields);
    }
    a.bitStream = stageBytes(frames, &host);
    return a;
}

// The nodes and the header but its root, which the boot gives it.
struct Nodes {
    Nodes() {
        SynthGait& g = s_gait;
        player_gait_hdr.Opcode = MODELNODE_OPCODE_HEADER;
        player_gait_hdr.Data = &g.rootRec;
        player_gait_hdr.Child = &g.head;
        g.rootRec.Header.MatrixIndex = 1;
        g.rootRec.Header.FirstGroup = &g.head;
        g.head.Opcode = MODELNODE_OPCODE_GROUP;
        g.head.Data = &g.headRec;
        g.head.Parent = &player_gait_hdr;
        g.headRec.Group.Origin = {0, 1680, 0};
        g.headRec.Group.JointID = 1;
        g.headRec.Group.MatrixIDs[0] = 0;
        g.headRec.Group.MatrixIDs[1] = g.headRec.Group.MatrixIDs[2] = -1;
        player_gait_object_header.Skeleton = &g.skel;
        player_gait_object_header.numRecords = 24;
        player_gait_object_header.numMatrices = 2;
    }
} s_nodes;

// The stage's animations, then the header.
ModelFileHeader* model() {
    SynthGait& g = s_gait;
    g.walk = animation(30, 10);
    g.run = animation(20, 20);
    g.stand = animation(2, 0);
    return &player_gait_object_header;
}

ModelAnimation* gaitAnimation(u32 offset) {
    return offset == kWalk ? &s_gait.walk : offset == kRun ? &s_gait.run : nullptr;
}

ModelAnimation* standingPose() {
    return &s_gait.stand;
}

} // namespace

extern const BheadGaitSource g_PlayerGaitSource = {model, gaitAnimation, standingPose};
