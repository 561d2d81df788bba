// The synthesizer's update-record pool and voice release.
#include "sdkwd/audio/synthesizer.h"

ALGlobals* alGlobals = nullptr;

ALParam* __allocParam(void) {
    if (alGlobals == nullptr) {
        return nullptr;
    }
    ALSynth* drvr = &alGlobals->drvr;
    ALParam* p = drvr->paramList;
    if (p != nullptr) {
        drvr->paramList = p->next;
        p->next = nullptr;
    }
    return p;
}

void __freeParam(ALParam* param) {
    if (alGlobals == nullptr || param == nullptr) {
        return;
    }
    ALSynth* drvr = &alGlobals->drvr;
    param->next = drvr->paramList;
    drvr->paramList = param;
}

void _freePVoice(ALSynth* drvr, PVoice* pvoice) {
    alUnlink(&pvoice->node);
    if (drvr != nullptr) {
        alLink(&pvoice->node, &drvr->pLameList);
    }
}
