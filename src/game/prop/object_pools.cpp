// Stand-in for the props module's stage-wide pools and alarm, gas and clock state.
#include "game/prop/object_pools.h"

s32 alarm_timer = 0;
ALSoundState* ptr_alarm_sfx = nullptr;
s32 activate_gas_sound_timer = 0;
f32 toxic_gas_sound_timer = 0.0f;
f32 gasLeakTimer = 0.0f;
ALSoundState* ptr_gas_sound = nullptr;
s32 clock_enable = 1;
f32 clock_time = 0.0f;
