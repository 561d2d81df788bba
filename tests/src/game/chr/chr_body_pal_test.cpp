// Bodies and heads in the 50 Hz program (the module is compiled per region).
#include "chr_body_test.cpp"
