// Simple action states in the 50 Hz program.
#include "chrlv_states_test.cpp"
