// Senses in the 50 Hz program (the memory of a target seen lasts 500 ticks there).
#include "chr_senses_test.cpp"
