// A bullet on an object in the 50 Hz program.
#include "objhit_test.cpp"
