#pragma once
// The configuration registry and its INI file "$S/tamro.ini". Modules register their keys
// from static initialisers, pointing at their own variables (the value at registration is
// the default), and read those variables directly afterwards.

enum ConfigType {
    CONFIG_INT = 0,
    CONFIG_UINT = 1,
    CONFIG_FLOAT = 2,
    CONFIG_STRING = 3,
};

typedef void (*ConfigOptionCb)(const char* key, int type, void* value, double min, double max, double step,
                               const char* label, const char** enumNames, void* ctx);

void configRegisterInt(const char* key, int* value, int min, int max);
void configRegisterUInt(const char* key, unsigned* value, unsigned min, unsigned max);
void configRegisterFloat(const char* key, float* value, float min, float max);
void configRegisterString(const char* key, char* value, int bufSize);
void configSetOptionMeta(const char* key, const char* label, double step, const char** enumNames);
void configForEachOption(ConfigOptionCb cb, void* ctx);
int configSetValue(const char* key, double v);
int configGetValue(const char* key, double* out);
int configIntKeyWasLoaded(const char* key);
int configUnknownKeyCount(void);
const char* configUnknownKeyFirst(void);
void configLoad(void);
void configSave(void);
const char* configGetFrameDump(void);
int configGetInputLog(void);
