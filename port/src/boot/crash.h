#pragma once
// The crash report: a handler for fatal signals that writes "tamro.crash.log".

void crashInit(void);
void crashShutdown(void);
