#pragma once
// The files of the synthetic data library: the rows its file table declares and the bytes a
// synthetic cartridge holds for them. The table (file_table.cpp beside this) and the
// cartridge builder (CartridgeBuilder::placeSynthFiles) both read this list, so a synthetic
// cartridge always matches the synthetic table. Nothing here comes from any real cartridge.
#include <cstdint>
#include <cstring>
#include <string>

#include "synth_brief.h"
#include "synth_front.h"
#include "synth_pickup.h"
#include "synth_mp.h"

namespace synth {

constexpr uint32_t kCartBase = 0x10000000;

struct SynthFile {
    const char* name;
    uint32_t offset; // image offset of the file; its cartridge address is kCartBase + offset
    uint32_t size;   // bytes of content: the inflated size of a compressed file
    uint32_t seed;   // picks the content
    bool compressed; // stored in the game's compressed form (11 72 + raw deflate)
    int built = 0;   // content made by the test kit (synthBuiltFileBytes); its size is not `size`
};

// The kit's built contents: the stage 9 background, its stand tiles and its setup file, and
// the character model files of its guard (body 0, head 42), the first-person models, the
// stage's prop model, the player's costume body and head, and the front end's folder model.
enum SynthBuilt {
    kSynthStage9Bg = 1,
    kSynthStage9Stan = 2,
    kSynthTitleBank = 3,
    kSynthStage9Setup = 4,
    kSynthChrBody = 5,
    kSynthChrHead = 6,
    kSynthGunPistol = 7,
    kSynthGunFist = 8,
    kSynthPropDoor = 9,
    kSynthChrCostumeBody = 10,
    kSynthChrCostumeHead = 11,
    kSynthBriefing = 12,
    kSynthBriefBank = 13,
    kSynthFolder = 14,
    kSynthStage33Setup = 15,
    // The watch menu's options text bank (synth_front.h).
    kSynthOptionsBank = 16,
    kSynthGunHandgun = 17, // the guard's world handgun with its gunfire node (synth_gun.h)
    // Stage 23's setup of pickups, a switch, an alarm and security objects, and the pickup
    // text bank (props_stage_b.h, synth_pickup.h).
    kSynthStage23Setup = 18,
    kSynthPickupBank = 19,
    // Stage 20's setup and its props' models (props_stage_a.h).
    kSynthPropsStageASetup = 20,
    kSynthPropCrate = 21,
    kSynthPropTable = 22,
    kSynthPropBox = 23,
    kSynthPropPane = 24,
    // The multiplayer set-up's: the overlay's and the weapon sets' text banks, the multiplayer
    // stages' setup.
    kSynthMpMenuBank = 25,
    kSynthMpWeaponsBank = 26,
    kSynthMpSetup = 27,
    // The left hand with the watch (synth_gun.h), for the watch menu's end-to-end run.
    kSynthWatchHand = 28,
    // Stage 23's monitor and vehicle models (synth_security.h).
    kSynthPropMonitor = 29,
    kSynthPropVehicle = 30,
    // Stage 24's setup and its props' models: the door with a window and the object that
    // comes back (props_stage_c.h).
    kSynthPropsStageCSetup = 31,
    kSynthPropWindowDoor = 32,
    kSynthPropRegen = 33,
    // Stage 23's camera and autogun models (synth_security.h).
    kSynthPropCamera = 34,
    kSynthPropAutogun = 35,
    // Stage 27, the busiest stage: 20 rooms, 40 patrolling guards, 100 props (busy_stage.h).
    kSynthBusyBg = 36,
    kSynthBusyStan = 37,
    kSynthBusySetup = 38
};

// Row i + 1 of the table is kSynthFiles[i]; row 0 is empty and the closing row follows. A
// file's room on the cartridge ends where the next row starts, so each compressed file gets
// just a little more room than its compressed bytes (a second load into a buffer of exactly
// its inflated size must still fit) and "synth_emptyZ" gets none.
inline constexpr SynthFile kSynthFiles[] = {
    {"synth_aZ", 0x100000, 5000, 1, true},
    {"synth_bZ", 0x100800, 12345, 2, true},
    {"synth_emptyZ", 0x101800, 0, 0, true},
    {"bg/bg_synth_all_p.seg", 0x101800, 0x3000, 3, false},
    {"synth_raw.bin", 0x104800, 0x400, 4, false},
    // The title text bank in both programs' names for it (Japanese mode, and the PAL file).
    {"LtitleJ", 0x104C00, 3472, 0, true, kSynthTitleBank},
    {"LtitleP", 0x105400, 3472, 0, true, kSynthTitleBank},
    // Stage 9: its background, stand tiles and setup file.
    {"bg/bg_sev_all_p.seg", 0x105C00, 1, 0, false, kSynthStage9Bg},
    {"Tbg_sev_all_p_stanZ", 0x10C800, 1184, 0, true, kSynthStage9Stan},
    {"UsetupsevbunkerZ", 0x10CA00, 544, 0, true, kSynthStage9Setup},
    // The guard's body and head model files.
    {"CcamguardZ", 0x10CE00, 1, 0, true, kSynthChrBody},
    {"CheadpelnoZ", 0x10D180, 1, 0, true, kSynthChrHead},
    // The first-person pistol and fist.
    {"GwppkZ", 0x10D1C0, 1, 0, true, kSynthGunPistol},
    {"GfistZ", 0x10D2D0, 1, 0, true, kSynthGunFist},
    // Stage 9's prop model (synth_prop.h).
    {"Psteel_door1Z", 0x10D380, 1, 0, true, kSynthPropDoor},
    // The player's costume body and head (synth_chr.h).
    {"CsuittolvZ", 0x10D600, 1, 0, true, kSynthChrCostumeBody},
    {"CheadferrishsuitZ", 0x10D980, 1, 0, true, kSynthChrCostumeHead},
    // A briefing for every mission part (synth_brief.h), each in a room of 40 bytes: a load
    // reads the whole room into the end of a buffer of the inflated size, 8 bytes clear of it.
    {"UbriefdamZ", 0x10DA00, 48, 0, true, kSynthBriefing},
    {"UbriefarkZ", 0x10DA28, 48, 0, true, kSynthBriefing},
    {"UbriefrunZ", 0x10DA50, 48, 0, true, kSynthBriefing},
    {"UbriefsevxZ", 0x10DA78, 48, 0, true, kSynthBriefing},
    {"UbriefsevbunkerZ", 0x10DAA0, 48, 0, true, kSynthBriefing},
    {"UbriefsiloZ", 0x10DAC8, 48, 0, true, kSynthBriefing},
    {"UbriefdestZ", 0x10DAF0, 48, 0, true, kSynthBriefing},
    {"UbriefsevxbZ", 0x10DB18, 48, 0, true, kSynthBriefing},
    {"UbriefsevbZ", 0x10DB40, 48, 0, true, kSynthBriefing},
    {"UbriefstatueZ", 0x10DB68, 48, 0, true, kSynthBriefing},
    {"UbriefarchZ", 0x10DB90, 48, 0, true, kSynthBriefing},
    {"UbriefpeteZ", 0x10DBB8, 48, 0, true, kSynthBriefing},
    {"UbriefdepoZ", 0x10DBE0, 48, 0, true, kSynthBriefing},
    {"UbrieftraZ", 0x10DC08, 48, 0, true, kSynthBriefing},
    {"UbriefjunZ", 0x10DC30, 48, 0, true, kSynthBriefing},
    {"UbriefcontrolZ", 0x10DC58, 48, 0, true, kSynthBriefing},
    {"UbriefcaveZ", 0x10DC80, 48, 0, true, kSynthBriefing},
    {"UbriefcradZ", 0x10DCA8, 48, 0, true, kSynthBriefing},
    {"UbriefaztZ", 0x10DCD0, 48, 0, true, kSynthBriefing},
    {"UbriefcrypZ", 0x10DCF8, 48, 0, true, kSynthBriefing},
    // The first stage's text bank in both programs' names for it (each room 8 bytes short of its
    // inflated size, as a load needs).
    {"LdamJ", 0x10DD20, 1, 0, true, kSynthBriefBank},
    {"LdamP", 0x10DD88, 1, 0, true, kSynthBriefBank},
    // The front end's folder model (synth_folder.h).
    {"PwallettolvZ", 0x10DDF0, 1, 0, true, kSynthFolder},
    // Stage 33 on stage 9's rooms and stand tiles, with its own setup (stage9_setup.h).
    {"bg/bg_dam_all_p.seg", 0x10E5F0, 1, 0, false, kSynthStage9Bg},
    {"Tbg_dam_all_p_stanZ", 0x1159F0, 1184, 0, true, kSynthStage9Stan},
    {"UsetupdamZ", 0x115BF0, 1, 0, true, kSynthStage33Setup},
    // The options text bank in both programs' names for it (the watch menu's words).
    {"LoptionsJ", 0x115DE0, 752, 0, true, kSynthOptionsBank},
    {"LoptionsP", 0x1160C0, 752, 0, true, kSynthOptionsBank},
    // The world model of the handgun a guard holds (synth_gun.h).
    {"Pchrtt33Z", 0x1163A0, 1, 0, true, kSynthGunHandgun},
    // The short cast's first character under each of its body substitutions (bodies 22, 24,
    // 25 and 5, heads 74 and 78), built as the costume body and head are (cast display work).
    {"CboilertolvZ", 0x116480, 1, 0, true, kSynthChrCostumeBody},
    {"CtimbertolvZ", 0x116800, 1, 0, true, kSynthChrCostumeBody},
    {"CsnowtolvZ", 0x116B80, 1, 0, true, kSynthChrCostumeBody},
    {"CdjtolvZ", 0x116F00, 1, 0, true, kSynthChrCostumeBody},
    {"CheadferrishboilerZ", 0x117280, 1, 0, true, kSynthChrCostumeHead},
    {"CheadferrishZ", 0x117300, 1, 0, true, kSynthChrCostumeHead},
    // Stage 23 on stage 9's rooms and stand tiles, with its own setup (props_stage_b.h), and the
    // pickup text bank in both programs' names for it (synth_pickup.h).
    {"bg/bg_arec_all_p.seg", 0x117380, 1, 0, false, kSynthStage9Bg},
    {"Tbg_arec_all_p_stanZ", 0x11E780, 1184, 0, true, kSynthStage9Stan},
    {"UsetupcontrolZ", 0x11E980, 1, 0, true, kSynthStage23Setup},
    {"LpropobjJ", 0x11ED80, 1, 0, true, kSynthPickupBank},
    {"LpropobjP", 0x11EFA0, 1, 0, true, kSynthPickupBank},
    // Stage 20 on stage 9's rooms and stand tiles, with its own setup and props (props_stage_a.h).
    {"bg/bg_silo_all_p.seg", 0x11F1C0, 1, 0, false, kSynthStage9Bg},
    {"Tbg_silo_all_p_stanZ", 0x1265C0, 1184, 0, true, kSynthStage9Stan},
    {"UsetupsiloZ", 0x1267C0, 1, 0, true, kSynthPropsStageASetup},
    {"Psynth_crateZ", 0x126BE0, 1, 0, true, kSynthPropCrate},
    {"Psynth_tableZ", 0x126DE0, 1, 0, true, kSynthPropTable},
    {"Psynth_boxZ", 0x126FE0, 1, 0, true, kSynthPropBox},
    {"Psynth_paneZ", 0x1271E0, 1, 0, true, kSynthPropPane},
    // The multiplayer texts (banks 40 and 42) in both programs' names; the six stages every
    // folder may play in a match (38, 31, 50, and 45, 46 and 48 on one background) on stage 9's
    // rooms and stand tiles, each with the kit's two-player setup and its stage's text bank.
    {"LmpmenuJ", 0x1273E0, 1, 0, true, kSynthMpMenuBank},
    {"LmpmenuP", 0x127510, 1, 0, true, kSynthMpMenuBank},
    {"LmpweaponsJ", 0x127640, 1, 0, true, kSynthMpWeaponsBank},
    {"LmpweaponsP", 0x1276D0, 1, 0, true, kSynthMpWeaponsBank},
    {"bg/bg_dish_all_p.seg", 0x127760, 1, 0, false, kSynthStage9Bg},
    {"Tbg_dish_all_p_stanZ", 0x127B60, 1184, 0, true, kSynthStage9Stan},
    {"bg/bg_ref_all_p.seg", 0x127D60, 1, 0, false, kSynthStage9Bg},
    {"Tbg_ref_all_p_stanZ", 0x128160, 1184, 0, true, kSynthStage9Stan},
    {"bg/bg_oat_all_p.seg", 0x128360, 1, 0, false, kSynthStage9Bg},
    {"Tbg_oat_all_p_stanZ", 0x128760, 1184, 0, true, kSynthStage9Stan},
    {"bg/bg_ame_all_p.seg", 0x128960, 1, 0, false, kSynthStage9Bg},
    {"Tbg_ame_all_p_stanZ", 0x128D60, 1184, 0, true, kSynthStage9Stan},
    {"Ump_setupdishZ", 0x128F60, 1, 0, true, kSynthMpSetup},
    {"Ump_setuprefZ", 0x128FC0, 1, 0, true, kSynthMpSetup},
    {"Ump_setupoatZ", 0x129020, 1, 0, true, kSynthMpSetup},
    {"Ump_setupimpZ", 0x129080, 1, 0, true, kSynthMpSetup},
    {"Ump_setupashZ", 0x1290E0, 1, 0, true, kSynthMpSetup},
    {"Ump_setupameZ", 0x129140, 1, 0, true, kSynthMpSetup},
    {"LdishJ", 0x1291A0, 1, 0, true, kSynthBriefBank},
    {"LdishP", 0x129200, 1, 0, true, kSynthBriefBank},
    {"LrefJ", 0x129260, 1, 0, true, kSynthBriefBank},
    {"LrefP", 0x1292C0, 1, 0, true, kSynthBriefBank},
    {"LoatJ", 0x129320, 1, 0, true, kSynthBriefBank},
    {"LoatP", 0x129380, 1, 0, true, kSynthBriefBank},
    {"LimpJ", 0x1293E0, 1, 0, true, kSynthBriefBank},
    {"LimpP", 0x129440, 1, 0, true, kSynthBriefBank},
    {"LashJ", 0x1294A0, 1, 0, true, kSynthBriefBank},
    {"LashP", 0x129500, 1, 0, true, kSynthBriefBank},
    {"LameJ", 0x129560, 1, 0, true, kSynthBriefBank},
    {"LameP", 0x1295C0, 1, 0, true, kSynthBriefBank},
    // The left hand with the watch (synth_gun.h).
    {"Csuit_lf_handZ", 0x129620, 1, 0, true, kSynthWatchHand},
    // Stage 23's monitor and vehicle (synth_security.h).
    {"Psynth_monitorZ", 0x129A20, 1, 0, true, kSynthPropMonitor},
    {"Psynth_vehicleZ", 0x129B60, 1, 0, true, kSynthPropVehicle},
    // Stage 24 on stage 9's rooms and stand tiles, with its own setup and props (props_stage_c.h).
    {"bg/bg_arch_all_p.seg", 0x129D40, 1, 0, false, kSynthStage9Bg},
    {"Tbg_arch_all_p_stanZ", 0x131140, 1184, 0, true, kSynthStage9Stan},
    {"UsetuparchZ", 0x131340, 1, 0, true, kSynthPropsStageCSetup},
    {"Psynth_windowdoorZ", 0x131540, 1, 0, true, kSynthPropWindowDoor},
    {"Psynth_regenZ", 0x131B40, 1, 0, true, kSynthPropRegen},
    // Stage 23's camera and autogun (synth_security.h).
    {"Psynth_cctvZ", 0x131D40, 1, 0, true, kSynthPropCamera},
    {"Psynth_autogunZ", 0x131F40, 1, 0, true, kSynthPropAutogun},
    // Stage 27, the busiest stage, on its own rooms, stand tiles and setup (busy_stage.h).
    {"bg/bg_sevb_all_p.seg", 0x132340, 1, 0, false, kSynthBusyBg},
    {"Tbg_sevb_all_p_stanZ", 0x137B40, 1, 0, true, kSynthBusyStan},
    {"UsetupsevbZ", 0x13A640, 1, 0, true, kSynthBusySetup},
};
inline constexpr int kSynthFileCount = sizeof kSynthFiles / sizeof kSynthFiles[0];
inline constexpr const char* kSynthEndName = "ob/ob_end.seg";
inline constexpr uint32_t kSynthEndOffset = 0x13B840;  // the closing row: end of the file area
inline constexpr int kSynthRows = kSynthFileCount + 2; // file_entry_max of the table

// Switches the sight and the ammunition counters on (hud_options.cpp); the file table's
// start-up calls it, so it is linked wherever the table is.
void synthSwitchHudOn();

// The row of `name` in the table, or 0.
inline int synthRow(const char* name) {
    for (int i = 0; i < kSynthFileCount; i++) {
        if (std::strcmp(kSynthFiles[i].name, name) == 0) {
            return i + 1;
        }
    }
    return 0;
}

// Bytes a file's room on the cartridge spans: up to the next row's address.
inline uint32_t synthRoom(int row) {
    const uint32_t next = row < kSynthFileCount ? kSynthFiles[row].offset : kSynthEndOffset;
    return next - kSynthFiles[row - 1].offset;
}

// A built file's content (defined by the test kit).
std::string synthBuiltFileBytes(int built);

// The file's content (before compression). Four letters only, so it compresses well.
inline std::string synthFileBytes(const SynthFile& f) {
    if (f.built == kSynthTitleBank) {
        return synthTitleBank();
    }
    if (f.built == kSynthBriefing) {
        return synthBriefingFile();
    }
    if (f.built == kSynthBriefBank) {
        return synthBriefBank();
    }
    if (f.built == kSynthOptionsBank) {
        return synthOptionsBank();
    }
    if (f.built == kSynthPickupBank) {
        return synthPickupBank();
    }
    if (f.built == kSynthMpMenuBank || f.built == kSynthMpWeaponsBank) {
        return synthTextBank(f.built == kSynthMpMenuBank ? synthMpMenuTexts() : synthMpWeaponTexts());
    }
    if (f.built != 0) {
        return synthBuiltFileBytes(f.built);
    }
    std::string s(f.size, '\0');
    uint32_t x = 0x9E3779B9u * (f.seed + 1);
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = "ACGT"[x >> 30];
    }
    return s;
}

} // namespace synth
