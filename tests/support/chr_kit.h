#pragma once
// Character and head containers for the HD character builds: a skinned mesh of triangles with
// up to four bones a corner, the bind pose and bone names, and one uniform DXT1 picture per
// colour asked for.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

struct ChrCorner {
    float pos[3];
    int8_t bone[4] = {-1, -1, -1, -1}; // bone numbers, -1 none
    uint8_t weight[4] = {0, 0, 0, 0};
    int16_t uv[2] = {0, 0};
};

struct ChrMeshSpec {
    std::vector<std::array<float, 3>> bind; // per bone
    std::vector<std::string> names;         // per bone
    std::vector<uint16_t> pictures;         // 5:6:5 colour of each 8 x 8 picture
    struct Tri {
        int picture;
        ChrCorner c[3];
    };
    std::vector<Tri> tris;
};

// A corner on one bone with full weight.
ChrCorner chrCorner(float x, float y, float z, int bone);
// The container: one draw per picture (in picture order) over its triangles, each triangle
// with three vertices of its own.
std::string chrContainer(const ChrMeshSpec& s);
// The 16 joint names in joint order ("SKEL_BASE" ... "SKEL_RT_ANKLE").
std::vector<std::string> chrJointNames();

// The kit's standard skeleton: each joint's rest position in the game model (joint order).
extern const float kChrStandardJoints[16][3];

// The kit's characters, bound to the standard skeleton at twice its size (bone b is joint b):
// a body ("guard": base, back, elbow and knee triangles, a collar on the neck and back, and a
// neck triangle), the same with a face (a Tolv body: three neck triangles on picture 1, the
// face), and a separate head (bones SKEL_NECK at (0 10 0) and SKEL_BACK; 7 triangles on the
// neck, one corner of the last half on the back).
ChrMeshSpec chrKitBody(bool face);
ChrMeshSpec chrKitHead();
// The stage-9 guard's body: the kit's body with a chest panel on the back bone (picture 0, red)
// from (-240 250) to (240 1650) in the bind pose, four triangles (both windings).
ChrMeshSpec chrKitGuard();

} // namespace tst
