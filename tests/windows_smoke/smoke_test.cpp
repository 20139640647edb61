/*
 * Two small tests check that the test program runs on Windows NT and that long has 4 bytes.
 */
#include <gtest/gtest.h>
#include <windows.h>
TEST(Smoke, RunsOnWindows) {
    OSVERSIONINFOW info{};
    // GetVersionExW fails unless the structure states its own size.
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_NE(GetVersionExW(&info), 0);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}
TEST(Smoke, SecondCase) {
    EXPECT_EQ(sizeof(long), 4u);
}
