// Stand-in for the heads-up messages: notes bottom messages and keeps the last one.
#include "game/player/hudmsg.h"

#include <string>

#include "game/stage/standin_trace.h"

namespace {
std::string s_last;
s32 s_count = 0;
} // namespace

void hudmsgBottomShow(char* text, s32 /*font*/, s32 /*font2*/) {
    hudmsgBottomShow(static_cast<const char*>(text));
}

void hudmsgBottomShow(const char* text) {
    standinNote("hudmsgBottomShow");
    s_last = text ? text : "";
    s_count++;
}

void jp_hudmsgBottomShow(char* text) {
    hudmsgBottomShow(static_cast<const char*>(text));
}

namespace {
std::string s_lastTop;
} // namespace
void hudmsgTopShow(char* text) {
    standinNote("hudmsgTopShow");
    s_lastTop = text ? text : "";
}
const char* hudmsgStandInLastTop(void) {
    return s_lastTop.c_str();
}
void hudmsgsSetOff(s32 reason) {
    standinNoteArg("hudmsgsSetOff", reason);
}
void hudmsgsSetOn(s32 reason) {
    standinNoteArg("hudmsgsSetOn", reason);
}

const char* hudmsgStandInLastBottom(void) {
    return s_last.c_str();
}

const char* hudmsgBottomLast(void) {
    return s_last.c_str();
}

s32 hudmsgStandInBottomCount(void) {
    return s_count;
}

void hudmsgStandInReset(void) {
    s_last.clear();
    s_count = 0;
}
