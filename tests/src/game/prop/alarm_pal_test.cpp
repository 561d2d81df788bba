// The alarm, gas and countdown in the 50 Hz program.
#include "alarm_test.cpp"
