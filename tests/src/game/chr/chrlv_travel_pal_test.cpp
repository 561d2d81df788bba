// Route travel in the 50 Hz program.
#include "chrlv_travel_test.cpp"
