/*
 * Registers itself through setMfxSdk on construction and answers the encoder's calls without a
 * device. Script fields are read at the moment of each call, so a test can change an answer
 * between pictures, while the record fields collect counts and arguments. No pixels are read:
 * encodeFrameAsync writes its filler bytes at once, and syncOperation merely returns the
 * configured status.
 */
#pragma once

#include "encoder/core/mfxsdk.h"

#include <cstring>
#include <vector>

// A scripted Intel Media SDK: records what the encoder asks and answers as
// configured. Pictures "encoded" by it are a few marker bytes.
class FakeMfxSdk : public MfxSdk
{
public:
    FakeMfxSdk() { setMfxSdk(this); }
    ~FakeMfxSdk() override { setMfxSdk(nullptr); }

    // Script.
    mfxStatus primaryInitResult = MFX_ERR_NONE;
    // Returned by init for any implementation that lacks the VA-API bit.
    mfxStatus fallbackInitResult = MFX_ERR_NONE;
    mfxVersion version{{35, 1}};
    bool refuseRgb4 = false;
    mfxStatus openDeviceResult = MFX_ERR_NONE;
    // encodeGetVideoParam copies these three parameter sets whole, so each must fit the buffer the
    // caller attaches.
    std::vector<mfxU8> vps{0, 0, 0, 1, 0x40, 0x01, 0xAA};
    std::vector<mfxU8> sps{0, 0, 0, 1, 0x67, 0x42, 0xBB};
    std::vector<mfxU8> pps{0, 0, 0, 1, 0x68, 0xCC};
    mfxU16 bufferSizeInKB = 64;
    // Used up before encodeResults is consulted: with 2 here and one error queued, calls answer
    // busy, busy, the error, then success.
    int busyAnswers = 0;                  // device-busy answers before the next real one
    std::vector<mfxStatus> encodeResults; // taken from the front; empty: success
    mfxU32 outputBytes = 100;             // bytes each picture produces
    mfxStatus syncResult = MFX_ERR_NONE;
    mfxStatus vppResult = MFX_ERR_NONE;

    // Record.
    int initCalls = 0;
    int openDeviceCalls = 0;
    int closeDeviceCalls = 0;
    std::vector<mfxHDL> handlesGiven;
    int encodeCalls = 0;
    int vppRunCalls = 0;
    // Gains an entry only for accepted pictures, whereas encodeCalls counts each attempt. Two busy
    // answers followed by a success give encodeCalls 3 and one entry here.
    std::vector<mfxU16> frameTypes; // 0 when no control record was given
    // The caller's own surface, not a copy, so it can be read only while the encoder keeps it
    // alive.
    mfxFrameSurface1 *lastSurface = nullptr;
    // A shallow copy: ExtParam still points at the caller's array, which may be gone by the time a
    // test looks.
    mfxVideoParam lastInitParams{};
    // Goes up on each successful init and down on each close, so 0 at the end of a test means they
    // balanced.
    int sessionsOpen = 0;

    mfxStatus init(mfxIMPL implementation, mfxVersion *, mfxSession *session) override
    {
        ++initCalls;
        // The VA-API bit selects the primary result, which lets a test fail that attempt and have
        // the next one succeed.
        const mfxStatus result =
            (implementation & MFX_IMPL_VIA_VAAPI) ? primaryInitResult : fallbackInitResult;
        if (result == MFX_ERR_NONE) {
            *session = reinterpret_cast<mfxSession>(&m_sessionToken);
            ++sessionsOpen;
        }
        return result;
    }
    mfxStatus close(mfxSession) override
    {
        --sessionsOpen;
        return MFX_ERR_NONE;
    }
    mfxStatus queryVersion(mfxSession, mfxVersion *v) override
    {
        *v = version;
        return MFX_ERR_NONE;
    }
    mfxStatus queryImpl(mfxSession, mfxIMPL *implementation) override
    {
        *implementation = MFX_IMPL_HARDWARE;
        return MFX_ERR_NONE;
    }
    mfxStatus setHandle(mfxSession, mfxHandleType, mfxHDL handle) override
    {
        handlesGiven.push_back(handle);
        return MFX_ERR_NONE;
    }
    mfxStatus openDevice(int, mfxHDL *display) override
    {
        ++openDeviceCalls;
        // Only the address matters. It can be compared with handlesGiven but must not be used as a
        // real display.
        if (openDeviceResult == MFX_ERR_NONE) {
            *display = &m_deviceToken;
        }
        return openDeviceResult;
    }
    void closeDevice() override { ++closeDeviceCalls; }
    // The verdict is the status alone; the output parameters are not filled in.
    mfxStatus encodeQuery(mfxSession, mfxVideoParam *in, mfxVideoParam *) override
    {
        return (refuseRgb4 && in->mfx.FrameInfo.FourCC == MFX_FOURCC_RGB4) ? MFX_ERR_UNSUPPORTED
                                                                           : MFX_ERR_NONE;
    }
    // Asks for a single surface in system memory that the caller allocates, the smallest pool an
    // encoder can work with.
    mfxStatus encodeQueryIOSurf(mfxSession, mfxVideoParam *params,
                                mfxFrameAllocRequest *request) override
    {
        request->Info = params->mfx.FrameInfo;
        request->NumFrameSuggested = 1;
        request->NumFrameMin = 1;
        request->Type =
            MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_SYSTEM_MEMORY;
        return MFX_ERR_NONE;
    }
    mfxStatus encodeInit(mfxSession, mfxVideoParam *params) override
    {
        lastInitParams = *params;
        return MFX_ERR_NONE;
    }
    // Changes BufferSizeInKB and the extension buffers the caller attached; everything else stays
    // as passed in. Unknown buffer ids are skipped.
    mfxStatus encodeGetVideoParam(mfxSession, mfxVideoParam *params) override
    {
        params->mfx.BufferSizeInKB = bufferSizeInKB;
        for (mfxU16 i = 0; i < params->NumExtParam; ++i) {
            mfxExtBuffer *buffer = params->ExtParam[i];
            if (buffer->BufferId == MFX_EXTBUFF_CODING_OPTION_VPS) {
                // The cast works because each SDK extension structure begins with its mfxExtBuffer
                // header.
                auto *v = reinterpret_cast<mfxExtCodingOptionVPS *>(buffer);
                std::memcpy(v->VPSBuffer, vps.data(), vps.size());
                v->VPSBufSize = mfxU16(vps.size());
            } else if (buffer->BufferId == MFX_EXTBUFF_CODING_OPTION_SPSPPS) {
                auto *s = reinterpret_cast<mfxExtCodingOptionSPSPPS *>(buffer);
                std::memcpy(s->SPSBuffer, sps.data(), sps.size());
                s->SPSBufSize = mfxU16(sps.size());
                std::memcpy(s->PPSBuffer, pps.data(), pps.size());
                s->PPSBufSize = mfxU16(pps.size());
            }
        }
        return MFX_ERR_NONE;
    }
    mfxStatus encodeFrameAsync(mfxSession, mfxEncodeCtrl *control, mfxFrameSurface1 *surface,
                               mfxBitstream *bitstream, mfxSyncPoint *syncPoint) override
    {
        ++encodeCalls;
        if (busyAnswers > 0) {
            --busyAnswers;
            *syncPoint = nullptr;
            return MFX_WRN_DEVICE_BUSY;
        }
        // A queued MFX_ERR_NONE is consumed and the picture then encodes normally, so {none,
        // error} makes the second picture fail. Errors return before anything is recorded and
        // leave a null sync point.
        if (!encodeResults.empty()) {
            const mfxStatus result = encodeResults.front();
            encodeResults.erase(encodeResults.begin());
            if (result != MFX_ERR_NONE) {
                *syncPoint = nullptr;
                return result;
            }
        }
        frameTypes.push_back(control ? control->FrameType : 0);
        lastSurface = surface;
        if (outputBytes > bitstream->MaxLength) {
            // Pretend the runtime wrote more than fits: the encoder must not
            // copy what its own buffer cannot hold.
            bitstream->DataLength = outputBytes;
        } else {
            // DataLength is replaced and not added to, so it reports this picture's bytes only.
            std::memset(bitstream->Data + bitstream->DataOffset, 0x5C, outputBytes);
            bitstream->DataLength = outputBytes;
        }
        *syncPoint = reinterpret_cast<mfxSyncPoint>(&m_syncToken);
        return MFX_ERR_NONE;
    }
    mfxStatus encodeClose(mfxSession) override { return MFX_ERR_NONE; }
    // The SDK passes two requests here: the first describes the input surfaces, the second the
    // output surfaces.
    mfxStatus vppQueryIOSurf(mfxSession, mfxVideoParam *params,
                             mfxFrameAllocRequest *request) override
    {
        request[0].Info = params->vpp.In;
        request[1].Info = params->vpp.Out;
        request[0].NumFrameSuggested = request[1].NumFrameSuggested = 1;
        request[0].Type = request[1].Type = MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_EXTERNAL_FRAME;
        return MFX_ERR_NONE;
    }
    mfxStatus vppInit(mfxSession, mfxVideoParam *params) override
    {
        lastVppParams = *params;
        return MFX_ERR_NONE;
    }
    // Output pixels are left untouched, and the sync point is set even when vppResult is an error
    // or warning.
    mfxStatus vppRunFrameAsync(mfxSession, mfxFrameSurface1 *, mfxFrameSurface1 *,
                               mfxExtVppAuxData *, mfxSyncPoint *syncPoint) override
    {
        ++vppRunCalls;
        *syncPoint = reinterpret_cast<mfxSyncPoint>(&m_syncToken);
        return vppResult;
    }
    mfxStatus vppClose(mfxSession) override { return MFX_ERR_NONE; }
    // Encoding and conversion share this result, so a failure set here reaches waits on either
    // one.
    mfxStatus syncOperation(mfxSession, mfxSyncPoint, mfxU32) override { return syncResult; }

    mfxVideoParam lastVppParams{};

private:
    // Only the addresses of these members are used, as distinct non-null handles that stay valid
    // as long as this object.
    int m_sessionToken = 0;
    int m_deviceToken = 0;
    int m_syncToken = 0;
};
