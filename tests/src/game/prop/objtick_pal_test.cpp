// The object tick in the 50 Hz program.
#include "objtick_test.cpp"
