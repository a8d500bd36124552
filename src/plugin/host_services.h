// The host services the plug-in uses. Everything the plug-in does outside its own memory
// (console, beeper, files, heap, registration) goes through these wrappers, which are the only
// code that builds request blocks for tarvel_syscall.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

extern "C" std::int32_t tarvel_syscall(void* request);

// Run-time error number: the error word of the last request that failed with a non-zero one.
extern std::int32_t Host_Error;
// 1 once the host has shown that it lacks heap growth (service 25); from then on the plug-in
// allocates and frees through services 12 and 14.
extern std::uint32_t g_old_firmware;
// Host_Error and the heap's state (g_old_firmware and the grown region) as loading the module
// leaves them (see resetModuleState).
void resetHostErrors();
void resetHeap();

// ---- Console ----
// Texts and lines are written packed (plugin/console_texts.h: consoleText, consoleLine), bytes
// as they stand.
void consolePacked(const char* packed);
void consoleBytes(const char* bytes, std::uint32_t count);
void consoleInt(std::int32_t value);  // decimal, as "%d" writes it

// ---- Beeper ----
extern const BeepSequence ErrorBeepSeq;
extern const BeepSequence MenuDifferentBeepSeq;
void beepLedIo(const BeepSequence& sequence);

// ---- Heap ----
// Blocks are per call: every block taken within a call is freed, and then heapEndCall hands the
// grown region back, before the call returns.
[[nodiscard]] void* heapAlloc(std::uint32_t size);
void heapFree(void* block);
void heapEndCall();

// Raw heap services, for the allocator in heap.cpp only. hostGrowHeap hands back the error word
// of the request, because a failure with error word 0 means the service does not exist.
[[nodiscard]] std::int32_t hostGrowHeap(std::int32_t increment, std::uint32_t* error);
[[nodiscard]] std::int32_t hostAllocate(std::uint32_t size);
void hostFree(void* block);

// ---- Files ----
// Each returns the service's result: a descriptor, a byte count or 0, and -1 on failure.
[[nodiscard]] std::int32_t fileOpen(const char* path, std::uint32_t flags);
[[nodiscard]] std::int32_t fileRead(std::int32_t fd, void* buffer, std::uint32_t count);
[[nodiscard]] std::int32_t fileWrite(std::int32_t fd, const void* buffer, std::uint32_t count);
[[nodiscard]] std::int32_t fileSeek(std::int32_t fd, std::int32_t offset, std::int32_t origin);
[[nodiscard]] std::int32_t fileClose(std::int32_t fd);
[[nodiscard]] std::int32_t fileStatus(std::int32_t fd, std::uint32_t* size);

// ---- Registration ----
[[nodiscard]] std::int32_t registerApis(std::uint32_t value, const void* apis);
