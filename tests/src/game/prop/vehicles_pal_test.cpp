// Vehicles, aircraft and tanks in the 50 Hz program.
#include "vehicles_test.cpp"
