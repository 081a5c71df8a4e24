#pragma once

#include "platform/posixhandles.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The frame description that WaitforMonitorImage hands out: width, height,
// pitch in bytes and the first pixel in the mapped frames (null: none).
struct MonitorImage {
    int width;
    int height;
    int pitch;
    const uint8_t *pixels;
};

// The client's handle on the virtual-display driver: its control channel
// and the shared frames. The device lock serialises the control codes; a
// frame wait holds it until the frame comes or cancel() ends the wait.
// Messages go to the driver client's log (vMonitorlog.log).
class CUsbDevice
{
public:
    CUsbDevice();
    ~CUsbDevice();
    CUsbDevice(const CUsbDevice &) = delete;
    CUsbDevice &operator=(const CUsbDevice &) = delete;

    bool Open();
    bool PlugIn();
    bool PlugOut();
    bool WaitMonitorEvent(uint8_t *record);
    bool WaitforImage(MonitorImage *image);
    bool RebuildSurfBuff(int width, int height, int pitch);
    // Ends a pending frame wait (the waiter fails with lastError() 995); takes
    // no lock and may come from any thread.
    void cancel();
    // Cancels, waits until no caller is inside the device, then closes.
    void Close();

    // The error of the last failed operation on the calling thread.
    static uint32_t lastError();

    // Callers inside the device; Close() waits until it is 0.
    void enter();
    void leave();

private:
    // Sends one control code and waits for its reply; cancellable when
    // cancellable is set, else bounded by timeoutMs.
    bool control(uint32_t code, uint8_t *out, size_t outSize, bool cancellable, int timeoutMs,
                 uint32_t argument1 = 0, uint32_t argument2 = 0);
    void unmap();

    UniqueFd m_socket;
    UniqueFd m_cancelEvent; // eventfd: the overlapped request's cancel
    MonitorImage m_current{0, 0, 0, nullptr};
    UniqueFd m_mapping;
    MappedRegion m_view;
    std::mutex m_deviceLock;
    uint32_t m_sequence = 0;

    std::mutex m_cancelMutex;
    bool m_waitPending = false;

    std::mutex m_usersMutex;
    std::condition_variable m_usersLeft;
    int m_users = 0;
};
