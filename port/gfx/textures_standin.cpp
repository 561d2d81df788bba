// Stand-in for the renderer lifecycle's texture switches and the GL backend's upload-level
// words that texture import shares; goes when those modules land with their own definitions.
#include "gfx/textures.h"

bool g_fix_mip_textures = true;
bool g_con_lod = false;
int max_tex_size_cached = 0;
int g_gfx_upload_level = -1;
int g_gfx_upload_maxlevel = 0;
