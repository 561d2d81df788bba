// Doors in the 50 Hz program.
#include "door_test.cpp"
