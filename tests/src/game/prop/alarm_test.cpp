// The alarm, the toxic gas, the countdown clock and the inventory scatter, against recording
// fakes of the sound, fog, damage and HUD services.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "core/vi.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace {

struct Calls {
    std::vector<s32> started;      // sounds started
    std::vector<s32> stopped;      // sounds stopped, by the number they were started with
    std::vector<s32> volumes;      // hiss volumes posted
    std::vector<s32> coughFrames;  // frames on which a cough started
    std::vector<s32> damageFrames; // frames on which the gas hurt
    std::vector<f32> damage;       // amounts
    std::vector<f32> fog;          // fog fractions
    std::vector<std::string> hud;  // HUD items and the 2D state around them
    bool locked = false;
    s32 frame = 0;
};
Calls g;
ALSoundState g_handles[8192]; // one per start, so a stop names its sound

} // namespace

// ---- fakes ----
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 sound, ALSoundState** pending) {
    g.started.push_back(sound);
    if (sound == 98) {
        g.coughFrames.push_back(g.frame);
    }
    ALSoundState* h = &g_handles[g.started.size() % 8192];
    h->state = pending;
    if (pending) {
        *pending = h;
    }
    return h;
}
u8 sndGetPlayingState(ALSoundState* /*handle*/) {
    return 1;
}
void sndDeactivate(ALSoundState* handle) {
    const size_t i = static_cast<size_t>(handle - g_handles);
    if (i >= 1 && i <= g.started.size()) {
        g.stopped.push_back(g.started[i - 1]);
    }
    if (handle->state) {
        *handle->state = nullptr; // the owner's slot empties as a sound ends
    }
}
void sndCreatePostEvent(ALSoundState* /*handle*/, s16 type, s32 argument) {
    if (type == 8) {
        g.volumes.push_back(argument);
    }
}
s32 sub_GAME_7F053894(coord3d* pos, f32 nearLimit, f32 farLimit) {
    // A volume that names the source and the bounds, so a test sees all three were passed.
    return static_cast<s32>(pos->x) + static_cast<s32>(nearLimit / 1000.0f) * 10 +
           static_cast<s32>(farLimit / 1000.0f);
}
s32 lvlGetControlsLockedFlag(void) {
    return g.locked ? 1 : 0;
}
void fogSwitchToSolosky2(f32 fraction) {
    g.fog.push_back(fraction);
}
void record_damage_kills(f32 amount, f32 vx, f32 vz, s32 playerid, s32 armour) {
    g.damageFrames.push_back(g.frame);
    g.damage.push_back(amount);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(vz, 0.0f);
    EXPECT_EQ(playerid, -1);
    EXPECT_EQ(armour, 0);
}
s16 viGetViewTop(void) {
    return 20;
}
s16 viGetViewHeight(void) {
    return 200;
}
Gfx_le* microcode_constructor(Gfx_le* gdl) {
    g.hud.push_back("2d");
    return gdl;
}
Gfx_le* combiner_bayer_lod_perspective(Gfx_le* gdl) {
    g.hud.push_back("3d");
    return gdl;
}
Gfx_le* gunDrawHudInteger(Gfx_le* gdl, s32 value, s32 x, s32 halign, s32 y, s32 valign, s32 outline) {
    g.hud.push_back(std::to_string(value) + "@" + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(halign) + std::to_string(valign) + std::to_string(outline));
    return gdl;
}
Gfx_le* gunDrawHudString(Gfx_le* gdl, const char* text, s32 x, s32 halign, s32 y, s32 valign, s32 outline) {
    g.hud.push_back(std::string(text) + "@" + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(halign) + std::to_string(valign) + std::to_string(outline));
    return gdl;
}

namespace {

// The inventory scatter's services.
struct Drop {
    std::vector<s32> asked; // items looked up in the inventory
    std::vector<std::string> log;
    PropRecord made[2];
    s32 madeCount = 0;
    PropRecord* body = nullptr;
};
Drop d;

std::string nameOf(PropRecord* p) {
    return p == &d.made[0] ? "A" : p == &d.made[1] ? "B" : "?";
}

} // namespace

s32 tolvinvHasInvItem(s32 item) {
    d.asked.push_back(item);
    return item == 3 || item == 7 || item == 88 || item == 89;
}
s32 getPropForHeldItem(s32 item) {
    return item == 3 ? 50 : item == 88 ? 60 : -1;
}
PropRecord* something_with_generating_object(ChrRecord* /*chr*/, s32 model, s32 item, u32 flags,
                                             WeaponObjRecord* /*weapon*/, ModelFileHeader* /*itemmodel*/) {
    d.log.push_back("make " + std::to_string(model) + " " + std::to_string(item) + " " +
                    std::to_string(flags));
    if (d.madeCount >= 2) {
        return nullptr;
    }
    PropRecord* p = &d.made[d.madeCount++];
    p->parent = d.madeCount == 1 ? d.body : nullptr; // the first comes attached, the second loose
    return p;
}
void sub_GAME_7F03FDA8(PropRecord* prop) {
    d.log.push_back("projectile " + nameOf(prop));
}
void propobjSetDropped(PropRecord* prop, s32 droptype) {
    d.log.push_back("dropped " + nameOf(prop) + " " + std::to_string(droptype));
}
s32 objDrop(PropRecord* prop) {
    d.log.push_back("drop " + nameOf(prop));
    return 1;
}

namespace {

constexpr bool kPal = kRegion.pal;

class AlarmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g = Calls{};
        alarm_timer = 0;
        ptr_alarm_sfx = nullptr;
        activate_gas_sound_timer = 0;
        toxic_gas_sound_timer = 0.0f;
        gasLeakTimer = 0.0f;
        ptr_gas_sound = nullptr;
        D_80030ADC = 0;
        clock_time = 0.0f;
        clock_enable = 0;
        clock_drawn_flag = 1;
        g_PlayerInvincible = 0;
        g_ClockTimer = 1;
        g_GlobalTimer = 0;
        g_GlobalTimerDelta = 1.0f;
        g_CurrentStageToLoad = LEVELID_DAM;
    }
    // One frame of one tick.
    void frame() {
        g.frame++;
        g_GlobalTimer++;
        handle_alarm_gas_timer_calldamage();
    }
};

TEST_F(AlarmTest, AlarmSoundsForItsTimeThenStopsWithItsSound) {
    const s32 ticks = kPal ? 1500 : 1800;
    alarmActivate();
    EXPECT_EQ(alarmIsActive(), 1);
    for (s32 i = 1; i < ticks; i++) {
        frame();
    }
    EXPECT_EQ(alarmIsActive(), 1) << "still sounding one frame before its time";
    EXPECT_EQ(alarm_timer, ticks);
    EXPECT_TRUE(g.stopped.empty());
    frame();
    EXPECT_EQ(alarmIsActive(), 0);
    EXPECT_EQ(g.started, (std::vector<s32>{163}));
    EXPECT_EQ(g.stopped, (std::vector<s32>{163}));
}

TEST_F(AlarmTest, AlarmStartsNoSoundWhileTheControlsAreLockedAndIsNotRestarted) {
    g.locked = true;
    alarmActivate();
    frame();
    EXPECT_TRUE(g.started.empty());
    const s32 t = alarm_timer;
    alarmActivate(); // already sounding: keeps its time
    EXPECT_EQ(alarm_timer, t);
    g.locked = false;
    frame();
    EXPECT_EQ(g.started, (std::vector<s32>{163}));
    deactivate_alarm_sound_effect(); // the pause: the sound goes, the alarm stays
    EXPECT_EQ(g.stopped, (std::vector<s32>{163}));
    EXPECT_EQ(alarmIsActive(), 1);
    alarmDeactivate();
    EXPECT_EQ(alarmIsActive(), 0);
}

TEST_F(AlarmTest, SceneryGasIsFullIn120TicksAndNeverHurtsCoughsOrHisses) {
    g_CurrentStageToLoad = LEVELID_EGYPT;
    coord3d at = {{100.0f, 0.0f, 0.0f}};
    init_trigger_toxic_gas_effect(&at);
    for (s32 i = 0; i < 119; i++) {
        frame();
    }
    EXPECT_EQ(activate_gas_sound_timer, 1);
    frame();
    EXPECT_EQ(activate_gas_sound_timer, 0);
    EXPECT_EQ(toxic_gas_sound_timer, 120.0f);
    EXPECT_EQ(g.fog.back(), 1.0f);
    EXPECT_EQ(g.fog.front(), 1.0f / 120.0f);
    for (s32 i = 0; i < 4000; i++) {
        frame();
    }
    EXPECT_EQ(toxic_gas_sound_timer, 120.0f);
    EXPECT_EQ(check_if_toxic_gas_activated(), 1);
    EXPECT_TRUE(g.started.empty());
    EXPECT_TRUE(g.damage.empty());
}

TEST_F(AlarmTest, GasCoughsFrom600AndHurtsFrom1800AtItsCadenceAndHissesUntilFull) {
    coord3d at = {{100.0f, 0.0f, 0.0f}};
    init_trigger_toxic_gas_effect(&at);
    for (s32 i = 0; i < 4000; i++) {
        frame();
    }
    // Checks come on the first frame more than the gap after the last one: every 226 frames
    // (188 in the 50 Hz program); the first at or above level 600 coughs, at or above 1800 hurts.
    const s32 step = kPal ? 188 : 226;
    const s32 firstCough = kPal ? 752 : 678;
    const s32 firstHurt = kPal ? 1880 : 1808;
    ASSERT_FALSE(g.coughFrames.empty());
    EXPECT_EQ(g.coughFrames.front(), firstCough);
    for (size_t i = 1; i < g.coughFrames.size(); i++) {
        EXPECT_EQ(g.coughFrames[i] - g.coughFrames[i - 1], step);
    }
    ASSERT_FALSE(g.damageFrames.empty());
    EXPECT_EQ(g.damageFrames.front(), firstHurt);
    EXPECT_EQ(g.damageFrames.back(), firstHurt + step * static_cast<s32>(g.damageFrames.size() - 1));
    EXPECT_EQ(g.damage.front(), 0.125f);
    EXPECT_EQ(toxic_gas_sound_timer, 3600.0f);
    // The hiss: started once, its distance volume each frame until it has played 3600 ticks,
    // then stopped.
    EXPECT_EQ(std::count(g.started.begin(), g.started.end(), 102), 1);
    EXPECT_EQ(g.volumes.size(), 3600u);
    EXPECT_EQ(g.volumes.front(), 100 + 50 + 6);
    EXPECT_EQ(g.stopped, (std::vector<s32>{102}));
}

TEST_F(AlarmTest, GasReleasedWithoutASourceHissesFromTheLastOne) {
    coord3d at = {{300.0f, 0.0f, 0.0f}};
    init_trigger_toxic_gas_effect(&at);
    init_trigger_toxic_gas_effect(nullptr); // an AI command without a position
    EXPECT_EQ(gasLeakSource.x, 300.0f);
    EXPECT_EQ(activate_gas_sound_timer, 1);
}

TEST_F(AlarmTest, InvinciblePlayerSeesNoGasEffects) {
    coord3d at = {{0.0f, 0.0f, 0.0f}};
    init_trigger_toxic_gas_effect(&at);
    g_PlayerInvincible = 1;
    for (s32 i = 0; i < 2000; i++) {
        frame();
    }
    EXPECT_EQ(toxic_gas_sound_timer, 2000.0f) << "the gas still spreads";
    EXPECT_TRUE(g.fog.empty());
    EXPECT_TRUE(g.started.empty());
    EXPECT_TRUE(g.damage.empty());
}

TEST_F(AlarmTest, FrameRunsTheClockAndEndsTheRemoteTrigger) {
    countdownTimerSetValue(100.0f);
    countdownTimerSetRunning(true);
    g_RemoteMineOwnerTriggerFlag = 0x5;
    g_GlobalTimerDelta = 1.2f;
    frame();
    EXPECT_FLOAT_EQ(countdownTimerGetValue(), 98.8f);
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0);
    countdownTimerSetRunning(false);
    frame();
    EXPECT_FLOAT_EQ(countdownTimerGetValue(), 98.8f);
    EXPECT_FALSE(countdownTimerIsRunning());
}

std::vector<std::string> clockItems(const char* d, s32 y) {
    const s32 xs[8] = {130, 138, 147, 156, 164, 173, 182, 190};
    std::vector<std::string> out{"2d"};
    for (s32 i = 0; i < 8; i++) {
        const std::string v = i == 2 || i == 5 ? std::string(":\n") : std::string(1, d[i]);
        out.push_back(v + "@" + std::to_string(xs[i]) + "," + std::to_string(y) + " 221");
    }
    out.push_back("3d");
    return out;
}

TEST_F(AlarmTest, CountdownDigits) {
    struct Case {
        f32 ticks;
        const char* digits; // mm:ss:hh, the colons as placeholders
    };
    const Case cases[] = {
        {3599.0f, "00:59:98"},                            // under a minute: 59 s and 98 hundredths
        {5400.0f, "01:30:00"},                            // 90 s
        {3661.5f, "01:01:02"},                            // one minute, one second, 2.5 hundredths cut
        {-3599.0f, "00:59:98"},                           // below zero: the absolute value
        {0.0f, "00:00:00"},     {6000000.0f, "66:40:00"}, // 1666 minutes: the two low digits
    };
    const s32 y = 20 + 200 - (kPal ? 28 : 18);
    clock_drawn_flag = 0;
    for (const Case& c : cases) {
        g.hud.clear();
        countdownTimerSetValue(c.ticks);
        countdownTimerRender(nullptr);
        EXPECT_EQ(g.hud, clockItems(c.digits, y)) << c.ticks;
    }
}

TEST_F(AlarmTest, ClockIsDrawnOnlyWithNoReasonToHideIt) {
    EXPECT_EQ(is_clock_drawn_onscreen(), 0) << "hidden at stage start";
    countdownTimerRender(nullptr);
    EXPECT_TRUE(g.hud.empty());
    countdownTimerSetVisible(1, true); // the AI shows it
    EXPECT_EQ(is_clock_drawn_onscreen(), 1);
    countdownTimerSetVisible(4, false); // the watch is raised
    countdownTimerSetVisible(8, false); // and the damage handling hides it
    EXPECT_EQ(is_clock_drawn_onscreen(), 0);
    countdownTimerSetVisible(4, true); // the watch is lowered: still hidden for damage
    EXPECT_EQ(is_clock_drawn_onscreen(), 0);
    countdownTimerSetVisible(8, true);
    EXPECT_EQ(is_clock_drawn_onscreen(), 1);
    countdownTimerRender(nullptr);
    EXPECT_EQ(g.hud.size(), 10u);
}

TEST(DropInventory, HeldObjectsGoAndCarriedItemsWithAModelAreThrownClear) {
    d = Drop{};
    tst::usePlayers(1);
    static ChrRecord chr;
    static PropRecord me, held;
    static ObjectRecord heldObj;
    chr = ChrRecord{};
    me = PropRecord{};
    held = PropRecord{};
    heldObj = ObjectRecord{};
    me.type = PROP_TYPE_VIEWER;
    me.chr = &chr;
    held.type = PROP_TYPE_OBJ;
    held.obj = &heldObj;
    chr.weapons_held[1] = &held;
    g_CurrentPlayer->prop = &me;
    d.body = &me;

    drop_inventory();

    EXPECT_NE(heldObj.runtime_bitflags & RUNTIMEBITFLAG_REMOVE, 0u);
    std::vector<s32> items;
    for (s32 i = 1; i <= 88; i++) {
        items.push_back(i);
    }
    EXPECT_EQ(d.asked, items);
    // Item 7 has no world model; 89 lies past the last item.
    EXPECT_EQ(d.log, (std::vector<std::string>{"make 50 3 536870912", "projectile A", "dropped A 1", "drop A",
                                               "make 60 88 536870912", "drop B"}));
}

TEST(DropInventory, NoBodyNoDrop) {
    d = Drop{};
    tst::usePlayers(1);
    static PropRecord me;
    me = PropRecord{};
    g_CurrentPlayer->prop = &me;
    drop_inventory();
    EXPECT_TRUE(d.asked.empty());
    EXPECT_TRUE(d.log.empty());
}

} // namespace
