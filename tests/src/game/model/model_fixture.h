#pragma once
// A mapped cartridge whose file table names a few model files, served from the model sidecar
// the test writes, with console memory and its banks set up as a stage load leaves them.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cartridge.h"
#include "core/memp.h"
#include "fileentry.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "model_builder.h"
#include "region.h"

namespace mdl {

inline char* nm(const char* s) {
    return const_cast<char*>(s);
}

// One 16-byte display-list command.
inline std::string cmd(uint64_t w0, uint64_t w1 = 0) {
    std::string s(16, '\0');
    memcpy(s.data(), &w0, 8);
    memcpy(s.data() + 8, &w1, 8);
    return s;
}
inline std::string endList() {
    return cmd(0xB8000000);
}

struct ModelWorld {
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;

    explicit ModelWorld(const std::vector<std::pair<std::string, std::string>>& files) {
        const char* region = kRegion.pal ? "pal-final" : "jpn-final";
        EXPECT_TRUE(tst::writeModelSidecar(folder.data(""), region, files));
        cart = std::make_unique<tst::MappedCartridge>(
            folder,
            [&](tst::CartridgeBuilder& c) {
                u32 at = 0x100000;
                int row = 1;
                for (const auto& f : files) {
                    file_resource_table[row].filename = strdup(f.first.c_str());
                    file_resource_table[row].hw_address = tst::kCartBase + at;
                    at = c.placeRaw(at, std::string(64, 'x'));
                    row++;
                }
                file_resource_table[row].filename = "ob/ob_end.seg";
                file_resource_table[row].hw_address = tst::kCartBase + at;
                file_entry_max = row + 1;
            },
            kRegion.pal ? tst::kCartPal : tst::kCartJpn);
        tst::setUpMemoryBanks();
        obInit();
    }
};

} // namespace mdl
