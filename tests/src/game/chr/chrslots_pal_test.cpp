// The character slots in the 50 Hz program.
#include "chrslots_test.cpp"
