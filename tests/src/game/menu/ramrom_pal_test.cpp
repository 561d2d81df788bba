// Demos in the 50 Hz program (its table addresses).
#include "ramrom_test.cpp"
