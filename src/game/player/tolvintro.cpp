// A stage's start for the current player: the intro section, spawn pads and placement.
#include "game/player/tolvintro.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdlib>

#include "base/random.h"
#include "base/system.h"
#include "core/memp.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/menu/frontend_services.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/hand_model.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/hudmsg.h"
#include "game/player/tolv.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_models.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "kernel/port_addr.h"
#include "region.h"

// Prepares the current player for a stage: tolvviewLoadSetupIntroSection clears the shared
// globals, walks the setup's intro records, settles the start weapon, places the player and then
// creates the body prop from that place. The records fill globals such as the start pads, the
// start weapon, the cameras and the watch time, and later steps read them, so the order of the
// steps matters. Some records are converted in place inside the loaded setup data, which must not
// happen twice. The two init functions fill the player record with its starting values, and
// tolvviewPlayerBeginLife equips the start weapons in multiplayer. The functions at the end change
// or report crouch, sway, camera and collision state.
s32 startpadcount = 0;
PadRecord* g_Startpad[kMaxStartPads] = {};
s32 starting_weapon[2] = {};
SetupIntroSwirl* g_IntroSwirl = nullptr;
SetupIntroCamera* g_CurrentSetupIntroCamera = nullptr;
s32 g_SetupIntroCameraCount = 0;
SetupIntroCamera* ptr_random06cam_entry = nullptr;
s32 g_IntroAnimationIndex = 0;
f32 watch_time_0 = 0;
CreditsEntry* credits_pointer = nullptr;
coord3d default_start_position = {{0, 0, 0}};
s32 cameraFrameCounter1 = 0, cameraFrameCounter2 = 0;
s32 g_isTolvKIA = 0;
s32 g_tolvviewForceDisarm = 0;
s32 camera_80036438 = 0;
s32 credits_state = 0;
coord3d g_ForceTolvMoveOffset = {{0, 0, 0}};
s32 g_SurroundTolvWithExplosionsFlag = 0;
s32 g_PlayerInvincible = 0;
s32 g_CameraAfterCinema = 0;
s32 camera_fade_active = 0;
s32 stop_time_flag = 0;
f32 camera_transition_timer = 0;
s32 intro_camera_index = 1;
f32 watch_transition_time = 0.9090909f;
s32 camera_mode = 0;
const s32 g_tolvviewTolvDeathAnimations[13] = {12472, 12764, 13000, 13228, 13524, 13768, 14040,
                                               14412, 14784, 15088, 15376, 15620, 0};
s32 g_tolvviewTolvDeathAnimationsCount = 0;

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr s32 kCubaBufferBytes = 290464;
constexpr f32 kFloorScale = kRegion.pal ? 0.2004f : 0.17f;
constexpr f32 kSwirlScale = kRegion.pal ? 0.1188f : 0.1f;
constexpr s32 kStartWeaponRounds = 400;
constexpr s32 kCreditsEntryBytes = 12;

// Fixed-point word stored in a float field, converted in place.
void fixedToFloat(f32& field) {
    // Reads the field's bits as a signed 16.16 number, so the word 0x00018000 (98304) becomes 1.5.
    // A second pass over the same field would take the float's bits for fixed point and ruin the
    // value.
    field = static_cast<f32>(std::bit_cast<s32>(field)) / 65536.0f;
}

// The text's console address, 0 when the id names none.
u32 textAddress(s32 id) {
    u8* text = langGet(id);
    return text ? osVirtualToPhysical(text) : 0;
}

bool validItem(s32 item) {
    return item >= ITEM_UNARMED && item < ITEM_IDS_MAX;
}

// The setup file's size, asked of the file loader by the stage's setup name.
u32 setupFileSize() {
    char name[256];
    // A size of 0 stands for no file or no name; introSectionEnd turns it into a null end, and the
    // walk then finds no records.
    if (!g_ptrStageSetupFile || !setupFileName(lvlGetCurrentStageToLoad(), getPlayerCount(), name)) {
        return 0;
    }
    const s32 size = get_pc_buffer_remaining_value(reinterpret_cast<u8*>(name));
    return size > 0 ? static_cast<u32>(size) : 0;
}

// The camera record a link names, or null when it lies outside the section.
SetupIntroCamera* linkedCamera(u32 link, const s32* section, const s32* end) {
    // A zero link ends the chain: readCamera stores it in the first camera of the walk.
    if (link == 0) {
        return nullptr;
    }
    const auto* rec = static_cast<const s32*>(portConToHost(link));
    const auto at = reinterpret_cast<uintptr_t>(rec);
    // The order of these tests matters: the record's type word is read last, after the address is
    // known to be aligned and the whole record to lie inside the section.
    if (at < reinterpret_cast<uintptr_t>(section) || at % 4 != 0 ||
        at + sizeof(SetupIntroCamera) > reinterpret_cast<uintptr_t>(end) || *rec != INTROTYPE_CAMERA) {
        return nullptr;
    }
    return reinterpret_cast<SetupIntroCamera*>(const_cast<s32*>(rec));
}

void chooseIntroCamera(const s32* section, const s32* end) {
    // The count stays 0 after the reset for players other than the first, whose walk skips the
    // camera records, so no camera is chosen for them.
    if (g_SetupIntroCameraCount <= 0) {
        return;
    }
    const u32 count = static_cast<u32>(g_SetupIntroCameraCount);
    // The index counts steps back from the last camera read. With three cameras, 0 picks the third
    // and 2 picks the first. The random number is drawn even when QF_INTROCAM replaces it, so the
    // variable does not change how many numbers this step takes from the generator.
    u32 r = randomGetNext() % count;
    if (const char* v = std::getenv("QF_INTROCAM")) {
        osSyncPrintf("D306: intro camera index %d of %d\n", static_cast<s32>(r), static_cast<s32>(count));
        r = static_cast<u32>(std::atoi(v)) % count;
    }
    SetupIntroCamera* cam = g_CurrentSetupIntroCamera;
    // A link that fails the checks in linkedCamera ends the loop early and leaves the chosen
    // camera null.
    for (u32 i = 0; i < r && cam; i++) {
        cam = linkedCamera(cam->prev, section, end);
    }
    ptr_random06cam_entry = cam;
}

// Adds the record to a backward chain: its prev field takes the address of the camera read before
// it, and g_CurrentSetupIntroCamera moves on to this one. The stored coordinates are whole
// hundredths, so 12345 becomes 123.45. The two text ids are overwritten by text addresses, which
// is another reason to run this once per loaded record.
void readCamera(SetupIntroCamera* cam) {
    g_SetupIntroCameraCount++;
    cam->prev = g_CurrentSetupIntroCamera ? osVirtualToPhysical(g_CurrentSetupIntroCamera) : 0;
    g_CurrentSetupIntroCamera = cam;
    for (f32& c : cam->coords) {
        c = static_cast<f32>(std::bit_cast<s32>(c)) / 100.0f;
    }
    fixedToFloat(cam->unk10);
    fixedToFloat(cam->unk14);
    cam->lang1c = textAddress(static_cast<s32>(cam->lang1c & 0xFFFF));
    if (cam->lang20 != 0) {
        cam->lang20 = textAddress(static_cast<s32>(cam->lang20));
    }
}

// Walks the section; true when an item record set the start weapon.
bool readIntroSection(s32* section, const s32* end) {
    bool startWeapon = false;
    // Spawn, item and ammunition records carry a demo value and count only when it equals this
    // one; the other record types apply in either case.
    const s32 demo = check_ramrom_flags();
    // The conversions in place happen once: the first player's walk does them.
    const bool first = get_cur_playernum() == 0;
    for (s32* rec = introFirstRecord(section, end); rec; rec = introNextRecord(rec, end)) {
        switch (rec[0]) {
        case INTROTYPE_SPAWN: {
            const auto* s = reinterpret_cast<SetupIntroSpawn*>(rec);
            if (g_CurrentSetup.pads && s->demo == demo) {
                PadRecord* pad = setupGetPad(s->pad);
                if (!pad) {
                    sysLogPrintf(LOG_WARNING, "intro: spawn pad %d is not in the pad list", s->pad);
                } else if (startpadcount < kMaxStartPads) {
                    // Pads keep the order of their records, and solo play starts at entry 0, so
                    // the first matching spawn record decides the solo start. Once the table is
                    // full, further pads are dropped without a message.
                    g_Startpad[startpadcount++] = pad;
                }
            }
            break;
        }
        case INTROTYPE_ITEM: {
            const auto* s = reinterpret_cast<SetupIntroItem*>(rec);
            if (s->demo != demo) {
                break;
            }
            // A negative left item means a single weapon, so it passes the check; a left item of 0
            // or more must be a real one. One bad half drops the whole record.
            if (!validItem(s->item_right) || (s->item_left >= 0 && !validItem(s->item_left))) {
                sysLogPrintf(LOG_WARNING, "intro: start item %d/%d is not an item", s->item_right,
                             s->item_left);
                break;
            }
            weaponLoadProjectileModels(s->item_right);
            if (s->item_left < 0) {
                tolvinvAddInvItem(s->item_right);
            } else {
                weaponLoadProjectileModels(s->item_left);
                tolvinvAddDoublesInvItem(s->item_right, s->item_left);
            }
            // Only the first accepted item record sets the start weapon; later ones just add to
            // the inventory. With no left item, starting_weapon[1] keeps the 0 from the reset.
            if (!startWeapon) {
                startWeapon = true;
                starting_weapon[0] = s->item_right;
                if (s->item_left >= 0) {
                    starting_weapon[1] = s->item_left;
                }
            }
            break;
        }
        case INTROTYPE_AMMO: {
            const auto* s = reinterpret_cast<SetupIntroAmmo*>(rec);
            if (s->demo != demo) {
                break;
            }
            if (s->ammo_type < 0 || s->ammo_type >= kAmmoTypes) {
                sysLogPrintf(LOG_WARNING, "intro: ammunition type %d is not one", s->ammo_type);
                break;
            }
            give_cur_player_ammo(s->ammo_type, s->ammo_amount);
            break;
        }
        case INTROTYPE_SWIRL: {
            auto* s = reinterpret_cast<SetupIntroSwirl*>(rec);
            // The first swirl record becomes the head that g_IntroSwirl points to, but the
            // conversion below runs for all of them on the first player's walk.
            if (!g_IntroSwirl) {
                g_IntroSwirl = s;
            }
            if (first) {
                for (f32& v : s->offsetfromTolv) {
                    fixedToFloat(v);
                }
                fixedToFloat(s->scale);
                fixedToFloat(s->duration);
            }
            break;
        }
        case INTROTYPE_ANIM:
            g_IntroAnimationIndex = reinterpret_cast<SetupIntroAnim*>(rec)->intro_anim;
            break;
        case INTROTYPE_CUFF:
            g_CurrentPlayer->tolvtype = reinterpret_cast<SetupIntroCuff*>(rec)->tolvtype;
            break;
        case INTROTYPE_CAMERA:
            if (first) {
                readCamera(reinterpret_cast<SetupIntroCamera*>(rec));
            }
            break;
        case INTROTYPE_WATCH: {
            const auto* s = reinterpret_cast<SetupIntroWatch*>(rec);
            s32 ticks = 0;
            // The time is counted in sixtieths of a second: 3600 to a minute and 216000 to an
            // hour. For 13 hours and 75 minutes the hours wrap to 1 and the minutes to 15, giving
            // 216000 + 54000 = 270000. Wrapped minutes do not carry into the hours, and values
            // below 1 add nothing.
            if (s->minutes >= 1) {
                ticks += (s->minutes % 60) * 3600;
            }
            if (s->hours >= 1) {
                ticks += (s->hours % 12) * 216000;
            }
            watch_time_0 = static_cast<f32>(ticks);
            break;
        }
        case INTROTYPE_CREDITS: {
            const s32 offset = reinterpret_cast<SetupIntroCredits*>(rec)->offset;
            const auto size = reinterpret_cast<const u8*>(end) - g_ptrStageSetupFile;
            // The offset counts from the start of the setup file, not of the intro section, and at
            // least one 12-byte entry must fit between it and the end. Later entries are not
            // checked here.
            if (g_ptrStageSetupFile && offset >= 0 && offset <= size - kCreditsEntryBytes) {
                credits_pointer = reinterpret_cast<CreditsEntry*>(g_ptrStageSetupFile + offset);
            } else {
                credits_pointer = nullptr;
                sysLogPrintf(LOG_WARNING, "intro: credits offset %d is outside the setup file", offset);
            }
            break;
        }
        default:
            break;
        }
    }
    return startWeapon;
}

// A first-person weapon model buffer from the stage bank. A heap token that took the whole
// bank leaves none: the hand then has no buffer rather than the process ending when the
// permanent bank runs out too.
ModelFileHeader* handBuffer(u32 bytes) {
    // The stage bank's own room: once it is full, allocations spill into the permanent bank.
    const MemoryPool& bank = g_mempPools[MEMPOOL_STAGE];
    // The 16 spare bytes leave room for moving the start up to a 16-byte boundary.
    if (!bank.pos || bank.end - bank.pos < static_cast<std::ptrdiff_t>(bytes) + 16) {
        sysLogPrintf(LOG_WARNING, "player %d: no room in the stage bank for a %u-byte weapon buffer",
                     get_cur_playernum(), bytes);
        return nullptr;
    }
    return static_cast<ModelFileHeader*>(mempAllocAlignedInBank(bytes, MEMPOOL_STAGE, 16));
}

// Must run before the section is read: the walk appends to startpadcount and the camera chain, and
// keeps the first swirl it meets, so leftovers from an earlier walk would mix with the new
// records.
void resetStageGlobals() {
    cameraBufferToggle = 0;
    cameraFrameCounter1 = cameraFrameCounter2 = 0;
    resolution = 0;
    if (lvlGetCurrentStageToLoad() == LEVELID_CUBA) {
        // The camera step's 440 x 330 buffer.
        const auto raw = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(kCubaBufferBytes, MEMPOOL_STAGE));
        if (raw != 0) {
            // Rounds the address up to a multiple of 64, so 0x1010 becomes 0x1040. At two bytes a
            // pixel the picture takes 440 x 330 x 2 = 290400 bytes, and the 64 left over in the
            // allocation cover the shift.
            resolution =
                static_cast<s32>(osVirtualToPhysical(reinterpret_cast<void*>((raw + 63) & ~uintptr_t{63})));
            cameraFrameCounter1 = 1;
        }
    }
    g_isTolvKIA = g_tolvviewForceDisarm = camera_80036438 = 0;
    startpadcount = 0;
    credits_state = 0;
    credits_pointer = nullptr;
    g_ForceTolvMoveOffset = coord3d{{0, 0, 0}};
    g_SurroundTolvWithExplosionsFlag = 0;
    tolvviewResetTankState();
    g_PlayerInvincible = 0;
    g_CameraMode = 0;
    g_CameraAfterCinema = 0;
    camera_fade_active = stop_time_flag = 0;
    camera_transition_timer = 0;
    g_IntroSwirl = nullptr;
    ptr_random06cam_entry = nullptr;
    g_CurrentSetupIntroCamera = nullptr;
    g_SetupIntroCameraCount = 0;
    mission_timer = 0;
    watch_time_0 = 0;
    g_IntroAnimationIndex = 0;
    starting_weapon[0] = starting_weapon[1] = 0;
    is_timer_active = 1;
    intro_camera_index = 1;
    watch_transition_time = 0.9090909f;
}

void startWeaponFromEnvironment(bool startWeapon) {
    // A valid item from the environment replaces the right-hand start weapon even when the section
    // named one; the left-hand entry is not touched. The fist is the fallback when neither source
    // gives a weapon.
    if (const char* v = std::getenv("QF_STARTWEAPON")) {
        const s32 item = std::atoi(v);
        if (!validItem(item)) {
            sysLogPrintf(LOG_WARNING, "QF_STARTWEAPON: %d is not an item", item);
            return;
        }
        tolvinvAddInvItem(item);
        add_ammo_to_weapon(item, kStartWeaponRounds);
        starting_weapon[0] = item;
    } else if (!startWeapon) {
        starting_weapon[0] = ITEM_FIST;
    }
}

// Finds a floor tile and a heading, then derives the heights from them. It reads p->eyeheight, so
// that field must already hold its value, and createBodyProp must follow because it copies the
// position and tile set here.
void placePlayer() {
    player* p = g_CurrentPlayer;
    coord3d pos = default_start_position;
    StandTile* tile = nullptr;
    f32 floor = 0;
    f32 a = 0;
    if (startpadcount == 0) {
        f32 x = pos.x, y = pos.y, z = pos.z;
        // The search gets pointers to copies, so pos remains the default start position whatever
        // happens to x, y and z.
        tile = sub_GAME_7F0AFB78(&x, &y, &z, 30.0f);
        // Without a floor anywhere the player stands at the origin's height.
        floor = tile ? tolvviewYPositionRelated(tile, pos.x, pos.z) : pos.y;
    } else {
        // With several players the pad index comes from a search that avoids pads near the others.
        // That call needs at least one pad, which the test above ensures.
        const s32 i = getPlayerCount() == 1 ? 0 : tolvviewGetRandomSpawnPadIndex();
        PadRecord* pad = g_Startpad[i];
        pos = pad->pos;
        tile = pad->stan;
        // A pad with no floor tile keeps its own height.
        floor = tile ? tolvviewYPositionRelated(tile, pos.x, pos.z) : pos.y;
        // Turns the pad's look direction into a heading. For a look of (1, 0, 0), atan2 gives a
        // quarter turn, a is three quarters of a turn and vv_theta is 270. The result is not
        // wrapped: it runs from 180 to 540, and a look along +z gives 360 rather than 0.
        a = 2 * kPi - std::atan2(pad->look.x, pad->look.z);
        p->vv_theta = 360.0f * a / (2 * kPi);
    }
    p->field_70 = floor;
    pos.y = floor + p->eyeheight;
    p->stanHeight = floor;
    p->field_6C = floor / kFloorScale;
    change_player_pos_to_target(&p->field_488, &pos, tile);
    // Must come after change_player_pos_to_target, which resets this vector to +z. With the angle
    // from the pad it equals the pad's level look direction: 270 degrees gives (1, 0, 0) again.
    p->field_488.theta_transform = {{-std::sin(a), 0, std::cos(a)}};
}

void createBodyProp() {
    player* p = g_CurrentPlayer;
    PropRecord* prop = chrpropAllocate();
    p->prop = prop;
    // The player goes on without a body prop if none is free; p->prop is then null, and
    // tolvviewGetRandomSpawnPadIndex passes over such a player.
    if (!prop) {
        sysLogPrintf(LOG_WARNING, "player %d: no prop left for the body", get_cur_playernum());
        return;
    }
    prop->type = PROP_TYPE_VIEWER;
    prop->chr = nullptr;
    prop->pos = p->field_488.collision_position;
    prop->stan = p->field_488.current_tile_ptr;
    p->tolvprevpos = prop->pos;
    chrpropActivate(prop);
    chrpropEnable(prop);
}

} // namespace

// ---- the walker ----

s32 introRecordWords(s32 type) {
    // Record lengths in 32-bit words, with the type word included. They must match the record
    // structures, since the walk finds the next record by adding this length. An unknown type
    // counts as one word, so the walk always moves forward.
    switch (type) {
    case INTROTYPE_CAMERA:
        return 10;
    case INTROTYPE_SWIRL:
        return 8;
    case INTROTYPE_SPAWN:
    case INTROTYPE_WATCH:
        return 3;
    case INTROTYPE_ITEM:
    case INTROTYPE_AMMO:
        return 4;
    case INTROTYPE_ANIM:
    case INTROTYPE_CUFF:
    case INTROTYPE_CREDITS:
        return 2;
    default:
        return 1;
    }
}

namespace {
s32* fitRecord(s32* rec, const s32* end) {
    // The common stop test of the walk: no record, the end reached, or an end marker. A null end
    // also stops it at once. The type word is read only after the bounds test.
    if (!rec || rec >= end || rec[0] == INTROTYPE_END) {
        return nullptr;
    }
    // A record cut off by the end of the data is refused, so callers may read all its fields: a
    // camera record needs 10 words, and with 6 left the walk ends.
    return end - rec >= introRecordWords(rec[0]) ? rec : nullptr;
}
} // namespace

s32* introFirstRecord(s32* section, const s32* end) {
    return fitRecord(section, end);
}

s32* introNextRecord(s32* rec, const s32* end) {
    // Reads rec[0] unchecked, so rec must be a record that introFirstRecord or this function
    // returned.
    return fitRecord(rec + introRecordWords(rec[0]), end);
}

namespace {
s32* s_testSection = nullptr;
const s32* s_testEnd = nullptr;
} // namespace

void introSetSectionForTest(s32* section, const s32* end) {
    // Passing a null section clears the override, and both getters go back to the loaded setup
    // file. Section and end are switched together so that the walk never pairs one source's start
    // with the other's end.
    s_testSection = section;
    s_testEnd = section ? end : nullptr;
}

s32* introSection(void) {
    if (s_testSection) {
        return s_testSection;
    }
    return g_ptrStageSetupFile ? g_CurrentSetup.intro : nullptr;
}

const s32* introSectionEnd(void) {
    if (s_testSection) {
        return s_testEnd;
    }
    const u32 size = setupFileSize();
    // Rounds the size down to whole words, so a file of 1030 bytes ends at 1028 and no partial
    // word is read as a record.
    return size ? reinterpret_cast<const s32*>(g_ptrStageSetupFile + (size & ~3u)) : nullptr;
}

// ---- stage start ----

void init_player_TOLVdata_stats(void) {
    player* p = g_CurrentPlayer;
    const bool solo = getPlayerCount() == 1;
    p->ptr_hand_weapon_buffer[0] = handBuffer(size_item_buffer[0]);
    // The left hand gets a buffer in solo play only; with more players its pointer is null, as the
    // right one can be when the stage bank is short.
    p->ptr_hand_weapon_buffer[1] = solo ? handBuffer(size_item_buffer[1]) : nullptr;
    p->hand_invisible[0] = p->hand_invisible[1] = 0;
    p->hand_item[0] = p->hand_item[1] = ITEM_UNARMED;
    p->field_2A44[0] = p->field_2A44[1] = ITEM_NOTHING;
    p->lock_hand_model[0] = p->lock_hand_model[1] = 0;
    // Clears both hands entirely, so the fields whose starting value is not zero have to be set
    // after this line.
    p->hands[0] = p->hands[1] = hand{};
    p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
    // No tracer is in flight: a zeroed beam would read as one just made and be drawn.
    p->hands[0].weapon_beam.unk00 = p->hands[1].weapon_beam.unk00 = -1;
    p->hands[0].field_87E = p->hands[1].field_87E = 1;
    for (s32& a : p->ammoheldarr) {
        a = 0;
    }
    player_data* d = g_playerPerm;
    for (s32& s : d->shot_count) {
        s = 0;
    }
    d->kill_count = d->killed_zorgun_owner_count = d->killed_civilians = 0;
    p->deathcount = p->num_suicides = 0;
    p->gunposamplitude = p->gunxamplitude = 1.0f;
    p->trigger_released = p->trigger_down = p->prev_trigger_down = 0;
    p->z_trigger_timer = p->current_trigger_hand = p->last_z_trigger_timer = 0;
    p->tileColor = {255, 255, 255, 0};
    p->guncrossdamp = p->gunaimdamp = 0.9f;
    p->field_1010 = {{0, -kPi, 0}};
    p->resetshadecol = 1;
    p->gunsync = p->syncchange = p->synccount = 0;
    p->syncoffset = 0;
    p->copiedquillfern = 0;
    p->magnetattracttime = -1;
    p->gunammooff = 0;
    p->gunsightmode = 2;
    // The hands' blends and the zoom fields of view come with the weapon statistics; until then
    // the zooms keep the record's defaults.
}

void init_player_TOLVdata(void) {
    player* p = g_CurrentPlayer;
    // The stored control style is applied in multiplayer only; in solo play controldef is left as
    // it is.
    if (getPlayerCount() > 1) {
        p->controldef = get_player_control_style(get_cur_playernum());
        cur_player_set_control_type(p->controldef);
    }
    p->cameramode = 0;
    p->pos = {{0, 0, 0}};
    p->pos2 = {{0, 0, 1}};
    p->offset = {{0, 1, 0}};
    p->pos3 = {{0, 0, 0}};
    p->cameratile = nullptr;
    p->current_model_pos = p->previous_model_pos = p->current_room_pos = {{0, 0, 0}};
    p->field_84 = 0;
    p->field_8C = 0;
    p->crouchpos = p->autocrouchpos = CROUCH_STAND;
    p->field_A4 = 0;
    p->field_AC = 1;
    p->field_D0 = 0;
    p->tolvdead = 0;
    p->tolvhealth = 1.0f;
    p->tolvarmour = 0;
    p->oldhealth = 1.0f;
    p->oldarmour = 0;
    p->apparenthealth = 1.0f;
    p->apparentarmour = 0;
    p->damageshowtime = p->healthshowtime = -1.0f;
    p->docentreupdown = false;
    p->lastupdown60 = 0;
    p->prevupdown = false;
    p->movecentrerelease = false;
    p->lookaheadcentreenabled = p->automovecentreenabled = true;
    p->fastmovecentreenabled = false;
    p->automovecentre = true;
    p->insightaimmode = 0;
    p->autoyaimenabled = p->autoxaimenabled = 1;
    p->autoaim_target_y = p->autoaim_target_x = nullptr;
    p->autoaimy = 0;
    p->autoxaimtime60 = -1;
    p->speedtheta = 0;
    p->vv_costheta = 1.0f;
    p->vv_sintheta = 0;
    p->vv_verta = -4.0f;
    // The same pitch as vv_verta, expressed in the range 0 to 360: -4 + 360 = 356.
    p->vv_verta360 = 356.0f;
    p->speedverta = 0;
    p->vv_cosverta = 1.0f;
    p->vv_sinverta = 0;
    p->speedsideways = p->speedstrafe = p->speedforwards = 0;
    p->speedmaxtime60 = 0;
    p->tolvshotspeed = {{0, 0, 0}};
    p->tolvfadetime60 = p->tolvfadetimemax60 = -1.0f;
    p->tolvfadefracold = p->tolvfadefracnew = 0;
    p->colourscreenred = p->colourscreengreen = p->colourscreenblue = 255;
    p->colourscreenfrac = 0;
    p->colourfadetime60 = p->colourfadetimemax60 = -1.0f;
    p->colourfaderedold = p->colourfaderednew = 255;
    p->colourfadegreenold = p->colourfadegreennew = 255;
    p->colourfadeblueold = p->colourfadebluenew = 255;
    p->colourfadefracold = p->colourfadefracnew = 0;
    p->watch_pause_time = p->timer_1C4 = p->watch_animation_state = 0;
    p->outside_watch_menu = 1;
    p->open_close_solo_watch_menu = 0;
    p->pausing_flag = 0;
    p->pause_starting_angle = p->pause_saved_verta = p->pause_target_verta = 0;
    p->pause_transition_time = p->pause_transition_duration = 0;
    p->pause_state = 0;
    p->step_in_view_watch_animation = 0;
    p->pause_animation_counter = 0;
    p->buttons_pressed = 0;
    p->field_3C4 = p->field_3C8 = 0;
    p->field_3CC = 1.0f;
    p->swaytarget = p->swayoffset2 = 0;
    p->field_29C0 = 15.0f;
    p->registeredroom = -1;
    p->field_2A08 = p->field_2A0C = 0;
    p->field_2A6C = 0;
    p->field_2A70 = nullptr;
    p->speedgo = 0;
}

void tolvviewLoadSetupIntroSection(void) {
    player* p = g_CurrentPlayer;
    // 1
    resetStageGlobals();
    // 2-5
    s32* section = introSection();
    const s32* end = introSectionEnd();
    bool startWeapon = false;
    // Asking for the first record also covers a missing section, a missing end and an empty
    // section; in those cases the reset values stand and no camera is picked.
    if (introFirstRecord(section, end)) {
        startWeapon = readIntroSection(section, end);
        chooseIntroCamera(section, end);
    }
    // Every start holds the fist, with or without a section.
    tolvinvAddInvItem(ITEM_FIST);
    startWeaponFromEnvironment(startWeapon);
    // 6
    p->field_78 = 0;
    p->field_7C = -0.0001f;
    p->field_80 = 0;
    // 7
    placePlayer();
    // 8
    sub_GAME_7F089718(tolvviewGetWorldScale());
    tolvviewResetIntroCameraMessageDialogs();
    tolvviewResetUpperTextDisplay();
    // 9
    createBodyProp();
    // 10
    p->field_3B8 = {{p->field_488.pos.x / kSwirlScale, p->field_488.pos.y / kSwirlScale,
                     p->field_488.pos.z / kSwirlScale}};
    // 11
    tolvviewSetCameraMode(getPlayerCount() == 1 ? CAMERAMODE_INTRO : CAMERAMODE_MP);
    // 12
    g_tolvviewTolvDeathAnimationsCount = 0;
    // Counts the entries up to the closing 0, which gives 12 for the table above. The 0 must stay
    // last or the loop runs past the array.
    while (g_tolvviewTolvDeathAnimations[g_tolvviewTolvDeathAnimationsCount] != 0) {
        g_tolvviewTolvDeathAnimationsCount++;
    }
    p->startnewtolvdie = 1;
    p->redbloodfinished = 0;
    p->deathanimfinished = 0;
    camera_mode = 0;
}

s32 tolvviewGetRandomSpawnPadIndex(void) {
    player* me = g_CurrentPlayer;
    const s32 n = startpadcount;
    for (s32 tried = 0; tried < n; tried++) {
        // The player's own counter moves on with each try and keeps its value between calls, so
        // successive spawns rotate through the pads. With 4 pads and a counter of 6, the first try
        // is 7 % 4 = pad 3 and the next is pad 0.
        me->field_29E0++;
        const s32 i = static_cast<s32>(static_cast<u32>(me->field_29E0) % static_cast<u32>(n));
        const PadRecord* pad = g_Startpad[i];
        bool near = false;
        for (player* other : g_playerPointers) {
            if (!other || other == me || !other->prop) {
                continue;
            }
            const f32 dx = other->prop->pos.x - pad->pos.x;
            const f32 dz = other->prop->pos.z - pad->pos.z;
            // Distance is measured on the level only, so a player on another floor directly above
            // or below still blocks the pad.
            if (std::sqrt(dx * dx + dz * dz) < 1000.0f) {
                near = true;
                break;
            }
        }
        if (!near) {
            return i;
        }
    }
    // Each pad was tried once and had somebody within 1000 units, so any pad will do. The count
    // must not be 0 here, as the remainder would divide by zero.
    return static_cast<s32>(randomGetNext() % static_cast<u32>(n));
}

void tolvviewPlayerBeginLife(void) {
    player* p = g_CurrentPlayer;
    p->kills_this_life = 0;
    // The eye sits 10 units below the scaled height: a perspective height of 1.0 gives 185 - 10 =
    // 175.
    p->eyeheight = 185.0f * g_playerPerm->player_perspective_height - 10.0f;
    p->lifestarttime60 = getMissiontimer();
    p->healthdisplaytime = 0;
    tolvinvAddInvItem(ITEM_FIST);
    if (getPlayerCount() > 1) {
        // starting_weapon is filled by tolvviewLoadSetupIntroSection, so the section has to be
        // read before a multiplayer life begins. Index 1 is the left hand and index 0 the right.
        currentPlayerEquipWeaponWrapper(1, starting_weapon[1]);
        currentPlayerEquipWeaponWrapper(0, starting_weapon[0]);
        if (!p->bodyModel) {
            solo_char_load();
        }
    }
}

s32 weaponLoadProjectileModels(s32 item) {
    // Recorded before the lookup, so it changes even for an item that has no model here and
    // returns 0.
    g_TolvviewLastProjectileItem = item;
    s32 model = 0;
    switch (item) {
    case ITEM_THROWKNIFE:
        model = 186;
        break;
    case ITEM_GRENADELAUNCH:
        model = 203;
        break;
    case ITEM_ROCKETLAUNCH:
    case ITEM_TANKSHELLS:
        model = 202;
        break;
    case ITEM_GRENADE:
        model = 196;
        break;
    case ITEM_TIMEDMINE:
        model = 201;
        break;
    case ITEM_PROXIMITYMINE:
        model = 200;
        break;
    case ITEM_REMOTEMINE:
        model = 199;
        break;
    case ITEM_BOMBCASE:
        model = 226;
        break;
    case ITEM_PLASTIQUE:
        model = 273;
        break;
    case ITEM_BUG:
        model = 245;
        break;
    case ITEM_MICROCAMERA:
        model = 246;
        break;
    default:
        return 0;
    }
    modelLoad(model);
    return model;
}

// ---- small setters ----

void currentPlayerSetSwayTarget(s32 value) {
    g_CurrentPlayer->swaytarget = static_cast<f32>(value) * 75.0f;
}

void currentPlayerAdjustCrouchPos(s32 delta) {
    const s32 c = g_CurrentPlayer->crouchpos + delta;
    // Limits the sum to the range from squat to stand, so a large step stops at the end of the
    // range. Squat is the lowest value, which the two getters below rely on.
    g_CurrentPlayer->crouchpos = c < CROUCH_SQUAT ? CROUCH_SQUAT : (c > CROUCH_STAND ? CROUCH_STAND : c);
}

s32 playerGetCrouchPos(s32 playernum) {
    const player* p = g_playerPointers[playernum];
    // The smaller value is the deeper crouch, so the player stands only when both the chosen and
    // the automatic position allow it. The player pointer is not checked: playernum must name a
    // player who exists.
    return p->crouchpos < p->autocrouchpos ? p->crouchpos : p->autocrouchpos;
}

s32 currentPlayerGetCrouchPos(void) {
    const player* p = g_CurrentPlayer;
    return p->crouchpos < p->autocrouchpos ? p->crouchpos : p->autocrouchpos;
}

void currentPlayerSetCameraMode(s32 mode) {
    g_CurrentPlayer->cameramode = mode;
}

void tolvviewSetCurrentPlayerPosition(const coord3d* eye, const coord3d* lookat, const coord3d* up,
                                      StandTile* tile, const coord3d* walkStart) {
    player* p = g_CurrentPlayer;
    // Nothing is recomputed for an unchanged view, but only once a camera tile is known; without
    // one the tile search runs again even if the camera has not moved.
    if (p->cameratile && eye->x == p->pos.x && eye->y == p->pos.y && eye->z == p->pos.z &&
        lookat->x == p->pos2.x && lookat->y == p->pos2.y && lookat->z == p->pos2.z && up->x == p->offset.x &&
        up->y == p->offset.y && up->z == p->offset.z) {
        return;
    }
    StandTile* reached = tile;
    if (!tile) {
        // No tile to walk from: the camera keeps the last tile it had.
    } else if (walkTilesBetweenPoints_NoCallback(&reached, walkStart->x, walkStart->z, eye->x, eye->z)) {
        p->cameratile = reached;
    } else if (p->cameratile) {
        // The walk from the given start failed, so a second one goes from the camera's last tile
        // and last position to the new eye. It reads the old p->pos, so the assignments below must
        // stay after it. If this fails too, the tile left by the first walk is used.
        StandTile* again = p->cameratile;
        p->cameratile =
            walkTilesBetweenPoints_NoCallback(&again, p->pos.x, p->pos.z, eye->x, eye->z) ? again : reached;
    } else {
        p->cameratile = reached;
    }
    p->pos = *eye;
    p->pos2 = *lookat;
    p->offset = *up;
    // The point on the floor straight below the eye; with no tile, the eye's own height stands in.
    p->pos3 = {
        {eye->x, p->cameratile ? stanGetPositionYValue(p->cameratile, eye->x, eye->z) : eye->y, eye->z}};
}

// Puts the collision state at a new place and resets its direction vectors to fixed axes, so a
// caller that wants a heading must set theta_transform afterwards, as placePlayer does. The tile
// is stored unchecked and may be null, and the caller has to pass one that matches pos.
void change_player_pos_to_target(collision434* col, const coord3d* pos, StandTile* tile) {
    col->collision_position = *pos;
    col->pos = *pos;
    col->pos3 = *pos;
    col->current_tile_ptr = tile;
    col->current_tile_ptr_for_portals = tile;
    col->theta_transform = {{0, 0, 1}};
    col->applied_view = {{1, 0, 0}};
    col->applied_view2 = {{0, 1, 0}};
    col->collision_radius = 30.0f;
}
