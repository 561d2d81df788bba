// The character hook in the PAL build, whose model descriptor is shorter.
#include "klc_hook_test.cpp"
