// Guards spawned from setup records in the 50 Hz program.
#include "chr_spawn_test.cpp"
