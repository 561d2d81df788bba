#pragma once
// Rotation matrices worked in double from the right-hand rule, for comparison with the game's
// float ones: Rz * Ry * Rx as m[c][r] (X applied first).
#include <cmath>

namespace ref {

struct M3 {
    double m[3][3]; // m[c][r]
};

inline M3 multiply(const M3& a, const M3& b) {
    M3 out;
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            out.m[c][r] = a.m[0][r] * b.m[c][0] + a.m[1][r] * b.m[c][1] + a.m[2][r] * b.m[c][2];
        }
    }
    return out;
}

inline M3 euler(double x, double y, double z) {
    M3 rx = {{{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}}};
    M3 ry = {{{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}}};
    M3 rz = {{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    return multiply(rz, multiply(ry, rx));
}

} // namespace ref
