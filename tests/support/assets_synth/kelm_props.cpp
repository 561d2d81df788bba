// The synthetic twin of the HD prop placements: the test kit's props are made in model units,
// so they sit at scale 1 around the origin.
#include "kelm/props/kelmprops.h"

const KlPropCal kelmpropsCal[] = {
    {"Palarm2Z", 7.01461f, {-960.13f, -1958.24f, 36.08f}},
    {"PchrwppkZ", 0.23791f, {296.92f, -288.47f, -50.33f}},
    {"Ptv1Z", 1.0f, {0, 0, 0}},
    {"Psteel_door1Z", 1.0f, {0, 0, 0}},
    {"PwindowZ", 1.0f, {0, 0, 0}},
};
const int kelmpropsCalRows = int(sizeof kelmpropsCal / sizeof kelmpropsCal[0]);
