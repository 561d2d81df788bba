// Smoke, scorch, debris and shake in the 50 Hz program.
#include "smoke_test.cpp"
