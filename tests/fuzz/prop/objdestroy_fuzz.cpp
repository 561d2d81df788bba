// A destroyed object's model as outside data: the input builds a node with collision (under a
// plain group or as the root) whose record gives any vertex count over a vertex array of
// exactly that many vertices of any bytes, a read-write slot in use or empty, a store with or
// without room, a level and a scale of any bit pattern; it deforms the object and then drops it
// from a parent. Reads and writes stay inside the built arrays, and nothing may fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/vtxstore.h"
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"
#include "game/prop/objects.h"
#include "game/prop/projectiles.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "../fuzz_reader.h"

namespace {

constexpr int kMaxVertices = 2100;
constexpr int kStoreVertices = 4400;

void setUpOnce() {
    static bool done = false;
    if (!done) {
        tst::setUpMemoryBanks();
        g_MaxProps = 64;
        g_MaxNumRooms = 4;
        tst::usePlayers(1);
        init_load_objpos_table();
        done = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::Reader r{data, size};
    setUpOnce();
    // The count the record claims, and an array of exactly that many (none for 0 or less).
    const s16 count = static_cast<s16>((r.byte() << 8 | r.byte()) % (kMaxVertices + 200) - 100);
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    auto file = std::make_unique<Vertex[]>(n > 0 ? n : 1);
    for (size_t i = 0; i < n; i++) {
        uint8_t bytes[sizeof(Vertex)];
        for (uint8_t& b : bytes) {
            b = r.byte();
        }
        std::memcpy(&file[i], bytes, sizeof bytes);
    }
    auto copy = std::make_unique<Vertex[]>(n > 0 ? n : 1);
    std::memcpy(copy.get(), file.get(), sizeof(Vertex) * (n > 0 ? n : 1));

    auto rec = std::make_unique<ModelRoData>();
    std::memset(static_cast<void*>(rec.get()), 0, sizeof(ModelRoData));
    rec->DisplayListCollision.Vertices = (r.byte() < 20) ? nullptr : file.get();
    rec->DisplayListCollision.numVertices = count;
    rec->DisplayListCollision.RwDataIndex = 0;
    auto node = std::make_unique<ModelNode>();
    std::memset(static_cast<void*>(node.get()), 0, sizeof(ModelNode));
    node->Opcode = MODELNODE_OPCODE_DLCOLLISION;
    node->Data = r.byte() < 10 ? nullptr : rec.get();
    auto group = std::make_unique<ModelNode>();
    auto groupRec = std::make_unique<ModelRoData>();
    std::memset(static_cast<void*>(group.get()), 0, sizeof(ModelNode));
    std::memset(static_cast<void*>(groupRec.get()), 0, sizeof(ModelRoData));
    group->Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
    group->Data = groupRec.get();
    group->Child = node.get();
    node->Parent = group.get();

    ModelFileHeader header{};
    header.RootNode = (r.byte() & 1) ? group.get() : node.get();
    auto datas = std::make_unique<u64[]>(2);
    Model model{};
    model.obj = &header;
    model.datas = reinterpret_cast<u32*>(datas.get());
    model.rwdatalen = 4;
    model.scale = r.anyFloat();
    auto* rw = reinterpret_cast<ModelRwData_DisplayList_CollisionRecord*>(datas.get());
    const uint8_t slot = r.byte() % 3;
    rw->Vertices = slot == 0 ? nullptr : slot == 1 ? rec->DisplayListCollision.Vertices : copy.get();

    // The deformation store: room for two copies of the largest node, or none.
    static std::vector<Vertex> store(kStoreVertices);
    static unk_09B7A0_struct_parent records[8];
    records[0] = {store.data(), nullptr, 0, kStoreVertices, 0, -1, -1};
    for (auto& rr : records) {
        if (&rr != &records[0]) {
            rr = {nullptr, nullptr, 0, 0, -1, -1, -1};
        }
    }
    if (r.byte() < 40) {
        records[0].unk0E = 1; // taken: no room
    }
    g_VtxStores[0] = {VTXSTORE_DEFORM, records,
                      store.data(),    8,
                      kStoreVertices,  static_cast<s16>(records[0].unk0E == 0 ? kStoreVertices : 0)};

    // Two props for the whole run; a drop that did not happen leaves the child on its parent.
    static PropRecord* parent = chrpropAllocate();
    static PropRecord* prop = chrpropAllocate();
    if (parent == nullptr || prop == nullptr) {
        return 0;
    }
    objDetach(prop);
    ObjectRecord obj{};
    obj.model = &model;
    obj.obj = static_cast<s16>(r.byte() << 8 | r.byte());
    obj.mtx.m[1][1] = r.anyFloat();
    obj.prop = prop;
    prop->type = PROP_TYPE_OBJ;
    prop->obj = &obj;
    parent->type = PROP_TYPE_OBJ;
    parent->pos = {{r.anyFloat(), r.anyFloat(), r.anyFloat()}};
    chrpropReparent(prop, parent);

    // A deformed copy the code did not hand out must not be given back to the store.
    if (slot == 2) {
        rw->Vertices = rec->DisplayListCollision.Vertices;
    }
    objDeform(&obj, static_cast<s32>(r.byte()) - 4);
    objDeform(&obj, static_cast<s32>(r.byte() % 6));

    Projectile proj{};
    proj.droptype = r.byte() % 6;
    obj.projectile = &proj;
    obj.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    objDrop(prop);
    objDetach(prop);
    prop->obj = nullptr;
    if (rw->Vertices != nullptr && rw->Vertices != rec->DisplayListCollision.Vertices) {
        sub_GAME_7F09C044(rw->Vertices);
    }
    return 0;
}
