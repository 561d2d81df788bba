// Background files for in-process tests (see bg_world.h).
#include "bg_world.h"

#include "bg_builder.h"
#include "core/mema.h"
#include "core/memp.h"
#include "fileentry.h"
#include "game/file/ob.h"
#include "region.h"
#include "stage9_stan.h"

namespace tst {

// Places a background and a stand-tile file in a mapped cartridge and points rows 1 and 2 of the
// global file table at them, then sets up the memory banks and runs obInit. The stage 9 helper
// builds these files once and repeats the bank, table and heap setup on each call.
BgFiles::BgFiles(const std::string& bg, const std::string& stan, const char* bgName, const char* stanName) {
    DataFolder folder; // the mapping outlives the folder's files
    cart_ = std::make_unique<MappedCartridge>(
        folder,
        [&](CartridgeBuilder& c) {
            uint32_t at = 0x100000;
            bgOffset = at;
            file_resource_table[1].filename = bgName;
            file_resource_table[1].hw_address = kCartBase + at;
            // Rounds the next free offset up to 16, so 0x100001 would become 0x100010.
            at = (c.placeRaw(at, bg) + 15) & ~15u;
            file_resource_table[2].filename = stanName;
            file_resource_table[2].hw_address = kCartBase + at;
            at = (c.placeCompressed(at, stan) + 15) & ~15u;
            file_resource_table[3].filename = nullptr;
            file_resource_table[3].hw_address = kCartBase + at + 0x100;
        },
        g_region.cartCountry);
    setUpMemoryBanks();
    obInit();
}

BgFiles::~BgFiles() = default;

// The heap comes out of the stage bank, so setUpMemoryBanks must have run before this.
void resetStageHeap(uint32_t bytes) {
    void* heap = mempAllocBytesInBank(bytes, MEMPOOL_STAGE);
    memaReset(heap, bytes);
}

void stage9FilesOnce() {
    static BgFiles* files = nullptr;
    if (files == nullptr) {
        files = new BgFiles(synthStage9Background().build(), synth::synthStage9StanFile());
    }
    setUpMemoryBanks();
    obInit();
    resetStageHeap(0x40000);
}

} // namespace tst
