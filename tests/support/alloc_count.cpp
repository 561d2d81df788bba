#include "alloc_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TST_SANITIZED_ALLOCATOR 1
// The sanitizer runtime's allocator interface (the compiler ships no header of it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                              void (*free)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace {

// Bytes held by the counted blocks (less those freed), and the most of it since the count
// started. Updated from any thread without locks; the allocator must not wait on itself.
std::atomic<bool> s_counting{false};
std::atomic<int64_t> s_held{0};
std::atomic<int64_t> s_peak{0};
std::atomic<int64_t> s_blocks{0}; // blocks asked for

void counted(int64_t bytes) {
    if (!s_counting.load(std::memory_order_relaxed)) {
        return;
    }
    if (bytes > 0) {
        s_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    const int64_t now = s_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = s_peak.load(std::memory_order_relaxed);
    while (now > peak && !s_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

} // namespace

#ifdef TST_SANITIZED_ALLOCATOR

// The sanitizer's allocator calls these on every block (the free hook before the block goes).
namespace {
void onMalloc(const volatile void* p, size_t size) {
    (void)p;
    counted(static_cast<int64_t>(size));
}
void onFree(const volatile void* p) {
    if (p != nullptr) {
        counted(-static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
    }
}
} // namespace

#else

// The program's own allocator functions, passed on to the C library's; a block counts with the
// size the library made it (malloc_usable_size), both ways.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

namespace {
void* added(void* p) {
    if (p != nullptr) {
        counted(static_cast<int64_t>(malloc_usable_size(p)));
    }
    return p;
}
} // namespace

void* malloc(size_t n) {
    return added(__libc_malloc(n));
}
void* calloc(size_t n, size_t size) {
    return added(__libc_calloc(n, size));
}
void free(void* p) {
    if (p != nullptr) {
        counted(-static_cast<int64_t>(malloc_usable_size(p)));
    }
    __libc_free(p);
}
void* realloc(void* p, size_t n) {
    const int64_t before = p != nullptr ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q != nullptr || n == 0) {
        counted(-before);
        added(q);
    }
    return q;
}
void* memalign(size_t align, size_t n) {
    return added(__libc_memalign(align, n));
}
void* aligned_alloc(size_t align, size_t n) {
    return added(__libc_memalign(align, n));
}
int posix_memalign(void** out, size_t align, size_t n) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) {
        return EINVAL;
    }
    void* p = added(__libc_memalign(align, n));
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
void* valloc(size_t n) {
    return added(__libc_memalign(4096, n));
}
void* pvalloc(size_t n) {
    return added(__libc_memalign(4096, (n + 4095) & ~size_t{4095}));
}
} // extern "C"

#endif

namespace tst {

namespace {
void count(const std::function<void()>& fn) {
#ifdef TST_SANITIZED_ALLOCATOR
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)hooked;
#endif
    s_held.store(0);
    s_peak.store(0);
    s_blocks.store(0);
    s_counting.store(true);
    fn();
    s_counting.store(false);
}
} // namespace

int64_t peakAllocated(const std::function<void()>& fn) {
    count(fn);
    return s_peak.load();
}

int64_t allocationsDuring(const std::function<void()>& fn) {
    count(fn);
    return s_blocks.load();
}

} // namespace tst
