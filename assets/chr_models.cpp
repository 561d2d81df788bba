// The descriptors of the character body and head model files: their switch, matrix and
// texture counts are data this program does not carry, so every count is 0 and a character's
// model file is refused at load (no character is drawn).
#include "game/chr/chr_body.h"
#include "game/model/modelfile.h"

ModelFileHeader chr_model_headers[BODIES_MAX] = {};
