// One room's blocks: the input is a two-byte vertex-block length, the console vertex bytes and
// then the console display-list bytes (both big-endian, uncompressed). They become room 1 of a
// background file, compressed as the game does, and the room is loaded to its batch bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bg_fuzz_world.h"
#include "game/stage/bg_stream.h"

namespace {

uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t vtxBytes = be16(data) < size - 2 ? be16(data) : size - 2;
    const uint8_t* v = data + 2;
    const uint8_t* l = v + vtxBytes;
    const size_t listBytes = size - 2 - vtxBytes;
    tst::BgFileBuilder b;
    tst::BgRoom room;
    for (size_t i = 0; i + 16 <= vtxBytes; i += 16) {
        const uint8_t* p = v + i;
        room.vtx.push_back({static_cast<int16_t>(be16(p)),
                            static_cast<int16_t>(be16(p + 2)),
                            static_cast<int16_t>(be16(p + 4)),
                            be16(p + 6),
                            static_cast<int16_t>(be16(p + 8)),
                            static_cast<int16_t>(be16(p + 10)),
                            {p[12], p[13], p[14], p[15]}});
    }
    for (size_t i = 0; i + 8 <= listBytes; i += 8) {
        room.pri.push_back({be32(l + i), be32(l + i + 4)});
    }
    if (room.pri.empty()) {
        return 0;
    }
    b.rooms = {room};
    if (!bgfuzz::prepare(b.build())) {
        return 0;
    }
    const char* why = nullptr;
    if (!bgLoadFileChecked(9, &why)) {
        return 0;
    }
    bgLoadRoomModelData(1);
    const s_room_info& ri = g_BgRoomInfo[1];
    if (ri.vtx_batch_bounds != nullptr && ri.num_vtx_batch_bounds > ri.usize_primary_DL_binary / 16) {
        __builtin_trap(); // a bound per vertex load of the list, never more
    }
    cleanup_rooms();
    return 0;
}
