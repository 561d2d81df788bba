// The boot- and stage-time initialisers.
#include "game/stage/stage_init.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "PR/os.h"
#include "base/config.h"
#include "base/random.h"
#include "base/system.h"
#include "core/memp.h"
#include "core/token.h"
#include "game/chr/aisound.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrai.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrslots.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/title_matrices.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"
#include "game/model/modelfx.h"
#include "game/player/casings.h"
#include "game/player/player.h"
#include "game/player/tolvhead.h"
#include "game/player/tolvinv.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/prop/object_pools.h"
#include "game/prop/prop_limits.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/setup_place.h"
#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "cart/romfixups.h"
#include "core/romcopy.h"
#include "kernel/port_addr.h"

// Fills the tables and pools that other modules read: at boot from the permanent bank, and at each
// stage load from the stage bank. At boot the animation data has to be loaded and expanded before
// the firing and reaction tables are resolved, because resolving turns offsets into addresses
// inside that data and reads root frames from it. The body and head lists are counted before
// bodiesReset draws from them. Where an allocation fails, the pointer stays null and a length kept
// beside it becomes 0, so users see an empty pool.
u8* ptr_animation_table = nullptr;
u32 ptr_animation_table_size = 0;
u32 animationEntriesRomStart = 0;
s32 g_TexPoolBytes = 0;
u8* g_ScorchBuffer = nullptr;
s32 g_NumScorchEntries = 0;
u8* g_BulletImpactBuffer = nullptr;
s32 g_NumImpactEntries = 0;
u8* g_FlyingParticlesBuffer = nullptr;
s32 max_particles = 0;
s32 g_NumParticleEntries = 0;
s32 g_NumSmokeEntries = 0;
f32 flt_CODE_bss_80079E80 = 0.0f, flt_CODE_bss_80079E84 = 0.0f, flt_CODE_bss_80079E88 = 0.0f;
u8 g_CheatPlayerTextRelated[56] = {};

namespace {

constexpr s32 kAnimMsgCount = 8;
// The words at 8 and 16 hold offsets from the start of the animation data, so the table's base is
// added to them. The word at 0 is moved by animationEntriesRomStart instead.
constexpr u32 kAnimRecordWordAt8 = 8;
constexpr u32 kAnimRecordWordAt16 = 16;
constexpr u32 kAnimRecordBytes = 20; // what the cartridge record holds

OSMesgQueue animMsgQ;
OSMesg animMsgs[kAnimMsgCount];
// The animation buffer's three values (the model code's scratch pointer shares the first name).
namespace animbuffer {
void* D_80036414 = nullptr;
void* D_80036418 = nullptr;
s32 D_8003641C = 0;
} // namespace animbuffer

// A null list has length 0, and the negative end mark is not counted: {4, 7, -1} gives 2.
s32 listLength(const s32* list) {
    s32 n = 0;
    while (list && list[n] >= 0) {
        n++;
    }
    return n;
}

// Adds through a local copy, so `at` needs no alignment and the byte buffer is not read through a
// u32 pointer. The sum wraps at 32 bits.
void addTo(u8* at, u32 value) {
    u32 v;
    std::memcpy(&v, at, sizeof v);
    v += value;
    std::memcpy(at, &v, sizeof v);
}

// The four-byte room field of a decal pool's records, -1 for free.
void freeRooms(u8* buffer, s32 count, u32 bytes) {
    // The clear has to come first, since it would wipe the free marks written by the loop.
    std::memset(buffer, 0, static_cast<size_t>(count) * bytes);
    for (s32 i = 0; i < count; i++) {
        // Only the first two bytes of a record become 0xFFFF; the two after them stay 0 from the
        // clear.
        const s16 none = -1;
        std::memcpy(buffer + static_cast<size_t>(i) * bytes, &none, sizeof none);
    }
}

// T only types the result. The stride is `bytes`, as the caller gives it, not sizeof(T), and a
// failed allocation is handed back as null.
template <class T> T* zeroedSlots(s32 count, u32 bytes) {
    auto* p = static_cast<u8*>(mempAllocAlignedInBank(static_cast<u32>(count) * bytes, MEMPOOL_STAGE, 16));
    if (p) {
        std::memset(p, 0, static_cast<size_t>(count) * bytes);
    }
    return reinterpret_cast<T*>(p);
}

// A setting that is absent counts as off, and a value other than 0 turns it on.
bool qolExplosionLimit() {
    double v = 0.0;
    return configGetValue("Game.QoLExplosionLimit", &v) && v != 0.0;
}

} // namespace

// ---- boot ----

void reset_counter_rand_body_head(void) {
    // These counts are the divisors of the random picks in bodiesReset. A list that is empty or
    // null gives 0, which is tested there before dividing.
    num_bodies = listLength(list_of_bodies);
    num_male_heads = listLength(random_male_heads);
    num_female_heads = listLength(random_female_heads);
}

void casingsInit(void) {
    for (CasingRecord& c : g_Casings) {
        c = {};
    }
}

// Just stores the three values. The loader calls it before testing its allocation, so the buffer
// may be null.
void initAnimationsBuffer(void* buffer, void* queue, s32 value) {
    animbuffer::D_80036414 = buffer;
    animbuffer::D_80036418 = queue;
    animbuffer::D_8003641C = value;
}

namespace {

// `seen` marks the records already expanded (by byte offset), so one named by both tables or
// twice in one is changed once.
s32 expandEntries(u32* entries, std::vector<bool>& seen) {
    if (!entries) {
        return 0;
    }
    // Console addresses: the table's own, through the image window when it lies in the image.
    const u32 base = ptr_animation_table ? osVirtualToPhysical(ptr_animation_table) : 0;
    // Offsets of the records first met in this call; their first words are changed after the walk.
    std::vector<u32> fresh;
    s32 n = 0;
    // With base 0x1000, entry 0x40 becomes 0x1040, and the record 0x40 bytes into the data has
    // 0x1000 added to its words at 8 and 16.
    for (; entries[n] != 0; n++) {
        // An entry of 1 names no record and stays 1, but it still counts towards the result.
        if (entries[n] == 1) {
            continue;
        }
        const u32 offset = entries[n];
        const u32 addr = offset + base;
        // Comparing the offset first keeps the unsigned subtraction from wrapping. In a table of
        // 100 bytes offset 80 passes with exactly 20 bytes left, while 84 leaves 16 and fails.
        const bool inside = ptr_animation_table && offset <= ptr_animation_table_size &&
                            ptr_animation_table_size - offset >= kAnimRecordBytes && offset % 4 == 0;
        // Address 0 cannot be stored even for a record that lies inside the data, because a 0
        // entry marks the end of the table.
        if (addr == 0 || !inside) {
            sysLogPrintf(LOG_ERROR, "animation table broken at entry %d; the table ends there", n);
            entries[n] = 0;
            break;
        }
        // The entry is rewritten even when its record was seen before, since each entry needs its
        // own address; only the record's words must not be moved twice.
        entries[n] = addr;
        if (seen[offset]) {
            continue;
        }
        seen[offset] = true;
        fresh.push_back(offset);
        u8* record = ptr_animation_table + offset;
        addTo(record + kAnimRecordWordAt8, base);
        addTo(record + kAnimRecordWordAt16, base);
    }
    // Also reached after a broken entry, so the records accepted before it are completed.
    for (u32 offset : fresh) {
        addTo(ptr_animation_table + offset, animationEntriesRomStart);
    }
    return n;
}

} // namespace

// Starts with nothing marked as seen, so records are protected from a second change within this
// call only. Tables that share records must go through expandEntries with one common `seen`, as
// the loader does.
s32 expand_ani_table_entries(u32* entries) {
    std::vector<bool> seen(ptr_animation_table ? ptr_animation_table_size : 0);
    return expandEntries(entries, seen);
}

void alloc_load_expand_ani_table(void) {
    osCreateMesgQueue(&animMsgQ, animMsgs, kAnimMsgCount);
    // The comparison keeps the unsigned difference from wrapping; a segment without bytes gives
    // size 0 and no allocation.
    const u32 size = _animation_dataSegmentRomEnd > _animation_dataSegmentRomStart
                         ? _animation_dataSegmentRomEnd - _animation_dataSegmentRomStart
                         : 0;
    // Zeroed room past the end, so a record near it still reads as a whole animation record.
    const u32 room = size + sizeof(ModelAnimation);
    // The permanent bank is needed because the expanded entries and the resolved firing tables
    // keep addresses into this block across stages.
    ptr_animation_table =
        size > 0 ? static_cast<u8*>(mempAllocAlignedInBank(room, MEMPOOL_PERMANENT, 16)) : nullptr;
    // Records the real data size without the padding, so the range checks never accept a record
    // that starts in the padding.
    ptr_animation_table_size = ptr_animation_table ? size : 0;
    initAnimationsBuffer(ptr_animation_table, &animMsgQ, 0);
    u32* tables[2] = {reinterpret_cast<u32*>(animation_table_ptrs1),
                      reinterpret_cast<u32*>(animation_table_ptrs2)};
    // Without data the offsets have nothing to point into, so the first entry of each table
    // becomes 0 and later walks find the table empty.
    if (!ptr_animation_table) {
        for (u32* t : tables) {
            if (t[0] != 0) {
                sysLogPrintf(LOG_ERROR, "animation table: entries but no animation data; no animations");
                t[0] = 0;
            }
        }
        return;
    }
    // Clears the padding as well as the data area, and has to happen before the copy.
    std::memset(ptr_animation_table, 0, room);
    romCopy(ptr_animation_table,
            reinterpret_cast<void*>(static_cast<uintptr_t>(_animation_dataSegmentRomStart)), size);
    // Works on the entries while they are still offsets, so it must come before expandEntries
    // makes them addresses.
    romdataFixupAnimationData(ptr_animation_table, size, animation_table_ptrs1, animation_table_ptrs2);
    // Set before the expansion, which adds it to each record's first word.
    animationEntriesRomStart = _animation_entriesSegmentRomStart;
    // One set of marks serves both tables, so a record named in both is moved once.
    std::vector<bool> seen(size);
    expandEntries(tables[0], seen);
    expandEntries(tables[1], seen);
}

void initGameData(void) {
    frontendSetBootValues();
}

void init_player_gait_object(void) {
    player_gait_object_header.RootNode = &player_gait_hdr;
}

// Needs the animation data loaded already: initWeaponAnimGroups would otherwise reject the firing
// tables' records and cut the tables short.
void init_weapon_animation_groups_maybe(void) {
    set_vtxallocator(
        [](s32 count) { return static_cast<Vertex*>(get_ptr_allocated_block_for_vertices(count)); });
    initWeaponAnimGroups();
}

namespace {

// An animation whose root values can be read: one with frames and root descriptors.
bool hasRoot(const ModelAnimation* anim) {
    // Descriptors that begin where the bit stream begins take up no room, so there are none to
    // read.
    return anim != nullptr && anim->unk04 > 0 && anim->bitDescriptors != anim->bitStream;
}

// Each frame's root turn and translation in [first, end); none without root values.
template <class F> void forRootFrames(ModelAnimation* anim, s32 first, s32 end, F&& f) {
    // Returning without a call to `f` leaves the caller's sum at 0, as does an empty range. The
    // range is not compared with the animation's frame count, so callers pass one that fits.
    if (!hasRoot(anim)) {
        return;
    }
    for (s32 frame = first; frame < end; frame++) {
        coord16 t;
        const u16 turn = sub_GAME_7F06D2E4(0, 0, &g_GuardRootSkeleton, anim, frame, &t);
        f(turn, t);
    }
}

// A turn of 16384 comes to about 1.5708 radians, a quarter circle.
constexpr f32 kAngleToRadians = 9.58738e-5f; // 2 pi / 65536
constexpr f32 kTwoPi = 6.2831855f;

} // namespace

// Wrapping at 16 bits lets turns in opposite directions cancel: 0xFFF0 followed by 0x0020 sums to
// 0x0010.
u16 sub_GAME_7F0001F0(ModelAnimation* anim, s32 first, s32 end) {
    u16 sum = 0;
    forRootFrames(anim, first, end, [&sum](u16 turn, const coord16&) { sum = static_cast<u16>(sum + turn); });
    return sum;
}

f32 sub_GAME_7F000290(ModelAnimation* anim, s32 first, s32 end) {
    f32 sum = 0.0f;
    forRootFrames(anim, first, end, [&sum](u16, const coord16& t) { sum += static_cast<f32>(t.z); });
    return sum;
}

// On entry `anim` holds a byte offset and on return a pointer, so a table must be resolved once
// only; a second pass would take the addresses for offsets. Callers guard against that with a
// count that is negative until the table is done.
s32 initResolveAnimGroupTable(weapon_firing_animation_table* table) {
    s32 n = 0;
    for (; table != nullptr && table[n].anim != nullptr; n++) {
        weapon_firing_animation_table& row = table[n];
        const uintptr_t offset = reinterpret_cast<uintptr_t>(row.anim);
        // The same limits as in expandEntries: a multiple of 4 with 20 bytes left, the offset
        // compared before the subtraction so that it cannot wrap.
        if (!ptr_animation_table || offset % 4 != 0 || offset > ptr_animation_table_size ||
            ptr_animation_table_size - offset < kAnimRecordBytes) {
            sysLogPrintf(
                LOG_ERROR,
                "firing animations: record %d names no animation (offset 0x%lx); the table ends there", n,
                static_cast<unsigned long>(offset));
            // The null ends the table for later readers too, and the records before it stay
            // resolved.
            row.anim = nullptr;
            break;
        }
        row.anim = reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset);
        const f32 duration = row.unk04;
        if (duration > 0.0f) {
            // A duration of 12.7 sums frames 0 to 11, yet the total is divided by 12.7 below.
            const u16 sum = sub_GAME_7F0001F0(row.anim, 0, static_cast<s32>(std::floor(duration)));
            f32 turn = static_cast<f32>(sum) * kAngleToRadians;
            // The top bit marks a negative turn: 0xC000 is about 4.712 radians, and less a full
            // circle it becomes about -1.571.
            if (sum & 0x8000) {
                turn -= kTwoPi;
            }
            row.turn_angle_per_frame = turn / duration;
        } else {
            // A duration of 0 would divide by zero, and a negative one has no frames to sum.
            row.turn_angle_per_frame = 0.0f;
        }
    }
    return n;
}

// A group shared by several sectors or tables is resolved at its first meeting only, because its
// count is then 0 or more. Null groups are passed over.
void initResolveAnimGroups(anim_group_info** groups) {
    for (s32 k = 0; k < kFiringSectors; k++) {
        if (groups[k] != nullptr && groups[k]->len < 0) {
            groups[k]->len = initResolveAnimGroupTable(groups[k]->table);
        }
    }
}

namespace {

// The two entry types name their animation field differently; these overloads let one template
// fill both.
ModelAnimation*& animationOf(StruckAnim& e) {
    return e.struck_anim;
}
ModelAnimation*& animationOf(ExplosionAnim& e) {
    return e.anim;
}

} // namespace

// Ends at a null name, not at a null animation, so a name that finds nothing leaves a gap and the
// walk goes on. Names are kept, which lets a table be walked again with the same result.
template <class Entry> s32 initResolveAnimTable(Entry* entries) {
    s32 n = 0;
    for (; entries != nullptr && entries[n].name != nullptr; n++) {
        animationOf(entries[n]) = chrlvAnimByName(entries[n].name);
    }
    return n;
}
// The template's body is visible in this source only, so other callers link to these two
// instantiations. Another entry type needs its own line here and an animationOf overload.
template s32 initResolveAnimTable<StruckAnim>(StruckAnim* entries);
template s32 initResolveAnimTable<ExplosionAnim>(ExplosionAnim* entries);

void initWeaponAnimGroups(void) {
    for (anim_group_info** groups :
         {ptr_rifle_firing_animation_groups, ptr_pistol_firing_animation_groups,
          ptr_doubles_firing_animation_groups, ptr_crouched_rifle_firing_animation_groups,
          ptr_crouched_pistol_firing_animation_groups, ptr_crouched_doubles_firing_animation_groups}) {
        initResolveAnimGroups(groups);
    }
    // These two tables stand outside any group, so their counts carry the same negative mark for
    // not yet resolved.
    if (g_WalkFireAnimCount < 0) {
        g_WalkFireAnimCount = initResolveAnimGroupTable(g_WalkFireAnims);
    }
    if (g_RollFireAnimCount < 0) {
        g_RollFireAnimCount = initResolveAnimGroupTable(g_RollFireAnims);
    }
    // A negative hitpart ends the reaction table. The death and flinch lists of a row are marked
    // separately.
    for (ChrHitReaction* row = g_HitReactionTable; row->hitpart >= 0; row++) {
        if (row->deathAnimCount < 0) {
            row->deathAnimCount = initResolveAnimTable(row->deathAnims);
        }
        if (row->flinchAnimCount < 0) {
            row->flinchAnimCount = initResolveAnimTable(row->flinchAnims);
        }
    }
    // No count is kept for these two, so each call looks their names up again.
    initResolveAnimTable(death_stagger);
    initResolveAnimTable(D_8002E648);
    for (const MovementAnimSpeed& s : g_MovementAnimSpeeds) {
        ModelAnimation* anim = chrlvAnimByName(s.name);
        // A missing animation counts as 0 frames, and the test also avoids dividing by zero. With
        // 30 frames and a z sum of 600 the average is 600 x 0.1 / 30 = 2.
        const s32 frames = anim != nullptr ? anim->unk04 : 0;
        *s.average = frames < 2 ? 0.0f : sub_GAME_7F000290(anim, 0, frames) * 0.1f / static_cast<f32>(frames);
    }
}

// ---- stage load ----

void set_mt_tex_alloc(void) {
    g_TexCacheCount = 0;
    const char* token = tokenFind(1, "-mt");
    if (token) {
        char* end = nullptr;
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so a value of 512 or 0x200
        // both give 524288 bytes.
        const long long kib = std::strtoll(token, &end, 0);
        const u32 room = mempGetBankSizeLeft(MEMPOOL_STAGE);
        // Text without digits, a value of 0 or less, or more KiB than the stage bank has left
        // keeps the size already in force, which may come from an earlier stage.
        if (end == token || kib <= 0 || kib > static_cast<long long>(room / 1024)) {
            sysLogPrintf(LOG_WARNING, "-mt%s: not a texture pool the stage bank can hold; keeping %d bytes",
                         token, g_TexPoolBytes);
        } else {
            g_TexPoolBytes = static_cast<s32>(kib * 1024);
        }
    }
    u8* buffer =
        g_TexPoolBytes > 0
            ? static_cast<u8*>(mempAllocAlignedInBank(static_cast<u32>(g_TexPoolBytes), MEMPOOL_STAGE, 16))
            : nullptr;
    // The size handed on follows the buffer: when there is none, the pool is set up with 0 bytes,
    // while g_TexPoolBytes keeps the wanted size for the next stage.
    const s32 size = buffer ? g_TexPoolBytes : 0;
    texInitPool(&ptr_texture_alloc_start, buffer, size);
    if (const char* trace = std::getenv("QF_D85TEX"); trace && *trace) {
        std::fprintf(stderr, "D85TEX stage=%d texpool bytes=%d (-mt token %s) range=[%p..%p)\n",
                     lvlGetCurrentStageToLoad(), size, token ? "present" : "ABSENT",
                     static_cast<void*>(buffer), static_cast<void*>(buffer ? buffer + size : nullptr));
    }
}

void init_menus_or_reset(void) {
    menuTitleStageReset();
    alloc_intro_matrices();
}

void init_load_objpos_table(void) {
    difficulty = 1.0f;
    g_ActivePropsHead = nullptr;
    g_ActivePropsTail = nullptr;
    g_OnScreenPropCount = 0;
    g_OnScreenPropList[0] = nullptr;
    // Pointing at the array's first slot, which is null, means that nothing is on screen.
    g_LastOnScreenProp = g_OnScreenPropList;
    // The free list runs in index order; the last record in use ends it.
    const s32 count = g_MaxProps < kPropPoolLen ? g_MaxProps : kPropPoolLen;
    // A free record's `prev` serves as its link to the next free one: with 3 records, 0 leads to
    // 1, 1 to 2, and 2 to null. Other fields are not touched here.
    for (s32 i = 0; i < count; i++) {
        g_Props[i].prev = i + 1 < count ? &g_Props[i + 1] : nullptr;
    }
    g_FreeProps = count > 0 ? &g_Props[0] : nullptr;
    alloc_lookup_buffers();
}

void reinit_between_menus(void) {
    g_MonitorAnimController = g_InitialMonitorAnimController;
    g_UnknownAnimController = g_InitialUnknownAnimController;
    initialize_proxy_mine_table();
    alarm_timer = 0;
    // The sound pointer is only dropped; no sound is stopped here.
    ptr_alarm_sfx = nullptr;
    activate_gas_sound_timer = 0;
    toxic_gas_sound_timer = 0.0f;
    gasLeakTimer = 0.0f;
    ptr_gas_sound = nullptr;
    clock_time = 0.0f;
    clock_enable = 1;
    gasLeakSource = {};
    gasTimeToFullOpacity = 0.0f;
    gasDoesDamageFlag = 0;
    D_80030ADC = 0;
    clock_drawn_flag = 1; // the countdown is hidden until the AI shows it
    for (WeaponObjRecord& w : g_WeaponSlots) {
        w = {};
    }
    g_NextWeaponSlot = 0;
    for (HatRecord& h : g_HatSlots) {
        h = {};
    }
    g_NextHatSlot = 0;
    for (AmmoCrateRecord& c : g_AmmoCrates) {
        c = {};
    }
    for (Projectile& p : g_Projectiles) {
        p = {};
        // Set after the clear, which would otherwise leave the flag off and the slot looking used.
        p.flags = PROJECTILEFLAG_FREE;
    }
    for (Embedment& e : g_Embedments) {
        e = {};
        e.flags = EMBEDMENT_FREE;
    }
    // The heads of the setup's link lists are emptied so that a new stage does not follow links
    // from the last one.
    g_LevelLoadPropSwitch = nullptr;
    g_LevelLoadPropLockDoor = nullptr;
    g_LevelLoadPropSafeItem = nullptr;
    F_80030B14 = F_80030B18 = F_80030B24 = 1.0f;
    g_AutogunPendingDamageTick = g_AutogunDamageScalar = g_SoloAmmoMultiplier = 1.0f;
}

void initialize_proxy_mine_table(void) {
    std::fill(std::begin(proxy_mine_table), std::end(proxy_mine_table), nullptr);
}

void init_sound_effects_registers(void) {
    for (sfxRecord& s : sfx_related) {
        // Only the state pointer is cleared; the other fields of a record keep their values.
        s.state = nullptr;
    }
}

void init_guards(void) {
    // The tick's rate, debug values and trace slots; the last stage's characters and their
    // models are gone with its bank.
    chrTickResetForStage();
    set_show_patrols_flag(0);
    player1_guardID = kChrFirstNumber;
    // Pointer and count are emptied together, so loops over the slots do nothing until
    // alloc_init_GUARDdata_entries makes the new ones.
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    init_obj_register_difficulty_vals();
}

void alloc_init_GUARDdata_entries(s32 count) {
    // The spare slots come on top of the setup's guards: with the 10 spares, 20 guards make 30
    // slots.
    g_NumChrSlots = count + kChrSpareSlots;
    g_ChrSlots = static_cast<ChrRecord*>(
        mempAllocAlignedInBank(static_cast<u32>(g_NumChrSlots) * sizeof(ChrRecord), MEMPOOL_STAGE, 16));
    for (s32 i = 0; g_ChrSlots && i < g_NumChrSlots; i++) {
        // A null model marks the slot free. Nothing else in the record is initialised here, so
        // whoever claims a slot has to fill it.
        g_ChrSlots[i].model = nullptr;
    }
    if (!g_ChrSlots) {
        g_NumChrSlots = 0;
    }
}

void bodiesReset(s32 /*stage*/) {
    const s32 rows = c_item_entries ? chrModelRowsInUse(0x7FFF) : 0;
    for (s32 i = 0; i < rows; i++) {
        // The header stays in place; the null root is what makes the model load again at its next
        // use.
        c_item_entries[i].header->RootNode = nullptr;
    }
    // The remainder lies between 0 and num_bodies - 1. Each list that is not empty takes one
    // random number, in the order body, male head, female head, so changing the order or the lists
    // shifts the later random values.
    current_random_body =
        num_bodies > 0 ? static_cast<s32>(randomGetNext() % static_cast<u32>(num_bodies)) : 0;
    current_random_male_head =
        num_male_heads > 0 ? static_cast<s32>(randomGetNext() % static_cast<u32>(num_male_heads)) : 0;
    current_random_female_head =
        num_female_heads > 0 ? static_cast<s32>(randomGetNext() % static_cast<u32>(num_female_heads)) : 0;
}

void alloc_additional_item_slots(s32 count) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    constexpr u32 kInvItemBytes = 32;
    // A count of 5 gives 35 slots, or 1120 bytes.
    const s32 slots = count + 30;
    p->p_itemcur = static_cast<InvItem*>(
        mempAllocAlignedInBank(static_cast<u32>(slots) * kInvItemBytes, MEMPOOL_STAGE, 8));
    p->equipmaxitems = p->p_itemcur ? slots : 0;
    // Comes last because it resets the inventory through the slots and the limit just stored.
    tolvinvReinitInv();
}

void alloc_explosion_smoke_casing_scorch_impact_buffers(void) {
    const bool more = qolExplosionLimit();
    // The higher limit raises explosions from 6000 to 24000 bytes and smoke from 8320 to 16640
    // bytes of the stage bank.
    g_ExplosionBufferLen = more ? 24 : 6;
    g_SmokeBufferLen = more ? 40 : 20;
    g_ExplosionBuffer = zeroedSlots<Explosion>(g_ExplosionBufferLen, kExplosionSlotBytes);
    g_SmokeBuffer = zeroedSlots<Smoke>(g_SmokeBufferLen, kSmokeSlotBytes);
    if (!g_ExplosionBuffer) {
        g_ExplosionBufferLen = 0;
    }
    if (!g_SmokeBuffer) {
        g_SmokeBufferLen = 0;
    }
    g_NumExplosionEntries = 0;
    g_NumSmokeEntries = 0;
    g_NumScorchEntries = 0;
    g_NumImpactEntries = 0;
    g_NumParticleEntries = 0;
    g_SpExplosionDamageMult = 1.0f;

    // A count of 0 is taken as one player, which keeps the division below valid and gives the
    // stage its scorch pool.
    const s32 players = getPlayerCount() > 0 ? getPlayerCount() : 1;
    // Cleared even when no pool follows, so a multiplayer stage does not keep the pointer of an
    // earlier one.
    g_ScorchBuffer = nullptr;
    if (players == 1) {
        g_ScorchBuffer =
            static_cast<u8*>(mempAllocAlignedInBank(kScorchCount * kScorchBytes, MEMPOOL_STAGE, 16));
        if (g_ScorchBuffer) {
            freeRooms(g_ScorchBuffer, kScorchCount, kScorchBytes);
        }
    }
    g_BulletImpactBuffer =
        static_cast<u8*>(mempAllocAlignedInBank(kImpactCount * kImpactBytes, MEMPOOL_STAGE, 16));
    // The impact and scorch pools have fixed counts, so a null buffer is the only sign that they
    // are absent.
    if (g_BulletImpactBuffer) {
        freeRooms(g_BulletImpactBuffer, kImpactCount, kImpactBytes);
    }
    // Whole-number division: 3 players get 66 pieces each, and the halving below leaves 33.
    max_particles = 200 / players;
    const s32 stage = lvlGetCurrentStageToLoad();
    if (stage == LEVELID_STREETS || stage == LEVELID_DEPOT) {
        max_particles /= 2;
    }
    // Rounds up to a multiple of 16: 25 pieces need 3000 bytes and take 3008.
    const u32 bytes = (static_cast<u32>(max_particles) * kParticleBytes + 15) & ~15u;
    g_FlyingParticlesBuffer = static_cast<u8*>(mempAllocAlignedInBank(bytes, MEMPOOL_STAGE, 16));
    if (g_FlyingParticlesBuffer) {
        std::memset(g_FlyingParticlesBuffer, 0, bytes); // every piece dead (its first word 0)
    } else {
        max_particles = 0;
    }
}

void sub_GAME_7F007290(void) {
    flt_CODE_bss_80079E80 = 0.0f;
    flt_CODE_bss_80079E84 = 0.0f;
    flt_CODE_bss_80079E88 = 0.0f;
}

void initCheatTextBuffer(void) {
    std::memset(g_CheatPlayerTextRelated, 0, sizeof g_CheatPlayerTextRelated);
}

// Only the times are reset, -1 marking a record free; its other fields keep old values until it is
// claimed.
void reinit_gunheld_totaltime(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    p->equipallguns = 0;
    for (gunheld& g : p->gunheldarr) {
        g.totaltime = -1;
    }
}
