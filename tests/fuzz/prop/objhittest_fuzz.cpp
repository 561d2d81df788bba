// Model display lists and vertex blocks as outside data for the object hit tests. The input lays
// out a vertex block and two lists of any commands (loads, triangles and ends most often, at
// any addresses and slots) for the triangle walk, then a node tree of up to twelve nodes (links
// to any node, cycles included) with display-list nodes over a list of the input's commands
// and matrices of any bit pattern for the model walk. Each block is its own allocation of
// exactly its size, so a read past one faults; every walk must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/objhittest.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    // Mostly small coordinates, sometimes any bit pattern.
    f32 number() {
        const uint8_t kind = byte();
        return kind < 220 ? static_cast<f32>(static_cast<int8_t>(byte())) * 4.0f : anyFloat();
    }
    coord3d point() { return {{number(), number(), number()}}; }
    Gfx_le command() {
        static constexpr uint32_t kOps[] = {0x04, 0xBF, 0xB1, 0xB8, 0x01, 0xFD};
        const uint32_t kind = byte();
        const uint32_t op = kind < 240 ? kOps[kind % 6] : kind;
        const uint32_t w0 = op << 24 | (u32() & 0x00FFFFFFu);
        return {w0, u32()};
    }
};

std::vector<Vertex> vertices(Reader& r) {
    std::vector<Vertex> v(r.byte() % 40);
    for (Vertex& x : v) {
        x.coord = {{static_cast<s16>(r.u32()), static_cast<s16>(r.u32()), static_cast<s16>(r.u32())}};
    }
    return v;
}

std::vector<Gfx_le> list(Reader& r, bool ended) {
    std::vector<Gfx_le> l(r.byte() % 48);
    for (Gfx_le& g : l) {
        g = r.command();
    }
    if (ended) {
        l.push_back({u64{0xB8} << 24, 0}); // a loaded file's lists end within it
    }
    return l;
}

void triangleWalk(Reader& r) {
    std::vector<Vertex> v = vertices(r);
    std::vector<Gfx_le> a = list(r, false), b = list(r, false);
    coord3d start = r.point(), dir = r.point();
    coord3d end = {{start.x + dir.x * 1000.0f, start.y + dir.y * 1000.0f, start.z + dir.z * 1000.0f}};
    HitThing hit{};
    const bool second = r.byte() & 1;
    bgTestHitOnObj(
        &start, &end, &dir, a.empty() ? nullptr : a.data(), second && !b.empty() ? b.data() : nullptr,
        v.empty() ? nullptr : v.data(), &hit,
        ObjHitBounds{static_cast<s32>(v.size()), static_cast<s32>(a.size()), static_cast<s32>(b.size())});
}

void modelWalk(Reader& r) {
    constexpr int kMaxNodes = 12;
    const int count = 1 + r.byte() % kMaxNodes;
    const int matrices = r.byte() % 4;
    std::vector<ModelNode> nodes(count);
    std::vector<ModelRoData_GroupSimpleRecord> groups(count);
    std::vector<ModelRoData_DisplayListRecord> dls(count);
    std::vector<std::vector<Vertex>> blocks(count);
    std::vector<std::vector<Gfx_le>> lists(count);
    std::vector<RenderPosView> mtx(matrices);
    for (RenderPosView& m : mtx) {
        for (auto& row : m.mtx.m) {
            for (f32& f : row) {
                f = r.byte() < 200 ? static_cast<f32>(static_cast<int8_t>(r.byte())) / 16.0f : r.anyFloat();
            }
        }
    }
    auto link = [&](uint8_t b) -> ModelNode* {
        return b % (count + 1) == 0 ? nullptr : &nodes[b % (count + 1) - 1];
    };
    for (int i = 0; i < count; i++) {
        ModelNode& n = nodes[i];
        n = ModelNode{};
        switch (r.byte() % 3) {
        case 0:
            n.Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
            groups[i].Group1 = static_cast<s16>(r.byte() % 6) - 1;
            n.Data = reinterpret_cast<ModelRoData*>(&groups[i]);
            break;
        case 1: {
            n.Opcode = MODELNODE_OPCODE_DL;
            blocks[i] = vertices(r);
            lists[i] = list(r, true);
            ModelRoData_DisplayListRecord& d = dls[i];
            d.BaseAddr = reinterpret_cast<u8*>(lists[i].data());
            // The loader keeps list references inside the file.
            const u32 n1 = static_cast<u32>(lists[i].size());
            d.Primary = MODEL_SEGMENT_BASE + (r.byte() % n1) * 16;
            d.Secondary = r.byte() & 1 ? MODEL_SEGMENT_BASE + (r.byte() % n1) * 16 : 0;
            d.Vertices = blocks[i].empty() ? nullptr : blocks[i].data();
            d.numVertices = static_cast<u16>(blocks[i].size());
            n.Data = reinterpret_cast<ModelRoData*>(&d);
            break;
        }
        default:
            n.Opcode = MODELNODE_OPCODE_GROUP; // no record
            break;
        }
    }
    for (ModelNode& n : nodes) {
        n.Parent = link(r.byte());
        n.Next = link(r.byte());
        n.Child = link(r.byte());
    }
    ModelFileHeader header{};
    header.RootNode = &nodes[0];
    header.numMatrices = static_cast<s16>(matrices);
    Model model{};
    model.obj = &header;
    model.render_pos = mtx.empty() ? nullptr : mtx.data();
    coord3d pos = r.point(), dir = r.point();
    HitThing hit{};
    s32 index = -1;
    ModelNode* found = nullptr;
    propobjFindHit(&model, &nodes[r.byte() % count], &pos, &dir, &hit, &index, &found);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    triangleWalk(r);
    modelWalk(r);
    return 0;
}
