// The cartridge texture table this region's program carries.
//
// Each row gives a texture's entry in the image segment and its surface classes. The rows
// are the cartridge's own data and are not known to this build, so the table has its shape
// and no rows: texLoad refuses every number until a mod installs a table of its own.
#include "game/tex/tex.h"

image_entry g_Textures_rom[TEXTURES_ROM_ROWS];
const s32 g_Textures_rom_known = 0;
