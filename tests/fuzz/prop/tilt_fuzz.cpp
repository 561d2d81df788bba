// A vehicle's model as outside data: the input builds a model of up to ten switch nodes (null
// or not, of any node kind, over records of any bytes), a scale and a heading of any bit
// pattern, and tilts the vehicle over a kit floor. Reads stay inside the built nodes and
// records, and nothing may fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/objmotion.h"
#include "game/stage/setup_records.h"
#include "stan_builder.h"
#include "../fuzz_reader.h"

namespace {

constexpr int kMaxSwitches = 10;

tst::StanFile& floorFile() {
    static std::unique_ptr<tst::StanFile> file = [] {
        tst::StanFileBuilder b;
        b.rect("a", 1, -500, -500, 0, 500, 0);
        b.rect("b", 1, 0, -500, 500, 500, 40);
        return std::make_unique<tst::StanFile>(b);
    }();
    return *file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::Reader r{data, size};
    tst::StanFile& floor = floorFile();
    const int count = r.byte() % (kMaxSwitches + 1);
    // Each piece its own allocation, so a read past one is seen by the sanitizer.
    std::unique_ptr<ModelNode> nodes[kMaxSwitches];
    std::unique_ptr<ModelRoData> records[kMaxSwitches];
    auto switches = std::make_unique<ModelNode*[]>(static_cast<size_t>(count > 0 ? count : 1));
    for (int i = 0; i < count; i++) {
        if (r.byte() < 40) {
            switches[i] = nullptr;
            continue;
        }
        nodes[i] = std::make_unique<ModelNode>();
        std::memset(static_cast<void*>(nodes[i].get()), 0, sizeof(ModelNode));
        nodes[i]->Opcode = static_cast<u16>(r.byte() % MODELNODE_OPCODE_MAX | (r.byte() & 3) << 8);
        if (r.byte() >= 30) {
            records[i] = std::make_unique<ModelRoData>();
            uint8_t bytes[sizeof(ModelRoData)];
            for (uint8_t& b : bytes) {
                b = r.byte();
            }
            std::memcpy(static_cast<void*>(records[i].get()), bytes, sizeof bytes);
            // Record pointers into nowhere are not what the tilt reads; keep them null.
            std::memset(&records[i]->Group.ChildGroup, 0, sizeof records[i]->Group.ChildGroup);
            nodes[i]->Data = records[i].get();
        }
        switches[i] = nodes[i].get();
    }
    ModelFileHeader file{};
    file.Switches = count > 0 ? switches.get() : (r.byte() & 1 ? nullptr : switches.get());
    file.numSwitches = static_cast<s16>(count);
    Model model{};
    model.obj = &file;
    model.rwdatalen = -1;
    model.scale = r.anyFloat();

    VehichleRecord v{};
    PropRecord prop{};
    v.base.model = &model;
    v.base.prop = &prop;
    v.roty = r.anyFloat();
    prop.obj = &v.base;
    prop.type = PROP_TYPE_OBJ;
    prop.stan = r.byte() < 20 ? nullptr : floor.tile(r.byte() & 1);
    prop.pos = v.base.runtime_pos = {{r.anyFloat(), r.anyFloat(), r.anyFloat()}};
    sub_GAME_7F044B38(&v.base);
    return 0;
}
