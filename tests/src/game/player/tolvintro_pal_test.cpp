// The stage start of a player in the 50 Hz program (its placement factors differ).
#include "tolvintro_test.cpp"
