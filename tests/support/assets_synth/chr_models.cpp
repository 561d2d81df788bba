// The synthetic twin of the character model descriptors: body 0 and head 42, and the player's
// costume body 23 and head 75 built as they are (and the short cast's other bodies and heads
// of its first row as the costume's), carry the counts of the kit's synthetic files
// (synth_chr.h), body 0 a root-only skeleton; every other row stays empty.
#include "game/chr/chr_body.h"
#include "game/model/modelfile.h"
#include "synth_chr.h"

namespace {

// Body 0's skeleton names its root alone, its values in the animations' first descriptors, so
// the movement animations' roots carry a guard along; its other joints read as still.
ModelJoint s_bodyRoot = {0x401, 0, 0};
ModelSkeleton s_bodySkeleton = {1, &s_bodyRoot, 1};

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
