// The player's gait model: its model file, its walk and run animations and its standing pose
// are data this program does not carry, so none is given and the head bob runs without a body.
#include "game/player/tolvhead.h"

namespace {
ModelFileHeader* noModel() {
    return nullptr;
}
ModelAnimation* noAnimation(u32) {
    return nullptr;
}
ModelAnimation* noStand() {
    return nullptr;
}
} // namespace

extern const BheadGaitSource g_PlayerGaitSource = {noModel, noAnimation, noStand};
