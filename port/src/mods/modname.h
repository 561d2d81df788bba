#pragma once
// The one rule for a mod's name, held by every path that makes, lists or requests a mod: the
// drop intake, the import, the mod list and the request. A name becomes a folder name inside a
// mods root, so it is 1 to 63 characters, does not begin with "." (hidden from the list) and
// holds no "/", "\", ":" or ".." that could lead out of the mods folder or mean another
// folder on another system, nor a control character (it is also a configuration value and
// appears in log lines).
constexpr int kModNameMax = 63;

// 1 when name may be a mod's name.
int modNameIsUsable(const char* name);

// Why such names are refused, for the messages of the paths that refuse them.
constexpr const char* kModNameRule = "a name is under 64 characters, does not begin with '.' and holds no "
                                     "'/', '\\', ':', \"..\" or control character";
