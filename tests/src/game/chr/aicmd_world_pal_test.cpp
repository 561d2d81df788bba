// AI commands that drive the world in the 50 Hz program.
#include "aicmd_world_test.cpp"
