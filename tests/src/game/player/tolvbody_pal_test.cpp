// The player's body tick in the 50 Hz program, which has no debug menu.
#include "tolvbody_test.cpp"
