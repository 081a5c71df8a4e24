/*
 * Sets up a Quick Sync session with its VA display and supplies the frame allocator it works with,
 * backed by plain heap memory. initializeSession() opens the session, finds or opens the device,
 * and fills the allocator's function table with the system* functions. Those treat a memory id as
 * a pointer to a SystemSurface: allocation creates it, locking exposes its bytes as plane
 * pointers, freeing deletes it. Live id arrays are kept in one file-wide set with no lock, so
 * calls must stay on one thread. cleanupHWDevices() frees what is left and closes the device.
 */
#include "encoder/core/qsvdevice.h"

#include "core/loghub.h"

#include "encoder/core/mfxsdk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// Goes back to null in cleanupHWDevices(), as the display it may name is terminated there.
mfxHDL g_qsvDeviceHandle = nullptr;

namespace
{

const char kSessionModule[] = "encoder/core/qsvdevice";

// One heap frame handed out by the allocator.
struct SystemSurface {
    std::unique_ptr<mfxU8[]> bytes;
    mfxU32 fourCC = 0;
    mfxU16 width = 0;
    mfxU16 height = 0;
    mfxU32 pitch = 0;
    mfxU16 access = 0;
};

// The id arrays of live allocations; anything left is freed at clean-up.
std::set<mfxMemId *> s_liveAllocations;

// Frees the first count surfaces and then the array itself. A partly filled array is released by
// passing the number of surfaces made so far.
void releaseAllocation(mfxMemId *ids, mfxU16 count)
{
    for (mfxU16 i = 0; i < count; ++i) {
        delete static_cast<SystemSurface *>(ids[i]);
    }
    delete[] ids;
}

// The format must take the module as %s and then the line as %d, in that order. Text beyond 511
// characters is cut off.
std::string formatted(const char *format, mfxStatus status, const char *module, int line)
{
    char text[512];
    std::snprintf(text, sizeof text, format, module, line);
    (void)status;
    return text;
}

} // namespace

// The low byte holds the implementation kind; the mask drops the MFX_IMPL_VIA_* flags above it.
// MFX_IMPL_HARDWARE2 with MFX_IMPL_VIA_VAAPI still gives 1, while plain hardware, automatic and
// software kinds give 0.
int adapterForImplementation(mfxIMPL implementation)
{
    switch (implementation & 0xFF) {
    case MFX_IMPL_HARDWARE2:
        return 1;
    case MFX_IMPL_HARDWARE3:
        return 2;
    case MFX_IMPL_HARDWARE4:
        return 3;
    default:
        return 0;
    }
}

// Only statuses below MFX_ERR_NONE stop the set-up; warnings pass. An early return leaves the
// allocator unfilled, whereas a failed setHandle() is logged, the table is still filled and the
// error is returned. No path here closes the session, so that stays with the caller.
mfxStatus initializeSession(mfxIMPL implementation, mfxVersion version, mfxSession *session,
                            mfxFrameAllocator *allocator, mfxHDL *deviceHandle,
                            bool /*useFallbackDevice*/)
{
    MfxSdk &sdk = mfxSdk();
    mfxStatus status = sdk.init(implementation, &version, session);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kSessionModule, __LINE__);
        return status;
    }
    // A handle the caller already has is reused, so several sessions can share one display.
    // Otherwise the adapter comes from the implementation the SDK really chose, which may differ
    // from the one requested; if that query writes nothing, actual stays 0 and adapter 0 is used.
    if (!*deviceHandle) {
        mfxIMPL actual = 0;
        sdk.queryImpl(*session, &actual);
        status = sdk.openDevice(adapterForImplementation(actual), deviceHandle);
        if (status < MFX_ERR_NONE) {
            printMfxStatus(status, kSessionModule, __LINE__);
            return status;
        }
        if (!*deviceHandle) {
            return MFX_ERR_DEVICE_FAILED;
        }
    }
    status = sdk.setHandle(*session, MFX_HANDLE_VA_DISPLAY, *deviceHandle);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kSessionModule, __LINE__);
    }
    // Clearing first leaves the reserved fields zero. The callbacks ignore pthis, so the session
    // stored there is not needed to find a surface.
    std::memset(allocator, 0, sizeof *allocator);
    allocator->pthis = *session;
    allocator->Alloc = systemAlloc;
    allocator->Lock = systemLock;
    allocator->Unlock = systemUnlock;
    allocator->GetHDL = systemGetHandle;
    allocator->Free = systemFree;
    return status;
}

// Call this after the sessions are closed: it frees frames they may still use and terminates their
// display. Emptying the set makes a late systemFree() of an old response harmless to the heap,
// because its array is no longer found there.
void cleanupHWDevices()
{
    for (mfxMemId *ids : s_liveAllocations) {
        // The count is not kept beside the array; free the surfaces through
        // their terminating null.
        for (mfxMemId *id = ids; *id; ++id) {
            delete static_cast<SystemSurface *>(*id);
        }
        delete[] ids;
    }
    s_liveAllocations.clear();
    mfxSdk().closeDevice();
    g_qsvDeviceHandle = nullptr;
}

// Gives all frames of a request the same layout and returns them as an array of ids. Either the
// whole request succeeds or nothing stays allocated. The response is written only on success.
mfxStatus systemAlloc(mfxHDL /*context*/, mfxFrameAllocRequest *request,
                      mfxFrameAllocResponse *response)
{
    if (!request || !response) {
        return MFX_ERR_NULL_PTR;
    }
    // The mirror of a video-memory allocator: here only system memory is lent.
    if (!(request->Type & MFX_MEMTYPE_SYSTEM_MEMORY)) {
        return MFX_ERR_UNSUPPORTED;
    }
    const mfxU32 width = request->Info.Width;
    const mfxU32 height = request->Info.Height;
    mfxU32 pitch = 0;
    size_t size = 0;
    switch (request->Info.FourCC) {
    case MFX_FOURCC_NV12:
        pitch = width;
        // A full-size luma plane is followed by interleaved chroma at half height: 1920 x 1088
        // takes 2088960 + 1044480 = 3133440 bytes.
        size = size_t(pitch) * height * 3 / 2;
        break;
    case MFX_FOURCC_RGB4:
        pitch = width * 4;
        size = size_t(pitch) * height;
        break;
    case MFX_FOURCC_YUY2:
        pitch = width * 2;
        size = size_t(pitch) * height;
        break;
    case MFX_FOURCC_P8:
        pitch = width;
        size = size_t(pitch) * height;
        break;
    default:
        return MFX_ERR_UNSUPPORTED;
    }
    const mfxU16 count = request->NumFrameSuggested;
    if (count == 0 || size == 0) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    // One slot more: a null that ends the array for clean-up.
    auto *ids = new (std::nothrow) mfxMemId[count + 1]();
    if (!ids) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    for (mfxU16 i = 0; i < count; ++i) {
        auto *surface = new (std::nothrow) SystemSurface;
        if (surface) {
            surface->bytes.reset(new (std::nothrow) mfxU8[size]());
        }
        if (!surface || !surface->bytes) {
            delete surface;
            // Slot i was never filled, so its surface is deleted separately above and only the i
            // earlier ones are released here.
            releaseAllocation(ids, i);
            return MFX_ERR_MEMORY_ALLOC;
        }
        surface->fourCC = request->Info.FourCC;
        surface->width = mfxU16(width);
        surface->height = mfxU16(height);
        surface->pitch = pitch;
        surface->access = request->Type & 0xF000;
        ids[i] = surface;
    }
    // These bits were copied into each surface's access field in the loop, so they may be cleared
    // from the caller's request only now.
    request->Type &= ~0xF000;
    s_liveAllocations.insert(ids);
    response->mids = ids;
    response->NumFrameActual = count;
    return MFX_ERR_NONE;
}

mfxStatus systemFree(mfxHDL /*context*/, mfxFrameAllocResponse *response)
{
    if (!response) {
        return MFX_ERR_NULL_PTR;
    }
    // Only arrays still in the live set are released. A repeated free, or one for an array this
    // allocator did not hand out, just clears the response.
    if (response->mids && s_liveAllocations.erase(response->mids)) {
        releaseAllocation(response->mids, response->NumFrameActual);
    }
    response->mids = nullptr;
    response->NumFrameActual = 0;
    return MFX_ERR_NONE;
}

// Nothing is copied or counted: the pointers lead straight into the surface's heap block and hold
// until it is freed. The pitch is set before the format is checked.
mfxStatus systemLock(mfxHDL /*context*/, mfxMemId id, mfxFrameData *data)
{
    if (!data) {
        return MFX_ERR_NULL_PTR;
    }
    auto *surface = static_cast<SystemSurface *>(id);
    if (!surface) {
        return MFX_ERR_INVALID_HANDLE;
    }
    mfxU8 *bytes = surface->bytes.get();
    // The pitch is split over two 16-bit fields. An RGB4 frame 16384 pixels wide has a pitch of
    // 65536, giving high 1 and low 0.
    data->PitchHigh = mfxU16(surface->pitch >> 16);
    data->PitchLow = mfxU16(surface->pitch & 0xFFFF);
    switch (surface->fourCC) {
    case MFX_FOURCC_RGB4:
        data->B = bytes;
        data->G = bytes + 1;
        data->R = bytes + 2;
        data->A = bytes + 3;
        break;
    case MFX_FOURCC_NV12:
        data->Y = bytes;
        // Chroma starts right after the luma rows, at pitch x height, the layout systemAlloc()
        // sized the block for. U and V alternate, hence V one byte further on.
        data->U = bytes + size_t(surface->pitch) * surface->height;
        data->V = data->U + 1;
        break;
    case MFX_FOURCC_YUY2:
        data->Y = bytes;
        // Packed as Y, U, Y, V: two pixels share the four bytes, so U sits at offset 1 and V at
        // offset 3.
        data->U = bytes + 1;
        data->V = bytes + 3;
        break;
    case MFX_FOURCC_P8:
        data->Y = bytes;
        data->U = nullptr;
        data->V = nullptr;
        break;
    default:
        return MFX_ERR_LOCK_MEMORY;
    }
    return MFX_ERR_NONE;
}

// Only the caller's view is cleared; the frame keeps its contents. R, G and B share storage with
// Y, U and V in mfxFrameData, so an RGB4 mapping is cleared too.
mfxStatus systemUnlock(mfxHDL /*context*/, mfxMemId /*id*/, mfxFrameData *data)
{
    if (data) {
        data->PitchHigh = 0;
        data->PitchLow = 0;
        data->Y = nullptr;
        data->U = nullptr;
        data->V = nullptr;
        data->A = nullptr;
    }
    return MFX_ERR_NONE;
}

mfxStatus systemGetHandle(mfxHDL /*context*/, mfxMemId id, mfxHDL *handle)
{
    if (!handle) {
        return MFX_ERR_INVALID_HANDLE;
    }
    // A heap frame has no device handle; the id is all there is.
    *handle = id;
    return MFX_ERR_NONE;
}

// The texts keep their surrounding line breaks, which printMfxStatus() trims before logging.
// Success is the one case that leaves out module and line.
std::string mfxStatusText(mfxStatus status, const char *module, int line)
{
    const char *format = nullptr;
    switch (status) {
    case MFX_ERR_NONE:
        return "\n No error.\n";
    case MFX_ERR_UNKNOWN:
        format = "\n Unknown error: %s %d\n";
        break;
    case MFX_ERR_NULL_PTR:
        format = "\n Null pointer.  Check filename/path + permissions? %s %d\n";
        break;
    case MFX_ERR_UNSUPPORTED:
        format = "\n Unsupported feature/library load error. %s %d\n";
        break;
    case MFX_ERR_MEMORY_ALLOC:
        format = "\n Could not allocate memory. %s %d\n";
        break;
    case MFX_ERR_NOT_ENOUGH_BUFFER:
        format = "\n Insufficient IO buffers. %s %d\n";
        break;
    case MFX_ERR_INVALID_HANDLE:
        format = "\n Invalid handle. %s %d\n";
        break;
    case MFX_ERR_LOCK_MEMORY:
        format = "\n Memory lock failure. %s %d\n";
        break;
    case MFX_ERR_NOT_INITIALIZED:
        format = "\n Function called before initialization. %s %d\n";
        break;
    case MFX_ERR_NOT_FOUND:
        format = "\n Specified object not found. %s %d\n";
        break;
    case MFX_ERR_MORE_DATA:
        format = "\n More input data expected. %s %d\n";
        break;
    case MFX_ERR_MORE_SURFACE:
        format = "\n More output surfaces expected. %s %d\n";
        break;
    case MFX_ERR_ABORTED:
        format = "\n Operation aborted. %s %d\n";
        break;
    case MFX_ERR_DEVICE_LOST:
        format = "\n HW device lost. %s %d\n";
        break;
    case MFX_ERR_INCOMPATIBLE_VIDEO_PARAM:
        format = "\n Incompatible video parameters. %s %d\n";
        break;
    case MFX_ERR_INVALID_VIDEO_PARAM:
        format = "\n Invalid video parameters. %s %d\n";
        break;
    case MFX_ERR_UNDEFINED_BEHAVIOR:
        format = "\n Undefined behavior. %s %d\n";
        break;
    case MFX_ERR_DEVICE_FAILED:
        format = "\n Device operation failure. %s %d\n";
        break;
    case MFX_ERR_MORE_BITSTREAM:
        format = "\n More bitstream data expected. %s %d\n";
        break;
    case MFX_ERR_INCOMPATIBLE_AUDIO_PARAM:
        format = "\n Incompatible audio parameters. %s %d\n";
        break;
    case MFX_ERR_INVALID_AUDIO_PARAM:
        format = "\n Invalid audio parameters. %s %d\n";
        break;
    // Statuses without a text of their own, SDK warnings among them, are shown by number. This
    // case returns directly, so format is non-null whenever formatted() is reached.
    default: {
        char text[512];
        std::snprintf(text, sizeof text, "\nError code %d,\t%s\t%d\n\n", int(status), module, line);
        return text;
    }
    }
    return formatted(format, status, module, line);
}

void printMfxStatus(mfxStatus status, const char *module, int line)
{
    LOG_ERROR() << QString::fromStdString(mfxStatusText(status, module, line)).trimmed();
}
