#pragma once
// The opt-in check for a newer release: with "Game.CheckUpdates" on, a worker thread asks the
// release service of the build for the latest release's tag over HTTPS, once per run, and
// leaves a newer tag for the options overlay. Nothing received is kept but that tag.

// Starts the worker when the key is on (detached; logs "update check: could not start
// thread" when it cannot). Called once by the start-up after the configuration is loaded.
void updateCheckStart(void);

// The newer tag once the worker found one, else null. Any thread.
const char* updateCheckAvailable(void);

// Opens the build's release page in the system browser (nothing else can be opened).
void updateCheckOpenReleases(void);
