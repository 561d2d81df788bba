// The process entry: SDL's video subsystem needs no entry shim here, so hand over directly.
extern "C" int SDL_main(int argc, char** argv);

int main(int argc, char** argv) {
    return SDL_main(argc, argv);
}
