#pragma once

#include "processor/QuilloryCorvane.h"

#include <malloc.h>

#include <memory>
#include <vector>

// What one plug-in instance holds on the heap, measured as glibc's own count of the bytes in use (mallinfo2: the
// small chunks plus the mmapped ones) before and after it is made. Every road into the heap counts, operator new
// and JUCE's mallocs alike, chunk headers included; a sanitizer's allocator is not seen. Keep one instance alive
// beforehand, so that JUCE's one-time set-up (message manager, timer thread, singletons) is not charged.
namespace instancememory
{
    inline long long heapBytesInUse()
    {
        const auto info = mallinfo2();
        return (long long) (info.uordblks + info.hblkhd);
    }

    // An instance prepared as a host prepares it, once for each rate in turn.
    inline std::unique_ptr<QuilloryCorvane> makePreparedInstance (const std::vector<double>& sampleRates)
    {
        constexpr int hostBlockSize = 512;
        auto instance = std::make_unique<QuilloryCorvane>();
        for (const auto rate : sampleRates)
        {
            instance->setRateAndBufferSizeDetails (rate, hostBlockSize);
            instance->prepareToPlay (rate, hostBlockSize);
        }
        return instance;
    }

    inline long long heapBytesOfOneMoreInstance (const std::vector<double>& sampleRates)
    {
        const auto before = heapBytesInUse();
        const auto instance = makePreparedInstance (sampleRates);
        return heapBytesInUse() - before;
    }
} // namespace instancememory
