#pragma once
// A converter for the program's mod imports in end-to-end tests: sidecar runs go to the kit's
// fake converter, an import keeps the staged ROM as "staged.z64" beside it and leaves an
// imported mod folder.
#include <string>

namespace tst {

// Writes "tamro-convert" into toolsDir (made if missing) and copies fakeConverterExe beside it
// as "tamro-convert-fake". False when a file cannot be written.
bool installStagingConverter(const std::string& toolsDir, const std::string& fakeConverterExe);

} // namespace tst
