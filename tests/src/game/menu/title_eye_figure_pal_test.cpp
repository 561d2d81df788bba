// The eye intro's figure in the 50 Hz program: one animation step a frame.
#include "title_eye_figure_test.cpp"
