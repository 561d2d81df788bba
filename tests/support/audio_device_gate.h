#pragma once
// A hold on SDL's disk audio driver: its device thread writes each period with fwrite, and this
// kit's fwrite holds that call while a test holds the gate, so the device takes one period at a
// time when the test lets it, by the sound's frame count and never by the clock. A test program
// that uses it gets the kit's fwrite in place of the C library's (other threads pass straight
// through).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

// Starts holding the device: nothing written yet, no period allowed past the first.
void audioGateHold();
// Waits until the device has handed over `n` periods; false when it has not within a minute
// (the limit only stops a broken run from hanging: a step never waits on the clock).
bool audioGateWaitWritten(uint64_t n);
// Lets the device go on from the period it is held in; returns the number of the next one.
uint64_t audioGateAllowNext();
// The bytes of each period handed over so far.
std::vector<size_t> audioGateWriteSizes();
// Stops holding the device; returns every byte it wrote while held.
std::string audioGateRelease();

} // namespace tst
