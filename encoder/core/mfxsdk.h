#pragma once

#include <mfx/mfxvideo.h>

// The Intel Media SDK calls the Quick Sync encoder makes, behind one small
// interface so that tests can drive the encoder's logic with a fake SDK.
// The real one forwards to the libmfx dispatcher; the render-node device
// stands in for the Direct3D device of other platforms.
//
// Thread: used by the casting session's video worker only (one Quick Sync
// encoder is open at a time). Nothing here logs: callers print the status.
class MfxSdk
{
public:
    virtual ~MfxSdk() = default;

    virtual mfxStatus init(mfxIMPL implementation, mfxVersion *version, mfxSession *session) = 0;
    virtual mfxStatus close(mfxSession session) = 0;
    virtual mfxStatus queryVersion(mfxSession session, mfxVersion *version) = 0;
    virtual mfxStatus queryImpl(mfxSession session, mfxIMPL *implementation) = 0;
    virtual mfxStatus setHandle(mfxSession session, mfxHandleType type, mfxHDL handle) = 0;

    // Opens the graphics device of the given adapter (0 = the first render
    // node) and hands back its VA display. MFX_ERR_DEVICE_FAILED when absent.
    virtual mfxStatus openDevice(int adapter, mfxHDL *display) = 0;
    virtual void closeDevice() = 0;

    virtual mfxStatus encodeQuery(mfxSession session, mfxVideoParam *in, mfxVideoParam *out) = 0;
    virtual mfxStatus encodeQueryIOSurf(mfxSession session, mfxVideoParam *params,
                                        mfxFrameAllocRequest *request) = 0;
    virtual mfxStatus encodeInit(mfxSession session, mfxVideoParam *params) = 0;
    virtual mfxStatus encodeGetVideoParam(mfxSession session, mfxVideoParam *params) = 0;
    virtual mfxStatus encodeFrameAsync(mfxSession session, mfxEncodeCtrl *control,
                                       mfxFrameSurface1 *surface, mfxBitstream *bitstream,
                                       mfxSyncPoint *syncPoint) = 0;
    virtual mfxStatus encodeClose(mfxSession session) = 0;

    // request points at two records: VPP input, VPP output.
    virtual mfxStatus vppQueryIOSurf(mfxSession session, mfxVideoParam *params,
                                     mfxFrameAllocRequest *request) = 0;
    virtual mfxStatus vppInit(mfxSession session, mfxVideoParam *params) = 0;
    virtual mfxStatus vppRunFrameAsync(mfxSession session, mfxFrameSurface1 *in,
                                       mfxFrameSurface1 *out, mfxExtVppAuxData *aux,
                                       mfxSyncPoint *syncPoint) = 0;
    virtual mfxStatus vppClose(mfxSession session) = 0;

    virtual mfxStatus syncOperation(mfxSession session, mfxSyncPoint syncPoint, mfxU32 waitMs) = 0;
};

// The SDK in use: the libmfx dispatcher unless a test installed another.
MfxSdk &mfxSdk();
// Installs an SDK (a fake in tests); nullptr restores the real one. The
// caller keeps ownership and keeps it alive while encoders use it.
void setMfxSdk(MfxSdk *sdk);
