#pragma once
// The console library's hardware entry points other than the cartridge bus: controllers,
// save memory and rumble (SI), the signal and display processors (SP, DP), video (VI), audio
// output (AI), caches, the floating-point unit, the C library's memory helpers and the
// development monitor. On the PC controller calls read the input layer's snapshot, save
// memory goes to its backing, graphics tasks go to the renderer, and the rest complete at
// once with the console's success value. Completion is posted with the console's messages
// and events, so the game's waiting code runs unchanged.
#include "PR/os.h"
#include "types.h"

// ---- controllers -------------------------------------------------------------------------
constexpr int MAXCONTROLLERS = 4;

// One controller reading. The console calls the last field errno, a macro of the C library.
struct OSContPad {
    u16 button;
    s8 stick_x; // about -80..80, right positive
    s8 stick_y; // about -80..80, up positive
    u8 errnum;  // 0, or CONT_NO_RESPONSE_ERROR
};
static_assert(sizeof(OSContPad) == 6);

// One port's status.
struct OSContStatus {
    u16 type;  // CONT_TYPE_NORMAL, 0 when absent
    u8 status; // bit 0x1: an accessory is plugged (here: the pad can rumble)
    u8 errnum; // 0, or CONT_NO_RESPONSE_ERROR
};
static_assert(sizeof(OSContStatus) == 4);

enum {
    CONT_TYPE_NORMAL = 0x0005,
    CONT_CARD_ON = 0x01,
    CONT_NO_RESPONSE_ERROR = 0x8,
};

// Stores the connected-controller mask into `bitpattern` and the port statuses into
// `status` (four entries) when given. Returns 0.
s32 osContInit(OSMesgQueue* mq, u8* bitpattern, OSContStatus* status);
// Take a fresh snapshot of the input devices, then post a null message to `mq` without
// blocking (the serial transfer's completion). Return 0.
s32 osContStartReadData(OSMesgQueue* mq);
s32 osContStartQuery(OSMesgQueue* mq);
// Copy the snapshot's four readings or four statuses.
void osContGetReadData(OSContPad* pads);
s32 osContGetQuery(OSContStatus* status);
s32 osContReset(OSMesgQueue* mq, OSContStatus* status);

// ---- save memory -------------------------------------------------------------------------
enum {
    EEPROM_TYPE_16K = 2, // 2,048 bytes
    EEPROM_BLOCK_SIZE = 8,
};

s32 osEepromProbe(OSMesgQueue* mq); // EEPROM_TYPE_16K
// One 8-byte block, or `nbytes` from block * 8 on: 0, or -1 for a request outside the chip.
s32 osEepromRead(OSMesgQueue* mq, u8 block, u8* buf);
s32 osEepromWrite(OSMesgQueue* mq, u8 block, u8* buf);
s32 osEepromLongRead(OSMesgQueue* mq, u8 block, u8* buf, s32 nbytes);
s32 osEepromLongWrite(OSMesgQueue* mq, u8 block, u8* buf, s32 nbytes);

// ---- controller accessories (rumble) -----------------------------------------------------
struct OSPfs {
    s32 status;
    OSMesgQueue* queue;
    s32 channel;
    u8 activebank;
};

enum {
    PFS_ERR_NOPACK = 1,  // nothing plugged in
    PFS_ERR_DEVICE = 11, // an accessory that is not a memory card
};

// Bit i of `pattern` set when controller i can rumble. Returns 0.
s32 osPfsIsPlug(OSMesgQueue* mq, u8* pattern);
// PFS_ERR_DEVICE when the channel can rumble, else PFS_ERR_NOPACK: memory cards never exist.
s32 osPfsInit(OSMesgQueue* mq, OSPfs* pfs, s32 channel);
// 0 after binding `pfs` to the channel; 1 for a null `pfs` or a channel that cannot rumble.
s32 osMotorInit(OSMesgQueue* mq, OSPfs* pfs, s32 channel);
// Start or stop the rumble of pfs's channel: 0, or 1 for a null `pfs`.
s32 osMotorStart(OSPfs* pfs);
s32 osMotorStop(OSPfs* pfs);

// ---- signal and display processors -------------------------------------------------------
enum {
    M_GFXTASK = 1,
    M_AUDTASK = 2,
};

// A coprocessor task as the game fills it; on the PC only the type and the data pointer (a
// graphics task's display list) are read.
struct OSTask_t {
    u32 type;
    u32 flags;
    u64* ucode_boot;
    u32 ucode_boot_size;
    u64* ucode;
    u32 ucode_size;
    u64* ucode_data;
    u32 ucode_data_size;
    u64* dram_stack;
    u32 dram_stack_size;
    u64* output_buff;
    u64* output_buff_size;
    u64* data_ptr;
    u32 data_size;
    u64* yield_data_ptr;
    u32 yield_data_size;
};

union OSTask {
    OSTask_t t;
    s64 force_structure_alignment;
};

// An audio task posts the signal-processor done event (4) at once: its samples were made on
// the CPU. A graphics task goes to the renderer, which posts events 4 and 9 when drawn. A
// graphics task the render worker is drawing yields at once (event 4) and goes on drawing;
// osSpTaskYielded is 1 once after such a yield, else 0.
void osSpTaskStartGo(OSTask* task);
void osSpTaskLoad(OSTask* task);
void osSpTaskYield(void);
s32 osSpTaskYielded(void);
s32 osSpTaskDone(void); // 1
void osSpFlush(void);
void osSpSetFifo(void);
u32 osSpGetFifo(void); // 0

// Posts the display-processor done event (9) at once; returns 1.
s32 osDpSetNextBuffer(void* buf, u64 size);
void osDpSetStatus(u32 status);
u32 osDpGetStatus(void); // 0
// Four zero words.
void osDpGetCounters(u32* counters);

// ---- video -------------------------------------------------------------------------------
struct OSViCommonRegs {
    u32 ctrl;
    u32 width;
    u32 burst;
    u32 vSync;
    u32 hSync;
    u32 leap;
    u32 hStart;
    u32 xScale;
    u32 vCurrent;
};

struct OSViFieldRegs {
    u32 origin;
    u32 yScale;
    u32 vStart;
    u32 vBurst;
    u32 vIntr;
};

struct OSViMode {
    u8 type;
    OSViCommonRegs comRegs;
    OSViFieldRegs fldRegs[2];
};

// Tells the video layer the game's native resolution from the mode (nothing for null).
void osViSetMode(OSViMode* mode);
// The same placeholder address for both, so frame buffers always count as swapped.
void* osViGetCurrentFramebuffer(void);
void* osViGetNextFramebuffer(void);
void osViSetSpecialFeatures(u32 func);
void osViVSyncCallback(void);
void osViWaitVSync(void);
void osViSetSync(void);
void osViBlack(u8 active);
void osViSetXScale(f32 value);
void osViSetYScale(f32 value);
void osViSwapBuffer(void* frameBuffer);
void osViRepeatLine(u8 active);
void osCreateViManager(OSPri pri);
void viDebugRemoved(void);
void viInit(void);

// ---- audio output ------------------------------------------------------------------------
s32 osAiSetFrequency(u32 hz);               // hz: the host's output rate is fixed
s32 osAiSetNextBuffer(void* buf, u32 size); // queued to the audio output; 1
u32 osAiGetLength(void);                    // bytes the audio output still holds, as the game sees it
void osAiSetConvert(void);

// ---- processor and system ----------------------------------------------------------------
// The host needs no cache maintenance.
void osWritebackDCache(void* vaddr, s32 nbytes);
void osWritebackDCacheAll(void);
void osInvalICache(void* vaddr, s32 nbytes);
void osInvalDCache(void* vaddr, s32 nbytes);
void osInitialize(void);

u32 osGetFpcCsr(void); // 0
u32 __osGetFpcCsr(void);
u32 osSetFpcCsr(u32 value); // 0
u32 __osSetFpcCsr(u32 value);

// Ends the process with exit code 0 through the exit hooks.
[[noreturn]] void osExit(void);

// The quiet NaN 0x7FC00000.
f32 __libm_qnan_f(void);

namespace sdk {
// The console C library's memory helpers; kept apart from the host's functions of the same
// names. bcopy copies overlapping ranges correctly.
void bcopy(const void* src, void* dst, s32 len);
void bzero(void* dst, s32 len);
} // namespace sdk

// ---- development monitor and host link -----------------------------------------------------
void rmonMain(void* arg); // returns at once
s32 rmonGetToken(void);   // 0
s32 rmonStatus(void);     // 0
// No host is attached: the buffers are left untouched.
void osReadHost(void* dramAddr, u32 nbytes);
void osWriteHost(void* dramAddr, u32 nbytes);
void crashRenderFrame(void);
