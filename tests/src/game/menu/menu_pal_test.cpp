// The front-end machine in the 50 Hz program (its small screen is 320 × 272).
#include "menu_test.cpp"
