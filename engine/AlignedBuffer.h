#pragma once

#include <memory>
#include <new>

namespace corvane
{
// Owning, zero-filled float storage whose first element lies on a 16-byte boundary, so that the
// block kernels can be vectorised four samples at a time.
class AlignedBuffer
{
public:
    explicit AlignedBuffer (int numFloats)
        : numFloats (numFloats > 0 ? numFloats : 0),
          storage (new (std::align_val_t { alignment }) float[static_cast<std::size_t> (this->numFloats)]())
    {
    }

    AlignedBuffer (AlignedBuffer&&) noexcept = default;
    AlignedBuffer& operator= (AlignedBuffer&&) noexcept = default;
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    float* data() noexcept { return storage.get(); }
    const float* data() const noexcept { return storage.get(); }
    int size() const noexcept { return numFloats; }

    void clear() noexcept
    {
        for (int i = 0; i < numFloats; ++i)
            storage[static_cast<std::size_t> (i)] = 0.0f;
    }

private:
    static constexpr std::size_t alignment = 16;

    struct AlignedDelete
    {
        void operator() (float* p) const noexcept { ::operator delete[] (p, std::align_val_t { alignment }); }
    };

    int numFloats;
    std::unique_ptr<float[], AlignedDelete> storage;
};
} // namespace corvane
