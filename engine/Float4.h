#pragma once

#include <cstring>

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
} // namespace corvane
