// The typed records in the PAL build (its model file descriptors are smaller).
#include "setup_types_test.cpp"
