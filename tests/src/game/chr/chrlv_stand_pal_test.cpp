// The standing, animation and grenade ticks in the 50 Hz program.
#include "chrlv_stand_test.cpp"
