#pragma once
// Seams for tests of the save backing. The program itself never calls these.

// Uses `path` for the backing file instead of "$S/tamro.eep" and forgets the loaded image,
// so the next access loads again.
void eepTestUseFile(const char* path);

// Called at each moment of a replacing write (EepWriteMoment of save/eep_file.h); null: none.
void eepTestSetWriteHook(void (*hook)(int moment));
