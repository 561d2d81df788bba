// tamro-mkcart: a synthetic cartridge image for tests and demos (see tests/support/README.md).
#include <cstdio>
#include <string>
#include <vector>

#include "cartridge.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string msg;
    const int rc = tst::mkcartMain(args, msg);
    std::fputs(msg.c_str(), rc == 0 ? stdout : stderr);
    return rc;
}
