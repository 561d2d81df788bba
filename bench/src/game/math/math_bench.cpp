// Costs of the math the game runs per model joint, per prop and per shot each frame.
#include <benchmark/benchmark.h>

#include "budget.h"

#include <cstring>

#include "game/math/matrix.h"
#include "game/math/quaternion.h"
#include "game/math/ray_triangle.h"
#include "game/math/trig.h"

// Times single math calls, each in a benchmark of its own that shares no state with the others.
// The inputs are built once, before the FramePercent object and the loop, so their cost stays out
// of the timed iterations. Results go through DoNotOptimize, which keeps the compiler from
// dropping a call whose output is otherwise unused.
static void BM_matrix_4x4_multiply(benchmark::State& state) {
    Mtxf a, b, out;
    coord3d angles = {{0.3f, -1.1f, 2.0f}};
    matrix_4x4_set_rotation_around_xyz(&angles, &a);
    matrix_4x4_set_rotation_around_y(0.7f, &b);
    bench::FramePercent frame(state);
    for (auto _ : state) {
        matrix_4x4_multiply(&a, &b, &out);
        benchmark::DoNotOptimize(out);
    }
}
// With no unit given, the library reports nanoseconds, which suits calls this short.
BENCHMARK(BM_matrix_4x4_multiply);

// The product that places each model joint: the parent's matrix times the joint's own.
static void BM_matrix_4x4_multiply_homogeneous(benchmark::State& state) {
    Mtxf a, b, out;
    coord3d angles = {{0.3f, -1.1f, 2.0f}};
    matrix_4x4_set_rotation_around_xyz(&angles, &a);
    // Both factors get an offset in row 3 besides their rotation, so the product has translations
    // to combine.
    a.m[3][0] = 12.5f;
    matrix_4x4_set_rotation_around_y(0.7f, &b);
    b.m[3][2] = -40.0f;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        matrix_4x4_multiply_homogeneous(&a, &b, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_matrix_4x4_multiply_homogeneous);

static void BM_matrix_4x4_f32_to_s32(benchmark::State& state) {
    Mtxf f;
    coord3d angles = {{0.3f, -1.1f, 2.0f}};
    matrix_4x4_set_rotation_around_xyz(&angles, &f);
    // A value with a fraction, well outside the -1 to 1 range of the rotation terms.
    f.m[3][0] = 123.25f;
    Mtx m;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        matrix_4x4_f32_to_s32(f.m, m.m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_matrix_4x4_f32_to_s32);

static void BM_matrix_4x4_set_rotation_around_xyz(benchmark::State& state) {
    coord3d angles = {{0.3f, -1.1f, 2.0f}};
    Mtxf m;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        matrix_4x4_set_rotation_around_xyz(&angles, &m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_matrix_4x4_set_rotation_around_xyz);

static void BM_atan2f(benchmark::State& state) {
    f32 y = -0.4f, x = 0.9f;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(game::atan2f(y, x));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_atan2f);

static void BM_joint_rotation(benchmark::State& state) {
    // One animated joint: two keys from 16-bit angles, blended, to a matrix.
    u16 a[3] = {1000, 20000, 40000}, b[3] = {1500, 21000, 39000};
    f32 qa[4], qb[4], q[4], m[4][4];
    bench::FramePercent frame(state);
    for (auto _ : state) {
        quaternion_set_rotation_around_xyz(a, qa);
        quaternion_set_rotation_around_xyz(b, qb);
        // Must come before the slerp: a quaternion and its negative are the same rotation, and
        // blending a pair of opposite sign would turn the long way round. Both keys are rebuilt in
        // each iteration, so a sign changed here does not carry over.
        quaternion_ensure_shortest_path(qa, qb);
        quaternion_slerp(qa, qb, 0.4f, q);
        quaternion_to_matrix(q, m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_joint_rotation);

static void BM_intersectRayTriangle(benchmark::State& state) {
    Vertex v[3];
    std::memset(v, 0, sizeof(v));
    v[1].coord.x = 100;
    v[2].coord.y = 100;
    // The ray hits: from height 10 it reaches the triangle's plane at (25.1, 25.2, 0), inside the
    // corners (0, 0), (100, 0) and (0, 100) because 25.1 + 25.2 is below 100. Moving these values
    // so that it misses could time a shorter path.
    coord3d off = {{0, 0, 0}}, start = {{25, 25, 10}}, dir = {{0.01f, 0.02f, -1}};
    HitThing hit;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(intersectRayTriangle(&v[0], &v[1], &v[2], &off, &start, &start, &dir, &hit));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_intersectRayTriangle);
