// Object records in the 50 Hz program.
#include "objects_test.cpp"
