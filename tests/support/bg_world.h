#pragma once
// A stage's background and stand-tile files reachable by name in a test program: the region's
// file table (which carries no rows of its own) given rows for them over a mapped cartridge
// that holds them, with console memory, the banks and a stage heap set up as a stage load
// leaves them (the stage heap is the test's to set: resetStageHeap). Program code only.
#include <cstdint>
#include <memory>
#include <string>

#include "fixtures.h"

namespace tst {

constexpr const char* kStage9BgName = "bg/bg_sev_all_p.seg";
constexpr const char* kStage9StanName = "Tbg_sev_all_p_stanZ";

class BgFiles {
  public:
    // `bg` raw and `stan` compressed, under the stage 9 names unless others are given.
    BgFiles(const std::string& bg, const std::string& stan, const char* bgName = kStage9BgName,
            const char* stanName = kStage9StanName);
    ~BgFiles();
    BgFiles(const BgFiles&) = delete;
    BgFiles& operator=(const BgFiles&) = delete;

    uint32_t bgOffset = 0; // image offset of the background file

  private:
    std::unique_ptr<MappedCartridge> cart_;
};

// Resets the stage heap over `bytes` of a fresh stage bank.
void resetStageHeap(uint32_t bytes);

// For stage fixtures that load stage 9 many times in one process: its synthetic files mapped
// once (kept until the process ends), then the banks, the file table's sizes and a stage heap
// set up again.
void stage9FilesOnce();

} // namespace tst
