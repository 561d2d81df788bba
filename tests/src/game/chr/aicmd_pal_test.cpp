// AI commands in the 50 Hz program.
#include "aicmd_test.cpp"
