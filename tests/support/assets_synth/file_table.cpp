// The synthetic twin of the cartridge file table: a few rows of this system's own synthetic
// files (synth_files.h), for end-to-end tests on cartridges built by the test kit.
#include "fileentry.h"
#include "region.h"
#include "synth_files.h"

namespace {

constexpr u32 kRows = kRegion.fileTableRows;
static_assert(static_cast<u32>(synth::kSynthRows) <= kRows);

} // namespace

fileentry file_resource_table[kRows];
resource_lookup_data_entry resource_lookup_data_array[kRows];
s32 file_entry_max = synth::kSynthRows;

namespace {

struct FillRows {
    FillRows() {
        for (u32 i = 0; i < kRows; i++) {
            file_resource_table[i].index = static_cast<s32>(i);
        }
        for (int i = 0; i < synth::kSynthFileCount; i++) {
            file_resource_table[i + 1].filename = synth::kSynthFiles[i].name;
            file_resource_table[i + 1].hw_address = synth::kCartBase + synth::kSynthFiles[i].offset;
        }
        file_resource_table[synth::kSynthRows - 1].filename = synth::kSynthEndName;
        file_resource_table[synth::kSynthRows - 1].hw_address = synth::kCartBase + synth::kSynthEndOffset;
        synth::synthSwitchHudOn();
    }
} s_fillRows;

} // namespace
