// The synthetic programs start with the sight and the ammunition counters switched on, as the
// game settings and a blank save record have them, so end-to-end runs show the heads-up display
// whatever ran before the first stage.
#include "game/menu/game_settings.h"
#include "synth_files.h"

namespace synth {

void synthSwitchHudOn() {
    cur_player_set_sight_onscreen_control(1);
    cur_player_set_ammo_onscreen_setting(1);
}

} // namespace synth
