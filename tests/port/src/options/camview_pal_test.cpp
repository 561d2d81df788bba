// The camera diagnostics in the 50 Hz program.
#include "camview_test.cpp"
