// The cartridge file table of this region.
//
// The rows are the cartridge's own layout: names and addresses of the game's files in
// cartridge order. That layout is not known to this build, so only what is fixed by the
// table's shape is here: row 0 is empty and the last row in use is the closing row, whose
// address marks the end of the file area (unknown, so 0). The loader copes with empty rows;
// sidecars and mods still point rows at their own data by name.
#include "fileentry.h"
#include "region.h"

namespace {

constexpr u32 kRows = kRegion.fileTableRows;
constexpr s32 kEntryMax = TAMRO_REGION_PAL ? 771 : 727;
static_assert(kEntryMax > 1 && static_cast<u32>(kEntryMax) <= kRows);

} // namespace

fileentry file_resource_table[kRows];
resource_lookup_data_entry resource_lookup_data_array[kRows];
s32 file_entry_max = kEntryMax;

namespace {

struct FillRows {
    FillRows() {
        for (u32 i = 0; i < kRows; i++) {
            file_resource_table[i].index = static_cast<s32>(i);
        }
        file_resource_table[kEntryMax - 1].filename = "ob/ob_end.seg";
    }
} s_fillRows;

} // namespace
