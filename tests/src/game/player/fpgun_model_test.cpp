// The first-person guns' models in the 60 Hz program.
#include "fpgun_model_cases.h"
