#pragma once
// Audio output through an SDL2 device in queue mode (22,050 Hz, 16-bit stereo), standing in
// for the console's audio interface; and the CPU audio-command state the start-up code
// initialises after it.
#include "audiohw/mixer.h"
#include "types.h"

// Start-up, on the SDL main thread before the game thread starts: 0, or -1 when no device
// opened (the game runs on; blocks are discarded until a device request succeeds).
int audioInit(void);
// Queues one block of `len` bytes (interleaved stereo) after servicing device requests;
// refused when the host queue is full or the block is larger than any audio frame. A device's
// first block goes in behind a cushion of silence. Audio thread only.
void audioSetNextBuffer(const s16* buf, u32 len);
// Bytes still playing as the console would report them: the queue less a cushion of 1,024
// frames (and what the device's period is longer than 512 frames), at most the last block.
u32 audioGetAiLengthBytes(void);
// Re-enumerates the output devices (at most 16); the count, 0 without SDL audio.
int audioDeviceRefresh(void);
// Name of listed device `i`, null outside the list.
const char* audioDeviceName(int i);
// The configured device name ("Audio.Device"; empty: the default device).
const char* audioDeviceCurrentName(void);
// Selects a device by name (null: the default); the audio thread reopens at its next block.
void audioDeviceRequest(const char* name);
// An output device was removed (SDL main thread): only stores the id for the audio thread.
void audioNotifyDeviceRemoved(u32 which);
// Bytes written to "audiodump.raw" so far (0 when dumping is off).
u64 audioDumpBytePos(void);
// Queued sample frames (0 without a device).
int audioGetSamplesBuffered(void);
// Closes the device.
void audioDestroy(void);
