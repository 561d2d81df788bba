// The synthetic twin of the prop model table: model number 141 is the kit's door
// ("Psteel_door1Z", synth_prop.h); the rows before it have no model, and the closing row ends
// the table.
#include <cstring>

#include "game/model/modelfile.h"
#include "game/prop/pitem_tables.h"
#include "synth_prop.h"

namespace {

constexpr int kRows = synth::kSynthPropModel + 2;

ModelFileHeader s_door{};
ItemModelFileRecord s_table[kRows] = {};
char s_noName[] = "";
char s_doorName[32] = {};

struct Rows {
    Rows() {
        for (ItemModelFileRecord& r : s_table) {
            r = {nullptr, s_noName, 1.0f};
        }
        std::strncpy(s_doorName, synth::kSynthPropFile, sizeof s_doorName - 1);
        s_door.numSwitches = static_cast<s16>(synth::kSynthPropSwitches);
        s_door.numMatrices = static_cast<s16>(synth::kSynthPropMatrices);
        s_door.BoundingVolumeRadius = synth::kSynthPropRadius;
        s_table[synth::kSynthPropModel] = {&s_door, s_doorName, synth::kSynthPropScale};
    }
} const s_rows;

} // namespace

ItemModelFileRecord* PitemZ_entries = s_table;
s32 g_PitemZCount = kRows;
