/*
 * Installs a converter made of two files: a shell script that answers mod imports itself, and the
 * fake program, which it execs for any other command line. The script finds its partner through
 * its own directory, so the two must stay together.
 */
#include "staging_converter.h"

#include <filesystem>
#include <system_error>

#include "tempdir.h"

namespace tst {

namespace {

// clang-format off
const char kConverter[] = R"SH(#!/bin/sh
here=$(dirname "$0")
case " $* " in
  *" --mod-import "*) ;;
  *) exec "$here/tamro-convert-fake" "$@" ;;
esac
while [ $# -gt 0 ]; do
  case "$1" in
    --mod-import) name=$2; shift ;;
    --mod-rom) rom=$2; shift ;;
    --out) out=$2; shift ;;
  esac
  shift
done
cp "$rom" "$here/staged.z64"
mkdir -p "$out/$name/.import"
echo '{}' > "$out/$name/.import/mod.json"
printf 'importer: 3\n' > "$out/$name/IMPORT.txt"
)SH";
// clang-format on

} // namespace

bool installStagingConverter(const std::string& toolsDir, const std::string& fakeConverterExe) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error is not checked here: if the directory is missing, the copy below fails.
    fs::create_directories(toolsDir, ec);
    if (!fs::copy_file(fakeConverterExe, toolsDir + "/tamro-convert-fake",
                       fs::copy_options::overwrite_existing, ec)) {
        return false;
    }
    if (!writeFile(toolsDir + "/tamro-convert", kConverter)) {
        return false;
    }
    // The script needs its execute bit to be started by path.
    fs::permissions(toolsDir + "/tamro-convert", fs::perms::owner_all, ec);
    return !ec;
}

} // namespace tst
