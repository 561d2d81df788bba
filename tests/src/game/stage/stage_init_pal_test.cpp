// The initialisers in the PAL build (its menu frame buffer is larger).
#include "stage_init_test.cpp"
