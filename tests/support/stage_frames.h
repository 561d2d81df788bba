#pragma once
// A stage of the synthetic cartridge run frame by frame inside the calling process, as the main
// loop runs it: the cartridge (with the synthetic images) mapped, the boot's data set-up, the
// stage's memory tokens, heap and per-frame memory, one player, the stage load; then each
// frame the logic tick, the player's move step and the render pass, the list closed and the
// per-frame memory swapped. No threads, no audio, nothing drawn: the caller does what it wants
// with the list. The random seed is fixed, so two runs give the same frames. Only programs
// linked with the synthetic twin of the data tables (REGION synth_jpn, a SYNTH benchmark) find
// the stage's files. One per process: the cartridge window and the banks are the process's.
#include <memory>

#include "PR/gbi_types.h"
#include "types.h"

namespace tst {

class MappedCartridge;
class DataFolder;

class StageFrames {
  public:
    explicit StageFrames(s32 stage);
    ~StageFrames();
    StageFrames(const StageFrames&) = delete;
    StageFrames& operator=(const StageFrames&) = delete;

    // One frame of `ticks` whole ticks; the list it wrote, closed with a full sync and an end.
    Gfx_le* frame(s32 ticks = 1);
    // Frames run so far.
    s32 frames() const { return frames_; }

  private:
    std::unique_ptr<DataFolder> folder_;
    std::unique_ptr<MappedCartridge> cart_;
    s32 frames_ = 0;
};

} // namespace tst
