// The AI services in the 50 Hz program.
#include "aiservices_test.cpp"
