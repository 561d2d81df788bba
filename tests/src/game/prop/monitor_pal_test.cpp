// Monitor screens in the 50 Hz program.
#include "monitor_test.cpp"
