// The render pass and the move step in the 50 Hz program (which also moves the sparks).
#include "lv_frame_test.cpp"
