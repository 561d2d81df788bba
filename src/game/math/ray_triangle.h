#pragma once
// Where a line meets one triangle of a display list, for shots and traces.
#include "game/math/matrix_types.h"

// True when the line through linePoint along rayDirection meets the triangle (the vertices'
// coordinates plus vertexOffset; edges and corners count) at a point not behind rayStart.
// On a hit fills hit->hitpos, hit->normal ((B - A) x (C - B), not normalised) and sets
// hit->texturenum to 0; nothing is written otherwise. A line parallel to the plane, or a
// triangle with no area, never hits.
bool intersectRayTriangle(Vertex* vertex0, Vertex* vertex1, Vertex* vertex2, coord3d* vertexOffset,
                          coord3d* rayStart, coord3d* linePoint, coord3d* rayDirection, HitThing* hit);
