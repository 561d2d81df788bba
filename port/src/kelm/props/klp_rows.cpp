// The prop and gun row tables: each ROM model file with an HD counterpart, its source folder and
// the placement that carries the source's mesh into the model's space.
#include <cstring>

#include "kelm/props/kelmprops.h"

namespace {

// Builds one table of rows, props first and guns after them, and answers lookups from it by file
// name or row number. The first lookup triggers makeTable, which derives each prop's source from
// its file name, picks its axes and copies its calibration, while guns take their sources from a
// list and share fixed axes. A row number is a position in these lists, so order matters: the
// held-item constants point into the prop list by index. The strings made here are also what the
// fix tables of the mesh code compare against.
constexpr const char* kPropKeys[KLP_PROP_ROWS] = {
    "Palarm2Z",
    "Pammo_crate1Z",
    "Pammo_crate2Z",
    "Pammo_crate3Z",
    "Pbook1Z",
    "Pbookshelf1Z",
    "Pbridge_console1aZ",
    "Pbridge_console1bZ",
    "Pbridge_console2aZ",
    "Pbridge_console2bZ",
    "Pbridge_console3aZ",
    "Pbridge_console3bZ",
    "Pcard_box1Z",
    "Pcard_box2Z",
    "Pcard_box3Z",
    "PcctvZ",
    "Pconsole1Z",
    "Pconsole2Z",
    "Pconsole3Z",
    "Pconsole_sevaZ",
    "Pconsole_sevbZ",
    "Pconsole_sevcZ",
    "Pconsole_sevdZ",
    "Pconsole_sev2aZ",
    "Pconsole_sev2bZ",
    "Pconsole_sev2cZ",
    "Pconsole_sev2dZ",
    "Pconsole_sev_QFaZ",
    "Pdesk_lamp2Z",
    "Pdisk_drive1Z",
    "Pfiling_cabinet1Z",
    "Pjerry_can1Z",
    "Pkeyboard1Z",
    "Pkit_units1Z",
    "Pmainframe1Z",
    "Pmainframe2Z",
    "Pmetal_chair1Z",
    "Pmetal_crate1Z",
    "Pmetal_crate3Z",
    "Poil_drum7Z",
    "PpadlockZ",
    "Pradio_unit1Z",
    "Pradio_unit2Z",
    "Pradio_unit3Z",
    "Pradio_unit4Z",
    "Psat1_reflectZ",
    "PsatdishZ",
    "Pstool1Z",
    "Pswivel_chair1Z",
    "Ptv1Z",
    "Ptv_holderZ",
    "Pwood_lg_crate1Z",
    "Pwood_sm_crate4Z",
    "Pwood_sm_crate5Z",
    "Pwooden_table1Z",
    "Pswipe_card2Z",
    "Pboxes4x4Z",
    "Pboxes3x4Z",
    "Pboxes2x4Z",
    "Psec_panelZ",
    "PICBM_noseZ",
    "PICBMZ",
    "Ptuning_console1Z",
    "Pdesk_arecibo1Z",
    "Plocker3Z",
    "Plocker4Z",
    "ProofgunZ",
    "Pdest_engineZ",
    "Pdest_exocetZ",
    "Pdest_gunZ",
    "Pdest_seawolfZ",
    "PwindowZ",
    "Pwindow_lib_lg1Z",
    "Pwindow_lib_sm1Z",
    "Pwindow_cor11Z",
    "Pjungle3_treeZ",
    "PpalmZ",
    "PpalmtreeZ",
    "Pplant2bZ",
    "PlabbenchZ",
    "PgasbarrelZ",
    "PgasbarrelsZ",
    "PbodyarmourZ",
    "PbodyarmourvestZ",
    "PgastankZ",
    "PhatchboltZ",
    "PbrakeunitZ",
    "Pm16magZ",
    "PuzimagZ",
    "PzorvicshellsZ",
    "PwppkmagZ",
    "Ptt33magZ",
    "Psev_door3Z",
    "Psev_door4_windZ",
    "Psev_trislideZ",
    "Psev_door_v1Z",
    "Psteel_door1Z",
    "Psteel_door3Z",
    "Psilo_lift_doorZ",
    "Pdoor_roller4Z",
    "Pdoor_st_arec1Z",
    "Pdoor_dest1Z",
    "Pgas_plant_sw2_do1Z",
    "Pgas_plant_met1_do1Z",
    "Pgas_plant_wc_cub1Z",
    "Pgasplant_clear_doorZ",
    "Ptrain_doorZ",
    "Ptrain_door2Z",
    "Pdoor_eyelidZ",
    "Pdoor_irisZ",
    "PsevdoorwoodZ",
    "PsevdoorwindZ",
    "PsevdoornowindZ",
    "PsevdoormetslideZ",
    "Pcryptdoor1aZ",
    "Pcryptdoor1bZ",
    "Pcryptdoor2aZ",
    "Pcryptdoor2bZ",
    "Pcryptdoor3Z",
    "Pcryptdoor4Z",
    "PvertdoorZ",
    "PhatchdoorZ",
    "PdamgatedoorZ",
    "PdamtundoorZ",
    "PdamchaindoorZ",
    "PsilotopdoorZ",
    "Pdoorprison1Z",
    "PchrrocketZ",
    "PhatpeakedZ",
    "PchrdoordecoderZ",
    "PchrkeyyaleZ",
    "PchrkeyboltZ",
    "PchrquillfernkeyZ",
    "PsafeZ",
    "PchrblueprintsZ",
    "PchrcircuitboardZ",
    "PchrmapZ",
    "PchrclipboardZ",
    "PchrdossierredZ",
    "PchrstafflistZ",
    "PchrdattapeZ",
    "PchrblackboxZ",
    "PchrvideotapeZ",
    "PmiltruckZ",
    "PjeepZ",
    "PtigerZ",
    "PmilcopterZ",
    "PmotorbikeZ",
    "PtankZ",
    "PplaneZ",
    "Pgun_runway1Z",
    "PsafedoorZ",
    "Pkey_holderZ",
    "PhatchsevxZ",
    "PsevdishZ",
    "Parchsecdoor1Z",
    "Parchsecdoor2Z",
    "PgroundgunZ",
    "PtrainextdoorZ",
    "PcarbmwZ",
    "PcargolfZ",
    "PcarweirdZ",
    "Pshuttle_door_lZ",
    "Pshuttle_door_rZ",
    "Pglassware2Z",
    "Pglassware3Z",
    "Pglassware4Z",
    "PlandmineZ",
    "Pplant1Z",
    "Pplant11Z",
    "Pplant2Z",
    "Pplant3Z",
    "Pdoor_rollertrainZ",
    "Pdoor_winZ",
    "Pdoor_aztecZ",
    "PshuttleZ",
    "Pdoor_azt_deskZ",
    "Pdoor_azt_desk_topZ",
    "Pdoor_azt_chairZ",
    "Pdoor_mfZ",
    "PbarricadeZ",
    "PmodemboxZ",
    "PdoorpanelZ",
    "PdoorconsoleZ",
    "PchrwppkZ",
    "PchrwppksilZ",
    "Pchrtt33Z",
    "PchrskorpionZ",
    "PchrkalashZ",
    "PchruziZ",
    "Pchrmp5kZ",
    "Pchrmp5ksilZ",
    "PchrspectreZ",
    "Pchrm16Z",
    "Pchrfnp90Z",
    "PchrshotgunZ",
    "PchrautoshotZ",
    "PchrsniperrifleZ",
    "PchrrugerZ",
    "PchrzorvicZ",
    "PchrlaserZ",
    "PchrgrenadelaunchZ",
    "PchrrocketlaunchZ",
    "PchrknifeZ",
    "PchrthrowknifeZ",
    "PchrgrenadeZ",
    "PchrtimedmineZ",
    "PchrproximitymineZ",
    "PchrremotemineZ",
};

// Items that characters hold: their meshes lie on their side.
constexpr int kHeldDecoder = 129;
// From this index, PchrwppkZ, to the end of the prop list every row counts as held, with 129,
// PchrdoordecoderZ, as the one earlier case. Inserting or removing a key before either shifts
// both, and the constants must move with it.
constexpr int kHeldFirst = 184;

// Guns spell out their source because it does not follow from the file name as a prop's does:
// GthrowknifeZ is gun/throwingknife.
struct GunKey {
    const char* file;
    const char* source;
};
constexpr GunKey kGunKeys[KLP_GUN_ROWS] = {
    {"Csuit_lf_handZ", "char/suitlfhand"},
    {"GfistZ", "gun/fist"},
    {"GknifeZ", "gun/knife"},
    {"GthrowknifeZ", "gun/throwingknife"},
    {"GwppkZ", "gun/ppk"},
    {"GwppksilZ", "gun/ppksilenced"},
    {"Gtt33Z", "gun/tt33"},
    {"GskorpionZ", "gun/skorpion"},
    {"Gak47Z", "gun/ak47"},
    {"GuziZ", "gun/uzi"},
    {"Gmp5kZ", "gun/mp5k"},
    {"Gmp5ksilZ", "gun/mp5ksilenced"},
    {"GspectreZ", "gun/spectre"},
    {"Gm16Z", "gun/m16"},
    {"Gfnp90Z", "gun/fnp90"},
    {"GshotgunZ", "gun/shotgun"},
    {"GautoshotZ", "gun/automaticshotgun"},
    {"GsniperrifleZ", "gun/sniperrifle"},
    {"GrugerZ", "gun/ruger"},
    {"GzorvicgunZ", "gun/zorvicgun"},
    {"GsilverwppkZ", "gun/silverPPK"},
    {"GgoldwppkZ", "gun/goldppk"},
    {"GlaserZ", "gun/laser"},
    {"GwatchlaserZ", "gun/watchlaser"},
    {"GgrenadelaunchZ", "gun/grenadelauncher"},
    {"GrocketlaunchZ", "gun/rocketlauncher"},
    {"GgrenadeZ", "gun/grenade"},
    {"GtimedmineZ", "gun/timedmine"},
    {"GproximitymineZ", "gun/proximitymine"},
    {"GremotemineZ", "gun/remotemine"},
};

// A prop row's source points into sources of the same table, so these strings have to live as long
// as the rows. Gun rows point at literals instead.
struct Table {
    char sources[KLP_PROP_ROWS][48];
    KlPropRow rows[KLP_ROWS];
};

// "Pbridge_console1aZ" -> "prop/bridgeconsole1a": the leading P and trailing Z go, and so do
// the underscores.
void propSource(const char* file, char* out, size_t cap) {
    size_t n = std::strlen(file);
    size_t o = 0;
    // Stops short of the last character, and i + 1 < n keeps an empty name from wrapping. The 6
    // reserves room for the prefix and the terminator: with cap 48 at most 42 characters are kept,
    // and 5 + 42 + 1 fills the buffer exactly. Letter case stays, so PICBMZ gives prop/ICBM.
    for (size_t i = 1; i + 1 < n && o + 6 < cap; i++) {
        if (file[i] != '_') {
            out[o++] = file[i];
        }
    }
    out[o] = '\0';
    // The name goes through a copy because writing the prefix into out overwrites its first five
    // characters.
    char tmp[48];
    std::memcpy(tmp, out, o + 1);
    std::memcpy(out, "prop/", 5);
    std::memcpy(out + 5, tmp, o + 1);
}

// Fills a zero-started table, so fields not set below, such as voskc, keep their initial values.
Table makeTable() {
    Table t{};
    for (int r = 0; r < KLP_PROP_ROWS; r++) {
        KlPropRow& row = t.rows[r];
        row.file = kPropKeys[r];
        propSource(row.file, t.sources[r], sizeof t.sources[r]);
        row.source = t.sources[r];
        // Held rows swap the first two axes and negate the second: with place in the mesh code, a
        // source point (1,2,3) becomes (2,-1,3) before offset and scale.
        const bool held = r == kHeldDecoder || r >= kHeldFirst;
        row.perm[0] = held ? 1 : 0;
        row.perm[1] = held ? 0 : 1;
        row.perm[2] = 2;
        row.sign[0] = 1;
        row.sign[1] = held ? -1 : 1;
        row.sign[2] = 1;
        // Calibration is joined by file name, not by index, so its order is free and the first
        // match counts. A prop without an entry keeps its initial scale and conc; a scale that is
        // not above zero makes kelmpropsBuildMesh refuse the row.
        for (int i = 0; i < kelmpropsCalRows; i++) {
            if (std::strcmp(kelmpropsCal[i].file, row.file) == 0) {
                row.scale = kelmpropsCal[i].scale;
                std::memcpy(row.conc, kelmpropsCal[i].conc, sizeof row.conc);
                break;
            }
        }
    }
    for (int k = 0; k < KLP_GUN_ROWS; k++) {
        KlPropRow& row = t.rows[KLP_PROP_ROWS + k];
        row.file = kGunKeys[k].file;
        row.source = kGunKeys[k].source;
        row.perm[0] = 0;
        row.perm[1] = 1;
        row.perm[2] = 2;
        row.sign[0] = row.sign[1] = row.sign[2] = 1;
        // Guns have no calibration entry to look up. Index 0, the hand, is carried over at full
        // size and the others at 0.212766, so a source length of 100 becomes about 21.3. A new
        // first entry would take the hand's scale.
        row.scale = k == 0 ? 1.0f : 0.212766f;
    }
    return t;
}

// The function-local static is built once, on the first call, and lasts until the program ends, so
// row and source pointers handed out below may be kept.
const Table& table() {
    static const Table t = makeTable();
    return t;
}

} // namespace

// A linear search with an exact, case-sensitive match on the full file name; returns -1 for null
// or an unknown name. The result serves as the row for the functions below.
int kelmpropsRow(const char* file) {
    if (file == nullptr) {
        return -1;
    }
    const Table& t = table();
    for (int r = 0; r < KLP_ROWS; r++) {
        if (std::strcmp(t.rows[r].file, file) == 0) {
            return r;
        }
    }
    return -1;
}

// Guns fill the rows from KLP_PROP_ROWS up, so the range alone decides; a row outside the table
// answers 0, the same as a prop.
int kelmpropsRowIsGun(int row) {
    return row >= KLP_PROP_ROWS && row < KLP_ROWS ? 1 : 0;
}

const char* kelmpropsSource(int row) {
    return row >= 0 && row < KLP_ROWS ? table().rows[row].source : nullptr;
}

// The null for a row out of range is relied on: kelmpropsBuildMesh uses it as its own bounds check
// before indexing by row.
const KlPropRow* kelmpropsRowData(int row) {
    return row >= 0 && row < KLP_ROWS ? &table().rows[row] : nullptr;
}
