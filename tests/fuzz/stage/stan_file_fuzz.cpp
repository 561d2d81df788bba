// Stand-tile files: the input is 16 bytes of positions (eight 16-bit values: four x, z pairs
// in world units) and a stand-tile file. The file is placed right before an unreadable page,
// checked, fixed up and indexed as the stage loader does, then walked, searched and queried
// at the positions, from each kept tile of the first few.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "stan_builder.h"

namespace {

constexpr size_t kPositions = 16;
constexpr size_t kMaxFile = 0x10000;
constexpr int kStartTiles = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPositions || size > kPositions + kMaxFile) {
        return 0;
    }
    f32 pos[8];
    for (int i = 0; i < 8; i++) {
        int16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        pos[i] = static_cast<f32>(v);
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + kPositions, size - kPositions);
    tst::StanFile file(bytes, 1.0f + static_cast<f32>(data[0] & 3) * 0.5f);

    for (int i = 0; i < 4; i++) {
        coord3d p = {{pos[2 * i], pos[(2 * i + 3) % 8], pos[2 * i + 1]}};
        f32 y = 0;
        stanFindTileBelowPos(&p, nullptr, &y);
    }
    stanFindFloorTileBelowY(pos[0], pos[2], pos[1], 10);
    stanMatchTileName("p1a");
    int n = 0;
    for (StandTile* t = stanFirstTile(); t && n < kStartTiles; t = stanNextTile(t), n++) {
        for (int i = 0; i < 4; i++) {
            const f32 x = pos[2 * i], z = pos[2 * i + 1];
            StandTile* w = t;
            s32 rooms[20];
            s32 count = 0;
            sub_GAME_7F0B0C24(&w, pos[6], pos[7], x, z, rooms, &count, 20);
            w = t;
            stanTestLineUnobstructed(&w, pos[6], pos[7], x, z, 0, -1, 0, -1, 0);
            w = t;
            sub_GAME_7F0B21B0(&w, x, z, static_cast<f32>(data[1 + i] % 200), rooms, &count, 20);
            w = t;
            stanTestVolume(&w, x, z, 30, 0, -1, 0);
            StandTileLocusCallbackRecord record;
            w = t;
            stanTileDistanceRelated(&w, x, z, 20, &record);
            coord3d quad[4];
            StandTile* t1 = nullptr;
            StandTile* t2 = nullptr;
            stanGetMoveTolvCollisionTiles(&t1, &t2, quad);
            stanGetPositionYValue(t, x, z);
        }
    }
    return 0;
}
