// The prop limit.
#include "game/prop/prop_limits.h"

s32 g_MaxProps = kDefaultMaxProps;
