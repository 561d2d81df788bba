// The thread dump for the kernel watchdog. Linux cannot suspend another thread and read its
// registers, so the stacks are dumped cooperatively: each thread gets a real-time signal
// (tgkill) and its handler walks its own frame-pointer chain from the interrupted context
// into a shared record (searching the stack for the chain when the thread sits in library
// code built without frame pointers); the dumping thread waits for the answer and logs the
// frames with their symbols.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/system.h"
#include "boot/crash.h"
#include "kernel/kernel.h"

namespace {

constexpr int kDumpFrames = 8;
constexpr uintptr_t kFrameScanBytes = 8192;
constexpr long kAnswerWaitMs = 250;

// One request at a time (serialised by s_dumpLock). The handler answers only when the
// request names its own thread, and publishes its frames by storing the request's number.
struct DumpRequest {
    std::atomic<u32> tid;
    std::atomic<u32> seq;
    std::atomic<u32> answered;
    std::atomic<int> count;
    std::atomic<uintptr_t> frames[kDumpFrames];
};

DumpRequest s_req;
pthread_mutex_t s_dumpLock = PTHREAD_MUTEX_INITIALIZER;
u32 s_dumpSeq = 0;
std::atomic<bool> s_handlerInstalled{false};
// The program's own code, to recognise return addresses while searching for a frame record.
std::atomic<uintptr_t> s_textLo{0};
std::atomic<uintptr_t> s_textHi{0};

int findMainText(dl_phdr_info* info, size_t, void*) {
    // The first object listed is the program itself.
    uintptr_t lo = UINTPTR_MAX;
    uintptr_t hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            const uintptr_t a = info->dlpi_addr + ph.p_vaddr;
            lo = a < lo ? a : lo;
            hi = a + ph.p_memsz > hi ? a + ph.p_memsz : hi;
        }
    }
    if (hi > lo) {
        s_textLo.store(lo);
        s_textHi.store(hi);
    }
    return 1;
}

// Reads raw stack words, red zones and all: no sanitizer may look at these loads.
__attribute__((no_sanitize("address"), no_sanitize("thread"), no_sanitize("undefined"))) uintptr_t
stackWord(uintptr_t addr) {
    return *reinterpret_cast<const volatile uintptr_t*>(addr);
}

__attribute__((no_sanitize("address"), no_sanitize("thread"), no_sanitize("undefined"))) int
walkOwnStack(uintptr_t pc, uintptr_t fp, uintptr_t sp, uintptr_t* out) {
    int n = 0;
    out[n++] = pc;
    uintptr_t lo = 0;
    uintptr_t hi = 0;
    portThreadCurrentStack(&lo, &hi);
    if (hi == 0) {
        return n;
    }
    const uintptr_t textLo = s_textLo.load(std::memory_order_relaxed);
    const uintptr_t textHi = s_textHi.load(std::memory_order_relaxed);
    auto inStack = [&](uintptr_t a) { return (a & 7) == 0 && a >= lo && a + 16 <= hi; };
    auto inText = [&](uintptr_t a) { return a >= textLo && a < textHi; };
    // A frame record {caller's record, return address} returning into the program, whose
    // caller's record (when `deep`) returns into the program too.
    auto isRecord = [&](uintptr_t p, bool deep) {
        if (!inStack(p) || !inText(stackWord(p + 8))) {
            return false;
        }
        const uintptr_t next = stackWord(p);
        if (next == 0) {
            return true;
        }
        if (next <= p || !inStack(next)) {
            return false;
        }
        return !deep || stackWord(next) == 0 || inText(stackWord(next + 8));
    };
    if (!(fp >= sp && isRecord(fp, false))) {
        // Interrupted in code without frame pointers (the C library's waits): the first word
        // above the stack pointer that returns into the program is the call that led there,
        // and the nearest sound frame record above it continues the chain.
        fp = 0;
        uintptr_t p = (sp + 7) & ~uintptr_t{7};
        const uintptr_t end = sp + kFrameScanBytes;
        for (; inStack(p) && p < end; p += 8) {
            if (inText(stackWord(p))) {
                out[n++] = stackWord(p);
                break;
            }
        }
        uintptr_t loose = 0;
        for (p += 8; inStack(p) && p < end; p += 8) {
            if (isRecord(p, true)) {
                fp = p;
                break;
            }
            if (!loose && isRecord(p, false)) {
                loose = p;
            }
        }
        if (!fp) {
            fp = loose;
        }
    }
    while (fp && n < kDumpFrames) {
        const uintptr_t next = stackWord(fp);
        const uintptr_t ret = stackWord(fp + 8);
        if (ret == 0) {
            break;
        }
        out[n++] = ret;
        if (next <= fp || !inStack(next)) {
            break;
        }
        fp = next;
    }
    return n;
}

void dumpHandler(int, siginfo_t*, void* ucv) {
    const int savedErrno = errno;
    const u32 self = static_cast<u32>(syscall(SYS_gettid));
    const u32 seq = s_req.seq.load(std::memory_order_acquire);
    if (s_req.tid.load(std::memory_order_acquire) == self) {
        const ucontext_t* uc = static_cast<const ucontext_t*>(ucv);
        uintptr_t frames[kDumpFrames];
        const int n = walkOwnStack(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]),
                                   static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]),
                                   static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]), frames);
        for (int i = 0; i < n; ++i) {
            s_req.frames[i].store(frames[i], std::memory_order_relaxed);
        }
        s_req.count.store(n, std::memory_order_relaxed);
        s_req.answered.store(seq, std::memory_order_release);
    }
    errno = savedErrno;
}

void installHandlerOnce() {
    if (s_handlerInstalled.exchange(true)) {
        return;
    }
    dl_iterate_phdr(findMainText, nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = dumpHandler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(crashDumpSignal(), &sa, nullptr);
}

void describe(uintptr_t addr, char* buf, size_t size) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(addr), &info) && info.dli_sname && info.dli_saddr) {
        snprintf(buf, size, "%s+%llx", info.dli_sname,
                 static_cast<unsigned long long>(addr - reinterpret_cast<uintptr_t>(info.dli_saddr)));
    } else if (dladdr(reinterpret_cast<void*>(addr), &info) && info.dli_fname && info.dli_fbase) {
        // No exported name (the program's own functions): module and offset for addr2line.
        const char* slash = strrchr(info.dli_fname, '/');
        snprintf(buf, size, "%s+%llx", slash ? slash + 1 : info.dli_fname,
                 static_cast<unsigned long long>(addr - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    } else {
        snprintf(buf, size, "?");
    }
}

} // namespace

int crashDumpSignal(void) {
    return SIGRTMIN + 5;
}

void crashDumpThreads(const u32* tids, const char* const* names, int count) {
    installHandlerOnce();
    const pid_t pid = getpid();
    pthread_mutex_lock(&s_dumpLock);
    for (int i = 0; i < count; ++i) {
        const u32 tid = tids[i];
        const char* name = names ? names[i] : "?";
        const u32 seq = ++s_dumpSeq;
        s_req.count.store(0, std::memory_order_relaxed);
        s_req.seq.store(seq, std::memory_order_release);
        s_req.tid.store(tid, std::memory_order_release);
        if (syscall(SYS_tgkill, pid, static_cast<pid_t>(tid), crashDumpSignal()) != 0) {
            s_req.tid.store(0);
            continue; // the thread is gone
        }
        for (long waited = 0; s_req.answered.load(std::memory_order_acquire) != seq && waited < kAnswerWaitMs;
             ++waited) {
            timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
        s_req.tid.store(0, std::memory_order_release);
        if (s_req.answered.load(std::memory_order_acquire) != seq) {
            sysLogPrintf(LOG_ERROR, "  [thread %lu '%s'] did not answer; stack not dumped",
                         static_cast<unsigned long>(tid), name);
            continue;
        }
        sysLogPrintf(LOG_ERROR, "  [thread %lu '%s']", static_cast<unsigned long>(tid), name);
        const int n = s_req.count.load(std::memory_order_relaxed);
        for (int f = 0; f < n; ++f) {
            const uintptr_t addr = s_req.frames[f].load(std::memory_order_relaxed);
            char sym[512];
            describe(addr, sym, sizeof sym);
            sysLogPrintf(LOG_ERROR, "    #%d %p %s", f, reinterpret_cast<void*>(addr), sym);
        }
    }
    pthread_mutex_unlock(&s_dumpLock);
}
