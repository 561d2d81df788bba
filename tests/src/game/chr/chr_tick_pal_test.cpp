// The character tick's parts in the 50 Hz program (a shorter flinch, a longer time step).
#include "chr_tick_test.cpp"
