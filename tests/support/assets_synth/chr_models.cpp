// The synthetic twin of the character model descriptors: body 0 and head 42, and the player's
// costume body 23 and head 75 built as they are (and the short cast's other bodies and heads
// of its first row as the costume's), carry the counts of the kit's synthetic files
// (synth_chr.h), body 0 a skeleton of its joints; every other row stays empty.
#include "game/chr/chr_body.h"
#include "game/model/modelfile.h"
#include "synth_chr.h"

namespace {

// Body 0's skeleton: its root's values in the animations' first descriptors, so the movement
// animations' roots carry a guard along, and the 15 group joints of the body file (torso, neck,
// the limbs, the head) all on the second angle triple of a frame's 24 bits, which the
// animations leave at 0: they stay still, read inside every frame.
constexpr int kBodyJoints = 16;
ModelJoint s_bodyJoints[kBodyJoints] = {{0x401, 0, 0}, {2, 3, 3}, {2, 3, 3}, {2, 3, 3}, {2, 3, 3}, {2, 3, 3},
                                        {2, 3, 3},     {2, 3, 3}, {2, 3, 3}, {2, 3, 3}, {2, 3, 3}, {2, 3, 3},
                                        {2, 3, 3},     {2, 3, 3}, {2, 3, 3}, {2, 3, 3}};
ModelSkeleton s_bodySkeleton = {kBodyJoints, s_bodyJoints, kBodyJoints};

ModelFileHeader descriptor(int switches, int matrices, float radius) {
    ModelFileHeader h{};
    h.numSwitches = static_cast<s16>(switches);
    h.numMatrices = static_cast<s16>(matrices);
    h.BoundingVolumeRadius = radius;
    return h;
}

struct Rows {
    Rows() {
        chr_model_headers[synth::kSynthBody] =
            descriptor(synth::kSynthBodySwitches, synth::kSynthBodyMatrices, synth::kSynthBodyRadius);
        chr_model_headers[synth::kSynthBody].Skeleton = &s_bodySkeleton;
        chr_model_headers[synth::kSynthHead] =
            descriptor(synth::kSynthHeadSwitches, synth::kSynthHeadMatrices, synth::kSynthHeadRadius);
        chr_model_headers[synth::kSynthCostumeBody] = chr_model_headers[synth::kSynthBody];
        chr_model_headers[synth::kSynthCostumeBody].Skeleton = nullptr;
        chr_model_headers[synth::kSynthCostumeHead] = chr_model_headers[synth::kSynthHead];
        // The short cast's first character in each of its bodies and heads.
        // Its bodies other than the player's costume name their root, so the twin's cast
        // animation turns them.
        for (int body : synth::kSynthCastBodies) {
            chr_model_headers[body] = chr_model_headers[synth::kSynthCostumeBody];
            chr_model_headers[body].Skeleton = &s_bodySkeleton;
        }
        for (int head : synth::kSynthCastHeads) {
            chr_model_headers[head] = chr_model_headers[synth::kSynthCostumeHead];
        }
    }
};

} // namespace

ModelFileHeader chr_model_headers[BODIES_MAX] = {};

namespace {
const Rows s_rows;
} // namespace
