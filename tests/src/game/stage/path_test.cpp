// The waypoint graph: the link check, floods, routes, random choices and the step away, on
// tables handed to the stage directly.
#include "game/stage/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/random.h"
#include "fixtures.h"
#include "game/stage/setup.h"

namespace {

using Lists = std::vector<std::vector<s32>>;

// Both lists are plain indices, of groups and of waypoints, without an end mark; Graph adds the
// -1.
struct GroupDef {
    std::vector<s32> neighbours, members;
};

// Waypoint i stands on pad i at at[i]; lists are ended by -1 here. Group numbers start as a
// file carries them: the first group listing the waypoint.
class Graph {
  public:
    // Every list is stored first, links and then two per group, so that the neighbours of group k
    // sit at links.size() + 2k and its members one place further. With three waypoints, group 1
    // has its neighbours at 5 and its members at 6.
    Graph(const Lists& links, const std::vector<GroupDef>& groupDefs, std::vector<coord3d> at = {}) {
        for (const auto& l : links) {
            lists_.push_back(ended(l));
        }
        for (const auto& g : groupDefs) {
            lists_.push_back(ended(g.neighbours));
            lists_.push_back(ended(g.members));
        }
        // One entry more than there are waypoints: it becomes the end of the table, marked by a
        // padID of -1. The group and pad tables also get a spare, zeroed last entry.
        wps_.resize(links.size() + 1);
        for (size_t i = 0; i < links.size(); i++) {
            wps_[i] = {static_cast<s32>(i), 0, lists_[i].data(), -1, -1};
        }
        wps_.back().padID = -1;
        gs_.resize(groupDefs.size() + 1, waygroup{});
        for (size_t k = 0; k < groupDefs.size(); k++) {
            gs_[k].neighbours = lists_[links.size() + 2 * k].data();
            gs_[k].waypoints = lists_[links.size() + 2 * k + 1].data();
            for (s32 m : groupDefs[k].members) {
                // A number already set is kept, so a waypoint listed in groups 0 and 1 starts with
                // 0.
                if (wps_[static_cast<size_t>(m)].groupNum < 0) {
                    wps_[static_cast<size_t>(m)].groupNum = static_cast<s32>(k);
                }
            }
        }
        // Missing positions become the origin, so tests that care only about links may leave them
        // out. names_ gets its full size before any plink points into it, as growing it later
        // could move the characters.
        at.resize(links.size());
        names_.resize(links.size() + 1, 'p');
        pads_.resize(links.size() + 1, PadRecord{});
        for (size_t i = 0; i < links.size(); i++) {
            pads_[i].pos = at[i];
            pads_[i].plink = &names_[i];
        }
        // Wipes all other setup tables, then points the setup at this object's vectors. They must
        // not be resized afterwards, and graphs share this one global: the one built last is in
        // force.
        g_CurrentSetup = {};
        g_CurrentSetup.pathwaypoints = wps_.data();
        g_CurrentSetup.waypointgroups = gs_.data();
        g_CurrentSetup.pads = pads_.data();
    }
    ~Graph() { g_CurrentSetup = {}; }
    waypoint* w(int i) { return &wps_[static_cast<size_t>(i)]; }
    waygroup* g(int k) { return &gs_[static_cast<size_t>(k)]; }
    // The group numbers as the link check fills them.
    void number() {
        const std::string log = tst::stderrOf([] { init_path_table_links(); });
        ASSERT_EQ(log, "");
    }
    // Route of waypoint indices (-1 for the null), from a waypoint array.
    std::vector<int> indices(waypoint** arr, int n) {
        // n includes the closing null, so a route ends in -1. The subtraction is meaningful only
        // for waypoints of this graph's own table.
        std::vector<int> out;
        for (int i = 0; i < n; i++) {
            out.push_back(arr[i] ? static_cast<int>(arr[i] - wps_.data()) : -1);
        }
        return out;
    }

  private:
    static std::vector<s32> ended(std::vector<s32> l) {
        l.push_back(-1);
        return l;
    }
    Lists lists_;
    std::vector<waypoint> wps_;
    std::vector<waygroup> gs_;
    std::vector<PadRecord> pads_;
    std::string names_;
};

TEST(WaypointCheck, EachFailedCheckLogsOneLineNamingIt) {
    struct Case {
        const char* what;
        Lists links;
        std::vector<GroupDef> groups;
        int errors;
        const char* line; // a part of the expected line
    };
    // Apart from the sound graph, each case breaks a single rule and keeps the others, so exactly
    // one line is due. In the two groups case waypoint 1 is listed by both groups, and the error
    // is counted once, at the waypoint.
    const Case cases[] = {
        {"sound graph", {{1}, {0, 2}, {1}}, {{{}, {0, 1, 2}}}, 0, ""},
        {"one-way link",
         {{1}, {}, {}},
         {{{}, {0, 1}}, {{}, {2}}},
         1,
         "two-way waypoint link failed at waypoint 0"},
        {"self link", {{0}}, {{{}, {0}}}, 1, "waypoint links to itself failed at waypoint 0"},
        {"two groups",
         {{1}, {0}},
         {{{}, {0, 1}}, {{}, {1}}},
         1,
         "one group per waypoint failed at waypoint 1"},
        {"no group", {{1}, {0}, {}}, {{{}, {0, 1}}}, 1, "every waypoint in a group failed at waypoint 2"},
        {"not connected", {{}, {}}, {{{}, {0, 1}}}, 1, "group connected failed at group 0"},
        {"groups one-way", {{1}, {0}}, {{{1}, {0}}, {{}, {1}}}, 1, "two-way group link failed at group 0"},
        {"group self link", {{}}, {{{0}, {0}}}, 1, "group links to itself failed at group 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph g(c.links, c.groups);
        int errors = -1;
        const std::string log = tst::stderrOf([&] { errors = init_path_table_links(); });
        EXPECT_EQ(errors, c.errors);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), c.errors) << log;
    }
}

TEST(WaypointCheck, NeighbourGroupsMustTouchThroughTheStoredGroupNumbers) {
    // Groups 0 {0} and 1 {1} list each other but no waypoint link joins them.
    Graph g({{}, {}}, {{{1}, {0}}, {{0}, {1}}});
    // Two errors, since the missing contact is reported from each of the two groups.
    const std::string log = tst::stderrOf([] { EXPECT_EQ(init_path_table_links(), 2); });
    EXPECT_NE(log.find("neighbour groups touch failed at group 0"), std::string::npos) << log;
    EXPECT_EQ(g.w(0)->groupNum, 0) << "the numbers are filled all the same";
    EXPECT_EQ(g.w(1)->groupNum, 1);
}

TEST(WaypointRoute, InsideOneGroupWithArrayLimits) {
    // A chain 0-1-2-3-4 in one group.
    Graph g({{1}, {0, 2}, {1, 3}, {2, 4}, {3}}, {{{}, {0, 1, 2, 3, 4}}});
    g.number();
    struct Case {
        int from, to, arrlen;
        std::vector<int> route; // -1: the null
    };
    // arrlen counts the null as well: the five waypoints from 0 to 4 need 6 places, 3 places hold
    // 0, 1 and the null, and a single place holds the null alone.
    const Case cases[] = {
        {0, 4, 10, {0, 1, 2, 3, 4, -1}},
        {0, 4, 6, {0, 1, 2, 3, 4, -1}},
        {4, 1, 10, {4, 3, 2, 1, -1}},
        {2, 2, 10, {2, -1}},
        {0, 4, 3, {0, 1, -1}},
        {0, 4, 2, {0, -1}},
        {0, 4, 1, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " in " << c.arrlen);
        waypoint* arr[12];
        const int n = waypointFindRoute(g.w(c.from), g.w(c.to), arr, c.arrlen);
        EXPECT_EQ(g.indices(arr, n), c.route);
        const int m = waypointFindRouteInGroup(g.w(c.from), g.w(c.to), arr, c.arrlen);
        EXPECT_EQ(g.indices(arr, m), c.route);
    }
}

TEST(WaypointRoute, TiesGoToTheNeighbourListedFirst) {
    // A diamond 0-1-3 and 0-2-3: the goal's list order picks the middle.
    for (const bool oneFirst : {true, false}) {
        SCOPED_TRACE(oneFirst);
        // Waypoint 0 lists 1 first in both passes; only the list of waypoint 3 changes, so the
        // result shows which end decides the tie.
        Graph g({{1, 2}, {0, 3}, {0, 3}, oneFirst ? std::vector<s32>{1, 2} : std::vector<s32>{2, 1}},
                {{{}, {0, 1, 2, 3}}});
        g.number();
        waypoint* arr[8];
        const int n = waypointFindRoute(g.w(0), g.w(3), arr, 8);
        EXPECT_EQ(g.indices(arr, n), (std::vector<int>{0, oneFirst ? 1 : 2, 3, -1}));
    }
}

TEST(WaypointRoute, AcrossGroupsAndUnreachable) {
    // Groups A {0,1,2} - B {3,4} - C {5}; D {6} stands alone.
    Graph g({{1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {4}, {}},
            {{{1}, {0, 1, 2}}, {{0, 2}, {3, 4}}, {{1}, {5}}, {{}, {6}}});
    g.number();
    waypoint* arr[12];
    int n = waypointFindRoute(g.w(0), g.w(5), arr, 12);
    EXPECT_EQ(g.indices(arr, n), (std::vector<int>{0, 1, 2, 3, 4, 5, -1}));
    n = waypointFindRoute(g.w(5), g.w(1), arr, 12);
    EXPECT_EQ(g.indices(arr, n), (std::vector<int>{5, 4, 3, 2, 1, -1}));
    n = waypointFindRoute(g.w(0), g.w(6), arr, 12);
    EXPECT_EQ(g.indices(arr, n), (std::vector<int>{-1})) << "an unreachable group gives an empty route";
    // Short arrays stop the route where the room ends.
    n = waypointFindRoute(g.w(0), g.w(5), arr, 4);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(arr[3], nullptr);

    waygroup* garr[6];
    n = waygroupFindRoute(g.g(0), g.g(2), garr, 6);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(garr[0], g.g(0));
    EXPECT_EQ(garr[1], g.g(1));
    EXPECT_EQ(garr[2], g.g(2));
    EXPECT_EQ(garr[3], nullptr);
    // Unlike the waypoint route, which is empty here, the group route keeps its start before the
    // null, so 2 entries are written.
    EXPECT_EQ(waygroupFindRoute(g.g(0), g.g(3), garr, 6), 2) << "[from, null]";
    EXPECT_EQ(waygroupFindRoute(g.g(0), g.g(2), garr, 1), 1);

    waypoint* exit = nullptr;
    waypoint* entry = nullptr;
    sub_GAME_7F08F438(g.g(1), g.g(2), &exit, &entry);
    EXPECT_EQ(exit, g.w(4));
    EXPECT_EQ(entry, g.w(5));
    // A and C share no link. The variables still hold 4 and 5, so the check proves that both are
    // overwritten with null.
    sub_GAME_7F08F438(g.g(0), g.g(2), &exit, &entry);
    EXPECT_EQ(exit, nullptr);
    EXPECT_EQ(entry, nullptr);
}

TEST(WaypointRoute, FloodLevelsAndMarks) {
    {
        // Groups 0 - 1 - 2 of one waypoint each.
        Graph g({{1}, {0, 2}, {1}}, {{{1}, {0}}, {{0, 2}, {1}}, {{1}, {2}}});
        g.number();
        EXPECT_NE(waygroupsFloodDist(g.g(0), g.g(2), g.g(0), 0), 0);
        EXPECT_EQ(g.g(0)->dist, 0);
        EXPECT_EQ(g.g(1)->dist, 1);
        EXPECT_EQ(g.g(2)->dist, 2);
        // A new flood begins by clearing old marks: group 2 had 2 from the call before and is back
        // at -1, as this flood ends on reaching group 1.
        EXPECT_EQ(waygroupsFloodDist(g.g(0), g.g(1), g.g(0), 0), 1);
        EXPECT_EQ(g.g(2)->dist, -1) << "the flood stops at the goal";
        // The last argument 1 keeps the flood going past the goal until nothing new is found. The
        // 0 it returns is then no sign of failure, for the distances are still filled in.
        EXPECT_EQ(waygroupsFloodDist(g.g(0), g.g(1), g.g(0), 1), 0) << "a full flood runs dry";
        EXPECT_EQ(g.g(2)->dist, 2);
        EXPECT_EQ(waygroupsMarkRoute(g.g(0), g.g(2), g.g(0)), 1);
        EXPECT_EQ(g.g(0)->dist, 10000);
        EXPECT_EQ(g.g(1)->dist, 10001);
        EXPECT_EQ(g.g(2)->dist, 10002);
        EXPECT_EQ(waypointMarkRoute(g.w(0), g.w(2)), 0) << "another group";
    }
    // Built after the first graph's block has closed, because that destructor clears
    // g_CurrentSetup and would otherwise take this graph's tables with it.
    Graph g({{1}, {0, 2}, {1}, {}}, {{{}, {0, 1, 2}}, {{}, {3}}});
    g.number();
    EXPECT_EQ(waypointMarkRoute(g.w(0), g.w(2)), 1);
    EXPECT_EQ(g.w(0)->dist, 10000);
    EXPECT_EQ(g.w(1)->dist, 10001);
    EXPECT_EQ(g.w(2)->dist, 10002);
    EXPECT_EQ(waygroupsMarkRoute(g.g(0), g.g(1), g.g(0)), 0) << "unreachable group";
    resetWaypointDistances();
    EXPECT_EQ(g.w(1)->dist, -1);
}

// An empty group table is accepted input: the route is a lone null, the step away is null, and the
// check reports nothing although no waypoint has a group.
TEST(WaypointRoute, NoGroupsNoRoute) {
    Graph g({{1}, {0}}, {});
    waypoint* arr[4];
    EXPECT_EQ(waypointFindRoute(g.w(0), g.w(1), arr, 4), 1);
    EXPECT_EQ(arr[0], nullptr);
    EXPECT_EQ(waypointFindNextStepToward(g.w(0), g.w(1)), nullptr);
    EXPECT_EQ(init_path_table_links(), 0);
}

TEST(WaypointRandom, PicksOnlyEntriesAtTheDistance) {
    Graph g({{}, {}, {}}, {{{}, {0, 1, 2}}});
    s32 empty[] = {-1};
    EXPECT_EQ(waypointFindRandomByDist(empty, 0), nullptr);
    s32 list[] = {0, 1, 2, -1};
    g.w(0)->dist = 3;
    g.w(1)->dist = 5;
    g.w(2)->dist = 3;
    // The choice is random, so many seeds are tried. At distance 3 either 0 or 2 is right, at 5
    // only 1 is, and at 4 nothing is.
    for (u32 seed = 1; seed < 40; seed++) {
        randomSetSeed(seed);
        EXPECT_EQ(waypointFindRandomByDist(list, 5), g.w(1));
        EXPECT_EQ(waypointFindRandomByDist(list, 4), nullptr);
        waypoint* w = waypointFindRandomByDist(list, 3);
        EXPECT_TRUE(w == g.w(0) || w == g.w(2));
    }
    s32 groupList[] = {0, -1};
    g.g(0)->dist = 7;
    EXPECT_EQ(waygroupFindRandomByDist(groupList, 7), g.g(0));
    EXPECT_EQ(waygroupFindRandomByDist(groupList, 6), nullptr);
}

TEST(WaypointNearest, NearestInXAndZFirstOfEqualsWins) {
    Graph g({{1, 2}, {0}, {0}, {}}, {{{}, {0, 1, 2}}, {{}, {3}}},
            {{0, 0, 0}, {10, 0, 0}, {-10, 0, 0}, {100, 500, 100}});
    // Measured flat, the squared distance is 16 to waypoint 1 and 36 to waypoint 0; the height of
    // 1000 plays no part.
    coord3d pos{6, 1000, 0};
    EXPECT_EQ(waypointFindNearestToPos(&pos), g.w(1)) << "height does not count";
    pos = {0, 0, 10};
    EXPECT_EQ(waypointFindNearestToPos(&pos), g.w(0));
    pos = {-5, 0, 0}; // as near 0 as 2: the first wins
    EXPECT_EQ(waypointFindNearestToPos(&pos), g.w(0));
    EXPECT_EQ(waypointRefineNearestToPos(&pos, 0, g.w(0)), g.w(0)) << "the start wins ties";
    pos = {-9, 0, 0};
    EXPECT_EQ(waypointRefineNearestToPos(&pos, 0, g.w(0)), g.w(2));
    // The search looks only at the start and its direct neighbours. In squared distance waypoint 1
    // is at 18100, the start 0 at 20000 and waypoint 2 at 22100.
    pos = {100, 0, 100};
    EXPECT_EQ(waypointRefineNearestToPos(&pos, 0, g.w(0)), g.w(1)) << "3 is nearer but no neighbour";
    Graph none({}, {});
    EXPECT_EQ(waypointFindNearestToPos(&pos), nullptr);
}

// In spite of its name, waypointFindNextStepToward takes the waypoint to get away from as its
// second argument and returns a neighbour of the first, or null when none leads farther.
TEST(WaypointStepAway, MovesAwayFromTheTarget) {
    {
        // One group: a chain 0-1-2-3 with 1 also linked to 4 of another group.
        Graph g({{1}, {0, 2, 4}, {1, 3}, {2}, {1}}, {{{1}, {0, 1, 2, 3}}, {{0}, {4}}});
        g.number();
        EXPECT_EQ(waypointFindNextStepToward(g.w(1), g.w(0)), g.w(4))
            << "a neighbour outside the flood first";
        EXPECT_EQ(waypointFindNextStepToward(g.w(2), g.w(1)), g.w(3));
        EXPECT_EQ(waypointFindNextStepToward(g.w(3), g.w(0)), nullptr) << "nowhere farther";
    }
    {
        // A {0,1} - B {2,3} - C {4,5}.
        Graph g({{1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {4}}, {{{1}, {0, 1}}, {{0, 2}, {2, 3}}, {{1}, {4, 5}}});
        g.number();
        // C is the group farther from A than B is. It is reached over the link 3-4, so from 2 the
        // step goes to 3, and from 3 over to 4.
        EXPECT_EQ(waypointFindNextStepToward(g.w(2), g.w(0)), g.w(3)) << "toward the exit into C";
        EXPECT_EQ(waypointFindNextStepToward(g.w(3), g.w(0)), g.w(4)) << "the exit itself steps across";
    }
    {
        // A {0,1} - B {2,3}: no group farther, so away from the exit toward A inside B.
        Graph g({{1}, {0, 2}, {1, 3}, {2}}, {{{1}, {0, 1}}, {{0}, {2, 3}}});
        g.number();
        EXPECT_EQ(waypointFindNextStepToward(g.w(2), g.w(0)), g.w(3));
        EXPECT_EQ(waypointFindNextStepToward(g.w(3), g.w(0)), nullptr);
    }
}

TEST(WaypointRoute, StepHelpersFilterByGroup) {
    Graph g({{1, 2}, {0}, {0}}, {{{1}, {0, 1}}, {{0}, {2}}});
    g.number();
    resetWaypointDistances();
    s32 list[] = {0, 1, 2, -1};
    g.w(0)->dist = 0;
    // Waypoint 0 passes distance 1 to its unmarked neighbour in group 0. The result 1 says that
    // something was marked; 0, as further down for distance 4, says that nothing was.
    EXPECT_EQ(waypointsPropagateDist(list, 0, 0), 1);
    EXPECT_EQ(g.w(1)->dist, 1);
    EXPECT_EQ(g.w(2)->dist, -1) << "another group's waypoint keeps its mark";
    EXPECT_EQ(findPadWithDistAndSet(list, 1, 0), g.w(1));
    EXPECT_EQ(findPadWithDistAndSet(list, 1, 1), nullptr);
    waypointsSetUnvisitedDist(list, 9, 1);
    EXPECT_EQ(g.w(2)->dist, 9);
    EXPECT_EQ(waypointsPropagateDist(list, 4, 0), 0);
    s32 groups[] = {0, 1, -1};
    g.g(0)->dist = -1;
    g.g(1)->dist = 2;
    waygroupsSetUnvisitedDist(groups, 3);
    EXPECT_EQ(g.g(0)->dist, 3);
    EXPECT_EQ(waygroupFindByDist(groups, 2), g.g(1));
    EXPECT_EQ(waygroupFindByDist(groups, 5), nullptr);
}

} // namespace

namespace {

// Patrol paths by id: the first in table order wins, the null-waypoints row ends the search
// (a row after it is never seen), and a stage without paths finds nothing.
TEST(PatrolPath, FoundByIdUpToTheTablesEnd) {
    s32 route[] = {1, 2, -1};
    PathRecord paths[] = {
        {route, 4, 0, 2, 0},   {route, 9, 1, 2, 0}, {route, 4, 1, 2, 0},
        {nullptr, 0, 0, 0, 0}, {route, 7, 0, 2, 0},
    };
    g_CurrentSetup = {};
    g_CurrentSetup.patrolpaths = paths;
    struct Row {
        s32 id;
        PathRecord* want;
    };
    // Id 4 occurs twice and gives the row at index 0. Id 0 equals the id stored in the end row,
    // which must still count as the end and not as a match.
    const Row rows[] = {{4, &paths[0]}, {9, &paths[1]}, {7, nullptr}, {0, nullptr}, {-1, nullptr}};
    for (const Row& r : rows) {
        EXPECT_EQ(pathFindById(r.id), r.want) << r.id;
    }
    g_CurrentSetup.patrolpaths = nullptr;
    EXPECT_EQ(pathFindById(4), nullptr);
    // The setup must not keep pointers to this test's local arrays.
    g_CurrentSetup = {};
}

} // namespace
