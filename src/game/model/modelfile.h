#pragma once
// Stand-in until the model file module is built: a model file header as far as the mod layer
// writes it; the skeleton record stays opaque (only pointers to existing ones are copied).
#include "types.h"

struct ModelSkeleton;

struct ModelFileHeader {
    ModelSkeleton* Skeleton;
    s16 numSwitches;
    s16 numMatrices;
    f32 BoundingVolumeRadius;
    s16 numRecords;
    s16 numtextures;
};
