// The disk audio driver's hold (audio_device_gate.h): the fwrite of a program that links it.
#include "audio_device_gate.h"

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct DeviceGate {
    std::mutex mx;
    std::condition_variable cv;
    bool holding = false;
    uint64_t written = 0; // periods the device has handed over
    uint64_t allowed = 0; // periods it may hand over and go on from
    std::string out;      // the bytes it wrote while held
    std::vector<size_t> writeSizes;
};

DeviceGate& gate() {
    static DeviceGate* g = new DeviceGate; // outlives the device thread at exit
    return *g;
}

bool onDeviceThread() {
    char name[16] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    return strncmp(name, "SDLAudioP", 9) == 0;
}

} // namespace

// Every fwrite of the program passes through here; only the device thread's are held.
extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);
    static const Fwrite real = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
    if (onDeviceThread()) {
        DeviceGate& g = gate();
        std::unique_lock<std::mutex> lock(g.mx);
        if (g.holding) {
            g.out.append(static_cast<const char*>(data), size * count);
            g.writeSizes.push_back(size * count);
            g.written++;
            g.cv.notify_all();
            g.cv.wait(lock, [&] { return !g.holding || g.allowed >= g.written; });
        }
    }
    return real(data, size, count, file);
}

namespace tst {

void audioGateHold() {
    DeviceGate& g = gate();
    std::lock_guard<std::mutex> lock(g.mx);
    g.holding = true;
    g.written = 0;
    g.allowed = 0;
    g.out.clear();
    g.writeSizes.clear();
}

bool audioGateWaitWritten(uint64_t n) {
    DeviceGate& g = gate();
    std::unique_lock<std::mutex> lock(g.mx);
    return g.cv.wait_for(lock, std::chrono::seconds(60), [&] { return g.written >= n; });
}

uint64_t audioGateAllowNext() {
    DeviceGate& g = gate();
    uint64_t next = 0;
    {
        std::lock_guard<std::mutex> lock(g.mx);
        next = g.written + 1;
        g.allowed = g.written;
    }
    g.cv.notify_all();
    return next;
}

std::vector<size_t> audioGateWriteSizes() {
    DeviceGate& g = gate();
    std::lock_guard<std::mutex> lock(g.mx);
    return g.writeSizes;
}

std::string audioGateRelease() {
    DeviceGate& g = gate();
    std::string out;
    {
        std::lock_guard<std::mutex> lock(g.mx);
        out = g.out;
        g.holding = false;
    }
    g.cv.notify_all();
    return out;
}

} // namespace tst
