#pragma once
// The cartridge image: discovery, header checks, region relaunch and the cartridge window.
//
// The image is found under the program's cartridge names in the data folder, the
// executable's folder and the working folder, checked, and mapped read-write at the console
// address 0x10000000 followed by the converter's sidecar blobs and the mod area. Cartridge
// address A is host address A inside that window. An image of another region starts that
// region's program instead.
#include <cstddef>

#include "types.h"

constexpr u32 ROMDATA_CART_BASE = 0x10000000;
constexpr u32 ROMDATA_MIN_SIZE = 0xC00000; // a complete image: 12 MiB
constexpr u32 ROMDATA_USER_ERROR_MAX = 640;

// 0 when the image is mapped; -1 after a failure, with the user text set. Does not return
// when it starts another region's program: the process ends with that program's exit code.
int romdataInit(void);

// The text for the person starting the program, left by the last failure ("" after success).
const char* romdataUserError(void);

// The image's size in bytes (0 while nothing is mapped).
u32 romdataGetRomSize(void);

// ROMDATA_CART_BASE as a pointer while the window is mapped, else null.
const u8* romdataGetRom(void);

// 1 when the cartridge range [addr, addr + size) lies in the mapped image, the loaded
// sidecars or the mod area.
int romdataCartAddrValid(u32 addr, u32 size);

// 1 when p lies in console memory (either view) or in the mapped image and its loaded
// sidecars (the mod area does not count).
int portAddrIsMapped(const void* p);

// 1 with the first existing candidate, its root left unresolved (such as
// "$S/tamro.jpn-final.z64"), written to out; 0 when none exists or it does not fit in n bytes.
int romdataResolveBasePath(char* out, size_t n);

// The header and size checks of a cartridge image of `size` bytes: `why` is left empty when
// this program can use it, else it names the first problem.
void romdataCheckImage(const u8* d, u64 size, char* why, size_t n);

// Unmaps the window and forgets the image.
void romdataDestroy(void);

// Test seam: the path taken as this program's own when looking for the other region's
// program beside it. Null restores /proc/self/exe.
void romdataSetExePathForTest(const char* path);
