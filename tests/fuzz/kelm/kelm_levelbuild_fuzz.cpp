// The HD level build at stage load on a level container whose ".stream", ".data" and ".gpu" bytes
// come from the input (as for the mesh replay), with five pictures (opaque, cut-out, translucent,
// a second opaque one and the edition's magenta placeholder), against the synthetic stage 9's
// own rooms, loaded once. Byte 0 picks the stage row (bunker, silo, cavern, dam: the UV-scale
// defaults and the lake), whether the door pass follows with two doors, and whether the
// container is cut short by its last byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bg_world.h"
#include "caff_builder.h"
#include "caff_input.h"
#include "game/player/player.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "kelm/kelmcaff.h"
#include "kelm/level/klg_level.h"
#include "texpack/texpack.h"

namespace {

// A 16 x 16 DXT1 picture of one 5:6:5 colour.
std::string dxtPicture(uint16_t colour) {
    const int zero[16] = {};
    std::string blocks;
    for (int k = 0; k < 16; k++) {
        blocks += tst::dxtColorBlock(colour, 0, zero);
    }
    return tst::tile(blocks, 4, 4, 8);
}

// A 16 x 16 8888 picture: a cut-out grate, or translucent throughout.
std::string rgbaPicture(bool grate) {
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; i++) {
        rgba[size_t(4 * i)] = 255;
        rgba[size_t(4 * i + 1)] = 200;
        rgba[size_t(4 * i + 3)] = grate ? ((i / 16 / 4 + i % 16 / 4) % 2 ? 0 : 255) : 120;
    }
    return tst::tile(tst::encode8888(rgba), 16, 16, 4);
}

// Stage 9's background and stand files mapped and its background loaded (HD rooms not wanted,
// so the load builds nothing itself).
struct World {
    bool ok = false;
    World() {
        setenv("QF_BIGDRAM", "1", 1);
        tst::stage9FilesOnce();
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        g_CurrentStageToLoad = 9;
        const char* why = nullptr;
        ok = bgLoadFileChecked(9, &why) == 1;
    }
};

// The texture packs keep every decoded picture for the process; each input hands its own back,
// so the registry never fills and what one input takes the next does not inherit.
void releasePictures() {
    for (int i = 0; i < TEXPACK_MAX_HOST; i++) {
        const uint8_t* px = texpackReplacement(TEXPACK_HOST_BASE + i, nullptr, nullptr, nullptr, nullptr);
        if (px == nullptr) {
            break;
        }
        std::free(const_cast<uint8_t*>(px));
    }
    texpackHostReset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    if (!world->ok) {
        return 0;
    }
    fz::CaffInput in;
    if (!fz::splitCaffInput(data, size, &in)) {
        return 0;
    }
    const int mode = in.mode;

    tst::CaffBuilder b;
    const fz::CaffSections sec = fz::addMeshFiles(b, in);
    b.name("scene/stream");
    const std::string pictures[5] = {dxtPicture(0x001F), rgbaPicture(true), rgbaPicture(false),
                                     dxtPicture(0xFD00), dxtPicture(0xF81F)};
    for (int i = 0; i < 5; i++) {
        const uint32_t nm = b.name("tex/picture" + std::to_string(i));
        const bool dxt = i == 0 || i >= 3;
        b.file(nm, sec.data, tst::textureRecord(dxt ? 18 : 6, 16, 16, 0, 1));
        b.file(nm, sec.gpu, pictures[i]);
    }
    std::string bytes = b.build();
    if (mode & 8) {
        bytes.pop_back();
    }
    KlCaff c;
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size())) {
        return 0;
    }
    static const s32 stages[4] = {9, 20, 39, 33};
    klg::resetForTest();
    klg::s_stage = 9;
    if (klg::buildContainer(klg::rowFor(stages[mode & 3]), tst::kStage9BgName, &c) && (mode & 4)) {
        // A door in room 1's doorway that slides up, and one that slides sideways.
        const KldDoorIn doors[2] = {
            {{0, 0, 200}, {0, 1, 0}, {0, 0, 1}, {-60, 0, -5}, {60, 190, 5}, {0, 190, 0}},
            {{150, 0, -200}, {0, 1, 0}, {1, 0, 0}, {-40, 0, -4}, {40, 120, 4}, {0, 0, 80}},
        };
        klg::geometry(doors, 2);
    }
    klg::resetForTest();
    releasePictures();
    klcaffFree(&c);
    return 0;
}
