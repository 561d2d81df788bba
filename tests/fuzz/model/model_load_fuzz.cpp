// Model files: the input is a descriptor's counts (switches, textures, matrices: one byte each)
// and a model file. The file is put on a cartridge row in the game's compressed form and loaded
// into the stage bank, then numbered, its lists iterated, an instance made and its matrices
// and relations computed and both drawing passes run, as the stage loader and a draw would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>

#include "cartridge.h"
#include "core/memp.h"
#include "fileentry.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "game/math/matrix.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfx.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"

namespace {

constexpr u32 kRowOffset = 0x100000;
constexpr u32 kRoom = 0x40000; // the row's room on the cartridge
constexpr size_t kMaxFile = 0x20000;

// The walk appends without an end (tube nodes repeat their child lists), so the list is a
// large reservation whose pages exist only once written.
constexpr size_t kListBytes = size_t(2) << 30;
Gfx_le* listMemory() {
    static void* p =
        mmap(nullptr, kListBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<Gfx_le*>(p);
}

Vertex s_vtx[4096];
size_t s_vtxUsed = 0;
Vertex* fuzzVertices(s32 count) {
    if (count <= 0 || s_vtxUsed + static_cast<size_t>(count) > std::size(s_vtx)) {
        return nullptr;
    }
    Vertex* v = s_vtx + s_vtxUsed;
    s_vtxUsed += static_cast<size_t>(count);
    return v;
}

char* name() {
    static char n[] = "PfuzzZ";
    return n;
}

// One mapped cartridge with the row, console memory and banks, made once.
struct World {
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    World() {
        cart = std::make_unique<tst::MappedCartridge>(folder, [](tst::CartridgeBuilder& c) {
            file_resource_table[1].filename = name();
            file_resource_table[1].hw_address = tst::kCartBase + kRowOffset;
            c.placeRaw(kRowOffset, std::string(kRoom, '\0'));
            file_resource_table[2].filename = "ob/ob_end.seg";
            file_resource_table[2].hw_address = tst::kCartBase + kRowOffset + kRoom;
            file_entry_max = 3;
        });
        tst::setUpMemoryBanks();
        obInit();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > kMaxFile + 3) {
        return 0;
    }
    static World* world = new World();
    (void)world;
    const std::string packed =
        tst::wzCompress(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    if (packed.size() > kRoom) {
        return 0;
    }
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(tst::kCartBase + kRowOffset)), packed.data(),
           packed.size());
    resource_lookup_data_array[1].rom_size = static_cast<u32>(packed.size());
    mempResetBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);

    ModelFileHeader desc{};
    desc.numSwitches = data[0];
    desc.numtextures = data[1];
    desc.numMatrices = data[2];
    fileLoad(&desc, name());
    if (!desc.RootNode) {
        return 0;
    }
    modelCalculateRwDataLen(&desc);
    ModelNode* node = nullptr;
    ModelGdlAddr gdl = 0;
    do {
        modelIterateDisplayLists(&desc, &node, &gdl);
    } while (node);
    const s32 words = desc.numRecords > 0 ? desc.numRecords : 1;
    std::vector<u32> rw(static_cast<size_t>(words));
    std::vector<RenderPosView> mtx(desc.numMatrices > 0 ? static_cast<size_t>(desc.numMatrices) : 1);
    Model inst{};
    animInit(&inst, &desc, rw.data());
    Mtxf base;
    matrix_4x4_set_identity(&base);
    ModelRenderData rd{};
    rd.basemtx = &base;
    rd.mtxlist = mtx.data();
    instcalcmatrices(&rd, &inst);
    modelUpdateNodeRelations(&inst);
    // Both drawing passes, with the frame's vertex memory running out part way.
    Gfx_le* list = listMemory();
    if (list == nullptr) {
        return 0;
    }
    s_vtxUsed = 0;
    set_vtxallocator(fuzzVertices);
    rd.gdl = list;
    rd.flags = 3;
    rd.zbufferenabled = 1;
    rd.PropType = data[0] % 11;
    rd.envcolour = 0x80u | (static_cast<u32>(data[1]) << 8);
    rd.cullmode = data[2] & 3;
    subdraw(&rd, &inst);
    return 0;
}
