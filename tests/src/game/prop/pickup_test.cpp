// Pickups and the use button on objects in the JP build's word order.
#include "pickup_cases.h"
