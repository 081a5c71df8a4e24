/*
 * Forwards the encoder's SDK calls to libmfx and opens the VA display that a hardware session
 * needs. Callers reach it through mfxSdk(), which picks the installed SDK or a dispatcher built on
 * first use. The dispatcher holds one render node: openDevice() fills it, setHandle() passes its
 * display to a session, and closeDevice() releases it. Sessions using that display must therefore
 * be closed before closeDevice().
 */
#include "encoder/core/mfxsdk.h"

#include <va/va.h>
#include <va/va_drm.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace
{

// The render node and its VA display, opened once and kept until
// closeDevice(): the session is given the display, which must outlive it.
class VaRenderNode
{
public:
    ~VaRenderNode() { close(); }

    // Adapter n maps to render node 128 + n, so adapter 1 opens /dev/dri/renderD129. While a
    // display is open the adapter argument is not looked at: each further call gets the same
    // display until close().
    mfxStatus open(int adapter, mfxHDL *display)
    {
        if (m_display) {
            *display = m_display;
            return MFX_ERR_NONE;
        }
        const std::string path = "/dev/dri/renderD" + std::to_string(128 + adapter);
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            return MFX_ERR_DEVICE_FAILED;
        }
        VADisplay vaDisplay = vaGetDisplayDRM(m_fd);
        int major = 0;
        int minor = 0;
        // The descriptor is already open here, so a failure has to go through close(). m_display
        // is still null at that point, which keeps vaTerminate() away from a display that was
        // never initialised.
        if (!vaDisplay || vaInitialize(vaDisplay, &major, &minor) != VA_STATUS_SUCCESS) {
            close();
            return MFX_ERR_DEVICE_FAILED;
        }
        // Set only after vaInitialize() succeeded; a non-null m_display therefore means a display
        // that is ready to share and that close() must terminate.
        m_display = vaDisplay;
        *display = m_display;
        return MFX_ERR_NONE;
    }

    void close()
    {
        // The display goes before the descriptor, since libva talks to the driver through it. Both
        // members are reset, so a second call, or the destructor after closeDevice(), does
        // nothing.
        if (m_display) {
            vaTerminate(m_display);
            m_display = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    VADisplay m_display = nullptr;
};

// Each call passes the library's status back unchanged, warnings (above zero) included, so callers
// test for values below MFX_ERR_NONE to find errors.
class DispatcherSdk : public MfxSdk
{
public:
    mfxStatus init(mfxIMPL implementation, mfxVersion *version, mfxSession *session) override
    {
        return MFXInit(implementation, version, session);
    }
    mfxStatus close(mfxSession session) override { return MFXClose(session); }
    mfxStatus queryVersion(mfxSession session, mfxVersion *version) override
    {
        return MFXQueryVersion(session, version);
    }
    mfxStatus queryImpl(mfxSession session, mfxIMPL *implementation) override
    {
        return MFXQueryIMPL(session, implementation);
    }
    mfxStatus setHandle(mfxSession session, mfxHandleType type, mfxHDL handle) override
    {
        return MFXVideoCORE_SetHandle(session, type, handle);
    }
    mfxStatus openDevice(int adapter, mfxHDL *display) override
    {
        return m_device.open(adapter, display);
    }
    void closeDevice() override { m_device.close(); }
    mfxStatus encodeQuery(mfxSession session, mfxVideoParam *in, mfxVideoParam *out) override
    {
        return MFXVideoENCODE_Query(session, in, out);
    }
    mfxStatus encodeQueryIOSurf(mfxSession session, mfxVideoParam *params,
                                mfxFrameAllocRequest *request) override
    {
        return MFXVideoENCODE_QueryIOSurf(session, params, request);
    }
    mfxStatus encodeInit(mfxSession session, mfxVideoParam *params) override
    {
        return MFXVideoENCODE_Init(session, params);
    }
    mfxStatus encodeGetVideoParam(mfxSession session, mfxVideoParam *params) override
    {
        return MFXVideoENCODE_GetVideoParam(session, params);
    }
    mfxStatus encodeFrameAsync(mfxSession session, mfxEncodeCtrl *control,
                               mfxFrameSurface1 *surface, mfxBitstream *bitstream,
                               mfxSyncPoint *syncPoint) override
    {
        return MFXVideoENCODE_EncodeFrameAsync(session, control, surface, bitstream, syncPoint);
    }
    mfxStatus encodeClose(mfxSession session) override { return MFXVideoENCODE_Close(session); }
    mfxStatus vppQueryIOSurf(mfxSession session, mfxVideoParam *params,
                             mfxFrameAllocRequest *request) override
    {
        return MFXVideoVPP_QueryIOSurf(session, params, request);
    }
    mfxStatus vppInit(mfxSession session, mfxVideoParam *params) override
    {
        return MFXVideoVPP_Init(session, params);
    }
    mfxStatus vppRunFrameAsync(mfxSession session, mfxFrameSurface1 *in, mfxFrameSurface1 *out,
                               mfxExtVppAuxData *aux, mfxSyncPoint *syncPoint) override
    {
        return MFXVideoVPP_RunFrameVPPAsync(session, in, out, aux, syncPoint);
    }
    mfxStatus vppClose(mfxSession session) override { return MFXVideoVPP_Close(session); }
    mfxStatus syncOperation(mfxSession session, mfxSyncPoint syncPoint, mfxU32 waitMs) override
    {
        return MFXVideoCORE_SyncOperation(session, syncPoint, waitMs);
    }

private:
    VaRenderNode m_device;
};

MfxSdk *s_installedSdk = nullptr;

} // namespace

MfxSdk &mfxSdk()
{
    static DispatcherSdk dispatcher;
    return s_installedSdk ? *s_installedSdk : dispatcher;
}

void setMfxSdk(MfxSdk *sdk)
{
    // Only the pointer changes; sessions and devices are not carried over. Switch while none are
    // open, because later close calls go to the newly selected SDK.
    s_installedSdk = sdk;
}
