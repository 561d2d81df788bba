// The per-room prop lists in the 50 Hz program.
#include "roomblocks_test.cpp"
