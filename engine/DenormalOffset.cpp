/*
 * Adds one offset to all blockSize samples, then negates it, so consecutive calls cancel in pairs.
 */
#include "engine/DenormalOffset.h"

#include "engine/BlockSize.h"

namespace corvane
{
void addDenormalOffset (DenormalOffset& offset, const float* in, float* out) noexcept
{
    const float o = offset.value;
    for (int k = 0; k < blockSize; ++k)
        out[k] = in[k] + o;
    offset.value = -o;
}
} // namespace corvane
