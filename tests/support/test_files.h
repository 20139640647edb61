// Small helpers shared by the data-layer tests: a clean status and seam per test, record bytes.
#pragma once

#include "io_status.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace mvx::test {

// Each test starts with nothing latched, no fault armed and the counts at 0,
// in a scratch folder of its own.
class DataLayerTest : public ::testing::Test {
protected:
    DataLayerTest() {
        takeIoStatus();
        sys::disarmFault();
        sys::resetCallCounts();
    }
    ~DataLayerTest() override {
        sys::disarmFault();
        takeIoStatus();
    }

    // Arms a single failure of the k-th system call from now.
    static void failCallFromNow(std::uint64_t k, int error,
                                sys::FaultMode mode = sys::FaultMode::FailOnce) {
        sys::armFault({mode, sys::callCount() + k, error});
    }

    TempFolder folder;
};

inline Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

} // namespace mvx::test
