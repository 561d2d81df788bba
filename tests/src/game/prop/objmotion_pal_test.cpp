// Object motion in the 50 Hz program.
#include "objmotion_test.cpp"
