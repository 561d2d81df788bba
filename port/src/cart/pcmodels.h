#pragma once
// The model sidecar: model files converted to the PC layout by the outside converter,
// "pcmodels-<region>/pcmodels.bin" with its "manifest.csv", loaded into the cartridge window
// right after the image; the file-table rows it names are then read from it.
#include <cstdint>

constexpr int PCMODELS_MAX_ROWS = 1024;

// Finds blob and manifest for the image's region; returns (and remembers) the blob's size,
// or 0 when there is none to load.
uint32_t pcmodelsReserveSize(const uint8_t* romImg);
// Reads the blob to cartBase + romSize and parses its manifest; 1 when loaded.
int pcmodelsLoadSidecars(uintptr_t cartBase, uint32_t romSize);
// The blob's size and cartridge address when loaded, else 0.
uint32_t pcmodelsTotalSize(void);
uintptr_t pcmodelsSidecarBase(void);
// Points the named file-table rows at the blob (once; later calls do nothing).
void pcmodelsPatchTable(void);
