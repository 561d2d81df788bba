// Placeholder while the start-up sequence is written.
int SDL_main(int, char**) { return 1; }
