#pragma once
// Stand-in for the parts of the props, objects and effects not built yet: the object services
// and the object ticks.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/prop/speedcurve.h"  // chrobjApplySpeed, which the player's ducking uses
#include "game/prop/obj_damage.h"  // the held weapons, which the services and the hits use
#include "game/prop/objmotion.h"   // the motion services the object code calls with these
#include "game/prop/projectiles.h" // the drop types and the projectile operations
#include "types.h"

#include <vector>

struct PropRecord;
struct ObjectRecord;
struct ChrRecord;
struct StandTile;
struct DoorRecord;
struct WeaponObjRecord;
struct HatRecord;
struct Model;
struct ModelFileHeader;
struct MonitorRecord;
struct ModelRoData_BoundingBoxRecord;
struct ModelNode;
union RenderPosView;
struct ALSoundState;

// The ticks the prop passes call by type: each returns a TICKOP.
s32 objTickPlayer(PropRecord* prop);
// The alarm, gas and countdown-timer update, once a frame; here only its last step, which ends
// the frame's remote-mine trigger.
void handle_alarm_gas_timer_calldamage(void);
void chrpropUpdateAutoaimTarget(void);
Gfx_le* weaponRenderTracers(Gfx_le* gdl);
void init_ejected_cartridges(void);

// Raises the alarm; here it only notes the call.
void alarmActivate(void);
void alarmDeactivate(void);
// Whether the alarm sounds (its timer runs).
s32 alarmIsActive(void);
void check_deactivate_gas_sound(void);
void objFreePermanently(ObjectRecord* obj, s32 freeprop);

// ---- further services the stage and player code call ----
void add_ammo_to_inventory(s32 kind, s32 amount, s32 showText, s32 playSound);
// The pickup sound and the HUD's pickup text of a weapon; here each only notes the item.
void set_sound_effect_for_weapontype_collection(s32 item);
void display_text_for_weapon_in_lower_left_corner(s32 item);
// The collision outline of an object or door and its heights; here its collision block as it
// stands (none for an object that is no obstacle).
void sub_GAME_7F04F244(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom);
f32 chrpropBBOXGetYmin(ModelRoData_BoundingBoxRecord* box);
void chrpropGetCollisionBounds(PropRecord* prop, f32* radius, f32* height, f32* floorOffset);
void countdownTimerSetVisible(s32 bits, bool show);
// The HUD countdown's value in ticks and whether it runs: kept as set, noted as
// "countdownTimerSetValue" and "countdownTimerSetRunning"; it never counts here.
void countdownTimerSetValue(f32 ticks);
void countdownTimerSetRunning(bool running);
bool countdownTimerIsRunning(void);
f32 countdownTimerGetValue(void);
// Starts the toxic gas at a position; noted.
void init_trigger_toxic_gas_effect(coord3d* pos);
Gfx_le* countdownTimerRender(Gfx_le* gdl);
// Notes the model and the item ("create_new_item_instance_of_model" and "... item") and hands
// back a twin weapon record (weapon, timer -1) with a prop from the pool, a model of scale
// kTwinModelScale without a file, and a projectile; any model number is taken. Null once
// kTwinObjectCount twins are out (until createObjectStandInReset), while
// g_CreateObjectStandInFull is set, or when no prop is free.
ObjectRecord* create_new_item_instance_of_model(s32 model, s32 item);
inline constexpr s32 kTwinObjectCount = 4;
inline constexpr f32 kTwinModelScale = 0.5f;
extern bool g_CreateObjectStandInFull;
void createObjectStandInReset(void);
WeaponObjRecord* createObjectStandInTwin(s32 i); // the i-th handed out, or null
void deactivate_alarm_sound_effect(void);
void drop_inventory(void);
s32 is_clock_drawn_onscreen(void);
void setupUpdateObjectRoomPosition(ObjectRecord* obj);
void sub_GAME_7F03D058(PropRecord* prop, s32 on);
void sub_GAME_7F04F218(PropRecord* prop, s32 on);

// Gives a model's deformed nodes their undeformed vertices back.
void sub_GAME_7F050DE8(Model* model);

// ---- what the character tick and drawing call ----
struct ModelHitEntry;
// A monitor screen's script run and draw on a model node; noted as
// "process_monitor_animation_microcode" with the depth mode, nothing drawn.
Gfx_le* process_monitor_animation_microcode(Model* model, ModelNode* node, MonitorRecord* screen, Gfx_le* gdl,
                                            s32 depthMode, s32 opaqueFormat);
// Converts a model's matrices drawn with the combined camera matrix; noted as
// "sub_GAME_7F08BEEC" with the count, then converted as plain view matrices.
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count);
// The screen extents of a drawn model; here all 0.
void modelGetXYExtents(Model* model, f32* xmax, f32* xmin, f32* ymax, f32* ymin);

// ---- what the hit-scan and the hits on characters call ----
struct ShotData;
struct ModelNode;
struct ModelSkeleton;
// The CCTV camera's skeleton: no model uses it yet.
extern ModelSkeleton skeleton_cctv;
// The console skeletons whose screen nodes never deform: no model uses them yet.
extern ModelSkeleton skeleton_console_one_screen;
extern ModelSkeleton skeleton_console_four_screen;
// The model's extents along a view axis (0 x, 1 y, 2 depth) through its current matrices;
// here a model has none (largest below smallest).
void modelGetAxisExtents(Model* model, f32* max, f32* min, s32 axis);
// ---- what the doors call ----

// An object or weapon offered to the use button: 0 when it became the target; here never.
s32 objTestForInteract(PropRecord* prop);
// The use button on an object; here nothing.
s32 propobjInteract(PropRecord* prop);

// ---- what the object tick calls ----
struct Projectile;
// Frees the object (or starts its regeneration); noted as "objFree".
void objFree(ObjectRecord* obj, s32 freeprop, s32 regen);
// The object's camera-space root position and its screen extents; 1 when it is on screen and
// in front of the camera. Here never.
s32 objGetOnscreenRenderBounds(PropRecord* prop, coord3d* pos, coord2d* min, coord2d* max);
// Projects the screen rectangle around a camera-space centre to its two corners. Here each
// corner is the extents' point as given.
void projectRectCornersTo2D(coord3d* centre, coord2d* ext1, coord2d* ext2, coord2d* out1, coord2d* out2);
