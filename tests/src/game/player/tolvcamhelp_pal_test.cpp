// The camera helpers in the 50 Hz program (its auto-aim hold is shorter).
#include "tolvcamhelp_test.cpp"
