#include "engine/SmoothedFloat.h"

#include "engine/BlockSize.h"

namespace corvane
{
void applyOnePoleLowpass (SmoothedFloat& state, float coefficient, const float* in, float* out) noexcept
{
    // The whole input is scaled before any output is written, which makes the kernel safe in place.
    float* scaled = state.scratch.data();
    for (int k = 0; k < blockSize; ++k)
        scaled[k] = coefficient * in[k];

    const float feedback = 1.0f - coefficient;
    float y = state.value;
    for (int k = 0; k < blockSize; ++k)
    {
        y = scaled[k] + feedback * y;
        out[k] = y;
    }
    state.value = y;
}
} // namespace corvane
