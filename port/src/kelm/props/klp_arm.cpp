// The player's HD arm laid onto the game's arm: the HD shoulder-to-elbow turned and scaled onto
// the model's, so the hand and cuff land near the game's wrist; and the names of the files that
// get rules of their own in the gun build.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "kelm/props/kelmprops.h"

namespace {

// The weapon words of pickup props ("Pchr<word>Z").
constexpr const char* kGuns[] = {
    "grenadelaunch", "laser",   "m16",         "mp5k",         "ruger",      "wppk",     "shotgun",
    "skorpion",      "spectre", "uzi",         "fnp90",        "wppksil",    "tt33",     "mp5ksil",
    "autoshot",      "zorvic",  "sniperrifle", "rocketlaunch", "silverwppk", "goldwppk", "ak47",
};

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float length(const float a[3]) {
    return std::sqrt(dot(a, a));
}

// The first matching bone, or -1. The limit of 32 is the size of the name table; the result also
// indexes bind.
int boneNamed(const KlPropMesh* mesh, const char* joint) {
    for (int b = 0; b < mesh->nbonenames && b < 32; b++) {
        if (klpBoneNameIs(mesh->bonename[b], joint)) {
            return b;
        }
    }
    return -1;
}

// Takes any bone index, including negative ones, and answers false outside the name table.
bool watchHand(const KlPropMesh* mesh, int b) {
    if (b < 0 || b >= mesh->nbonenames || b >= 32) {
        return false;
    }
    const char* n = mesh->bonename[b];
    return std::strcmp(n, "SKEL_HOUR") == 0 || std::strcmp(n, "SKEL_MINUTE") == 0 ||
           std::strcmp(n, "SKEL_SECOND") == 0;
}

} // namespace

bool klpArmIs(const char* name) {
    return name != nullptr && std::strcmp(name, "Csuit_lf_handZ") == 0;
}

bool klpLauncherIs(const char* name) {
    return name != nullptr && std::strcmp(name, "GrocketlaunchZ") == 0;
}

bool klpWeaponPropIs(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const size_t n = std::strlen(name);
    // Six characters are the least that leave a word between "Pchr" and "Z".
    if (n < 6 || std::strncmp(name, "Pchr", 4) != 0 || name[n - 1] != 'Z') {
        return false;
    }
    for (const char* g : kGuns) {
        // "PchrrugerZ" has 10 characters, leaving 5 for "ruger". Without the length test,
        // "PchrmpZ" would match the first two letters of "mp5k".
        if (std::strlen(g) == n - 5 && std::strncmp(name + 4, g, n - 5) == 0) {
            return true;
        }
    }
    return false;
}

// With joint "SKEL_LF_WRIST", the bone "SKEL_LF_WRIST_PR" matches, while "SKEL_LF_WRIST_HAND"
// fails at the H.
bool klpBoneNameIs(const char* bone, const char* joint) {
    if (bone == nullptr || joint == nullptr) {
        return false;
    }
    const size_t n = std::strlen(joint);
    // Equality over n characters also proves that bone is at least that long, so bone[n] can be
    // read below.
    if (std::strncmp(bone, joint, n) != 0) {
        return false;
    }
    if (bone[n] == '\0') {
        return true;
    }
    if (bone[n] != '_') {
        return false;
    }
    for (const char* c = bone + n + 1; *c != '\0'; c++) {
        if (std::strchr("EPRW_", *c) == nullptr) {
            return false;
        }
    }
    return true;
}

// Offsets from the HD shoulder are scaled, turned and set down at the game's shoulder, so the
// shoulder itself lands exactly. p is fully read before out is written.
void klpArmMap(const KlpArmFit* fit, const float p[3], float out[3]) {
    float d[3];
    for (int a = 0; a < 3; a++) {
        d[a] = (p[a] - fit->hdShoulder[a]) * fit->scale;
    }
    for (int r = 0; r < 3; r++) {
        out[r] = fit->gameShoulder[r] + dot(fit->rot[r], d);
    }
}

// Every check comes before the first write to the mesh, which is what leaves it untouched on a 0
// return. The fit uses the shoulder-to-elbow segment alone; the same map then moves all corners
// and bind points. fit may be null and is filled only on success.
int klpArmFit(const ModelFileHeader* obj, const char* name, KlPropMesh* mesh, KlpArmFit* fit) {
    ModelNode* nodes[KLP_MAX_NODES];
    const int count = klpNodes(obj, nodes);
    std::array<float, 3> limb[8];
    int nlimb = 0;
    for (int i = 0; i < count && nlimb < 8; i++) {
        const ModelNode* n = nodes[i];
        // A limb group is one set at least 30 units along x from its parent. The kind is tested
        // before Data is read as a group, and the negated comparison skips a NaN origin too.
        if (n->Data == nullptr || modelNodeKind(n) != MODELNODE_OPCODE_GROUP ||
            !(std::fabs(n->Data->Group.Origin.f[0]) >= 30)) {
            continue;
        }
        klpGroupPlace(n, limb[nlimb++].data());
    }
    if (nlimb != 3) {
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: %d limb groups, not the arm's three (A2): kept console", name,
                     nlimb);
        return 0;
    }
    // Shoulder, elbow, wrist by x, smallest first.
    std::sort(limb, limb + 3, [](const auto& a, const auto& b) { return a[0] < b[0]; });
    const int sh = boneNamed(mesh, "SKEL_LF_SHOULDER"), el = boneNamed(mesh, "SKEL_LF_ELBOW"),
              wr = boneNamed(mesh, "SKEL_LF_WRIST");
    if (sh < 0 || el < 0 || wr < 0) {
        sysLogPrintf(LOG_NOTE,
                     "kelmprops: %s: Vosk's arm bones not found (shoulder %d elbow %d wrist %d) (A2): kept "
                     "console",
                     name, sh, el, wr);
        return 0;
    }
    float db[3], dj[3];
    for (int a = 0; a < 3; a++) {
        db[a] = mesh->bind[el][a] - mesh->bind[sh][a];
        dj[a] = limb[1][a] - limb[0][a];
    }
    const float lb = length(db), lj = length(dj);
    // Guards the divisions by both lengths; written negated so that NaN is refused as well.
    if (!(lb >= 0.001f) || !(lj >= 0.001f)) {
        return 0;
    }
    float u[3], w[3];
    for (int a = 0; a < 3; a++) {
        u[a] = db[a] / lb;
        w[a] = dj[a] / lj;
    }
    const float c = dot(u, w);
    // For nearly opposite directions the cross product gives no usable axis and 1 / (1 + c) grows
    // past 1000.
    if (c < -0.999f) {
        return 0;
    }
    // R = I + [v]x + [v]x^2 / (1 + c), turning u onto w.
    const float v[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // The matrix form of the cross product: k times x equals v cross x.
    const float k[3][3] = {{0, -v[2], v[1]}, {v[2], 0, -v[0]}, {-v[1], v[0], 0}};
    KlpArmFit f{};
    for (int r = 0; r < 3; r++) {
        for (int q = 0; q < 3; q++) {
            float k2 = 0;
            for (int m = 0; m < 3; m++) {
                k2 += k[r][m] * k[m][q];
            }
            // For u = (1,0,0) and w = (0,1,0), v is (0,0,1) and c is 0. The first column becomes 1
            // + 0 - 1 = 0, then 1, then 0, so u lands on w.
            f.rot[r][q] = (r == q ? 1.0f : 0.0f) + k[r][q] + k2 / (1 + c);
        }
    }
    f.scale = lj / lb;
    std::memcpy(f.hdShoulder, mesh->bind[sh], sizeof f.hdShoulder);
    std::memcpy(f.gameShoulder, limb[0].data(), sizeof f.gameShoulder);
    float hdWrist[3], off[3], forearm[3];
    // Measured for the log only, and before the bind points are overwritten below. The wrist is
    // not fitted, so some distance is expected.
    klpArmMap(&f, mesh->bind[wr], hdWrist);
    for (int a = 0; a < 3; a++) {
        off[a] = hdWrist[a] - limb[2][a];
        forearm[a] = limb[2][a] - limb[1][a];
    }
    sysLogPrintf(LOG_NOTE,
                 "kelmprops: %s: arm fit scale %.4f, Vosk's wrist lands %.1f units from the model's (its "
                 "forearm is %.0f) (A2)",
                 name, double(f.scale), double(length(off)), double(length(forearm)));
    for (u32 t = 0; t < mesh->n; t++) {
        for (int q = 0; q < 3; q++) {
            float p[3];
            klpArmMap(&f, mesh->pos[t][q], p);
            std::memcpy(mesh->pos[t][q], p, sizeof p);
            // Watch-hand corners take the wrist's bone index, so they follow the wrist rather than
            // bones of their own.
            if (mesh->bone != nullptr && watchHand(mesh, mesh->bone[t][q])) {
                mesh->bone[t][q] = s16(wr);
            }
        }
    }
    // Bind points must go through the same map as the corners to stay in one space. f holds its
    // own copy of the HD shoulder, so overwriting that bind point does not disturb the rest.
    for (int b = 0; b < mesh->nbones && b < 32; b++) {
        float p[3];
        klpArmMap(&f, mesh->bind[b], p);
        std::memcpy(mesh->bind[b], p, sizeof p);
    }
    if (fit != nullptr) {
        *fit = f;
    }
    return 1;
}
