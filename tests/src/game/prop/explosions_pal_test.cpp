// Explosions in the 50 Hz program.
#include "explosions_test.cpp"
