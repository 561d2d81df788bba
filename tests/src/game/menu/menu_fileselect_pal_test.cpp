// The file select in the 50 Hz program (idle return after 1,500 ticks).
#include "menu_fileselect_test.cpp"
