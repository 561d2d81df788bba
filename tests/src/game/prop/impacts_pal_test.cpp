// Bullet impacts in the 50 Hz program.
#include "impacts_test.cpp"
