// The multiplayer set-up in the 50 Hz program.
#include "mp_setup_test.cpp"
