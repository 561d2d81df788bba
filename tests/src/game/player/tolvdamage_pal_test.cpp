// Damage to the player in the 50 Hz program (its frames, explosion gaps and smoothing differ).
#include "tolvdamage_test.cpp"
