// The active mod applied: its area in the cartridge window (texture band copy, packed image,
// sidecar data, swap arena), the cartridge-read queries, the file-table patches and the
// overrides other subsystems query.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "base/system.h"
#include "boot/main.h"
#include "fileentry.h"
#include "game/file/ob.h"
#include "game/main/boss.h"
#include "game/chr/chr_tables.h"
#include "game/model/modelfile.h"
#include "game/player/hand_model.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/fog.h"
#include "game/stage/levelinfo.h"
#include "game/tex/texpool.h"
#include "mods/rommod.h"
#include "mods/rommod_apply.h"
#include "mods/rommod_state.h"
#include "region.h"
#include "video/video.h"
#include "weak_refs.h"

// Copies a prepared mod into the cartridge window, then points the game's own tables at it.
// rommodReserveSize comes first because it fixes the arena size that rommodLoadExtension uses to
// lay out the area; the load sets the base addresses, and rommodPatchTable turns them into file,
// texture and model rows. The parsed mod arrives through shared state such as s_files, s_romImg
// and s_propTbl. What the patches hand to the game by pointer is held in static lists, since the
// game may use it after the mod's state is reset. The remaining functions answer queries from that
// state and fall back to the vanilla value.
uintptr_t s_romBase = 0;
// Zero until sidecar data has been placed; patchSidecarRows then counts its rows as ignored.
uintptr_t s_sideBase = 0;
// Start of the texture band copy, which lies before the packed image. Zero makes patchTextures
// leave the vanilla table in place.
uintptr_t s_texBase = 0;
// Set once the mod's texture table is really installed, so a refused band leaves rommodTextureCap
// at the vanilla limit.
int s_texTableLive = 0;
int s_patched = 0;
// File-table rows as they were before the first file patch touched them, at most one entry per
// index. rommodResetApplied leaves this list alone.
std::vector<rommodSnap> s_snap;
u32 s_arenaSize = 0;
// Keeps the arena decision to the first rommodReserveSize call; a mod list that changes later does
// not alter the size.
int s_arenaDecided = 0;
// First address after the mod's data, or the start of the area when no mod is active; zero without
// an arena.
uintptr_t s_arenaBase = 0;
// Result of the last rommodReserveSize call, arena included, and what rommodCartExtent reports.
u32 s_cartExtra = 0;

namespace {

constexpr u32 kArenaBytes = 0x1000000; // 16 MiB
// This default and the next are also floors: a mod's request counts when it is larger, and a
// smaller one is ignored.
constexpr u32 kCastBufDefault = 0x25000;
constexpr u32 kItemBufDefault = 0x23000;
constexpr u32 kPermanentExtra = 0x10000;

// Cartridge window addresses are used directly as host addresses, so the window must already be
// mapped and writable at that same address.
u8* hostAt(uintptr_t cartAddr) {
    return reinterpret_cast<u8*>(cartAddr);
}

// Rounds up to a multiple of 64: 0x25001 becomes 0x25040, while 0x25040 stays as it is.
u32 roundUp64(u32 v) {
    return (v + 63) & ~63u;
}

bool originalConsolePreset() {
    return videoPresetIsActive(1) != 0;
}

// Points file rows at the packed image, where each offset counts from s_romBase, so the image must
// be placed first. Indices below 1 or past the table's end are counted in `outside` and skipped.
void patchFileRows(int* applied, int* outside) {
    for (const rommodFileRow& f : s_files) {
        const int ti = f.table_index;
        if (ti < 1 || ti > file_entry_max - 1) {
            ++*outside;
            continue;
        }
        fileentry& fe = file_resource_table[ti];
        // A row patched a second time already holds mod values. Looking for an earlier entry keeps
        // the first recorded values from being replaced by those.
        const bool recorded =
            std::any_of(s_snap.begin(), s_snap.end(), [&](const rommodSnap& s) { return s.ti == ti; });
        if (!recorded && s_snap.size() < 1024) {
            s_snap.push_back({ti, fe.hw_address, resource_lookup_data_array[ti].rom_size, fe.filename});
        }
        const u64 addr = static_cast<u64>(s_romBase) + f.off;
        fe.hw_address = addr == 0 ? 0 : static_cast<u32>(addr);
        resource_lookup_data_array[ti].rom_size = f.size;
        // Without a rename the row keeps its present filename and changes just its address and
        // size.
        if (f.rename) {
            fe.filename = rommodKeepName(*f.rename);
        }
        ++*applied;
    }
}

// Runs after patchFileRows, so where both name the same index the sidecar's address and size win.
// Offsets count from s_sideBase.
void patchSidecarRows(int* applied, int* outside, int* headers) {
    for (const rommodSideRow& s : s_sidecars) {
        const int ti = s.table_index;
        if (ti < 1 || ti > file_entry_max - 1 || s_sideBase == 0) {
            ++*outside;
            continue;
        }
        fileentry& fe = file_resource_table[ti];
        fe.hw_address = static_cast<u32>(s_sideBase + s.offset);
        resource_lookup_data_array[ti].rom_size = s.size;
        if (s.rename) {
            fe.filename = rommodKeepName(*s.rename);
        }
        ++*applied;
        // Negative switch or texture counts mean the sidecar brings none. The header slot may also
        // be null, and in both cases the header keeps its counts while the file row is still
        // patched.
        if (s.ns >= 0 && s.nt >= 0 && ti < ROMMOD_HEADER_SLOTS && rommod_header_slot[ti]) {
            rommod_header_slot[ti]->numSwitches = static_cast<s16>(s.ns);
            rommod_header_slot[ti]->numtextures = static_cast<s16>(s.nt);
            ++*headers;
        }
    }
}

// The mod's texture table: each word adds its 23-bit size to a running offset from the image
// segment start; the table stays live for the rest of the run.
void patchTextures() {
    if (s_texCount == 0 || s_texBase == 0) {
        return;
    }
    const u64 segStart = texImageSegmentStart();
    // The declared count is cut to the words really present, so the loops below cannot read past
    // s_texWords.
    const int count = std::min(s_texCount, static_cast<int>(s_texWords.size()));
    u64 sum = 0;
    for (int i = 0; i < count; i++) {
        // The low 23 bits are the size and the top byte is carried into the table row unchanged.
        // This sum tells how far the running offset will get before any row is built.
        sum += s_texWords[static_cast<size_t>(i)] & 0x7FFFFF;
    }
    // Unsigned, so it wraps when the band lies below the segment start; the first half of the next
    // test rejects that case before the wrapped value can count.
    const u64 delta = static_cast<u64>(s_texBase) - segStart;
    // Offsets are 24 bits wide: a band or a running offset past that would wrap into the
    // surface class bits.
    if (s_texBase < segStart || delta + std::max<u64>(s_texBandSize, sum) > 0xFFFFFF) {
        sysLogPrintf(
            LOG_ERROR,
            "rommod: texture band copy out of 24-bit reach (delta 0x%X + 0x%X); keeping vanilla textures",
            static_cast<u32>(delta), s_texBandSize);
        return;
    }
    // At least one row follows the last texture. Those rows repeat the end offset: with delta
    // 0x1000 and sizes 0x200 and 0x80, the rows hold 0x1000, 0x1200, 0x1280, 0x1280 and so on.
    const int rows = std::max(4097, count + 1);
    // Owns each installed table. A later swap adds another one, and the earlier ones stay
    // allocated for readers that still hold a pointer.
    static std::vector<std::unique_ptr<image_entry[]>> s_tables;
    std::unique_ptr<image_entry[]> table(new (std::nothrow) image_entry[static_cast<size_t>(rows)]());
    if (!table) {
        sysLogPrintf(LOG_ERROR, "rommod: out of memory for the texture table; keeping vanilla textures");
        return;
    }
    // The offset starts at the band's distance from the segment start, so rows stay relative to
    // that segment although the data lies in the mod area.
    u32 o = static_cast<u32>(delta);
    for (int i = 0; i < rows; i++) {
        if (i < count) {
            const u32 word = s_texWords[static_cast<size_t>(i)];
            table[i] = {o | (word & 0xFF000000u), 0};
            o += word & 0x7FFFFF;
        } else {
            table[i] = {o, 0};
        }
    }
    s_texTableLive = 1;
    texSetTextureTable(table.get(), rows);
    s_tables.push_back(std::move(table));
    sysLogPrintf(LOG_INFO, "rommod: texture table patched (%d textures, band copy at 0x%llX, delta 0x%X)",
                 count, static_cast<unsigned long long>(s_texBase), static_cast<u32>(delta));
}

// Rebuilt model tables and their headers stay in use for the rest of the run.
std::vector<std::unique_ptr<ModelFileHeader>> s_keptHeaders;
std::vector<std::unique_ptr<ItemModelFileRecord[]>> s_keptProps;
std::vector<std::unique_ptr<ChrModelFileRecord[]>> s_keptChrs;

// Maps each vanilla skeleton id, first row first, to that row's header's skeleton.
template <class Row> rommodSkelMap mapSkeletons(const rommodModelTable& t, const Row* rows, int limit) {
    rommodSkelMap map{};
    const int n = std::min(limit, static_cast<int>(t.vanSkel.size()));
    // Stops at the closing row, whose header is null, as well as at the limit. That allows a
    // caller without a row count to pass a generous bound.
    for (int i = 0; rows && i < n && rows[i].header; i++) {
        const u32 id = t.vanSkel[static_cast<size_t>(i)];
        // The first row with an id decides its skeleton. Ids 5, 7, 5 give two pairs, from rows 0
        // and 1; distinct ids past the 64th are left out and later count as unmapped.
        if (map.n < 64 && std::find(map.con, map.con + map.n, id) == map.con + map.n) {
            map.con[map.n] = id;
            map.pc[map.n] = rows[i].header->Skeleton;
            map.n++;
        }
    }
    return map;
}

// Headers for every mod row into `rows` (count + 1 zeroed rows); false when out of memory.
template <class Row>
bool fillRows(const rommodModelTable& t, const rommodSkelMap& map, Row* rows, int* unmapped,
              std::vector<std::unique_ptr<ModelFileHeader>>* made) {
    for (int i = 0; i < t.count(); i++) {
        const rommodModelRow& r = t.rows[static_cast<size_t>(i)];
        // Ownership stays in `made` while the row gets a bare pointer. A failure halfway can
        // therefore drop everything, as the callers have not yet published the table.
        std::unique_ptr<ModelFileHeader> h(rommodMakeHeader(&r, &map, unmapped));
        if (!h) {
            return false;
        }
        rows[i].header = h.get();
        rows[i].filename = rommodKeepName(r.name);
        rows[i].scale = r.scale;
        if constexpr (std::is_same_v<Row, ChrModelFileRecord>) {
            rows[i].pov = r.pov;
            rows[i].isMale = static_cast<u8>(r.male);
            rows[i].hasHead = static_cast<u8>(r.head);
        }
        made->push_back(std::move(h));
    }
    // The closing row's null header ends walks such as the one in mapSkeletons; this is why the
    // caller allocates one row more than the mod has.
    rows[t.count()].header = nullptr;
    rows[t.count()].scale = 1.0f;
    return true;
}

// Must run before a rebuilt table is published, or its header pointers would dangle when the
// caller's vector goes out of scope.
void keepHeaders(std::vector<std::unique_ptr<ModelFileHeader>>* made) {
    for (auto& h : *made) {
        s_keptHeaders.push_back(std::move(h));
    }
}

// Rows are matched by stage number up to the closing row of LEVELID_MAX.
void patchLevels() {
    if (s_levels.empty()) {
        return;
    }
    int matched = 0;
    for (const rommodLevelRow& r : s_levels) {
        // The id is compared before the end test, so the closing row can itself be matched. A
        // stage without a row changes nothing and shows up as a lower matched count in the log.
        for (levelentry& e : levelinfotable) {
            if (e.levelID == r.level) {
                e.bg_seg_filename = rommodKeepName(r.bg);
                e.bg_stan_filename = rommodKeepName(r.stan);
                e.levelscale = r.scale;
                e.visibility = r.vis;
                e.unknownfloat = r.unk;
                matched++;
                break;
            }
            if (e.levelID == LEVELID_MAX) {
                break;
            }
        }
    }
    sysLogPrintf(LOG_INFO, "rommod: level table patched (%d/%d rows)", matched,
                 static_cast<int>(s_levels.size()));
}

void patchSetupNames() {
    if (s_setupCount == 0) {
        return;
    }
    for (int i = 0; i < ROMMOD_SETUP_SLOTS; i++) {
        const std::string& n = s_setupNames[static_cast<size_t>(i)];
        // An empty name means the mod does not replace that slot, which keeps its current pointer.
        if (!n.empty()) {
            setup_text_pointers[i] = rommodKeepName(n);
        }
    }
    sysLogPrintf(LOG_INFO, "rommod: setup names patched (%d slots)", s_setupCount);
}

// Integer fields are truncated toward zero into their widths; the rest are written as f32.
void writeFogRow(EnvironmentRecord& r, const std::array<double, ROMMOD_FOG_FIELDS>& v) {
    const auto f = [&](int i) { return static_cast<f32>(v[static_cast<size_t>(i)]); };
    // Going through s64 keeps negative values defined, since converting a negative double straight
    // to an unsigned type is undefined. Thus -1.0 becomes 0xFFFFFFFF, and a colour of 255.9
    // becomes 255.
    const auto u = [&](int i) { return static_cast<u32>(static_cast<s64>(v[static_cast<size_t>(i)])); };
    const auto s = [&](int i) { return static_cast<s32>(static_cast<s64>(v[static_cast<size_t>(i)])); };
    r.Id = u(0);
    r.Visibility.BlendMultiplier = f(1);
    r.Visibility.FarFog = f(2);
    r.Visibility.Nfd.NearFog = f(3);
    r.Visibility.Nfd.MaxVisRange = f(4);
    r.Visibility.Nfd.MaxObfuscationRange = f(5);
    r.Visibility.MinVisrange = f(6);
    r.Visibility.Intensity = u(7);
    r.Fog.DifferenceFromFarIntensity = s(8);
    r.Fog.FarIntensity = s(9);
    r.Sky.Red = static_cast<u8>(u(10));
    r.Sky.Green = static_cast<u8>(u(11));
    r.Sky.Blue = static_cast<u8>(u(12));
    r.Sky.Clouds = static_cast<u8>(u(13));
    r.Sky.CloudRepeat = f(14);
    r.Sky.SkyImageId = static_cast<s16>(s(15));
    r.Sky.CloudRed = f(16);
    r.Sky.CloudGreen = f(17);
    r.Sky.CloudBlue = f(18);
    r.Sky.IsWater = static_cast<u8>(u(19));
    r.Sky.WaterRepeat = f(20);
    r.Sky.WaterImageId = static_cast<s16>(s(21));
    r.Sky.WaterRed = f(22);
    r.Sky.WaterGreen = f(23);
    r.Sky.WaterBlue = f(24);
    r.Sky.WaterConcavity = f(25);
}

// Overwrites the game's table in place instead of swapping a pointer, so the mod's rows must fit
// in it. A shorter mod table replaces the leading rows and leaves the rest.
void patchFog() {
    if (s_fog.empty()) {
        return;
    }
    if (g_region.pal) {
        sysLogPrintf(LOG_WARNING, "rommod: mod fog tables are NTSC-layout; keeping vanilla fog on PAL");
        return;
    }
    const int rows = static_cast<int>(s_fog.size());
    if (rows > s_fogVanillaRows || rows > kFogTableRows) {
        sysLogPrintf(LOG_ERROR, "rommod: mod fog table has %d rows, vanilla %d; keeping vanilla fog", rows,
                     s_fogVanillaRows);
        return;
    }
    for (int i = 0; i < rows; i++) {
        writeFogRow(fog_tables[i], s_fog[static_cast<size_t>(i)]);
    }
    sysLogPrintf(LOG_INFO, "rommod: fog table patched (%d rows)", rows);
}

// Besides logging, this writes the item buffer sizes the game reads. The cast buffer is not stored
// here; rommodCastBufSize works out the same rounded figure when asked.
void logBuffers() {
    if (s_castBufReq > kCastBufDefault) {
        const u32 c = roundUp64(s_castBufReq);
        sysLogPrintf(LOG_INFO, "rommod: cast-screen model buffer raised 0x%X -> 0x%X", kCastBufDefault, c);
        // The stage allocation is the cast buffer plus 0x60000, which with the default 0x25000
        // gives the 0x85000 in the message.
        sysLogPrintf(LOG_INFO, "rommod: logo/cast stage allocation raised 0x85000 -> 0x%X", c + 0x60000);
    }
    if (s_itemBufReq > kItemBufDefault) {
        const u32 w = roundUp64(s_itemBufReq);
        sysLogPrintf(LOG_INFO, "rommod: tolvview/weapon model buffer raised 0x%X -> 0x%X", kItemBufDefault,
                     w);
        size_item_buffer[0] = w;
        size_item_buffer[1] = w;
    }
}

// Edits the game's weapon and ammo records in place. Fields without their `have` flag keep the
// current value, so a mod may change a single figure of a weapon.
void patchWeapons() {
    int weapons = 0;
    for (const rommodWeaponCfgRow& r : s_weaponCfg) {
        // The range is checked before the lookup, and the lookup may still give null; such rows
        // are skipped and not counted.
        if (r.item < 0 || r.item >= kItemStatsCount) {
            continue;
        }
        WeaponStats* ws = get_ptr_item_statistics(r.item);
        if (!ws) {
            continue;
        }
        const auto has = [&](int k) { return r.have[k] != 0; };
        const auto val = [&](int k) { return r.val[k]; };
        if (has(WCFG_MAGSIZE))
            ws->MagSize = static_cast<s16>(val(WCFG_MAGSIZE));
        if (has(WCFG_AUTOFIRINGRATE))
            ws->AutomaticFiringRate = static_cast<u8>(val(WCFG_AUTOFIRINGRATE));
        if (has(WCFG_SINGLEFIRINGRATE))
            ws->SingleFiringRate = static_cast<s8>(val(WCFG_SINGLEFIRINGRATE));
        if (has(WCFG_OBJECTSSHOOTTHROUGH))
            ws->ObjectsShootThrough = static_cast<u8>(val(WCFG_OBJECTSSHOOTTHROUGH));
        if (has(WCFG_DESTRUCTIONAMOUNT))
            ws->DestructionAmount = val(WCFG_DESTRUCTIONAMOUNT);
        if (has(WCFG_INACCURACY))
            ws->Inaccuracy = val(WCFG_INACCURACY);
        if (has(WCFG_ZOOM))
            ws->Zoom = val(WCFG_ZOOM);
        if (has(WCFG_CROSSHAIRSPEED))
            ws->CrosshairSpeed = val(WCFG_CROSSHAIRSPEED);
        if (has(WCFG_AIMLOCKSPEED))
            ws->AimLockSpeed = val(WCFG_AIMLOCKSPEED);
        if (has(WCFG_SWAY))
            ws->Sway = val(WCFG_SWAY);
        if (has(WCFG_FORCEOFIMPACT))
            ws->ForceOfImpact = val(WCFG_FORCEOFIMPACT);
        if (has(WCFG_AMMOTYPE))
            ws->AmmoType = static_cast<s32>(val(WCFG_AMMOTYPE));
        weapons++;
    }
    int ammos = 0;
    for (const rommodAmmoCfgRow& r : s_ammoCfg) {
        if (r.type < 0 || r.type >= kAmmoTypes) {
            continue;
        }
        ammo_related[r.type].MaxAmmo = static_cast<u32>(r.max);
        ammos++;
    }
    if (weapons > 0 || ammos > 0) {
        sysLogPrintf(LOG_INFO, "rommod: modconfig applied (%d weapon, %d ammo override(s))", weapons, ammos);
    }
}

// The game keeps the lists for the rest of the run, past a reset of the mod's state.
s32* keepList(const std::vector<s32>& v) {
    // When this vector grows it moves the owning pointers, not the arrays, so lists already handed
    // to the game keep their addresses.
    static std::vector<std::unique_ptr<s32[]>> s_lists;
    auto copy = std::make_unique<s32[]>(v.size());
    std::copy(v.begin(), v.end(), copy.get());
    s_lists.push_back(std::move(copy));
    return s_lists.back().get();
}

// Each list is replaced on its own; one the mod leaves empty keeps the game's current list.
void patchHeadLists() {
    if (s_bodies.empty() && s_maleHeads.empty() && s_femaleHeads.empty()) {
        return;
    }
    if (!s_bodies.empty())
        list_of_bodies = keepList(s_bodies);
    if (!s_maleHeads.empty())
        random_male_heads = keepList(s_maleHeads);
    if (!s_femaleHeads.empty())
        random_female_heads = keepList(s_femaleHeads);
    sysLogPrintf(LOG_INFO, "rommod: body/head lists replaced");
}

// Each row gives the tokens of the first table row with its id (rows up to the id-0 row).
void patchMemoryTokens() {
    if (s_mem.empty()) {
        return;
    }
    int matched = 0;
    for (const rommodMemRow& r : s_mem) {
        for (memallocstringentry& e : memallocstringtable) {
            // Tested before the end check, so a mod row with id 0 reaches the closing row too.
            if (e.stage == r.id) {
                e.string = rommodKeepName(r.tokens);
                matched++;
                break;
            }
            if (e.stage == 0) {
                break;
            }
        }
    }
    sysLogPrintf(LOG_INFO, "rommod: memory tokens patched (%d/%d rows)", matched,
                 static_cast<int>(s_mem.size()));
}

// Unlocks are applied once here, so the preset is consulted at patch time. Damage and pickup
// amounts are merely logged; their query functions check the preset on each call.
void applyUnlocks() {
    if (s_rommodUnlocksAll == 1 && !originalConsolePreset()) {
        portAllUnlocked = 1;
        portAllUnlockedApply();
        sysLogPrintf(LOG_INFO, "rommod: modconfig 'unlocks' enabled (All unlocked)");
    }
    int pickups = 0;
    for (char set : s_rommodAmmoPickupSet) {
        pickups += set != 0;
    }
    if (s_rommodDamage != 1.0f || pickups > 0) {
        sysLogPrintf(LOG_INFO, "rommod: modconfig gameplay hooks (damage x%.2f, %d pickupqty override(s))",
                     static_cast<double>(s_rommodDamage), pickups);
    }
}

} // namespace

// Names a patch gives the file table live for the rest of the run (rows may keep pointing at
// them after the mod is gone), so each distinct text is kept once.
char* rommodKeepName(const std::string& name) {
    // The text lives in its own allocation, so a returned pointer stays valid as the list grows.
    // The search is linear and compares whole names.
    static std::vector<std::unique_ptr<char[]>> s_names;
    for (auto& n : s_names) {
        if (name == n.get()) {
            return n.get();
        }
    }
    auto copy = std::make_unique<char[]>(name.size() + 1);
    memcpy(copy.get(), name.c_str(), name.size() + 1);
    s_names.push_back(std::move(copy));
    return s_names.back().get();
}

// Clears the addresses and flags, which lets rommodPatchTable run again for the next mod. It
// restores no table, and the recorded rows, the arena and the reserved extent stay as they are.
void rommodResetApplied(void) {
    s_romBase = 0;
    s_sideBase = 0;
    s_texBase = 0;
    s_texTableLive = 0;
    s_patched = 0;
}

u32 rommodReserveSize(void) {
    static bool s_first = true;
    if (s_first) {
        s_first = false;
        // The environment is read once, before the arena decision below asks whether a swap is
        // pending.
        rommodSwapReadEnv();
    }
    if (!s_arenaDecided) {
        s_arenaDecided = 1;
        // An arena is reserved when a swap is pending or at least one mod is imported. A pending
        // swap settles it without scanning the list.
        s_arenaSize = rommodSwapIsPending() || rommodListRefresh() > 0 ? kArenaBytes : 0;
    }
    u64 size = s_arenaSize;
    if (s_active) {
        // Added in 64 bits so that large parts cannot wrap before the clamp below. These parts are
        // the ones rommodLoadExtension places.
        size += static_cast<u64>(s_romSize) + s_texReserve + s_sideTotal;
    }
    s_cartExtra = static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu));
    return s_cartExtra;
}

// Lays out the area as texture band copy, packed image, sidecars and then arena. With a reserve of
// 0x1000, an image of 0x4000 and sidecars of 0x200, the image starts at base + 0x1000, the
// sidecars at base + 0x5000 and the arena at base + 0x5200.
int rommodLoadExtension(u32 base) {
    uintptr_t at = base;
    if (!s_active) {
        s_arenaBase = s_arenaSize ? at : 0;
        return 0;
    }
    if (s_arenaSize) {
        s_arenaBase = at + s_texReserve + s_romSize + s_sideTotal;
    }
    if (s_texReserve != 0) {
        // Clears the whole reserve first, so whatever the band does not fill reads as zero.
        memset(hostAt(at), 0, s_texReserve);
        // Guards the subtraction below: a band offset past the image would wrap to a huge length.
        // The reserve is then still placed, filled with zeros.
        if (s_texBandOff < s_romSize) {
            // Takes up to 32 bytes after the band as well, within both the reserve and the image.
            // A band of 0x1000 with a reserve of 0x1010 copies at most 0x1010 bytes.
            const u64 n = std::min<u64>({static_cast<u64>(s_texBandSize) + 32, s_texReserve,
                                         static_cast<u64>(s_romSize) - s_texBandOff});
            memcpy(hostAt(at), s_romImg.data() + s_texBandOff, static_cast<size_t>(n));
        }
        s_texBase = at;
        at += s_texReserve;
    }
    if (s_romSize) {
        memcpy(hostAt(at), s_romImg.data(), s_romSize);
    }
    // The band copy and the image copy both read this buffer, so it is freed after them. Another
    // load needs the state filled again.
    s_romImg.clear();
    s_romImg.shrink_to_fit();
    s_romBase = at;
    if (s_sideTotal != 0 && !s_sideImg.empty()) {
        memcpy(hostAt(at + s_romSize), s_sideImg.data(), s_sideTotal);
        s_sideBase = at + s_romSize;
    }
    s_sideImg.clear();
    s_sideImg.shrink_to_fit();
    sysLogPrintf(LOG_INFO, "rommod: mod ROM at 0x%llX (+ sidecars 0x%X)",
                 static_cast<unsigned long long>(s_romBase), s_sideTotal);
    return 1;
}

u32 rommodCartExtent(void) {
    return s_cartExtra;
}

// Translates a read of vanilla data to its place in the mod image; 0 means no redirect applies.
// The first range that holds the entire read wins.
u32 rommodRedirectCartAddr(u32 srcPA, u32 size) {
    if (!s_active) {
        return 0;
    }
    for (const rommodRedirect& r : s_redirects) {
        const u32 v = 0x10000000u + r.vanOff;
        // The read must fit completely. For vanOff 0x1000 and size 0x200, reading 0x100 bytes at
        // 0x10001100 is redirected, but 0x101 bytes are not. The 64-bit sums keep an end near the
        // top of the address range from wrapping.
        if (v <= srcPA && static_cast<u64>(srcPA) + size <= static_cast<u64>(v) + r.size) {
            return static_cast<u32>(srcPA - v + static_cast<u32>(s_romBase) + r.modOff);
        }
    }
    return 0;
}

// Covers the packed image and the sidecars behind it. The band copy below s_romBase and the arena
// after the sidecars answer 0.
int rommodServesCartAddr(u32 srcPA) {
    return s_active && s_romBase != 0 && srcPA >= s_romBase &&
                   static_cast<u64>(srcPA) < static_cast<u64>(s_romBase) + s_romSize + s_sideTotal
               ? 1
               : 0;
}

// The mod's own parts without the arena, unlike rommodCartExtent.
u32 rommodTotalSize(void) {
    return s_active ? s_romSize + s_texReserve + s_sideTotal : 0;
}

u32 rommodTextureCount(void) {
    return static_cast<u32>(s_texCount);
}

u32 rommodRomBase(void) {
    return s_active ? static_cast<u32>(s_romBase) : 0;
}

// The caller owns the new header; null means out of memory. An id missing from the map borrows the
// first mapped skeleton and is counted in `unmapped`, so the model still gets one. The patch
// functions refuse an empty map beforehand.
ModelFileHeader* rommodMakeHeader(const rommodModelRow* row, const rommodSkelMap* map, int* unmapped) {
    auto* h = new (std::nothrow) ModelFileHeader();
    if (!h) {
        return nullptr;
    }
    const u32* at = std::find(map->con, map->con + map->n, row->sk);
    if (at != map->con + map->n) {
        h->Skeleton = map->pc[at - map->con];
    } else {
        h->Skeleton = map->n > 0 ? map->pc[0] : nullptr;
        ++*unmapped;
    }
    h->BoundingVolumeRadius = row->radius;
    h->numSwitches = static_cast<s16>(row->ns);
    h->numMatrices = static_cast<s16>(row->nm);
    h->numRecords = static_cast<s16>(row->nr);
    h->numtextures = static_cast<s16>(row->nt);
    return h;
}

// Builds the complete table aside and switches the game's pointer at the end, so each early return
// leaves the current props untouched.
void rommodPatchProps(void) {
    const rommodModelTable& t = s_propTbl;
    if (t.count() == 0) {
        return;
    }
    const rommodSkelMap map = mapSkeletons(t, PitemZ_entries, g_PitemZCount);
    if (map.n == 0) {
        sysLogPrintf(LOG_ERROR, "rommod: no prop skeletons mapped; keeping vanilla props");
        return;
    }
    std::unique_ptr<ItemModelFileRecord[]> rows(new (std::nothrow) ItemModelFileRecord[t.count() + 1]());
    std::vector<std::unique_ptr<ModelFileHeader>> made;
    int unmapped = 0;
    if (!rows || !fillRows(t, map, rows.get(), &unmapped, &made)) {
        sysLogPrintf(LOG_ERROR, "rommod: out of memory for the item table; keeping vanilla props");
        return;
    }
    // The closing row is part of g_PitemZCount, so a walk by count reaches it; fillRows leaves its
    // filename null.
    rows[t.count()].filename = rommodKeepName("");
    keepHeaders(&made);
    PitemZ_entries = rows.get();
    g_PitemZCount = t.count() + 1;
    s_keptProps.push_back(std::move(rows));
    sysLogPrintf(LOG_INFO, "rommod: item table rebuilt (%d props, %d skeletons mapped, %d unmapped)",
                 t.count(), map.n, unmapped);
}

// Works like rommodPatchProps, but there is no row count to update: the table's end is marked by
// the null header alone.
void rommodPatchChrs(void) {
    const rommodModelTable& t = s_chrTbl;
    if (t.count() == 0) {
        return;
    }
    // The 4096 is just an upper bound; the null header or the end of the mod's vanilla id list
    // stops the walk.
    const rommodSkelMap map = mapSkeletons(t, c_item_entries, 4096);
    if (map.n == 0) {
        sysLogPrintf(LOG_ERROR, "rommod: no chr skeletons mapped; keeping vanilla bodies");
        return;
    }
    std::unique_ptr<ChrModelFileRecord[]> rows(new (std::nothrow) ChrModelFileRecord[t.count() + 1]());
    std::vector<std::unique_ptr<ModelFileHeader>> made;
    int unmapped = 0;
    if (!rows || !fillRows(t, map, rows.get(), &unmapped, &made)) {
        sysLogPrintf(LOG_ERROR, "rommod: out of memory for the guard list; keeping vanilla bodies");
        return;
    }
    keepHeaders(&made);
    c_item_entries = rows.get();
    s_keptChrs.push_back(std::move(rows));
    sysLogPrintf(LOG_INFO, "rommod: guard list rebuilt (%d bodies/heads, %d skeletons mapped, %d unmapped)",
                 t.count(), map.n, unmapped);
}

// Needs the addresses set by rommodLoadExtension, and runs once until rommodResetApplied clears
// the flag. A step that cannot apply its table logs or returns, and the others still go ahead.
void rommodPatchTable(void) {
    if (!s_active || s_patched) {
        return;
    }
    s_patched = 1;
    int applied = 0;
    int outside = 0;
    patchFileRows(&applied, &outside);
    int headers = 0;
    patchSidecarRows(&applied, &outside, &headers);
    patchTextures();
    rommodPatchProps();
    rommodPatchChrs();
    patchLevels();
    patchSetupNames();
    patchFog();
    logBuffers();
    patchWeapons();
    applyUnlocks();
    patchMemoryTokens();
    patchHeadLists();
    if (outside > 0) {
        sysLogPrintf(LOG_WARNING, "rommod: %d row(s) outside the file table ignored", outside);
    }
    sysLogPrintf(LOG_INFO, "rommod: table patched (%d entries, %d model headers, for '%s')", applied, headers,
                 s_name);
}

// The preset is asked on each call, so switching it takes effect without patching again.
f32 rommodDamageGlobal(void) {
    return originalConsolePreset() ? 1.0f : s_rommodDamage;
}

s32 rommodAmmoPickupOverride(s32 ammotype) {
    // The range test comes first because ammotype indexes the array in the last test. -1 tells the
    // caller to use the game's own amount.
    if (ammotype < 0 || ammotype >= ROMMOD_AMMO_TYPES || originalConsolePreset() ||
        !s_rommodAmmoPickupSet[ammotype]) {
        return -1;
    }
    return s_rommodAmmoPickup[ammotype];
}

// Raises the limit and does not lower it: with a vanilla cap of 3000, a mod of 3500 textures gives
// 3500 and one of 2000 still gives 3000.
u32 rommodTextureCap(u32 vanillaCap) {
    if (s_texTableLive && static_cast<u32>(s_texCount) > vanillaCap) {
        return static_cast<u32>(s_texCount);
    }
    return vanillaCap;
}

u32 rommodCastBufSize(void) {
    return s_active && s_castBufReq > kCastBufDefault ? roundUp64(s_castBufReq) : kCastBufDefault;
}

u32 rommodItemBufSize(void) {
    return s_active && s_itemBufReq > kItemBufDefault ? roundUp64(s_itemBufReq) : kItemBufDefault;
}

u32 rommodPermanentExtra(void) {
    return s_active ? kPermanentExtra : 0;
}

// Reads the live table, so a patched row counts with the mod's size. An index below 1 or a size of
// zero means the file is absent.
int rommodFilePresent(const char* resname) {
    const s32 row = fileGetIndex(const_cast<char*>(resname));
    return row >= 1 && resource_lookup_data_array[row].rom_size != 0 ? 1 : 0;
}
