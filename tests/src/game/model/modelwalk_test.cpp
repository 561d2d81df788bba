// Bounded walks of a model's node tree: a tree whose links go round ends every walk at the
// bound, and each kind of walk says so once in a run, however often it is walked.
#include "game/model/modelwalk.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "node_link.h"

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST(ModelWalk, ALoopEndsEveryWalkAndIsReportedOncePerKind) {
    ModelFileHeader file{};
    ModelNode root{}, a{}, b{};
    mdl::linkTestNode(file, &root, nullptr);
    mdl::linkTestNode(file, &a, &root);
    mdl::linkTestNode(file, &b, &a);
    b.Child = &root; // a re-link gone wrong: the tree now goes round

    int walks = 0;
    const std::string log = tst::stderrOf([&] {
        for (int tick = 0; tick < 600; tick++) {
            for (const char* what : {"matrix pass", "draw"}) {
                ModelWalk walk{what};
                s32 visited = 0;
                for (ModelNode* n = &root; n; n = walk.next(n, nullptr)) {
                    visited++;
                }
                EXPECT_EQ(visited, kModelWalkCap) << what;
                walks++;
            }
        }
    });
    EXPECT_EQ(walks, 1200);
    EXPECT_EQ(countOf(log, "without ending"), 2u) << log;
    EXPECT_EQ(countOf(log, "model: matrix pass walked 16384 nodes without ending"), 1u) << log;
    EXPECT_EQ(countOf(log, "model: draw walked 16384 nodes without ending"), 1u) << log;
}

} // namespace
