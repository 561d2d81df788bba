#pragma once
// Interpolation passes: one game tick's display list drawn n times (1 to 8) from one saved
// interpreter state, each image kept in one of eight stored slots until the schedule shows it,
// and the post-swap sync of those presents. Render worker only.
#include <vector>

#include "PR/gbi.h"
#include "types.h"

// Draws n passes of `commands` with alphas[0..n-1] and stores pass k in slot (base + k) mod 8.
// Returns the passes stored; 0 when the window declined the frame (nothing stored).
int gfx_interp_tick(const Gfx_le* commands, const float* alphas, int n, int base);
// Shows a stored slot, swaps, and (vsync on) times the post-swap sync.
void gfx_interp_present(int slot, int vsync);
// Forgets the previous tick (matrices, rooms, poses) and the fallback state; mode 0.
void gfx_interp_passes_reset(void);
// Per-tick results of the last gfx_interp_tick.
int gfx_interp_last_exact(void);
int gfx_interp_body_runs(void);
// Returns and clears the turn-exact, softened, set-change-exact and room-change-exact counts.
void gfx_interp_trigger_counts(u32* turn, u32* clamp, u32* set, u32* room);

// Rooms, by their segment-14 key, drawn in the pass the interpreter is drawing (while
// interpolating); the pass sorts them and drops repeats.
void gfx_interp_room_drawn(u32 key);
// The previous tick's room set is known and lacks `key`: the room enters the view this tick.
bool gfx_interp_room_entering(u32 key);
// An entering room hidden in an in-between image (counted; named in the tick's room-set note).
void gfx_interp_note_hidden(u32 key);
// The sky of this pass was re-projected with the blended camera (counted).
void gfx_interp_note_sky(void);
// The rooms of the last pass drawn, and the previous tick's (empty while not known).
const std::vector<u32>& gfx_interp_rooms_pass(void);
const std::vector<u32>& gfx_interp_rooms_prev(void);
bool gfx_interp_rooms_prev_valid(void);

// The stored slots as the passes reach them (the OpenGL backend's by default). Tests put a
// recorder in; null restores the backend's.
struct InterpSlotOps {
    void (*store)(int slot, u32 width, u32 height);
    void (*show)(int slot);
    void (*sync)(void);
    void (*rewind)(void); // the backend's frame counter, one back
};
void gfx_interp_set_slot_ops(const InterpSlotOps* ops);

// 1 once the post-swap sync was switched off for the session.
int gfx_interp_present_sync_off(void);
// Forgets the present-sync counters and verdict, the report period and its counts (tests).
void gfx_interp_passes_reset_for_test(void);
