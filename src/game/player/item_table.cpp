// The per-item weapon table: each item's first-person model file and descriptor and its
// handling record. Region code: the descriptors are region data (their layout differs). The
// watch-page placement and text columns are data this program does not carry: they stay 0.
#include "game/model/modelfile.h"
#include "game/player/gun_models.h"
#include "game/player/items.h"
#include "game/player/weapon_stats.h"

// Maps an item number straight to its row, so order is the key: ITEM_KNIFE is 2 and must stay the
// third row, and inserting or dropping one shifts every later item onto its neighbour's model and
// handling. A list that is too short still compiles, leaving zeroed rows at the end. In these rows
// has_no_model is 1 exactly where the handling pointer is null, even if a model is named, as for
// ITEM_BUNGEE; stats queries then use default_weaponstats. The reverse also occurs:
// ITEM_TANKSHELLS has handling but null model fields, so code loading models must accept null.
GunModelFileRecord gitem_structs[ITEM_IDS_MAX] = {
    {nullptr, nullptr, 1, nullptr},                                                 // ITEM_UNARMED
    {&gun_model_headers[ITEM_FIST], "GfistZ", 0, &fist_stats},                      // ITEM_FIST
    {&gun_model_headers[ITEM_KNIFE], "GknifeZ", 0, &knife_stats},                   // ITEM_KNIFE
    {&gun_model_headers[ITEM_THROWKNIFE], "GthrowknifeZ", 0, &throwknife_stats},    // ITEM_THROWKNIFE
    {&gun_model_headers[ITEM_WPPK], "GwppkZ", 0, &wppk_stats},                      // ITEM_WPPK
    {&gun_model_headers[ITEM_WPPKSIL], "GwppksilZ", 0, &wppksil_stats},             // ITEM_WPPKSIL
    {&gun_model_headers[ITEM_TT33], "Gtt33Z", 0, &tt33_stats},                      // ITEM_TT33
    {&gun_model_headers[ITEM_SKORPION], "GskorpionZ", 0, &skorpion_stats},          // ITEM_SKORPION
    {&gun_model_headers[ITEM_AK47], "Gak47Z", 0, &ak47_stats},                      // ITEM_AK47
    {&gun_model_headers[ITEM_UZI], "GuziZ", 0, &uzi_stats},                         // ITEM_UZI
    {&gun_model_headers[ITEM_MP5K], "Gmp5kZ", 0, &mp5k_stats},                      // ITEM_MP5K
    {&gun_model_headers[ITEM_MP5KSIL], "Gmp5ksilZ", 0, &mp5ksil_stats},             // ITEM_MP5KSIL
    {&gun_model_headers[ITEM_SPECTRE], "GspectreZ", 0, &spectre_stats},             // ITEM_SPECTRE
    {&gun_model_headers[ITEM_M16], "Gm16Z", 0, &m16_stats},                         // ITEM_M16
    {&gun_model_headers[ITEM_FNP90], "Gfnp90Z", 0, &fnp90_stats},                   // ITEM_FNP90
    {&gun_model_headers[ITEM_SHOTGUN], "GshotgunZ", 0, &shotgun_stats},             // ITEM_SHOTGUN
    {&gun_model_headers[ITEM_AUTOSHOT], "GautoshotZ", 0, &autoshot_stats},          // ITEM_AUTOSHOT
    {&gun_model_headers[ITEM_SNIPERRIFLE], "GsniperrifleZ", 0, &sniperrifle_stats}, // ITEM_SNIPERRIFLE
    {&gun_model_headers[ITEM_RUGER], "GrugerZ", 0, &ruger_stats},                   // ITEM_RUGER
    {&gun_model_headers[ITEM_ZORVICGUN], "GzorvicgunZ", 0, &zorvicgun_stats},       // ITEM_ZORVICGUN
    {&gun_model_headers[ITEM_SILVERWPPK], "GsilverwppkZ", 0, &silverwppk_stats},    // ITEM_SILVERWPPK
    {&gun_model_headers[ITEM_GOLDWPPK], "GgoldwppkZ", 0, &goldwppk_stats},          // ITEM_GOLDWPPK
    {&gun_model_headers[ITEM_LASER], "GlaserZ", 0, &laser_stats},                   // ITEM_LASER
    {&gun_model_headers[ITEM_WATCHLASER], "GwatchlaserZ", 0, &watchlaser_stats},    // ITEM_WATCHLASER
    {&gun_model_headers[ITEM_GRENADELAUNCH], "GgrenadelaunchZ", 0,
     &grenadelaunch_stats},                                                            // ITEM_GRENADELAUNCH
    {&gun_model_headers[ITEM_ROCKETLAUNCH], "GrocketlaunchZ", 0, &rocketlaunch_stats}, // ITEM_ROCKETLAUNCH
    {&gun_model_headers[ITEM_GRENADE], "GgrenadeZ", 0, &grenade_stats},                // ITEM_GRENADE
    {&gun_model_headers[ITEM_TIMEDMINE], "GtimedmineZ", 0, &timedmine_stats},          // ITEM_TIMEDMINE
    {&gun_model_headers[ITEM_PROXIMITYMINE], "GproximitymineZ", 0,
     &proximitymine_stats},                                                          // ITEM_PROXIMITYMINE
    {&gun_model_headers[ITEM_REMOTEMINE], "GremotemineZ", 0, &remotemine_stats},     // ITEM_REMOTEMINE
    {&gun_model_headers[ITEM_TRIGGER], "GtriggerZ", 0, &trigger_stats},              // ITEM_TRIGGER
    {&gun_model_headers[ITEM_TASER], "GtaserZ", 0, &taser_stats},                    // ITEM_TASER
    {nullptr, nullptr, 0, &tank_stats},                                              // ITEM_TANKSHELLS
    {&gun_model_headers[ITEM_BOMBCASE], "GbombcaseZ", 0, &bombcase_stats},           // ITEM_BOMBCASE
    {&gun_model_headers[ITEM_PLASTIQUE], "GplastiqueZ", 0, &plastique_stats},        // ITEM_PLASTIQUE
    {&gun_model_headers[ITEM_FLAREPISTOL], "GflarepistolZ", 0, &flarepistol_stats},  // ITEM_FLAREPISTOL
    {&gun_model_headers[ITEM_PITONGUN], "GpitongunZ", 0, &pitongun_stats},           // ITEM_PITONGUN
    {&gun_model_headers[ITEM_BUNGEE], "GbungeeZ", 1, nullptr},                       // ITEM_BUNGEE
    {&gun_model_headers[ITEM_DOORDECODER], "GdoordecoderZ", 1, nullptr},             // ITEM_DOORDECODER
    {&gun_model_headers[ITEM_BOMBDEFUSER], "GbombdefuserZ", 1, nullptr},             // ITEM_BOMBDEFUSER
    {&gun_model_headers[ITEM_CAMERA], "GcameraZ", 0, &camera_stats},                 // ITEM_CAMERA
    {&gun_model_headers[ITEM_LOCKEXPLODER], "GlockexploderZ", 1, nullptr},           // ITEM_LOCKEXPLODER
    {&gun_model_headers[ITEM_DOOREXPLODER], "GdoorexploderZ", 1, nullptr},           // ITEM_DOOREXPLODER
    {&gun_model_headers[ITEM_BRIEFCASE], "GbriefcaseZ", 1, nullptr},                 // ITEM_BRIEFCASE
    {&gun_model_headers[ITEM_WEAPONCASE], "GweaponcaseZ", 1, nullptr},               // ITEM_WEAPONCASE
    {&gun_model_headers[ITEM_SAFECRACKERCASE], "GsafecrackercaseZ", 1, nullptr},     // ITEM_SAFECRACKERCASE
    {&gun_model_headers[ITEM_KEYANALYSERCASE], "GkeyanalysercaseZ", 1, nullptr},     // ITEM_KEYANALYSERCASE
    {&gun_model_headers[ITEM_BUG], "GbugZ", 0, &bug_stats},                          // ITEM_BUG
    {&gun_model_headers[ITEM_MICROCAMERA], "GmicrocameraZ", 0, &microcamera_stats},  // ITEM_MICROCAMERA
    {&gun_model_headers[ITEM_BUGDETECTOR], "GbugdetectorZ", 1, nullptr},             // ITEM_BUGDETECTOR
    {&gun_model_headers[ITEM_EXPLOSIVEFLOPPY], "GexplosivefloppyZ", 1, nullptr},     // ITEM_EXPLOSIVEFLOPPY
    {&gun_model_headers[ITEM_POLARIZEDGLASSES], "GpolarizedglassesZ", 1, nullptr},   // ITEM_POLARIZEDGLASSES
    {&gun_model_headers[ITEM_DARKGLASSES], "GdarkglassesZ", 1, nullptr},             // ITEM_DARKGLASSES
    {&gun_model_headers[ITEM_CREDITCARD], "GcreditcardZ", 1, nullptr},               // ITEM_CREDITCARD
    {&gun_model_headers[ITEM_GASKEYRING], "GgaskeyringZ", 1, nullptr},               // ITEM_GASKEYRING
    {&gun_model_headers[ITEM_DATATHIEF], "GdatathiefZ", 1, nullptr},                 // ITEM_DATATHIEF
    {&gun_model_headers[ITEM_WATCHIDENTIFIER], "GwatchidentifierZ", 1, nullptr},     // ITEM_WATCHIDENTIFIER
    {&gun_model_headers[ITEM_WATCHCOMMUNICATOR], "GwatchcommunicatorZ", 1, nullptr}, // ITEM_WATCHCOMMUNICATOR
    {&gun_model_headers[ITEM_WATCHGEIGERCOUNTER], "GwatchgeigercounterZ", 1,
     nullptr},                                                                     // ITEM_WATCHGEIGERCOUNTER
    {&gun_model_headers[ITEM_WATCHMAGNETREPEL], "GwatchmagnetrepelZ", 1, nullptr}, // ITEM_WATCHMAGNETREPEL
    {&gun_model_headers[ITEM_WATCHMAGNETATTRACT], "GwatchmagnetattractZ", 0,
     &watchmagnetattract_stats}, // ITEM_WATCHMAGNETATTRACT
    {&gun_model_headers[ITEM_QUILLFERNKEY], "GquillfernkeyZ", 0, &quillfernkey_stats},   // ITEM_QUILLFERNKEY
    {&gun_model_headers[ITEM_BLACKBOX], "GblackboxZ", 1, nullptr},                       // ITEM_BLACKBOX
    {&gun_model_headers[ITEM_CIRCUITBOARD], "GcircuitboardZ", 1, nullptr},               // ITEM_CIRCUITBOARD
    {&gun_model_headers[ITEM_CLIPBOARD], "GclipboardZ", 1, nullptr},                     // ITEM_CLIPBOARD
    {&gun_model_headers[ITEM_STAFFLIST], "GstafflistZ", 1, nullptr},                     // ITEM_STAFFLIST
    {&gun_model_headers[ITEM_DOSSIERRED], "GdossierredZ", 1, nullptr},                   // ITEM_DOSSIERRED
    {&gun_model_headers[ITEM_PLANS], "GplansZ", 1, nullptr},                             // ITEM_PLANS
    {&gun_model_headers[ITEM_SPYFILE], "GspyfileZ", 1, nullptr},                         // ITEM_SPYFILE
    {&gun_model_headers[ITEM_BLUEPRINTS], "GblueprintsZ", 1, nullptr},                   // ITEM_BLUEPRINTS
    {&gun_model_headers[ITEM_MAP], "GmapZ", 1, nullptr},                                 // ITEM_MAP
    {&gun_model_headers[ITEM_AUDIOTAPE], "GaudiotapeZ", 1, nullptr},                     // ITEM_AUDIOTAPE
    {&gun_model_headers[ITEM_VIDEOTAPE], "GvideotapeZ", 1, nullptr},                     // ITEM_VIDEOTAPE
    {&gun_model_headers[ITEM_DATTAPE], "GdattapeZ", 1, nullptr},                         // ITEM_DATTAPE
    {&gun_model_headers[ITEM_SPOOLTAPE], "GspooltapeZ", 1, nullptr},                     // ITEM_SPOOLTAPE
    {&gun_model_headers[ITEM_MICROFILM], "GmicrofilmZ", 1, nullptr},                     // ITEM_MICROFILM
    {&gun_model_headers[ITEM_MICROCODE], "GmicrocodeZ", 1, nullptr},                     // ITEM_MICROCODE
    {&gun_model_headers[ITEM_LECTRE], "GlectreZ", 1, nullptr},                           // ITEM_LECTRE
    {&gun_model_headers[ITEM_MONEY], "GmoneyZ", 1, nullptr},                             // ITEM_MONEY
    {&gun_model_headers[ITEM_GOLDBAR], "GgoldbarZ", 1, nullptr},                         // ITEM_GOLDBAR
    {&gun_model_headers[ITEM_HEROIN], "GheroinZ", 1, nullptr},                           // ITEM_HEROIN
    {&gun_model_headers[ITEM_KEYCARD], "GkeycardZ", 1, nullptr},                         // ITEM_KEYCARD
    {&gun_model_headers[ITEM_KEYYALE], "GkeyyaleZ", 1, nullptr},                         // ITEM_KEYYALE
    {&gun_model_headers[ITEM_KEYBOLT], "GkeyboltZ", 1, nullptr},                         // ITEM_KEYBOLT
    {&gun_model_headers[ITEM_SUIT_LF_HAND], "Csuit_lf_handZ", 0, &Csuit_lf_handz_stats}, // ITEM_SUIT_LF_HAND
    {&gun_model_headers[ITEM_JOYPAD], "GjoypadZ", 0, &joypad_stats},                     // ITEM_JOYPAD
    {nullptr, nullptr, 0, &null1_stats},                                                 // ITEM_ROCKETROUND
    {nullptr, nullptr, 0, &null2_stats},                                                 // ITEM_GRENADEROUND
    {nullptr, nullptr, 0, &token_stats},                                                 // ITEM_TOKEN
};
