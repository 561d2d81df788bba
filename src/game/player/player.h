#pragma once
// The player records: one large `player` per player in the stage bank, one small `player_data`
// per player for the whole run, the four slots and the current-player context. Player code
// takes no player argument: it works on g_CurrentPlayer, switched by set_cur_player.
#include <cstddef>

#include "PR/gbi_types.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix_types.h"
#include "game/model/model.h"
#include "game/player/hand.h"
#include "game/player/player_data.h"
#include "game/stage/bg_rooms.h"
#include "game/tex/tex.h"
#include "types.h"

struct Model;
struct PropRecord;
struct StandTile;
struct InvItem;
struct textoverride;

constexpr s32 kMaxPlayers = 4;

enum PLAYER_ID : s32 {
    PLAYER_1 = 0,
    PLAYER_2 = 1,
    PLAYER_3 = 2,
    PLAYER_4 = 3,
};

enum CROUCH : s32 {
    CROUCH_SQUAT = 0,
    CROUCH_HALF = 1,
    CROUCH_STAND = 2,
};

// ---- Record types the player embeds that belong to other modules (stand-ins until they land) ----

// One health or armour arc segment: its two vertices.
struct damage_display_parent {
    Vertex inner, outer;
};
struct WatchVertex {
    s16 pos[3];
    s16 tex[3];
    rgba_u8 colour;
};
struct WatchRectangle {
    WatchVertex v[4];
};
// A weapon pair the player held and for how long (-1: free).
struct gunheld {
    s32 weapon1, weapon2;
    s32 totaltime;
};
// A model descriptor held by value: its size differs by region, so the record keeps room for
// the larger one and stays the same shape in region-independent code.
struct PlayerModelHeaderSlot {
    alignas(8) u8 bytes[56];
};
struct ModelFileHeader;

// Last frame's and this frame's collision and view record.
struct collision434 {
    StandTile* current_tile_ptr;
    coord3d collision_position;
    coord3d theta_transform;
    coord3d pos3;
    f32 collision_radius;
    coord3d pos;           // first-person eye position
    coord3d applied_view;  // look direction
    coord3d applied_view2; // up direction
    StandTile* current_tile_ptr_for_portals;
};

struct player {
    // View source.
    s32 cameramode; // 0 the eye follows the body; 1 taken from pos, pos2 and offset
    coord3d pos;
    coord3d pos2;
    coord3d offset;
    coord3d pos3;
    StandTile* cameratile;
    // Body tracking.
    coord3d current_model_pos;
    coord3d previous_model_pos;
    coord3d current_room_pos;
    Mtx* field_5C;
    Mtx* field_60;
    Mtxf* field_64;
    Mtxf* field_68;
    // Height and vertical motion.
    f32 field_6C;
    f32 field_70;
    f32 stanHeight;
    f32 field_78;
    f32 field_7C;
    f32 field_80;
    f32 field_84;
    f32 field_88;
    s32 field_8C;
    f32 vertical_bounce_adjust;
    f32 field_98;
    s32 crouchpos;
    f32 ducking_height_offset;
    f32 field_A4;
    // Body prop.
    PropRecord* prop;
    s32 field_AC;
    rect4f collision_bounds;
    s32 field_D0;
    Model* bodyModel; // the third-person body model
    // Health.
    s32 tolvdead;
    f32 tolvhealth;
    f32 tolvarmour;
    f32 oldhealth;
    f32 oldarmour;
    f32 apparenthealth;
    f32 apparentarmour;
    f32 damageshowtime;
    f32 healthshowtime;
    s32 healthshowmode;
    // Look centring.
    bool docentreupdown;
    s32 lastupdown60;
    bool prevupdown;
    bool movecentrerelease;
    bool lookaheadcentreenabled;
    bool automovecentreenabled;
    bool fastmovecentreenabled;
    bool automovecentre;
    s32 insightaimmode;
    // Auto-aim.
    s32 autoyaimenabled;
    f32 autoaimy;
    PropRecord* autoaim_target_y;
    s32 autoyaimtime60;
    s32 autoxaimenabled;
    f32 autoaimx;
    PropRecord* autoaim_target_x;
    s32 autoxaimtime60;
    // Look angles and speeds.
    f32 vv_theta;
    f32 speedtheta;
    f32 vv_costheta;
    f32 vv_sintheta;
    f32 vv_verta;
    f32 vv_verta360;
    f32 speedverta;
    f32 vv_cosverta;
    f32 vv_sinverta;
    f32 speedsideways;
    f32 speedstrafe;
    f32 speedforwards;
    f32 speedboost;
    s32 speedmaxtime60;
    coord3d tolvshotspeed;
    // Fades.
    f32 tolvfadetime60;
    f32 tolvfadetimemax60;
    f32 tolvfadefracold;
    f32 tolvfadefracnew;
    s32 colourscreenred;
    s32 colourscreengreen;
    s32 colourscreenblue;
    f32 colourscreenfrac;
    f32 colourfadetime60;
    f32 colourfadetimemax60;
    s32 colourfaderedold;
    s32 colourfaderednew;
    s32 colourfadegreenold;
    s32 colourfadegreennew;
    s32 colourfadeblueold;
    s32 colourfadebluenew;
    f32 colourfadefracold;
    f32 colourfadefracnew;
    // Breathing.
    f32 tolvbreathing;
    // Watch and pause.
    s32 watch_pause_time;
    s32 timer_1C4;
    s32 watch_animation_state;
    s32 outside_watch_menu;
    s32 open_close_solo_watch_menu;
    f32 field_1D4;
    f32 field_1D8;
    f32 pause_watch_position;
    f32 field_1E0;
    f32 field_1E4;
    f32 field_1E8;
    f32 field_1EC;
    f32 field_1F0;
    f32 field_1F4;
    s32 pausing_flag;
    f32 pause_starting_angle;
    f32 pause_saved_verta;
    f32 pause_target_verta;
    f32 pause_transition_time;
    f32 pause_transition_duration;
    s32 pause_state;
    s32 step_in_view_watch_animation;
    f32 pause_animation_counter;
    f32 pause_watch_related;
    f32 pause_watch_related_scaled;
    Model something_with_watch_object_instance; // the arm with the watch
    u32 watchRwPool[192];
    // Buttons.
    u16 buttons_pressed;
    u16 prev_buttons_pressed;
    // Intro-swirl camera.
    coord3d field_3B8;
    f32 field_3C4;
    f32 field_3C8;
    f32 field_3CC;
    // Death.
    coord3d tolvprevpos;
    f32 thetadie;
    f32 vertadie;
    s32 tolvtype;
    s32 startnewtolvdie;
    s32 redbloodfinished;
    s32 deathanimfinished;
    s32 controldef;
    // Collision records.
    collision434 previous_collision_info;
    collision434 field_488;
    // Head bob.
    s32 resetheadpos;
    s32 resetheadrot;
    s32 resetheadtick;
    s32 headanim;
    f32 headdamp;
    s32 headwalkingtime60;
    f32 headamplitude;
    f32 sideamplitude;
    coord3d headpos;
    coord3d headlook;
    coord3d headup;
    coord3d headpossum;
    coord3d headlooksum;
    coord3d headupsum;
    coord3d headbodyoffset;
    f32 standheight;
    coord3d standbodyoffset;
    f32 standfrac;
    coord3d standlook[2];
    coord3d standup[2];
    s32 standcnt;
    Model model; // the gait model
    s8 animFlipFlag;
    Mtxf tolvheadmatrices[4];
    u32 gaitRwData[256];
    // Viewport.
    Vp viewports[2]; // one per video buffer index
    s16 viewx, viewy;
    s16 viewleft, viewtop;
    // Hands and weapons.
    s32 hand_invisible[2];
    ITEM_IDS hand_item[2];
    ModelFileHeader* ptr_hand_weapon_buffer[2]; // each hand's model buffer
    PlayerModelHeaderSlot copy_of_body_obj_header[2];
    texpool item_related[2];
    hand hands[2]; // right 0, left 1
    f32 gunposamplitude;
    f32 gunxamplitude;
    s32 trigger_released;
    s32 trigger_down;
    s32 prev_trigger_down;
    s32 z_trigger_timer;
    s32 current_trigger_hand;
    rgba_u8 tileColor;
    s32 resetshadecol;
    s32 aimtype;
    coord2d crosshair_angle;
    f32 crosshair_x_pos;
    f32 crosshair_y_pos;
    f32 guncrossdamp;
    coord2d field_FFC;
    f32 gun_azimuth_angle;
    f32 gun_azimuth_turning;
    f32 gunaimdamp;
    coord3d field_1010;
    Mtxf field_101C;
    s32 last_z_trigger_timer;
    s32 copiedquillfern;
    s32 gunammooff;
    f32 gunsync;
    f32 syncchange;
    f32 synccount;
    s32 syncoffset;
    f32 field_107C;
    f32 field_1080;
    f32 sniper_zoom;
    f32 camera_zoom;
    s32 gunsightmode;
    s32 ammoheldarr[30];
    s32 magnetattracttime;
    s32 lock_hand_model[2];
    ITEM_IDS field_2A44[2];
    s32 cur_item_weapon_getname;
    // Screen and projection.
    s32 curRoomIndex;
    f32 c_screenwidth;
    f32 c_screenheight;
    f32 c_screenleft;
    f32 c_screentop;
    f32 c_perspnear;
    f32 c_perspfovy;
    f32 c_perspaspect;
    f32 c_halfwidth;
    f32 c_halfheight;
    f32 c_scalex;
    f32 c_scaley;
    f32 c_recipscalex;
    f32 c_recipscaley;
    Mtx* field_10C4;
    Mtx* field_10C8;
    Mtxf* field_10CC;
    s32 field_10D0;
    Mtxf* viewtoworldmtxf;
    Mtx* projmatrix;
    Mtxf* projmatrixf;
    Mtx* field_10E0;
    LookAt* field_10E4;
    Mtxf* field_10E8;
    Mtxf* field_10EC;
    f32 c_scalelod60;
    f32 c_scalelod;
    f32 c_lodscalez;
    u32 c_lodscalezu32;
    coord3d c_cameratopnorm;
    coord3d c_cameraleftnorm;
    bbox2d screensize;
    f32 fovy;
    f32 aspect;
    // Blood overlay.
    u8* bloodImgCur;
    u8* bloodImgNxt;
    u8* bloodImgBufPtrArray[2];
    s32 bloodImgIdx;
    // Watch zoom.
    f32 zoomintime;
    f32 zoomintimemax;
    f32 zoominfovy;
    f32 zoominfovyold;
    f32 zoominfovynew;
    // Heads-up messages.
    s32 hudmessoff;
    s32 tolvmesscnt;
    // Inventory.
    InvItem* ptr_inventory_first_in_cycle;
    InvItem* p_itemcur;
    s32 equipmaxitems;
    s32 equipallguns;
    s32 equipcuritem;
    textoverride* textoverrides;
    gunheld gunheldarr[10];
    // Hand sway.
    f32 swaytarget;
    f32 swayoffset0;
    f32 swayoffset2;
    // Cheat input.
    u16 cheatInputBuffer[20];
    u8 cheatInputBufferIndex;
    u8 cheatInputCount;
    u8 cheatTolvInvincible;
    // Health display.
    damage_display_parent armor_display_values[23];
    damage_display_parent health_display_values[23];
    WatchRectangle buffer_for_watch_greenbackdrop_vertices[5];
    WatchRectangle buffer_for_watch_static_vertices[1];
    u8 watch_body_armor_bar_gdl[1840];
    u8 watch_health_bar_gdl[1840];
    Gfx_le buffer_for_watch_greenbackdrop_DL[5];
    Gfx_le buffer_for_watch_static_DL[1];
    s32 healthdamagetype;
    // Eye and multiplayer.
    f32 eyeheight;
    f32 field_29C0;
    s32 mpmenuon;
    s32 mpmenumode;
    s32 mpquitconfirm;
    s32 mpjoywascentre;
    s32 damagetype;
    s32 deathcount;
    s32 num_suicides;
    s32 field_29E0; // spawn-pad counter
    s32 last_kill_time[4];
    s32 lifestarttime60;
    s32 kills_this_life;
    s32 autocrouchpos;
    s32 healthdisplaytime;
    s16 registeredroom;
    f32 field_2A08;
    f32 field_2A0C;
    char* ptr_text_first_mp_award;
    char* ptr_text_second_mp_award;
    coord3d field_2A18[2];
    f32 actual_health;
    f32 actual_armor;
    f32 speedgo;
    s32 cur_player_control_type_0;
    s32 cur_player_control_type_1;
    f32 cur_player_control_type_2;
    s32 neg_vspacing_for_control_type_entry;
    u32 has_set_control_type_data;
    s32 field_2A6C;
    StandTile* field_2A70;
};

// ---- The slots and the current player ----

extern player* g_playerPointers[kMaxPlayers]; // null for an absent player; occupied are 0..n-1
extern player* g_CurrentPlayer;               // null until the first table is built
extern player_data g_playerPlayerData[kMaxPlayers];
extern player_data* g_playerPerm;               // the current player's
extern s32 player_num;                          // the current player's number
extern PLAYER_ID array_PLAYER_IDs[kMaxPlayers]; // this frame's processing order
extern s32 random_byte;                         // the next record's spawn counter

// Boot: handicap and eye height of all four players 1.0.
void default_player_perspective_and_height(void);
// Each stage, right after the stage heap is carved: no players, order 0, 1, 2, 3.
void reset_play_data_ptrs(void);
// Builds the table: slots 0..playercount-1 (only slot 0 for 0 or less, the title stage, whose
// record takes the video layer's view rectangle); player 0 current.
void init_player_data_ptrs_construct_viewports(s32 playercount);
// Allocates one record from the stage bank with its defaults, into slot `playernum`.
void initTOLVdataforPlayer(s32 playernum);
// A new record's defaults (the region's screen size), as initTOLVdataforPlayer gives them;
// takes the spawn counter from random_byte and advances it.
void playerSetNewRecordDefaults(player* p);
s32 getPlayerCount(void);
// Makes player n current; a number outside 0-3 changes nothing.
void set_cur_player(s32 n);
s32 get_cur_playernum(void);
// The current player's body prop; null without a current player.
PropRecord* getCurrentPlayerProp(void);
// The index of the first player whose body prop is `prop`, else -1.
s32 getPlayerPointerIndex(PropRecord* prop);
void set_cur_player_screen_size(u16 width, u16 height);
// Sets the view position (left, top), despite the name.
void set_cur_player_viewport_size(u16 left, u16 top);
void set_cur_player_fovy(f32 fovy);
void set_cur_player_aspect(f32 aspect);
f32 get_cur_player_fovy(void);
// The world model number of a held item, -1 when there is none.
s32 getPropForHeldItem(s32 item);
void sub_GAME_7F09B368(s32 hand);
void sub_GAME_7F09B398(s32 hand);
void shuffle_player_ids(void);
s32 get_player_position_in_shuffled(s32 playernum);
s32 get_nth_player_from_shuffled(u32 n);
void set_favorite_weapon_for_every_player(void);
