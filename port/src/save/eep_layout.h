#pragma once
// What the backing file knows of the save layout: the settings region and the five slots,
// each led by two u32 checksums over the rest of the region.
#include "types.h"

constexpr u32 EEP_FILE_BYTES = 2048;
constexpr int EEP_REGIONS = 6; // settings, then slots 0-4
constexpr u32 EEP_SLOT_BYTES = 96;
constexpr u32 EEP_SLOTS_OFFSET = 32;
constexpr int EEP_SLOT_COUNT = 5;
constexpr u32 EEP_OPTIONS_OFFSET = 12; // a slot's 16-bit options word

struct EepRegion {
    u32 offset;
    u32 size;
};

constexpr EepRegion kEepRegions[EEP_REGIONS] = {
    {0, 32}, {32, 96}, {128, 96}, {224, 96}, {320, 96}, {416, 96},
};
static_assert(kEepRegions[EEP_REGIONS - 1].offset + kEepRegions[EEP_REGIONS - 1].size == 512);

// The stored checksums of a region (host order) and those computed over its bytes 8 on.
void eepStoredSums(const u8* region, u32* c1, u32* c2);
void eepComputedSums(const u8* region, u32 size, u32* c1, u32* c2);
// Recomputes and stores a region's checksums in host order.
void eepRestoreSums(u8* region, u32 size);

// True when at least one region's checksums hold, stored in host order, in the console's
// order, or (slots) in the form of the earlier faulty routine.
bool eepImageLooksLikeSave(const u8* image);
