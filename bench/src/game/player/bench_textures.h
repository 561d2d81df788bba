#pragma once
// The synthetic cartridge's textures for the heads-up benchmarks: the image segment mapped,
// its texture table in use and a texture pool in the stage bank, so each image of a frame loads
// once, as in a stage, and is found in the pool after. Without a table every image is refused
// again each frame, and the timed loop would measure the refusal's log line.
#include <string>
#include <vector>

#include "cartridge.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "fixtures.h"
#include "game/tex/texpool.h"
#include "region.h"
#include "tex_encoder.h"

class BenchTextures {
  public:
    BenchTextures()
        : cart_(
              folder_, [](tst::CartridgeBuilder& c) { tst::placeSynthImages(c, g_region.cartCountry); },
              g_region.cartCountry) {
        for (const std::string& e : tst::synthTextureEntries()) {
            seg_.add(e);
        }
        rows_ = seg_.rows();
    }
    ~BenchTextures() { texSetTextureTable(nullptr, 0); }
    BenchTextures(const BenchTextures&) = delete;
    BenchTextures& operator=(const BenchTextures&) = delete;

    // Puts the table in use and the pool over a fresh block of the stage bank; after the banks
    // are laid out.
    void install() {
        romCreateMesgQueue();
        texSetTextureTable(rows_.data(), static_cast<s32>(rows_.size()));
        constexpr s32 kPoolBytes = 64 * 1024;
        u8* buf = static_cast<u8*>(mempAllocBytesInBank(kPoolBytes, MEMPOOL_STAGE));
        texInitPool(&ptr_texture_alloc_start, buf, kPoolBytes);
    }

  private:
    tst::DataFolder folder_;
    tst::MappedCartridge cart_;
    tst::TextureSegment seg_;
    std::vector<image_entry> rows_;
};
