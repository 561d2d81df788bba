// Stand-in for the action tick handlers: each notes its call and changes nothing.
#include "game/chr/chrlv_ticks.h"

#include "game/chr/chrrecord.h"
#include "game/model/modelmgr.h"
#include "game/stage/standin_trace.h"

void chrlvTickRunPos(ChrRecord* /*chr*/) {
    standinNote("chrlvTickRunPos");
}
void chrlvTickPatrol(ChrRecord* /*chr*/) {
    standinNote("chrlvTickPatrol");
}
void chrlvTickGoPos(ChrRecord* /*chr*/) {
    standinNote("chrlvTickGoPos");
}
