#include "core/freedmemory.h"

#include <QThreadPool>

#include <malloc.h>

#include <atomic>

namespace
{
// Below a 1920x1080 frame, and below the block size from which the encoder
// asks for huge pages.
constexpr int kOwnMappingBytes = 1024 * 1024;
std::atomic<bool> s_queued{false};
} // namespace

void FreedMemory::setUpAllocator()
{
    // A fixed threshold also ends glibc's raising of it.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
}

void FreedMemory::handBack()
{
    if (s_queued.exchange(true)) {
        return;
    }
    QThreadPool::globalInstance()->start([] {
        s_queued = false;
        // Every arena's free pages, not only the top of the main heap.
        malloc_trim(0);
    });
}
