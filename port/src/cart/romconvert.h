#pragma once
// Starting the outside converter "tamro-convert": once, when the sidecars of the cartridge's
// region are missing from the data folder, and for every mod import.
//
// The converter is looked for beside the executable only: "$E/prepare-assets/tamro-convert",
// then "$E/tamro-convert"; the same names under the working folder count only when the
// working folder is the executable's folder. It is started with an argument vector (no
// shell, no quoting) and waited for without a time limit.
#include <cstddef>

constexpr int ROMCONVERT_NO_CONVERTER = -2;

// 1 when both blobs ("$S/pcmodels-<region>/pcmodels.bin", "$S/pccg-<region>/pccg.bin") are
// present, if need be after running the converter with "--rom" (the resolved `romRelPath`)
// and "--out" (the data folder); also 1 for a header of no known region. -1 when the blobs
// are still missing after it ran; ROMCONVERT_NO_CONVERTER when there is no converter to run.
int romConvertEnsureSidecars(const unsigned char* romImg, const char* romRelPath);

// Runs the converter's mod import ("--mod-import", "--mod-rom", "--rom", "--out" and, when
// `sourceName` is not empty, "--mod-source"); with `background` its standard input is
// /dev/null. 0 on success, -1 when no converter was found or it could not be started, else
// its exit code.
int romConvertImportMod(const char* baseRomPath, const char* modRomPath, const char* name,
                        const char* modsRoot, const char* sourceName, int background);

// The converter that would be started: its path in `out`; 0 when there is none (or the path
// does not fit in n bytes).
int romConvertFindConverter(char* out, size_t n);
