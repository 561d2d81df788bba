// Standing and kneeling attacks in the 50 Hz program.
#include "chr_attack_test.cpp"
