// Firing on the move in the 50 Hz program.
#include "chrlv_fire_test.cpp"
