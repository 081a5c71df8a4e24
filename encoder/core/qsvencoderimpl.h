#pragma once

#include <mfx/mfxvideo.h>

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

// What the Quick Sync front hands to the implementation.
struct QSVEncoderParams {
    uint16_t encodedWidth = 0;
    uint16_t encodedHeight = 0;
    uint16_t sourceWidth = 0;
    uint16_t sourceHeight = 0;
    uint16_t bitrateKbps = 0;
    uint16_t fps = 0;
    uint16_t fpsDenominator = 1;
    uint16_t targetUsage = 7;
    uint32_t fourCC = 0; // MFX_FOURCC_RGB4 or MFX_FOURCC_NV12
    uint8_t *headerBuffer = nullptr;
    int *headerSize = nullptr;
    uint16_t isHevc = 0;
};

// The SDK session, the encoder, the optional VPP stage (BGRA to NV12 on the
// graphics chip), the surface pools and the bitstream buffer.
//
// Thread: the casting session's video worker. At most one initialised object
// exists at a time (the device is process-wide). Every failing SDK call is
// printed with printMfxStatus() and its negative status returned.
// A device that is lost or failed, or stays busy past the retry bound, is a
// failure (negative); "more data" and other soft answers give no output and 0.
class QSVEncoderImpl
{
public:
    // Runs the trial session: whether Quick Sync is usable at all.
    QSVEncoderImpl();
    ~QSVEncoderImpl();
    QSVEncoderImpl(const QSVEncoderImpl &) = delete;
    QSVEncoderImpl &operator=(const QSVEncoderImpl &) = delete;

    // May change params.fourCC and direct. 0 or a negative SDK status.
    int init(QSVEncoderParams &params, int &direct);
    // frame: BGRA of the source size, stride source width x 4.
    int encodeBgra(const uint8_t *frame, uint8_t *out, int *outLen, bool forceKeyFrame);
    // picture: the front's YUV 4:2:0 picture.
    int encodeYuv(const AVFrame *picture, uint8_t *out, int *outLen, bool forceKeyFrame);
    void close();

    bool isSupported() const { return m_supported != 0; }
    bool usesVpp() const { return m_usesVpp != 0; }
    mfxIMPL implementation() const { return m_implementation; }
    const mfxVideoParam &encodeParameters() const { return m_encodeParameters; }

private:
    void setEncodeParameters(const QSVEncoderParams &params);
    void setVppParameters(const QSVEncoderParams &params);
    mfxStatus allocateEncoderSurfaces();
    mfxStatus allocateVppSurfaces();
    mfxStatus copyBgraToSurface(const uint8_t *frame, mfxFrameSurface1 *surface);
    int encodeSurface(mfxFrameSurface1 *surface, uint8_t *out, int *outLen, bool forceKeyFrame);
    int copyBitstream(uint8_t *out, int *outLen);

    using SurfacePool = std::vector<std::unique_ptr<mfxFrameSurface1>>;
    static mfxFrameSurface1 *freeSurface(SurfacePool &pool);
    static mfxStatus buildSurfaces(SurfacePool &pool, const mfxFrameAllocResponse &response,
                                   const mfxFrameInfo &info);

    mfxIMPL m_implementation = 0;
    mfxU32 m_sourceWidth = 0;
    mfxU32 m_sourceHeight = 0;
    mfxVersion m_version{};
    mfxSession m_session = nullptr;
    mfxFrameAllocator m_frameAllocator{};
    mfxVideoParam m_encodeParameters{};
    mfxFrameAllocResponse m_encodeSurfaceResponse{};
    SurfacePool m_encodeSurfaces;
    bool m_hasEncoder = false;
    mfxU8 m_vpsBuffer[512]{};
    mfxU8 m_spsBuffer[512]{};
    mfxU8 m_ppsBuffer[512]{};
    mfxU16 m_spsSize = 0;
    mfxU16 m_ppsSize = 0;
    mfxVideoParam m_parametersReadBack{};
    uint8_t m_supported = 0;
    uint8_t m_isWindows8 = 1;
    uint8_t m_isDirect3D11 = 0;
    uint8_t m_isVideoMemory = 1;
    mfxBitstream m_bitstream{};
    std::unique_ptr<mfxU8[]> m_bitstreamBuffer;
    mfxSyncPoint m_encodeSyncPoint = nullptr;
    mfxSyncPoint m_vppSyncPoint = nullptr;
    mfxVideoParam m_vppParameters{};
    bool m_hasVpp = false;
    SurfacePool m_vppInputSurfaces;
    SurfacePool m_vppOutputSurfaces;
    mfxExtVPPDoNotUse m_doNotUse{};
    std::unique_ptr<mfxU32[]> m_doNotUseList;
    mfxExtBuffer *m_vppExtraBuffers[1]{};
    mfxFrameAllocResponse m_vppInputResponse{};
    mfxFrameAllocResponse m_vppOutputResponse{};
    uint8_t m_initialised = 0;
    uint8_t m_usesVpp = 0;
    uint8_t m_isHevc = 0;
    uint8_t m_surfacesAllocated = 0;
    mfxExtCodingOption m_codingOption{};
    mfxExtCodingOption2 m_codingOption2{};
    mfxExtBuffer *m_encodeExtraBuffers[2]{};
};
