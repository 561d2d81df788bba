#pragma once
// Prop containers for the HD prop builds: stride-36 vertices with one bone, texture coordinates
// and a colour each, grouped in vertex buffers the test places in ".gpu" (the mends are keyed by
// a buffer's offset and a vertex's index in it), one uniform DXT1 picture per colour asked for,
// and optional shader constants after the buffers. Pictures may be larger (guns leave out small
// ones) and draws may carry a blend state of their own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

struct PropVtx {
    float pos[3];
    int bone = -1;               // -1 none
    int16_t uv[2] = {0, 0};      // raw units
    uint32_t argb = 0xFFFFFFFFu; // 0xAARRGGBB
    uint32_t normal = 0;         // packed: signed 10-bit x, y, z from bit 0 up
};

struct PropDraw {
    int picture = 0;
    std::vector<PropVtx> v;
    std::vector<uint32_t> idx; // triangle list into v
    int64_t at = -1;           // the buffer's ".gpu" offset (padded to), or wherever it falls
    // A reflecting draw: the spot map and landscape pictures (slots 0 and 1, the picture in 2)
    // and the reflection amount.
    int spot = -1, landscape = -1;
    float reflect = 0;
    int partner = -1; // a second picture bound beside this one (glass panes name theirs so)
    int blend = -1;   // 0 or 1: this draw's own blend state (-1: the pass's)
};

struct PropMeshSpec {
    std::vector<std::array<float, 3>> bind;      // per bone
    std::vector<std::string> names;              // per bone
    std::vector<uint16_t> pictures;              // 5:6:5 colour of each 8 x 8 picture
    std::vector<uint8_t> cutout;                 // per picture: 1 = half its texels clear
    std::vector<std::string> pictureNames;       // per picture (default "picture_<n>")
    std::vector<std::array<int, 2>> pictureSize; // per picture: width and height (default 8 x 8)
    std::vector<PropDraw> draws;                 // in stream order
    std::vector<float> gpuTail;                  // big-endian floats after every buffer
    bool blended = false;                        // the pass's blend state
};

// A vertex on a bone.
PropVtx propVtx(float x, float y, float z, int bone = -1);
// A draw of one triangle per three vertices (indices 0, 1, 2, 3, ...).
PropDraw propSoup(int picture, std::vector<PropVtx> v, int64_t at = -1);
std::string propContainer(const PropMeshSpec& s);

} // namespace tst

namespace tst {

// Gun rows place 0.212766 model units per source unit: the kit's guns are made in model units
// times this.
constexpr float kGunUnit = 4.7f;

// The kit pistol ("gun/ppk", GwppkZ): a frame (bone 0 at the origin, two triangles along z 0..100)
// and a slide (bone 1 at 0 10 50, one triangle), in 128 x 128 pictures; an 8 x 8 picture's
// triangle (left out: too small for a gun) and a blended two-triangle muzzle flash at z 98..100.
PropMeshSpec gunKitPistol();
// The synthetic dump's pistol ("gun/ppk"): the faces of the synthetic pistol's 40 x 60 x 300 box
// (reaching forward, -z, from its origin) that the view meets, on bone 0 at the origin, in one
// cyan 128 x 128 picture; bone 1 stands at the muzzle and carries nothing.
PropMeshSpec gunKitBoxPistol();
// The kit launcher ("gun/rocketlauncher"): a tube (bone 0, draw 0, z 0..100), the round (bone 1
// at 0 0 250, draw 1) and draw 2 with one triangle up to z 150 and one reaching z 260.
PropMeshSpec gunKitLauncher();
// The kit arm ("char/suitlfhand", placed at scale 1): shoulder, elbow and wrist bones at 0 0 0,
// 0 20 0 and 0 40 0 (the model's arm lies along x at twice the length), a watch hand bone;
// ten 8 x 8 pictures: the skin (0), the tux cuff (4) and the blue cuff (8) on the wrist, and
// picture 9 (left out).
PropMeshSpec gunKitArm();

// The synthetic dump's props, made in model units (their placements are scale 1 at the origin):
// a monitor ("prop/tv1") with the edition's placeholder screen across its 40 x 30 front, a door
// ("prop/steeldoor1") whose leaf hangs on a second bone hinged at 150 0 0, and a window
// ("prop/window") whose blended pane names the glass partner picture, in a frame.
PropMeshSpec propKitMonitor();
PropMeshSpec propKitDoor();
PropMeshSpec propKitWindow();

} // namespace tst
