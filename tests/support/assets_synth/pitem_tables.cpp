// The synthetic twin of the prop model table: model number 141 is the kit's door
// ("Psteel_door1Z", synth_prop.h) and 278 the front end's folder ("PwallettolvZ",
// synth_folder.h); 205 is the handgun an AI list gives a guard ("Pchrtt33Z", synth_gun.h), a
// weapon model with its gunfire node; 3, 150, 151 and 152 are stage 20's crate, table, box and
// glass pane (synth_props_a.h); 153 and 154 stage 23's monitor and vehicle, 157 and 158 its
// camera (a camera skeleton's model) and autogun (synth_security.h);
// 155 and 156 stage 24's door with a window (a door skeleton's model) and the object that comes
// back (synth_props_c.h); 196, the hand grenade a player throws, is drawn with the stage's small
// box; 191, the eye intro's gun, is the guard's handgun file again (its gunfire node the
// muzzle flash). The other rows have no model, and the closing row ends the table.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/model/modelfile.h"
#include "game/prop/door.h"
#include "game/prop/obj_slots.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/prop/security.h"
#include "game/prop/propids.h"
#include "weak_refs.h"
#include "synth_gun.h"
#include "synth_folder.h"
#include "synth_prop.h"
#include "synth_props_a.h"
#include "synth_security.h"
#include "synth_props_c.h"

namespace {

constexpr int kRows = synth::kSynthFolderModel + 2;

ModelFileHeader s_door{};
ModelFileHeader s_folder{};
ModelFileHeader s_handgun{};
ItemModelFileRecord s_table[kRows] = {};
char s_noName[] = "";
char s_doorName[32] = {};
char s_folderName[32] = {};
char s_handgunName[32] = {};
// Stage 20's and 24's box props (synth_props_a.h, synth_props_c.h): their headers and names.
constexpr const synth::SynthBoxProp* kBoxProps[] = {&synth::kSynthCrateProp, &synth::kSynthTableProp,
                                                    &synth::kSynthBoxProp, &synth::kSynthPaneProp,
                                                    &synth::kSynthRegenProp};
ModelFileHeader s_windowDoor{};
char s_windowDoorName[32] = {};
ModelFileHeader s_boxProps[std::size(kBoxProps)]{};
char s_boxPropNames[std::size(kBoxProps)][32] = {};
// Stage 23's monitor and vehicle.
ModelFileHeader s_monitor{};
ModelFileHeader s_vehicle{};
char s_monitorName[32] = {};
char s_vehicleName[32] = {};
ModelFileHeader s_camera{};
ModelFileHeader s_autogun{};
char s_cameraName[32] = {};
char s_autogunName[32] = {};
ModelFileHeader s_grenade{};
char s_grenadeName[32] = {};
// A header of its own: the eye intro loads it into the front end's buffer.
ModelFileHeader s_introGun{};
char s_introGunName[32] = {};

struct Rows {
    Rows() {
        for (ItemModelFileRecord& r : s_table) {
            r = {nullptr, s_noName, 1.0f};
        }
        std::strncpy(s_doorName, synth::kSynthPropFile, sizeof s_doorName - 1);
        s_door.numSwitches = static_cast<s16>(synth::kSynthPropSwitches);
        s_door.numMatrices = static_cast<s16>(synth::kSynthPropMatrices);
        s_door.BoundingVolumeRadius = synth::kSynthPropRadius;
        s_table[synth::kSynthPropModel] = {&s_door, s_doorName, synth::kSynthPropScale};
        std::strncpy(s_folderName, synth::kSynthFolderFile, sizeof s_folderName - 1);
        s_folder.numSwitches = static_cast<s16>(synth::kSynthFolderSwitches);
        s_folder.numMatrices = static_cast<s16>(synth::kSynthFolderMatrices);
        s_folder.BoundingVolumeRadius = synth::kSynthFolderRadius;
        s_table[synth::kSynthFolderModel] = {&s_folder, s_folderName, 1.0f};
        // The guard's handgun: a weapon model, so its gunfire node shows while it fires.
        std::strncpy(s_handgunName, synth::kSynthHandgunFile, sizeof s_handgunName - 1);
        s_handgun.numSwitches = static_cast<s16>(synth::kSynthHandgunSwitches);
        s_handgun.numMatrices = static_cast<s16>(synth::kSynthHandgunMatrices);
        s_handgun.BoundingVolumeRadius = synth::kSynthHandgunRadius;
        s_handgun.Skeleton = &skeleton_prop_weapon;
        s_table[synth::kSynthHandgunModel] = {&s_handgun, s_handgunName, synth::kSynthHandgunScale};
        // The door with a window: a door skeleton's model, so its window breaks.
        std::strncpy(s_windowDoorName, synth::kSynthWindowDoor.file, sizeof s_windowDoorName - 1);
        s_windowDoor.numSwitches = static_cast<s16>(synth::kSynthWindowDoorSwitches);
        s_windowDoor.numMatrices = 1;
        s_windowDoor.BoundingVolumeRadius = synth::kSynthWindowDoorRadius;
        s_windowDoor.Skeleton = &skeleton_door;
        s_table[synth::kSynthWindowDoor.model] = {&s_windowDoor, s_windowDoorName, 1.0f};
        for (size_t i = 0; i < std::size(kBoxProps); i++) {
            const synth::SynthBoxProp& p = *kBoxProps[i];
            std::strncpy(s_boxPropNames[i], p.file, sizeof s_boxPropNames[i] - 1);
            s_boxProps[i].numSwitches = 0;
            s_boxProps[i].numMatrices = 1;
            s_boxProps[i].BoundingVolumeRadius = static_cast<f32>(p.height + p.halfW + p.halfD);
            s_table[p.model] = {&s_boxProps[i], s_boxPropNames[i], 1.0f};
        }
        const synth::SynthMonitorModel& m = synth::kSynthMonitor;
        std::strncpy(s_monitorName, m.file, sizeof s_monitorName - 1);
        s_monitor.numSwitches = static_cast<s16>(synth::kSynthMonitorSwitches);
        s_monitor.numMatrices = static_cast<s16>(synth::kSynthMonitorMatrices);
        s_monitor.BoundingVolumeRadius = static_cast<f32>(m.halfW + m.height + m.depth);
        s_table[m.model] = {&s_monitor, s_monitorName, 1.0f};
        const synth::SynthVehicleModel& v = synth::kSynthVehicle;
        std::strncpy(s_vehicleName, v.file, sizeof s_vehicleName - 1);
        s_vehicle.numSwitches = static_cast<s16>(synth::kSynthVehicleSwitches);
        s_vehicle.numMatrices = static_cast<s16>(synth::kSynthVehicleMatrices);
        s_vehicle.BoundingVolumeRadius = static_cast<f32>(v.halfW + v.halfL + v.height + 2 * v.wheelR);
        s_table[v.model] = {&s_vehicle, s_vehicleName, 1.0f};
        const synth::SynthCameraModel& c = synth::kSynthCamera;
        std::strncpy(s_cameraName, c.file, sizeof s_cameraName - 1);
        s_camera.numSwitches = static_cast<s16>(synth::kSynthCameraSwitches);
        s_camera.numMatrices = static_cast<s16>(synth::kSynthCameraMatrices);
        s_camera.BoundingVolumeRadius = static_cast<f32>(c.postH + 2 * c.headR + c.headL + 2);
        s_camera.Skeleton = &skeleton_cctv;
        s_table[c.model] = {&s_camera, s_cameraName, 1.0f};
        const synth::SynthAutogunModel& g = synth::kSynthAutogun;
        std::strncpy(s_autogunName, g.file, sizeof s_autogunName - 1);
        s_autogun.numSwitches = static_cast<s16>(synth::kSynthAutogunSwitches);
        s_autogun.numMatrices = static_cast<s16>(synth::kSynthAutogunMatrices);
        s_autogun.BoundingVolumeRadius = static_cast<f32>(g.mount + g.cradleY + g.housing + g.barrelL + 4);
        s_table[g.model] = {&s_autogun, s_autogunName, 1.0f};
        std::strncpy(s_grenadeName, synth::kSynthBoxProp.file, sizeof s_grenadeName - 1);
        s_grenade.numSwitches = 0;
        s_grenade.numMatrices = 1;
        s_grenade.BoundingVolumeRadius = static_cast<f32>(
            synth::kSynthBoxProp.height + synth::kSynthBoxProp.halfW + synth::kSynthBoxProp.halfD);
        s_table[PROP_CHRGRENADE] = {&s_grenade, s_grenadeName, 0.5f};
        std::strncpy(s_introGunName, synth::kSynthHandgunFile, sizeof s_introGunName - 1);
        s_introGun.numSwitches = static_cast<s16>(synth::kSynthHandgunSwitches);
        s_introGun.numMatrices = static_cast<s16>(synth::kSynthHandgunMatrices);
        s_introGun.BoundingVolumeRadius = synth::kSynthHandgunRadius;
        s_introGun.Skeleton = &skeleton_prop_weapon;
        s_table[synth::kSynthIntroGunModel] = {&s_introGun, s_introGunName, synth::kSynthHandgunScale};
    }
} const s_rows;

} // namespace

ItemModelFileRecord* PitemZ_entries = s_table;
s32 g_PitemZCount = kRows;

// The regeneration fade's trace of the synthetic programs, beside the table that is always
// linked (a weak reference alone would not pull a file of its own out of this library): one
// line per translucent pass drawing a regenerating object, with the ticks left and its alpha.
void synthTraceRegenFade(s32 ticksLeft, s32 alpha) {
    std::fprintf(stderr, "[REGENFADE] left=%d alpha=%d\n", ticksLeft, alpha);
}
