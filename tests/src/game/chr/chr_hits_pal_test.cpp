// Shots and explosions on characters in the 50 Hz program.
#include "chr_hits_test.cpp"
