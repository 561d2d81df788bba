// Pickups and the use button on objects in the PAL build's word order.
#include "pickup_cases.h"
