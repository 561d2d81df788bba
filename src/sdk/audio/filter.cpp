// The filter base of every pull-chain stage.
#include "sdk/audio/filter.h"

void alFilterNew(ALFilter* f, ALCmdHandler handler, ALSetParam paramHandler, s32 type) {
    f->source = nullptr;
    f->handler = handler;
    f->setParam = paramHandler;
    f->inp = 0;
    f->outp = 0;
    f->type = type;
}
