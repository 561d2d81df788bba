// The prop passes in the 50 Hz program (a second is 50 ticks there).
#include "proppasses_test.cpp"
