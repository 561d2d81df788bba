// Destroying objects in the 50 Hz program.
#include "objdestroy_test.cpp"
