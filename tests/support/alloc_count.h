#pragma once
// A counting allocator for memory bounds and for code that must not allocate: what the code
// under test asks the allocator for, not what the process holds resident (which moves with the allocator, the
// sanitizer and the machine). A test program that uses it has its malloc, calloc, realloc, the aligned forms
// and free counted (new takes its memory from malloc); in a sanitizer build the sanitizer's own allocator
// reports them instead.
#include <cstdint>
#include <functional>

namespace tst {

// The most bytes held at once, above what was held when fn started, in the blocks asked for on
// any thread while fn ran (a block freed there that was asked for before counts against it).
int64_t peakAllocated(const std::function<void()>& fn);

// How many blocks were asked for, on any thread, while fn ran.
int64_t allocationsDuring(const std::function<void()>& fn);

} // namespace tst
