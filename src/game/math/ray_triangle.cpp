// Line against triangle, in double precision from the vertices' whole-number coordinates.
#include "game/math/ray_triangle.h"

namespace {

struct D3 {
    f64 x, y, z;
};

D3 sub(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

f64 dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3 cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3 fromVertex(const Vertex* v) {
    return {static_cast<f64>(v->coord.x), static_cast<f64>(v->coord.y), static_cast<f64>(v->coord.z)};
}

D3 fromCoord(const coord3d* c) {
    return {static_cast<f64>(c->x), static_cast<f64>(c->y), static_cast<f64>(c->z)};
}

} // namespace

bool intersectRayTriangle(Vertex* vertex0, Vertex* vertex1, Vertex* vertex2, coord3d* vertexOffset,
                          coord3d* rayStart, coord3d* linePoint, coord3d* rayDirection, HitThing* hit) {
    D3 a = fromVertex(vertex0);
    D3 b = fromVertex(vertex1);
    D3 c = fromVertex(vertex2);
    D3 e1 = sub(b, a);
    D3 e2 = sub(c, a);
    // Whole numbers below 2^17 apart: the products are exact in double.
    D3 n = cross(e1, sub(c, b));
    D3 dir = fromCoord(rayDirection);
    f64 den = dot(n, dir);
    // Parallel to the plane (or no plane at all): no single meeting point.
    if (den == 0.0) {
        return false;
    }
    D3 off = fromCoord(vertexOffset);
    D3 p = {a.x + off.x, a.y + off.y, a.z + off.z};
    D3 lp = fromCoord(linePoint);
    f64 t = (dot(n, p) - dot(n, lp)) / den;
    D3 h = {lp.x + t * dir.x, lp.y + t * dir.y, lp.z + t * dir.z};
    D3 w = sub(h, p);

    // Solve w = wa (B - A) + wb (C - A) on a coordinate plane the triangle does not stand
    // edge-on to; the normal's component there is the system's determinant.
    f64 wb;
    if (n.z != 0.0) {
        wb = (e1.x * w.y - e1.y * w.x) / n.z;
    } else if (n.x != 0.0) {
        wb = (e1.y * w.z - e1.z * w.y) / n.x;
    } else {
        wb = (e1.z * w.x - e1.x * w.z) / n.y;
    }
    f64 wa;
    if (e1.x != 0.0) {
        wa = (w.x - wb * e2.x) / e1.x;
    } else if (e1.y != 0.0) {
        wa = (w.y - wb * e2.y) / e1.y;
    } else {
        wa = (w.z - wb * e2.z) / e1.z;
    }

    if (!(wa >= 0.0 && wb >= 0.0 && wa + wb <= 1.0)) {
        return false;
    }
    if (!(dot(sub(h, fromCoord(rayStart)), dir) >= 0.0)) {
        return false;
    }
    hit->hitpos.x = static_cast<f32>(h.x);
    hit->hitpos.y = static_cast<f32>(h.y);
    hit->hitpos.z = static_cast<f32>(h.z);
    hit->normal.x = static_cast<f32>(n.x);
    hit->normal.y = static_cast<f32>(n.y);
    hit->normal.z = static_cast<f32>(n.z);
    hit->texturenum = 0;
    return true;
}
