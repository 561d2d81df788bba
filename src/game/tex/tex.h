#pragma once
// Stand-in for the texture tables and pools: no image sizes are read and no state is kept.
void image_entries_load(void);
void texReset(void);
