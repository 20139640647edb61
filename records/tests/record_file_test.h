// The record-file tests' fixture, on either host: a scratch folder, and DATA of three patterned
// records opened on demand.
#pragma once

#include "io_status.h"
#include "record_file.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace mvx::test {

inline constexpr std::uint16_t kSize = 10; // the records' size

class RecordFileTest : public test::DataLayerTest {
protected:
    // A file stays open until it is closed, as a program's would; closed here, since Windows
    // removes no scratch folder while a file in it is open.
    ~RecordFileTest() override {
        if (file.state() == RecordFile::State::Open)
            file.close();
    }

    // DATA with three patterned records (and an optional partial one), opened.
    void openData(std::size_t tail = 0) {
        contents = patternBytes(3 * kSize + tail, 3);
        folder.write("DATA", contents);
        file.setName("DATA");
        file.openExisting(kSize);
        ASSERT_EQ(takeIoStatus(), 0);
        ASSERT_EQ(file.state(), RecordFile::State::Open);
        sys::resetCallCounts();
    }

    Bytes contents;
    RecordFile file;
    Bytes buffer = Bytes(kSize, 0xEE);
};

} // namespace mvx::test
