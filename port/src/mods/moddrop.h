#pragma once
// Mods handed over as dropped files or bare command-line paths.

void moddropBootArgs(int argc, char** argv);
void moddropBootReport(void);
