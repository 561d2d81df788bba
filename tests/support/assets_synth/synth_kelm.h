#pragma once
// The synthetic twin's texture-pack mapping table and the dump the test kit makes for it
// (KelmDumpBuilder): three containers of the path table, one of them missing, and rows that
// end in each outcome of the conversion.
#include "kelm/kelmimport.h"

namespace synth {

// Paths of the program's table the synthetic dump fills (archives, bunker); prop/cctv (28) is
// named by a row but never written.
constexpr int kKelmArchives = 0;
constexpr int kKelmBunker = 2;
constexpr int kKelmCctv = 28;
constexpr const char* kelmSynthPath(int path) {
    return path == kKelmArchives ? "background/archives"
           : path == kKelmBunker ? "background/bunker"
                                 : "prop/cctv";
}

// Texture records of the archives container, in order: ord 0 "tex/archives_wall_0x00000A01"
// DXT1 64 x 32 (own ".gpu" record), ord 1 "tex/archives_glass_0x00000A02" 8888 16 x 16 with
// alpha (pool slice), ord 2 "tex/small_0x00000A03" DXT1 8 x 8. The bunker container: ord 0
// "tex/bunker_floor" DXT5 32 x 64, opaque (CRC-32 0xE72AAF40), then the level's pictures of one
// colour each (kelm_dump.cpp) and the level mesh of stage 9.
constexpr KelmMapRow kKelmRows[] = {
    {100, kKelmArchives, 0, 0, 0x00000A01, 32, 16}, // converted, RGB
    {101, kKelmArchives, 1, 1, 0x00000A02, 8, 8},   // converted, RGBA, rows flipped
    {102, kKelmArchives, 2, 0, 0x00000A03, 8, 8},   // not larger
    {103, kKelmArchives, 7, 0, 0x00000A04, 8, 8},   // no ordinal
    {104, kKelmBunker, 0, 4, 0xE72AAF40, 16, 16},   // converted, rows and columns exchanged
    {105, kKelmBunker, 0, 0, 0xDEADBEEF, 16, 16},   // hash mismatch
    {106, kKelmCctv, 0, 0, 0x00000001, 8, 8},       // no file
};
constexpr int kKelmRowCount = int(sizeof kKelmRows / sizeof kKelmRows[0]);

} // namespace synth
