// The fonts at the 50 Hz program's addresses.
#include "font_load_test.cpp"
