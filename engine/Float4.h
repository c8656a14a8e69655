#pragma once

#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace corvane
{
// Four floats that step together in one vector register (a GCC and Clang extension); the operations
// on each element are the plain single-precision ones, so vectorised code keeps every bit.
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int Int4 __attribute__ ((vector_size (16)));

inline Float4 broadcast (float x) noexcept
{
    return Float4 { x, x, x, x };
}

inline Float4 loadFloat4 (const float* from) noexcept
{
    Float4 v;
    std::memcpy (&v, from, sizeof v);
    return v;
}

inline void storeFloat4 (Float4 v, float* to) noexcept
{
    std::memcpy (to, &v, sizeof v);
}

// Bit l is set when lane l of a comparison's result holds.
inline int laneBits (Int4 comparison) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) comparison);
#else
    return (comparison[0] & 1) | (comparison[1] & 2) | (comparison[2] & 4) | (comparison[3] & 8);
#endif
}

// The lanes that hold a finite value: x - x is 0 exactly then, and NaN for an infinity or a NaN.
inline Int4 finiteLanes (Float4 x) noexcept
{
    return x - x == 0.0f;
}

inline bool anyLane (Int4 comparison) noexcept
{
    return laneBits (comparison) != 0;
}

inline bool allLanes (Int4 comparison) noexcept
{
    return laneBits (comparison) == 15;
}
} // namespace corvane
