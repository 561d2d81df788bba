// Background files: the input is the whole file on stage 9's row. It is loaded as a stage
// load would (checks, tables, room boxes), then a visibility pass runs, every room is loaded
// and the rooms are torn down.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bg_fuzz_world.h"
#include "game/stage/bg_stream.h"
#include "game/stage/bg_vis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!bgfuzz::prepare(std::string(reinterpret_cast<const char*>(data), size))) {
        return 0;
    }
    const char* why = nullptr;
    if (!bgLoadFileChecked(9, &why)) {
        return 0;
    }
    bgRoomVisibilityRelated();
    for (s32 r = 0; r <= getMaxNumRooms(); r++) {
        bgLoadRoomModelData(r);
    }
    bgRoomVisibilityRelated();
    cleanup_rooms();
    return 0;
}
