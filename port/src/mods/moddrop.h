#pragma once
// Mods handed over as files or folders dropped on the window, or as bare paths on the command
// line: copied into a writable mods root without overwriting anything, imported on a worker
// thread ("tamro-moddrop") while the game runs, and reported in the log and a short notice.
// Paths are bytes as the file system gives them.

// A dropped file or folder (the window's file-drop event). Window thread. Queues it for the
// worker (8 at most waiting; a ninth is refused with a notice). Null or empty is ignored.
void moddropHandleDrop(const char* path);

// Dropped text (the window's text-drop event): the path it names (moddropTextPath) goes to
// moddropHandleDrop; a URI that names no file of this system is refused in the log and a notice.
void moddropHandleDropText(const char* text);

// The path a dropped text names: the text up to its first line break; a "file://" URI (the
// scheme in any case) loses its scheme and has its %XX escapes decoded ("%20" a space). An
// escape that is not two hex digits stays as it is; a host of "localhost" (any case) is this
// machine. 0 when the text names no path (null, empty, or an escape of a NUL byte, which would
// cut the path short) or when it does not fit in n bytes with its end; -1 for a URI of another
// host ("file://host/share/x", "file:////host/share/x") or of a drive letter ("file:///C:/x"),
// which name no file here; else 1 with it in out.
int moddropTextPath(const char* text, char* out, int n);

// Called by the window's event pump before it polls events, with its frame counter. Window
// thread. Enables the drop events and starts the worker the first time, fires the scripted
// drops of QF_MODDROP ("path[@frame]|..."; frame 60 by default) as SDL_DROPFILE events, and
// logs how the game's frames fared while each job ran.
void moddropPumpTick(unsigned frame);

// 1 and the current notice, upper-cased, in out (cut to n); 0 when there is none. Any thread.
int moddropNoticeText(char* out, int n);

// Start-up: takes in the bare path arguments (at most 8; "--mod" and its value and every other
// option are skipped) before the start-up import scan ...
void moddropBootArgs(int argc, char** argv);
// ... and after it reports each one that was taken in.
void moddropBootReport(void);
