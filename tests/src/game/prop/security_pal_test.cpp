// CCTV cameras and autoguns in the 50 Hz program.
#include "security_test.cpp"
