// Auto-aim in the 50 Hz program.
#include "autoaim_test.cpp"
