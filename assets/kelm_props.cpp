// The measured placements of the HD props this program carries: each row's scale and the centre
// (model units) its source's origin lands on. The other prop rows are not known to this build;
// their models keep their own lists.
#include "kelm/props/kelmprops.h"

const KlPropCal kelmpropsCal[] = {
    {"Palarm2Z", 7.01461f, {-960.13f, -1958.24f, 36.08f}},
    {"PchrwppkZ", 0.23791f, {296.92f, -288.47f, -50.33f}},
};
const int kelmpropsCalRows = int(sizeof kelmpropsCal / sizeof kelmpropsCal[0]);
