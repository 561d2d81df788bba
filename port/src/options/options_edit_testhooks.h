#pragma once
// The calls through which row edits reach the rest of the program, replaceable by tests.

struct OptionsEditHooks {
    void (*fullscreen)(int on);
    void (*fullscreenMode)(int exclusive);
    void (*liveConfig)(const char* key);
    void (*bindingsApply)(void);
    void (*allUnlockedApply)(void);
    void (*mpRosterApply)(void);
    void (*windowSize)(int w, int h);
    int (*applyPreset)(int which);
    int (*presetActive)(int which);
    void (*restart)(const char* why);
    void (*quit)(const char* why);
    void (*configSave)(void);
    void (*audioDevice)(const char* name);
    unsigned long long (*nowUs)(void);
    void (*modSwap)(const char* name); // the wanted mod ("" none) for the next stage or restart
    const char* (*swapTag)(void);      // "(next stage)" or "(restart)"
};

// Replaces the hooks (null: the program's own calls).
void optionsEditSetHooks(const OptionsEditHooks* hooks);
