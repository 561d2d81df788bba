// The interpreter's matrix command names the geometry its matrix transforms (the key of the
// matrix replay): the first vertex load, list call or float-vertex command within 24 commands.
#include <gtest/gtest.h>

#include "../gfx_test_common.h"
#include "gfx/addr.h"
#include "gfx/interp/matrix_replay.h"

namespace {

// Runs small display lists through the interpreter and checks which geometry key a matrix command
// leaves behind, both in s_interp_next_geo and in the counts the replay records per key. keyAfter
// clears the recorded state and begins a recording pass before running the list, so the counts
// read afterwards belong to that list alone.
class NextGeometry : public gfxtest::GfxTest {
  protected:
    void TearDown() override { gfx_interp_pass_begin(0, 1.0f, false, false); }
    u64 keyAfter(const tst::DlBuilder& b) {
        gfx_interp_reset();
        gfx_interp_pass_begin(2, 1.0f, true, true);
        // A marker no list here produces, so a result of 0 shows that the matrix command wrote it.
        s_interp_next_geo = 0xDEAD;
        run(b);
        return s_interp_next_geo;
    }
    u32 mtx() {
        Mtx m{};
        m.m[0][0] = 0x00010000; // identity's integer halves
        m.m[2][1] = 0x00000001;
        return arena.put(m);
    }
    u32 verts() { return arena.putBytes(std::vector<u8>(64, 0).data(), 64); }
};

TEST_F(NextGeometry, FirstVertexLoadWithin24Commands) {
    const u32 m = mtx(), v = verts();
    tst::DlBuilder b;
    b.matrix(GFX_MTX_LOAD, m);
    for (int i = 0; i < 22; i++) {
        b.noop(0);
    }
    b.vertices(4, 0, v).end(); // the 23rd command after the matrix
    EXPECT_EQ(keyAfter(b), seg_addr(v));
    EXPECT_EQ(gfx_interp_recorded(seg_addr(v) & 0xFFFFFFFFFFFFull), 1);
}

TEST_F(NextGeometry, NoneWithin24CommandsOrAnotherMatrixFirstGivesZero) {
    const u32 m = mtx(), v = verts();
    tst::DlBuilder far;
    far.matrix(GFX_MTX_LOAD, m);
    // 24 no-ops make the vertex load the 25th command after the matrix, just outside the window.
    for (int i = 0; i < 24; i++) {
        far.noop(0);
    }
    far.vertices(4, 0, v).end();
    EXPECT_EQ(keyAfter(far), 0u);

    tst::DlBuilder other;
    other.matrix(GFX_MTX_LOAD, m).matrix(GFX_MTX_LOAD, m).vertices(4, 0, v).end();
    gfx_interp_reset();
    gfx_interp_pass_begin(2, 1.0f, true, true);
    run(other);
    // The second matrix sets s_interp_next_geo again, so the first one's zero key is checked
    // through its recorded count.
    EXPECT_EQ(gfx_interp_recorded(0), 1) << "the first matrix met another matrix first";
    EXPECT_EQ(gfx_interp_recorded(seg_addr(v) & 0xFFFFFFFFFFFFull), 1);
}

TEST_F(NextGeometry, NotInterpolatingLeavesTheKeyAlone) {
    const u32 m = mtx(), v = verts();
    tst::DlBuilder b;
    b.matrix(GFX_MTX_LOAD, m).vertices(4, 0, v).end();
    // keyAfter would begin a recording pass, so this test sets the pass and the marker itself.
    gfx_interp_pass_begin(0, 1.0f, false, false);
    s_interp_next_geo = 0xDEAD;
    run(b);
    EXPECT_EQ(s_interp_next_geo, 0xDEADu);
}

} // namespace
