/*
 * Binds g_region to kRegion by reference, so no copy is made.
 */
#include "region.h"

const RegionInfo& g_region = kRegion;
