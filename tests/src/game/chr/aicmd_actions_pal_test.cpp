// AI commands that make a character act, in the 50 Hz program.
#include "aicmd_actions_test.cpp"
