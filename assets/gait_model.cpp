// The player's gait model: its model file, its walk and run animations and its standing pose
// are data this program does not carry, so the header has no nodes and no animation is given:
// the head bob runs without a body.
#include "game/model/modelfile.h"
#include "game/player/tolvhead.h"

ModelFileHeader player_gait_object_header{};
ModelNode player_gait_hdr{};

namespace {
ModelFileHeader* gaitModel() {
    return &player_gait_object_header;
}
ModelAnimation* noAnimation(u32) {
    return nullptr;
}
ModelAnimation* noStand() {
    return nullptr;
}
} // namespace

extern const BheadGaitSource g_PlayerGaitSource = {gaitModel, noAnimation, noStand};
