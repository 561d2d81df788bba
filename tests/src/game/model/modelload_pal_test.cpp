// The PAL descriptor has no loaded flag: 8 bytes shorter, and the load works the same.
#include <gtest/gtest.h>

#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "model_fixture.h"

using namespace mdl;

TEST(ModelLoadPal, TheDescriptorIsEightBytesShorter) {
    // The sizes and counts below hold for a PAL build alone, so a build for another region stops
    // here.
    static_assert(kRegion.pal);
    EXPECT_EQ(sizeof(ModelFileHeader), 48u);

    tst::ModelFileBuilder b(1, 0);
    const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    b.setSwitch(0, b.nodeRef(root));
    ModelWorld w({{"PpalZ", b.build()}});
    ModelFileHeader h{};
    h.numSwitches = 1;
    h.numMatrices = 1;
    fileLoad(&h, nm("PpalZ"));
    ASSERT_NE(h.RootNode, nullptr);
    EXPECT_EQ(h.Switches[0], h.RootNode);
    modelCalculateRwDataLen(&h);
    // The header is the only node and its read/write record takes 24 words, so the total is 24.
    EXPECT_EQ(h.numRecords, 24);
}

TEST(ModelLoadPal, AccessorsHaveNoDebugLines) {
    // Null arguments are the case under test: the accessors must return without writing to stderr.
    const std::string log = tst::stderrOf([] {
        coord3d p{};
        getpartoffset(nullptr, nullptr, &p);
        getsubroty(nullptr);
        EXPECT_EQ(getinstsize(nullptr), 0);
    });
    EXPECT_EQ(log, "");
}
