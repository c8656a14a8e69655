/*
 * Counts heap and lock calls by defining the libc functions and global operators under their own
 * names, so that callers reach these versions first. Each notes the call if its thread is armed,
 * then forwards to glibc. A Watch saves the running totals, arms its thread and reports the
 * difference until its destructor disarms. The totals are shared, so a difference belongs to one
 * thread as long as no other is armed meanwhile.
 */
#include "tests/realtime/AudioThreadWatch.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

// glibc's own entry points, which the replacements below forward to (glibc 2.34 dropped the malloc hooks).
extern "C"
{
    // Calling these by name needs no dlsym, which may itself allocate and would then re-enter
    // malloc before its target is known.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    // A flag and not a depth, so destroying an inner Watch also ends the counting for an outer one
    // on the same thread.
    thread_local bool armed = false;
    // Constant-initialised, so allocations made before static constructors run can already use
    // them.
    std::atomic<long> allocations { 0 }, frees { 0 }, locks { 0 };

    void noteAllocation() noexcept
    {
        // Relaxed order is enough: the counter guards no other data, and a thread sees its own
        // increments.
        if (armed)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }

    void noteFree (void* p) noexcept
    {
        if (armed && p != nullptr)
            frees.fetch_add (1, std::memory_order_relaxed);
    }

    void noteLock() noexcept
    {
        if (armed)
            locks.fetch_add (1, std::memory_order_relaxed);
    }

    // The next definition of a libc function after this executable's own; looked up once, without locking.
    template <typename Function>
    Function next (const char* name, std::atomic<void*>& cache) noexcept
    {
        auto* found = cache.load (std::memory_order_acquire);
        if (found == nullptr)
        {
            // Threads racing here find the same address, so a second store changes nothing.
            found = dlsym (RTLD_NEXT, name);
            cache.store (found, std::memory_order_release);
        }
        return reinterpret_cast<Function> (found);
    }

    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation();
        // malloc may return null for size 0, but operator new may not, hence the 1. Calling
        // __libc_malloc rather than the malloc below keeps one new from counting as two
        // allocations.
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
} // namespace

namespace audiothread
{
    static Counts now() noexcept
    {
        return { allocations.load(), frees.load(), locks.load() };
    }

    // The member initialiser takes the snapshot before the body arms the thread.
    Watch::Watch() noexcept : start (now()) { armed = true; }
    Watch::~Watch() { armed = false; }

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
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Counts as one allocation and no free, even when the block moves.
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        noteFree (p);
        __libc_free (p);
    }

// Each locking call is counted, then handed to the libc definition it stands in for.
#define CORVANE_COUNTED_LOCK(function, Lock)                                                  \
    int function (Lock* lock)                                                                 \
    {                                                                                         \
        static std::atomic<void*> cache { nullptr };                                          \
        noteLock();                                                                           \
        return next<int (*) (Lock*)> (#function, cache) (lock);                               \
    }

    // Counting comes before the real call, so a failed trylock counts too, while unlocking is not
    // counted. The static cache is constant-initialised and so needs no initialisation guard at
    // run time.
    CORVANE_COUNTED_LOCK (pthread_mutex_lock, pthread_mutex_t)
    CORVANE_COUNTED_LOCK (pthread_mutex_trylock, pthread_mutex_t)
    CORVANE_COUNTED_LOCK (pthread_rwlock_rdlock, pthread_rwlock_t)
    CORVANE_COUNTED_LOCK (pthread_rwlock_wrlock, pthread_rwlock_t)
    CORVANE_COUNTED_LOCK (pthread_spin_lock, pthread_spinlock_t)
    CORVANE_COUNTED_LOCK (sem_wait, sem_t)
#undef CORVANE_COUNTED_LOCK
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

// The deletes leave the counting to free above, where null stays uncounted. It also releases
// memory from __libc_memalign, so the aligned forms need no path of their own.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
