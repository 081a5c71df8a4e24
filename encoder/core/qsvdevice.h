#pragma once

#include <mfx/mfxvideo.h>

#include <string>

// The pieces under the Quick Sync encoder: the session set-up with its
// graphics device, the frame allocator for the application's surfaces and the
// printer of SDK status texts.
//
// On this platform the device is the render node's VA display and every
// surface the application touches lives in system memory, so the allocator
// hands out heap frames. All of it is process-wide and unguarded: only one
// Quick Sync encoder is open at a time, on the casting session's video worker.

// Access bits the allocator keeps per surface.
constexpr mfxU16 kMemTypeAppRead = 0x1000;
constexpr mfxU16 kMemTypeAppWrite = 0x2000;

// The device handle given to sessions (the VA display); null until the first
// initializeSession() and again after cleanupHWDevices().
extern mfxHDL g_qsvDeviceHandle;

// Opens a session on the implementation and version, gives it the device
// (created when deviceHandle is null, reused otherwise) and fills the frame
// allocator (callbacks, context = the session). The allocator is not
// registered with the session: with system-memory surfaces the runtime keeps
// its own video memory, and our allocator serves the application's pools.
// useFallbackDevice selects the second device variant; on this platform both
// are the same VA device. Failures are printed; returns the SDK status.
mfxStatus initializeSession(mfxIMPL implementation, mfxVersion version, mfxSession *session,
                            mfxFrameAllocator *allocator, mfxHDL *deviceHandle,
                            bool useFallbackDevice);

// The adapter number for the implementation a session reports (its low byte).
int adapterForImplementation(mfxIMPL implementation);

// Releases the device and everything the allocator still holds.
void cleanupHWDevices();

// The system-memory frame allocator's callbacks.
mfxStatus systemAlloc(mfxHDL context, mfxFrameAllocRequest *request,
                      mfxFrameAllocResponse *response);
mfxStatus systemFree(mfxHDL context, mfxFrameAllocResponse *response);
mfxStatus systemLock(mfxHDL context, mfxMemId id, mfxFrameData *data);
mfxStatus systemUnlock(mfxHDL context, mfxMemId id, mfxFrameData *data);
mfxStatus systemGetHandle(mfxHDL context, mfxMemId id, mfxHDL *handle);

// The status text printMfxStatus() writes for a status, module and line.
std::string mfxStatusText(mfxStatus status, const char *module, int line);
// Writes mfxStatusText() to standard output.
void printMfxStatus(mfxStatus status, const char *module, int line);
