// The level table (see levelinfo.h).
#include "game/stage/levelinfo.h"

namespace {
// The table holds writable names (a mod repoints them); the built-in ones are never written.
char* name(const char* s) {
    // The cast drops const so that a literal fits the char* fields of levelentry; nothing is
    // copied or allocated. Writing through such a pointer is undefined behaviour in C++, so a
    // changed name needs its own storage and a new pointer in the row, and that storage must last
    // as long as the row refers to it. Rows may repeat the same names, as LEVELID_SURFACE and
    // LEVELID_SURFACE2 do, or LEVELID_BASEMENT, LEVELID_STACK and LEVELID_LIBRARY. Repointing one
    // of them leaves the others on the old files.
    return const_cast<char*>(s);
}
} // namespace

// clang-format off
levelentry levelinfotable[kLevelInfoRows] = {
    {LEVELID_BUNKER1, name("bg/bg_sev_all_p.seg"), name("Tbg_sev_all_p_stanZ"), 0.5393143f, 1.0f, 23.148148f},
    {LEVELID_SILO, name("bg/bg_silo_all_p.seg"), name("Tbg_silo_all_p_stanZ"), 0.47256002f, 1.0f, 29.069f},
    {LEVELID_STATUE, name("bg/bg_stat_all_p.seg"), name("Tbg_stat_all_p_stanZ"), 0.107202865f, 1.0f, 0.0801f},
    {LEVELID_CONTROL, name("bg/bg_arec_all_p.seg"), name("Tbg_arec_all_p_stanZ"), 0.49886572f, 1.0f, 80.645164f},
    {LEVELID_ARCHIVES, name("bg/bg_arch_all_p.seg"), name("Tbg_arch_all_p_stanZ"), 0.50678575f, 1.0f, 54.347824f},
    {LEVELID_TRAIN, name("bg/bg_tra_all_p.seg"), name("Tbg_tra_all_p_stanZ"), 0.15019713f, 1.0f, 19.53125f},
    {LEVELID_FRIGATE, name("bg/bg_dest_all_p.seg"), name("Tbg_dest_all_p_stanZ"), 0.4475743f, 1.0f, 36.764706f},
    {LEVELID_BUNKER2, name("bg/bg_sevb_all_p.seg"), name("Tbg_sevb_all_p_stanZ"), 0.5393143f, 1.0f, 23.148148f},
    {LEVELID_AZTEC, name("bg/bg_azt_all_p.seg"), name("Tbg_azt_all_p_stanZ"), 0.35300568f, 1.0f, 52.083332f},
    {LEVELID_STREETS, name("bg/bg_pete_all_p.seg"), name("Tbg_pete_all_p_stanZ"), 0.34188f, 1.0f, 42.372883f},
    {LEVELID_DEPOT, name("bg/bg_depo_all_p.seg"), name("Tbg_depo_all_p_stanZ"), 0.21847887f, 1.0f, 17.605633f},
    {LEVELID_COMPLEX, name("bg/bg_ref_all_p.seg"), name("Tbg_ref_all_p_stanZ"), 0.94285715f, 1.0f, 37.878788f},
    {LEVELID_EGYPT, name("bg/bg_cryp_all_p.seg"), name("Tbg_cryp_all_p_stanZ"), 0.25608f, 1.0f, 23.584906f},
    {LEVELID_DAM, name("bg/bg_dam_all_p.seg"), name("Tbg_dam_all_p_stanZ"), 0.23363999f, 0.2f, 100.0f},
    {LEVELID_FACILITY, name("bg/bg_ark_all_p.seg"), name("Tbg_ark_all_p_stanZ"), 1.20648f, 1.0f, 64.10256f},
    {LEVELID_RUNWAY, name("bg/bg_run_all_p.seg"), name("Tbg_run_all_p_stanZ"), 0.08957143f, 1.0f, 4.553734f},
    {LEVELID_SURFACE, name("bg/bg_sevx_all_p.seg"), name("Tbg_sevx_all_p_stanZ"), 0.45445713f, 0.2f, 22.603975f},
    {LEVELID_JUNGLE, name("bg/bg_jun_all_p.seg"), name("Tbg_jun_all_p_stanZ"), 0.09466285f, 1.0f, 6.684492f},
    {LEVELID_TEMPLE, name("bg/bg_dish_all_p.seg"), name("Tbg_dish_all_p_stanZ"), 0.47142857f, 1.0f, 147.05882f},
    {LEVELID_CAVERNS, name("bg/bg_cave_all_p.seg"), name("Tbg_cave_all_p_stanZ"), 0.26824287f, 1.0f, 13.44086f},
    {LEVELID_CITADEL, name("bg/bg_cat_all_p.seg"), name("Tbg_cat_all_p_stanZ"), 0.76852286f, 1.0f, 38.461536f},
    {LEVELID_CRADLE, name("bg/bg_crad_all_p.seg"), name("Tbg_crad_all_p_stanZ"), 0.23571429f, 1.0f, 43.10345f},
    {LEVELID_SHO, name("bg/bg_sho_all_p.seg"), name("Tbg_sho_all_p_stanZ"), 0.528f, 1.0f, 21.18644f},
    {LEVELID_SURFACE2, name("bg/bg_sevx_all_p.seg"), name("Tbg_sevx_all_p_stanZ"), 0.45445713f, 0.2f, 22.603975f},
    {LEVELID_ELD, name("bg/bg_eld_all_p.seg"), name("Tbg_eld_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_BASEMENT, name("bg/bg_ame_all_p.seg"), name("Tbg_ame_all_p_stanZ"), 0.65999997f, 1.0f, 37.878788f},
    {LEVELID_STACK, name("bg/bg_ame_all_p.seg"), name("Tbg_ame_all_p_stanZ"), 0.65999997f, 1.0f, 37.878788f},
    {LEVELID_LUE, name("bg/bg_lue_all_p.seg"), name("Tbg_lue_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_LIBRARY, name("bg/bg_ame_all_p.seg"), name("Tbg_ame_all_p_stanZ"), 0.65999997f, 1.0f, 37.878788f},
    {LEVELID_RIT, name("bg/bg_rit_all_p.seg"), name("Tbg_rit_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_CAVES, name("bg/bg_oat_all_p.seg"), name("Tbg_oat_all_p_stanZ"), 0.14142857f, 1.0f, 10.123456f},
    {LEVELID_EAR, name("bg/bg_ear_all_p.seg"), name("Tbg_ear_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_LEE, name("bg/bg_lee_all_p.seg"), name("Tbg_lee_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_LIP, name("bg/bg_lip_all_p.seg"), name("Tbg_lip_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_CUBA, name("bg/bg_len_all_p.seg"), name("Tbg_len_all_p_stanZ"), 0.09466285f, 1.0f, 6.684492f},
    {LEVELID_WAX, name("bg/bg_wax_all_p.seg"), name("Tbg_wax_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_PAM, name("bg/bg_pam_all_p.seg"), name("Tbg_pam_all_p_stanZ"), 0.94285715f, 1.0f, 10.123456f},
    {LEVELID_MAX, name("bg/bgx.seg"), name("TbgxZ"), 0.94285715f, 1.0f, 1.0f},
};
// clang-format on
