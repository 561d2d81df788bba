#pragma once
// The stage sidecar: background and stand-tile files converted to the PC layout by the
// outside converter, "pccg-<region>/pccg.bin" with its "manifest.csv", loaded into the
// cartridge window after the model sidecar. Rows named "kelm-..." are blobs of the HD level
// loader, found by name.
#include <cstdint>

constexpr int PCCG_MAX_ROWS = 256;

// Finds blob and manifest for the image's region; returns (and remembers) the blob's size,
// or 0 when there is none to load.
uint32_t pccgReserveSize(const uint8_t* romImg);
// Reads the blob to `base` (a cartridge address) and parses its manifest; 1 when loaded.
int pccgLoadSidecars(uintptr_t base);
// The blob's size and cartridge address when loaded, else 0.
uint32_t pccgTotalSize(void);
uintptr_t pccgSidecarBase(void);
// Points the named file-table rows at the blob (once; later calls do nothing).
void pccgPatchTable(void);
// The data of the row named exactly `name` and its size; null when not loaded or not found.
const void* pccgFindBlob(const char* name, uint32_t* size);
