// The front end's models in the 50 Hz program (its model descriptors are shorter).
#include "menu_models_test.cpp"
