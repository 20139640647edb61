// ntdll's transfers at an offset, which ReadFile and WriteFile call; mingw's winternl.h leaves
// them out.
#pragma once

#include <windows.h>
#include <winternl.h>

// ntdll's own names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {
NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext,
                          PIO_STATUS_BLOCK status, PVOID buffer, ULONG length,
                          PLARGE_INTEGER offset, PULONG key);
NTSTATUS NTAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext,
                           PIO_STATUS_BLOCK status, PVOID buffer, ULONG length,
                           PLARGE_INTEGER offset, PULONG key);
}
// NOLINTEND(readability-identifier-naming)
