// The fatal-signal report. The handler runs on an alternate stack, allocates nothing and
// takes no lock the faulting thread may hold: it formats into static buffers with its own
// number printing and writes with write(2). Stack words are read only inside the mapping
// that holds the stack pointer, found in /proc/self/maps.
#include "boot/crash.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/system.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kReportSize = 8192;
constexpr int kMaxFrames = 32;
constexpr int kStackWords = 16;
constexpr int kMaxCrashTestDepth = 64;
constexpr size_t kAltStackSize = 64 * 1024;

std::atomic<bool> s_installed{false};
struct sigaction s_previous[kSignalCount];
std::atomic<int> s_handlingTid{0};

char s_report[kReportSize];
char s_trace[kReportSize];
constexpr int kAltStacks = 24; // the console's 16 threads and the host's own
alignas(16) char s_altStacks[kAltStacks][kAltStackSize];
std::atomic<int> s_altStacksUsed{0};
thread_local bool t_altStackSet = false;

// ---- formatting without the C library's printf -------------------------------------------

struct Text {
    char* buf;
    size_t cap;
    size_t len;
};

// One line is built here, then added to a report only when it fits whole.
struct Line {
    char b[640];
    size_t n = 0;
    Line& s(const char* str) {
        while (*str && n < sizeof b - 1) {
            b[n++] = *str++;
        }
        return *this;
    }
    Line& hex(unsigned long long v, int width) {
        char tmp[17];
        int d = 0;
        do {
            tmp[d++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v && d < 16);
        while (d < width && d < 16) {
            tmp[d++] = '0';
        }
        while (d > 0 && n < sizeof b - 1) {
            b[n++] = tmp[--d];
        }
        return *this;
    }
    Line& ptr(uintptr_t v) { return s("0x").hex(v, 1); }
    Line& dec(unsigned long long v, int width = 1) {
        char tmp[21];
        int d = 0;
        do {
            tmp[d++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (d < width) {
            tmp[d++] = '0';
        }
        while (d > 0 && n < sizeof b - 1) {
            b[n++] = tmp[--d];
        }
        return *this;
    }
};

void add(Text& t, const Line& l) {
    if (t.len + l.n < t.cap) {
        memcpy(t.buf + t.len, l.b, l.n);
        t.len += l.n;
        t.buf[t.len] = '\0';
    }
}

void writeAll(int fd, const char* p, size_t n) {
    while (n > 0 && fd >= 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) {
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// ---- what the handler reads about the process ----------------------------------------------

unsigned long long parseHex(const char*& p) {
    unsigned long long v = 0;
    for (;; p++) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            v = v * 16 + static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = v * 16 + static_cast<unsigned>(c - 'a' + 10);
        } else {
            return v;
        }
    }
}

// The readable and writable mapping holding `sp`: the stack's limits.
bool stackLimits(uintptr_t sp, uintptr_t* lo, uintptr_t* hi) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char chunk[4096];
    char line[512];
    size_t ln = 0;
    bool found = false;
    ssize_t got;
    while (!found && (got = read(fd, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got && !found; i++) {
            if (chunk[i] != '\n') {
                if (ln < sizeof line - 1) {
                    line[ln++] = chunk[i];
                }
                continue;
            }
            line[ln] = '\0';
            ln = 0;
            const char* p = line;
            const uintptr_t a = parseHex(p);
            if (*p++ != '-') {
                continue;
            }
            const uintptr_t b = parseHex(p);
            if (*p++ != ' ') {
                continue;
            }
            if (sp >= a && sp < b && p[0] == 'r' && p[1] == 'w') {
                *lo = a;
                *hi = b;
                found = true;
            }
        }
    }
    close(fd);
    return found;
}

bool tracerAttached() {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    buf[n] = '\0';
    const char* p = strstr(buf, "TracerPid:");
    if (!p) {
        return false;
    }
    p += 10;
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    return *p >= '1' && *p <= '9';
}

__attribute__((no_sanitize("address"), no_sanitize("thread"), no_sanitize("undefined"))) uintptr_t
stackWord(uintptr_t addr) {
    return *reinterpret_cast<const volatile uintptr_t*>(addr);
}

// The preferred load address from a module's program headers (0 for position-independent
// ones), so "va" can be given to addr2line.
uintptr_t preferredBase(const void* fbase) {
    const auto* eh = static_cast<const ElfW(Ehdr)*>(fbase);
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0) {
        return 0;
    }
    const auto* ph = reinterpret_cast<const ElfW(Phdr)*>(static_cast<const char*>(fbase) + eh->e_phoff);
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < eh->e_phnum; i++) {
        if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr < lowest) {
            lowest = ph[i].p_vaddr & ~static_cast<uintptr_t>(0xFFF);
        }
    }
    return lowest == UINTPTR_MAX ? 0 : lowest;
}

void moduleOf(uintptr_t addr, Line& l) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(addr), &info) == 0 || !info.dli_fbase) {
        return;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    const char* name = info.dli_fname ? info.dli_fname : "?";
    if (const char* slash = strrchr(name, '/')) {
        name = slash + 1;
    }
    if (!*name) {
        name = "?";
    }
    l.s("  [")
        .ptr(base)
        .s("]+")
        .hex(addr - base, 1)
        .s(" ")
        .s(name)
        .s(" va=0x")
        .hex(addr - base + preferredBase(info.dli_fbase), 1);
}

uintptr_t moduleBase(uintptr_t addr) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(addr), &info) == 0) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

// ---- the report ----------------------------------------------------------------------------

void buildReport(int sig, const siginfo_t* si, const ucontext_t* uc, bool haveStack, uintptr_t lo,
                 uintptr_t hi) {
    Text t{s_report, sizeof s_report, 0};
    s_report[0] = '\0';
    const greg_t* g = uc->uc_mcontext.gregs;
    const uintptr_t rip = static_cast<uintptr_t>(g[REG_RIP]);
    const uintptr_t rsp = static_cast<uintptr_t>(g[REG_RSP]);
    add(t, Line().s("EXCEPTION: 0x").hex(static_cast<unsigned>(sig), 8).s("\n"));
    add(t, Line()
               .s("PC: ")
               .ptr(rip)
               .s(" (Rip=")
               .ptr(rip)
               .s(" Rsp=")
               .ptr(rsp)
               .s(" Rbp=")
               .ptr(static_cast<uintptr_t>(g[REG_RBP]))
               .s(")\n"));
    const struct {
        const char* name;
        int reg;
    } regs[] = {{"Rax", REG_RAX}, {"Rcx", REG_RCX}, {"Rdx", REG_RDX}, {"Rsi", REG_RSI}, {"Rdi", REG_RDI},
                {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11}};
    Line r;
    r.s("REGS:");
    for (const auto& reg : regs) {
        r.s(" ").s(reg.name).s("=").ptr(static_cast<uintptr_t>(g[reg.reg]));
    }
    add(t, r.s("\n"));
    if (sig == SIGSEGV || sig == SIGBUS) {
        add(t, Line().s("FAULT ADDR: ").ptr(reinterpret_cast<uintptr_t>(si->si_addr)).s("\n"));
    }
    Line words;
    words.s("STACK@RSP:");
    for (int i = 0; i < kStackWords; i++) {
        const uintptr_t a = rsp + 8 * static_cast<uintptr_t>(i);
        if (haveStack && a >= lo && a + 8 <= hi) {
            words.s(" ").ptr(stackWord(a));
        } else {
            words.s(" ?");
        }
    }
    add(t, words.s("\n"));
    if (uc->uc_mcontext.fpregs) {
        add(t, Line()
                   .s("MxCsr=0x")
                   .hex(uc->uc_mcontext.fpregs->mxcsr, 8)
                   .s("  x87CW=0x")
                   .hex(uc->uc_mcontext.fpregs->cwd, 4)
                   .s(" x87SW=0x")
                   .hex(uc->uc_mcontext.fpregs->swd, 4)
                   .s("\n"));
    }
    if (haveStack) {
        add(t, Line()
                   .s("thread stack: ")
                   .ptr(lo)
                   .s("..")
                   .ptr(hi)
                   .s("  Rsp=")
                   .ptr(rsp)
                   .s("  used=")
                   .dec(hi > rsp ? hi - rsp : 0)
                   .s(" bytes\n"));
    }
    add(t, Line().s("MODULE: [").ptr(moduleBase(rip)).s("]\n"));
    add(t, Line().s("MAIN MODULE: [").ptr(reinterpret_cast<uintptr_t>(sysImageBase())).s("]\n"));
}

void addFrame(Text& t, int frame, uintptr_t pc) {
    Line l;
    l.s("#").dec(static_cast<unsigned>(frame), 2).s(": ").ptr(pc);
    moduleOf(pc, l);
    if (frame == 0) {
        l.s("  (crash PC)");
    }
    add(t, l.s("\n"));
}

// The unwinder's walk from the handler through the signal frame: frames before the faulting
// one (the handler's own) are skipped; a frame whose stack lies outside the thread's stack
// ends the walk.
struct UnwindWalk {
    Text* t;
    uintptr_t crashPc;
    uintptr_t lo;
    uintptr_t hi;
    int frames;
    bool started;
};

_Unwind_Reason_Code unwindFrame(_Unwind_Context* ctx, void* arg) {
    UnwindWalk* w = static_cast<UnwindWalk*>(arg);
    int beforeInsn = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(ctx, &beforeInsn);
    if (!w->started) {
        if (ip != w->crashPc) {
            return _URC_NO_REASON;
        }
        w->started = true;
    } else {
        const uintptr_t cfa = _Unwind_GetCFA(ctx);
        if (ip == 0 || cfa < w->lo || cfa > w->hi) {
            return _URC_END_OF_STACK;
        }
    }
    if (w->frames == kMaxFrames) {
        add(*w->t, Line().s("...\n"));
        return _URC_END_OF_STACK;
    }
    addFrame(*w->t, w->frames++, ip);
    return _URC_NO_REASON;
}

// Without usable unwind tables: the frame-pointer chain of {caller's frame, return address}
// records, rising through the stack.
__attribute__((no_sanitize("address"), no_sanitize("thread"), no_sanitize("undefined"))) void
framePointerWalk(Text& t, const ucontext_t* uc, uintptr_t lo, uintptr_t hi) {
    uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    uintptr_t fp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    for (int frame = 0;; frame++) {
        if (frame == kMaxFrames) {
            add(t, Line().s("...\n"));
            return;
        }
        addFrame(t, frame, pc);
        if ((fp & 7) != 0 || fp < lo || fp + 16 > hi) {
            return;
        }
        const uintptr_t next = stackWord(fp);
        pc = stackWord(fp + 8);
        if (pc == 0) {
            return;
        }
        fp = next > fp ? next : 1; // a chain that does not rise ends after this frame
    }
}

void buildTrace(const ucontext_t* uc, bool haveStack, uintptr_t lo, uintptr_t hi) {
    Text t{s_trace, sizeof s_trace, 0};
    s_trace[0] = '\0';
    if (!haveStack) {
        add(t, Line().s("\nBACKTRACE: (no stack limits)\n"));
        return;
    }
    add(t, Line().s("\nBACKTRACE:\n"));
    const size_t head = t.len;
    UnwindWalk w{&t, static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]), lo, hi, 0, false};
    _Unwind_Backtrace(unwindFrame, &w);
    if (w.frames == 0) {
        t.len = head;
        s_trace[head] = '\0';
        framePointerWalk(t, uc, lo, hi);
    }
}

void resendWithDefaultAction(int sig) {
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Pending until the handler returns and the mask is restored; then the default action
    // ends the process (no exit hooks run).
    raise(sig);
}

int signalIndex(int sig) {
    for (int i = 0; i < kSignalCount; i++) {
        if (kSignals[i] == sig) {
            return i;
        }
    }
    return -1;
}

void crashHandler(int sig, siginfo_t* si, void* ucv) {
    const int self = static_cast<int>(gettid());
    int expected = 0;
    if (!s_handlingTid.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            resendWithDefaultAction(sig); // a fault while reporting: give up at once
            return;
        }
        // Another thread is writing its report; it ends the process when done.
        for (int i = 0; i < 200; i++) {
            const timespec ms10 = {0, 10000000};
            nanosleep(&ms10, nullptr);
        }
        resendWithDefaultAction(sig);
        return;
    }
    if (tracerAttached()) {
        // Under a debugger: no report. The previous action takes the signal (the fault is
        // raised again by the same instruction, or by the re-sent signal).
        const int i = signalIndex(sig);
        if (i >= 0) {
            sigaction(sig, &s_previous[i], nullptr);
        }
        if (si->si_code <= 0) {
            raise(sig);
        }
        s_handlingTid.store(0);
        return;
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucv);
    uintptr_t lo = 0;
    uintptr_t hi = 0;
    const bool haveStack = stackLimits(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]), &lo, &hi);
    buildReport(sig, si, uc, haveStack, lo, hi);

    // The report is out before the walk starts: a walk that faults on a damaged stack
    // still leaves it behind.
    const int logFd = sysLogCrashDrain();
    static const char kFatal[] = "[ERROR] FATAL: ";
    static const char kError[] = "[ERROR] ";
    const size_t reportLen = strlen(s_report);
    writeAll(2, kFatal, sizeof kFatal - 1);
    writeAll(2, s_report, reportLen);
    writeAll(logFd, kFatal, sizeof kFatal - 1);
    writeAll(logFd, s_report, reportLen);
    const int crashFd = open("tamro.crash.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    static const char kHead[] = "Crash!\n\n";
    writeAll(crashFd, kHead, sizeof kHead - 1);
    writeAll(crashFd, s_report, reportLen);

    buildTrace(uc, haveStack, lo, hi);
    const size_t traceLen = strlen(s_trace);
    writeAll(2, kError, sizeof kError - 1);
    writeAll(2, s_trace, traceLen);
    writeAll(logFd, kError, sizeof kError - 1);
    writeAll(logFd, s_trace, traceLen);
    writeAll(crashFd, s_trace, traceLen);
    if (crashFd >= 0) {
        fsync(crashFd);
        close(crashFd);
    }
    if (logFd >= 0) {
        fsync(logFd);
    }
    resendWithDefaultAction(sig);
}

// A store through a pointer the compiler cannot see is null: a real access fault at the end
// of `depth` nested calls. Each call goes through a pointer the compiler cannot see either,
// so no optimisation folds the calls into a loop, inlines or clones them.
int* volatile s_crashTarget = nullptr;
int crashTestRecurse(int depth);
int (*volatile s_crashTestNext)(int) = crashTestRecurse;

#if defined(__clang__)
#define CRASH_NOCLONE // clang does not clone functions across a call through a volatile pointer
#else
#define CRASH_NOCLONE noclone,
#endif
__attribute__((noinline, CRASH_NOCLONE no_sanitize("undefined"), no_sanitize("address"))) int
crashTestRecurse(int depth) {
    if (depth <= 1) {
        *s_crashTarget = depth;
        return 0;
    }
    const int r = s_crashTestNext(depth - 1);
    asm volatile("" ::: "memory");
    return r + 1;
}

} // namespace

void crashThreadInit(void) {
    if (t_altStackSet) {
        return;
    }
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
        t_altStackSet = true; // one is set already (a sanitizer's runtime sets its own): keep it
        return;
    }
    const int i = s_altStacksUsed.fetch_add(1);
    if (i >= kAltStacks) {
        return; // an overflow of this thread is then not reported; any other fault is
    }
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = s_altStacks[i];
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) == 0) {
        t_altStackSet = true;
    }
}

void crashInit(void) {
    if (!s_installed.exchange(true)) {
        crashThreadInit();
        for (int i = 0; i < kSignalCount; i++) {
            struct sigaction sa;
            memset(&sa, 0, sizeof sa);
            sa.sa_sigaction = crashHandler;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&sa.sa_mask);
            sigaction(kSignals[i], &sa, &s_previous[i]);
        }
    }
    const char* v = getenv("QF_CRASHTEST");
    long n = v ? strtol(v, nullptr, 10) : 0;
    if (n > 0) {
        n = n > 1000000 ? 1000000 : n;
        sysLogPrintf(LOG_WARNING, "QF_CRASHTEST=%d: faulting deliberately", static_cast<int>(n));
        s_crashTestNext(static_cast<int>(n < kMaxCrashTestDepth ? n : kMaxCrashTestDepth));
    }
}

void crashTestFaultForTests(void) {
    s_crashTestNext(1);
}

void crashShutdown(void) {
    if (!s_installed.exchange(false)) {
        return;
    }
    for (int i = 0; i < kSignalCount; i++) {
        sigaction(kSignals[i], &s_previous[i], nullptr);
    }
}
