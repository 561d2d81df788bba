// The logo screens and the eye intro in the 50 Hz program.
#include "title_logos_test.cpp"
