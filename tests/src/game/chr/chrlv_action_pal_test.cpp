// The action dispatcher in the 50 Hz program.
#include "chrlv_action_test.cpp"
