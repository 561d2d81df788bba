// The object draw in the 50 Hz program.
#include "objrender_test.cpp"
