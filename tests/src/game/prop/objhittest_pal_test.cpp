// Rays against objects in the 50 Hz program, whose model descriptors are laid out without the
// loaded flag.
#include "objhittest_test.cpp"
