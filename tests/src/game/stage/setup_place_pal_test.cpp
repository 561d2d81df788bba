// Placing setup records in the PAL build (its armour keeps the exclusion rule).
#include "setup_place_test.cpp"
