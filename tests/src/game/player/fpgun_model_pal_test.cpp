// The first-person guns' models in the 50 Hz program.
#include "fpgun_model_cases.h"
