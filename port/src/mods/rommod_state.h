#pragma once
// The active mod's state, shared by the request, the manifest parse, the application and the
// swap. One mod is active at a time; it changes only on the start-up thread before the game
// runs and on the game thread at a stage load.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "types.h"

constexpr int ROMMOD_MAX_FILES = 1024;
constexpr int ROMMOD_MAX_SIDECARS = 1024;
constexpr int ROMMOD_MAX_REDIRECTS = 64;
constexpr int ROMMOD_MAX_TEXWORDS = 8192;
constexpr int ROMMOD_MAX_MODEL_ROWS = 4095;
constexpr int ROMMOD_MAX_VANILLA_SKELETONS = 4096;
constexpr int ROMMOD_MAX_HEADLIST = 4096;
constexpr int ROMMOD_SETUP_SLOTS = 57;
constexpr int ROMMOD_MAX_WEAPONCFG = 64;
constexpr int ROMMOD_MAX_AMMOCFG = 32;
constexpr int ROMMOD_AMMO_TYPES = 30;
constexpr int ROMMOD_FOG_FIELDS = 26;
constexpr int ROMMOD_IMPORTER_VERSION = 3;
constexpr u32 ROMMOD_MAX_PACKED = 268435456; // 256 MiB

struct rommodFileRow {
    int counter;
    int table_index;
    unsigned off;
    unsigned size;
    std::string file;
    std::optional<std::string> rename;
};

struct rommodSideRow {
    int counter;
    int table_index;
    unsigned offset;
    unsigned size;
    int ns; // -1 when not given
    int nt;
    std::optional<std::string> rename;
    u32 dsize;
};

struct rommodRedirect {
    unsigned vanOff;
    unsigned modOff;
    unsigned size;
};

struct rommodModelRow {
    std::string name;
    float scale;
    float radius;
    float pov;
    u32 sk;
    int ns, nm, nr, nt;
    int male, head;
};

struct rommodModelTable {
    std::vector<rommodModelRow> rows;
    std::vector<u32> vanSkel;
    int count() const { return static_cast<int>(rows.size()); }
};

struct rommodLevelRow {
    int level;
    std::string bg;
    std::string stan;
    float scale, vis, unk;
};

struct rommodMemRow {
    int id;
    std::string tokens;
};

// Weapon keys in the order of `have` and `val`.
enum {
    WCFG_MAGSIZE,
    WCFG_AUTOFIRINGRATE,
    WCFG_SINGLEFIRINGRATE,
    WCFG_OBJECTSSHOOTTHROUGH,
    WCFG_DESTRUCTIONAMOUNT,
    WCFG_INACCURACY,
    WCFG_ZOOM,
    WCFG_CROSSHAIRSPEED,
    WCFG_AIMLOCKSPEED,
    WCFG_SWAY,
    WCFG_FORCEOFIMPACT,
    WCFG_AMMOTYPE,
    WCFG_KEYS
};

struct rommodWeaponCfgRow {
    int item;
    int have[WCFG_KEYS];
    f32 val[WCFG_KEYS];
};

struct rommodAmmoCfgRow {
    int type;
    int max;
};

// ---- the request's state -----------------------------------------------------------------
extern int s_active;
extern char s_name[64];
extern u32 s_baseRomSize;
extern u8 s_baseSha1[20];
extern int s_baseSha1Have;
extern char s_baseSha1Text[41]; // the digits read, for the refusal line
extern char s_modRegion[32];
extern int s_importerVersion;
extern int s_importerVersionHave;
extern std::vector<u8> s_romImg; // packed mod image (16 spare bytes)
extern u32 s_romSize;
extern int s_romSizeHave;
extern std::vector<rommodFileRow> s_files;
extern std::vector<rommodSideRow> s_sidecars;
extern u32 s_sideTotal;
extern char s_sidePath[1024];
extern std::vector<u8> s_sideImg;
extern std::vector<rommodRedirect> s_redirects;
extern std::vector<u32> s_texWords;
extern int s_texCount;
extern int s_texHave; // a "textures" section was read
extern u32 s_texBandOff, s_texBandSize, s_texReserve;
extern char s_texBandFile[256];
extern rommodModelTable s_propTbl, s_chrTbl;
extern int s_propLimit; // -1 when not given
extern unsigned s_castBufReq, s_itemBufReq;
extern std::vector<rommodLevelRow> s_levels;
extern std::vector<std::array<double, ROMMOD_FOG_FIELDS>> s_fog;
extern int s_fogVanillaRows;
extern int s_fogHave;
extern std::vector<s32> s_bodies, s_maleHeads, s_femaleHeads; // each ended by -1; empty: none
extern std::vector<rommodMemRow> s_mem;
extern std::array<std::string, ROMMOD_SETUP_SLOTS> s_setupNames; // empty: no name
extern int s_setupCount;
extern std::vector<rommodWeaponCfgRow> s_weaponCfg;
extern std::vector<rommodAmmoCfgRow> s_ammoCfg;
extern f32 s_rommodDamage;
extern s32 s_rommodAmmoPickup[ROMMOD_AMMO_TYPES];
extern char s_rommodAmmoPickupSet[ROMMOD_AMMO_TYPES];
extern int s_rommodUnlocksAll;
// Root keys the manifest held, for the swap's classification.
extern int s_keysBeyondFiles;

// ---- the manifest parse ----------------------------------------------------------------------
struct jval;
// Reads the manifest text (zero byte at text[len]) at `path` into the state; 1 when it was
// accepted, 0 when refused (the reason logged).
int rommodParseManifest(const char* path, const char* text, size_t len);
extern int s_badLogged;
extern char s_fld[96];
void rommodRefuse(const char* field, const jval* v, const char* why);
int rommodNum(const jval* v, const char* field, double lo, double hi, int integral, double* out);
int rommodU32(const jval* v, const char* field, double hi, u32* out);
int rommodInt(const jval* v, const char* field, int lo, int hi, int* out);
int rommodF32(const jval* v, f32* out, const char* field);
int rommodShortStr(const jval* v, int maxlen, const char* field);
int rommodSafeRelPath(const jval* v, const char* field);
