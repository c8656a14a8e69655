/*
 * Replaces the heap functions, the locking calls and operator new and delete for the whole
 * process, counts the calls an armed thread makes, and forwards each to glibc. A Watch arms its
 * own thread through thread-local flags and reports the difference between the running totals now
 * and at its start. Those totals are shared by all threads, so the difference belongs to one
 * thread only while no other is armed. Given a log, each counted call also leaves its call stack
 * there.
 */
#include "tests/realtime/AudioThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

// Where a replaced function returns to: each replacement passes it on, so that a recorded call stack starts in
// the code that made the call.
#define CORVANE_CALLER __builtin_return_address (0)

// glibc's own entry points, which the replacements below forward to (glibc 2.34 dropped the malloc hooks).
extern "C"
{
    // Calling these directly keeps the replacements from entering themselves, and needs no dlsym
    // lookup, which may itself allocate.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    // Thread-local, so that calls on other threads pass through uncounted. The constant
    // initialisers leave no code to run on first use, which matters because malloc is called
    // before this program's own constructors run.
    thread_local bool armed = false;
    thread_local audiothread::EventLog* armedLog = nullptr;
    thread_local bool unwinding = false;
    std::atomic<long> allocations { 0 }, frees { 0 }, locks { 0 };

    // Keeps the call stack of a counted call, from the frame that called the counted function (the frames of
    // the counting itself are left out).
    void record (audiothread::Call call, void* caller) noexcept
    {
        auto* log = armedLog;
        if (log == nullptr)
            return;
        // The totals were raised before this point, so they stay complete when the log is full: 70
        // calls leave 64 events, 6 dropped and a count of 70.
        if (log->size == audiothread::EventLog::capacity)
        {
            ++log->dropped;
            return;
        }

        // glibc's unwinder may allocate and lock the first time it runs; none of that is the watched code's.
        unwinding = true;
        // The eight extra entries make up for the frames of the counting, which sit on top and are
        // cut off below. With 40 frames found and the caller at index 3, 37 remain and the first
        // 32 are kept.
        std::array<void*, audiothread::Event::maxDepth + 8> stack;
        const auto depth = backtrace (stack.data(), (int) stack.size());
        unwinding = false;

        int first = 0;
        while (first < depth && stack[(size_t) first] != caller)
            ++first;
        // If the caller's address isn't among the frames, the whole stack is kept, counting
        // included, rather than an empty one.
        if (first == depth)
            first = 0;

        auto& event = log->events[(size_t) log->size++];
        event.call = call;
        event.depth = std::min (depth - first, audiothread::Event::maxDepth);
        std::copy_n (stack.begin() + first, event.depth, event.frames.begin());
    }

    // The second condition also prevents endless recursion: an allocation made by backtrace would
    // otherwise be recorded, which would call backtrace again.
    bool counting() noexcept { return armed && ! unwinding; }

    void noteAllocation (void* caller) noexcept
    {
        if (! counting())
            return;
        // Relaxed order is enough, since the totals guard no other data and a watch reads them on
        // the thread that raised them.
        allocations.fetch_add (1, std::memory_order_relaxed);
        record (audiothread::Call::allocation, caller);
    }

    void noteFree (void* p, void* caller) noexcept
    {
        // Freeing a null pointer does nothing, so it isn't counted.
        if (! counting() || p == nullptr)
            return;
        frees.fetch_add (1, std::memory_order_relaxed);
        record (audiothread::Call::free, caller);
    }

    void noteLock (void* caller) noexcept
    {
        if (! counting())
            return;
        locks.fetch_add (1, std::memory_order_relaxed);
        record (audiothread::Call::lock, caller);
    }

    // The next definition of a libc function after this executable's own; looked up once, without locking.
    template <typename Function>
    Function next (const char* name, std::atomic<void*>& cache) noexcept
    {
        // Threads that find the cache empty at the same time each look the name up and store the
        // same address, so they need no lock between them.
        auto* found = cache.load (std::memory_order_acquire);
        if (found == nullptr)
        {
            // RTLD_NEXT skips the definition in this executable; an ordinary lookup would find the
            // replacement again and recurse.
            found = dlsym (RTLD_NEXT, name);
            cache.store (found, std::memory_order_release);
        }
        return reinterpret_cast<Function> (found);
    }

    // Goes to glibc directly rather than through the malloc below, so one new counts as one
    // allocation. A size of zero is raised to 1 because malloc may return null for zero, while
    // operator new must return a non-null pointer.
    void* allocateOrThrow (std::size_t size, void* caller)
    {
        noteAllocation (caller);
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment, void* caller)
    {
        noteAllocation (caller);
        if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // Serves free and every form of delete, as all the allocating functions here take their memory
    // from glibc's heap, aligned blocks included.
    void release (void* p, void* caller) noexcept
    {
        noteFree (p, caller);
        __libc_free (p);
    }
} // namespace

namespace audiothread
{
    static Counts now() noexcept
    {
        return { allocations.load(), frees.load(), locks.load() };
    }

    // The order matters: the totals are read and the log emptied before the thread is armed. Only
    // the log's counters are reset, so entries at or beyond size may be left from an earlier
    // watch. The log stays the caller's and must outlive the watch.
    Watch::Watch (EventLog* log) noexcept : start (now())
    {
        if (log != nullptr)
        {
            log->size = 0;
            log->dropped = 0;
        }
        armedLog = log;
        armed = true;
    }

    // Disarms the thread outright instead of restoring an earlier state, so watches on one thread
    // must follow one another and not nest.
    Watch::~Watch()
    {
        armed = false;
        armedLog = nullptr;
    }

    // Can be called while still armed, as it neither allocates nor locks. A total of 12 at the
    // start and 15 now gives 3.
    Counts Watch::counts() const noexcept
    {
        const auto n = now();
        return { n.allocations - start.allocations, n.frees - start.frees, n.locks - start.locks };
    }
} // namespace audiothread

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation (CORVANE_CALLER);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (CORVANE_CALLER);
        return __libc_calloc (count, size);
    }

    // Counts as one allocation whatever becomes of the block; no free is counted when it moves.
    void* realloc (void* p, std::size_t size)
    {
        noteAllocation (CORVANE_CALLER);
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (CORVANE_CALLER);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (CORVANE_CALLER);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (CORVANE_CALLER);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // The return address is taken here, in the replacement itself. Taken inside a helper, it could
    // point into this function instead of the code that called it.
    void free (void* p) { release (p, CORVANE_CALLER); }

// Each locking call is counted, then handed to the libc definition it stands in for.
#define CORVANE_COUNTED_LOCK(function, Lock)                                                  \
    int function (Lock* lock)                                                                 \
    {                                                                                         \
        static std::atomic<void*> cache { nullptr };                                          \
        noteLock (CORVANE_CALLER);                                                            \
        return next<int (*) (Lock*)> (#function, cache) (lock);                               \
    }

    // Each expansion has a cache of its own, and its name serves as the lookup string. A trylock
    // counts whether or not it gets the lock.
    CORVANE_COUNTED_LOCK (pthread_mutex_lock, pthread_mutex_t)
    CORVANE_COUNTED_LOCK (pthread_mutex_trylock, pthread_mutex_t)
    CORVANE_COUNTED_LOCK (pthread_rwlock_rdlock, pthread_rwlock_t)
    CORVANE_COUNTED_LOCK (pthread_rwlock_wrlock, pthread_rwlock_t)
    CORVANE_COUNTED_LOCK (pthread_spin_lock, pthread_spinlock_t)
    CORVANE_COUNTED_LOCK (sem_wait, sem_t)
#undef CORVANE_COUNTED_LOCK
}

void* operator new (std::size_t size) { return allocateOrThrow (size, CORVANE_CALLER); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size, CORVANE_CALLER); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment, CORVANE_CALLER);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment, CORVANE_CALLER);
}

void operator delete (void* p) noexcept { release (p, CORVANE_CALLER); }
void operator delete[] (void* p) noexcept { release (p, CORVANE_CALLER); }
// The size and alignment passed to these forms aren't needed, as glibc's free works from the
// pointer alone.
void operator delete (void* p, std::size_t) noexcept { release (p, CORVANE_CALLER); }
void operator delete[] (void* p, std::size_t) noexcept { release (p, CORVANE_CALLER); }
void operator delete (void* p, std::align_val_t) noexcept { release (p, CORVANE_CALLER); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p, CORVANE_CALLER); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p, CORVANE_CALLER); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p, CORVANE_CALLER); }

#undef CORVANE_CALLER
