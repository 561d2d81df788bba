// The legal screen in the 50 Hz program (200 ticks).
#include "title_test.cpp"
