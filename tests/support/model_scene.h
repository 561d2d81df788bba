#pragma once
// A model file built with the kit, placed in console memory and relocated as the loader does,
// without the file table (its lists hold no texture commands, so they are used where they
// lie); model_quad.h gives the pieces of a list that draws a flat-coloured quad. Header-only: it calls the
// program's model code, which the includer links (a test or a benchmark); the kit library itself does not.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/model/model.h"
#include "game/model/modelload.h"
#include "gfx_builder.h"
#include "model_builder.h"
#include "model_quad.h"

namespace tst {

// Copies `bytes` into `arena` and relocates it for `h` (whose switch, texture and matrix
// counts the caller set); afterwards the descriptor is loaded and counted.
inline u8* placeModel(const std::string& bytes, ModelFileHeader* h, GfxArena& arena) {
    const u32 at = arena.putBytes(bytes.data(), bytes.size());
    u8* start = static_cast<u8*>(arena.host(at));
    h->Switches = reinterpret_cast<ModelNode**>(start);
    h->Textures = reinterpret_cast<ModelFileTextures*>(start + 8 * h->numSwitches);
    h->RootNode = reinterpret_cast<ModelNode*>(start + 8 * h->numSwitches + 12 * h->numtextures);
    sub_GAME_7F075A90(h, MODEL_SEGMENT_BASE, start);
    modelCalculateRwDataLen(h);
    return start;
}

// A character's two files placed in `arena`: a body of five switches whose header node carries
// the head under switch 4, and a head of one switch under its group; one matrix each.
inline void placeBodyAndHead(GfxArena& arena, ModelFileHeader* body, ModelFileHeader* head) {
    ModelFileBuilder b{5, 0};
    const int r = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0, 0, {}, 7.5f));
    b.setSwitch(4, b.nodeRef(b.node(MODELNODE_OPCODE_HEAD, r, b.head())));
    ModelFileBuilder h{1, 0};
    const int hr = h.node(MODELNODE_OPCODE_GROUPSIMPLE, -1, h.groupSimple(0, 1, 0, 0, 2.5f));
    h.setSwitch(0, h.nodeRef(h.node(MODELNODE_OPCODE_SWITCH, hr, h.switchRec({}))));
    for (ModelFileHeader* f : {body, head}) {
        *f = ModelFileHeader{};
        f->numMatrices = 1;
    }
    body->numSwitches = 5;
    head->numSwitches = 1;
    placeModel(b.build(), body, arena);
    placeModel(h.build(), head, arena);
}

// A looping walk for a body of `jointCount` joints (matrices 1..jointCount under a root): the
// root stays where it is and every joint turns about all three axes, a little more each frame.
// Its frames, descriptors and stream go into `arena` and are addressed through the memory mirror
// (a negative address is read where it lies). Fills `anim`, `joints` (the root, then one entry a
// joint) and `skeleton`, and hangs the skeleton on `file`; `joints` must outlive the model.
inline void placeTurningAnimation(GfxArena& arena, ModelFileHeader* file, int jointCount, int frameCount,
                                  ModelAnimation* anim, std::vector<ModelJoint>& joints,
                                  ModelSkeleton* skeleton) {
    AnimBuilder a(frameCount, 8, jointCount * 3 * 8, true);
    a.rootFrameBits(8);
    for (int i = 0; i < 4; i++) {
        a.rootField(0, 0, 0);
    }
    for (int f = 0; f < frameCount; f++) {
        for (int k = 0; k < jointCount * 3; k++) {
            a.angle(f, k, static_cast<uint32_t>((f * 7 + k * 13) & 0xFF));
        }
    }
    auto mirrored = [&](const std::string& bytes) {
        return arena.putBytes(bytes.data(), bytes.size()) - 0x70000000u + 0x80000000u;
    };
    const u32 frames = mirrored(a.frames());
    const u32 desc = mirrored(a.descriptors());
    const u32 stream = mirrored(a.stream() + std::string(static_cast<size_t>(frameCount) + 16, '\0'));
    const std::string rec = a.record(static_cast<int32_t>(frames), desc, stream);
    std::memcpy(anim, rec.data(), sizeof *anim);
    joints.clear();
    joints.push_back({0x401, 0, 0}); // the root
    for (int j = 0; j < jointCount; j++) {
        joints.push_back({2, static_cast<u16>(3 * j), static_cast<u16>(3 * j)});
    }
    *skeleton = {static_cast<s16>(jointCount + 1), joints.data(), static_cast<s16>(jointCount + 1)};
    file->Skeleton = skeleton;
}

} // namespace tst
