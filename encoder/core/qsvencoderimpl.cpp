/*
 * Drives the Quick Sync runtime to turn BGRA or planar YUV pictures into H.264 or HEVC, with at
 * most one coded picture out for each call. The constructor only probes which implementation
 * works; init() opens the real session, settles the input format, builds the surface pools and
 * reads back the stream headers. encodeBgra() and encodeYuv() each fill a free surface and end in
 * encodeSurface(), which submits it, waits and hands the coded bytes over through copyBitstream().
 * They refuse to run until init() has succeeded, and close() undoes a complete init() as well as
 * one that stopped half way.
 */
#include "encoder/core/qsvencoderimpl.h"

#include "core/loghub.h"
#include "encoder/core/mfxsdk.h"
#include "encoder/core/qsvdevice.h"
#include "encoder/iscreenencoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

const char kModule[] = "encoder/core/qsvencoderimpl";

// The hardware implementations tried, best first. The first stands where
// other platforms name their newest device interface, the second is the
// runtime's own choice of interface.
constexpr mfxIMPL kPrimaryImplementation = MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_VAAPI;
constexpr mfxIMPL kFallbackImplementation = MFX_IMPL_HARDWARE_ANY;

// A device that stays busy this long counts as failed.
constexpr int kMaxBusyRetries = 1000;
// One minute: encodeSurface() blocks the calling thread for up to this long while it waits for a
// picture.
constexpr mfxU32 kSyncTimeoutMs = 60000;
// Counted in encoded pixels and equal to 2560 x 1600. init() compares with "greater than", so
// exactly 2560 x 1600 stays below the limit while 3840 x 2160 (8294400) is above it.
constexpr int kVppAreaThreshold = 4096000;

// Rounds up to the next multiple by integer division: 1080 to a multiple of 16 is 1095 / 16 = 68,
// times 16 = 1088. A value that is already a multiple stays as it is. The result is narrowed to 16
// bits, so the rounded size must not pass 65535.
mfxU16 alignUp(mfxU32 value, mfxU32 multiple)
{
    return mfxU16((value + multiple - 1) / multiple * multiple);
}

// Separates the errors encodeSurface() must report to its caller from those it treats as "no
// output for this picture". A status added here starts to fail the encode call instead of skipping
// one picture.
bool isHardDeviceError(mfxStatus status)
{
    return status == MFX_ERR_DEVICE_LOST || status == MFX_ERR_DEVICE_FAILED ||
           status == MFX_ERR_GPU_HANG;
}

void sleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The SDK splits the row pitch into two 16-bit halves. A pitch of 15360 sits wholly in PitchLow,
// but 65536 is PitchHigh 1 and PitchLow 0, so reading PitchLow alone would give 0.
mfxU32 pitchOf(const mfxFrameData &data)
{
    return (mfxU32(data.PitchHigh) << 16) | data.PitchLow;
}

} // namespace

// Opens a throwaway session per trial and keeps the first implementation that answers. Only the
// version, the implementation and the flags are remembered; init() later opens its own session
// from them. When both trials fail, the remaining members keep their initial values.
QSVEncoderImpl::QSVEncoderImpl()
{
    MfxSdk &sdk = mfxSdk();
    // The platform answers a fixed modern version, so only the newest-system
    // branch of the trial runs: the primary implementation, then the fallback.
    m_isWindows8 = 1;
    const struct {
        mfxIMPL implementation;
        uint8_t isPrimary;
        const char *label;
    } trials[] = {
        {kPrimaryImplementation, 1, "dx1: "},
        {kFallbackImplementation, 0, "dx3: "},
    };
    for (const auto &trial : trials) {
        // Version 1.0 is the lowest request, so a 1.x runtime is not turned away for its age. The
        // version it really has is asked for once the session is open, and that one is passed on
        // to init().
        mfxVersion requested{};
        requested.Major = 1;
        requested.Minor = 0;
        mfxSession session = nullptr;
        if (sdk.init(trial.implementation, &requested, &session) != MFX_ERR_NONE || !session) {
            continue;
        }
        mfxVersion version{};
        sdk.queryVersion(session, &version);
        sdk.close(session);
        m_version = version;
        m_implementation = trial.implementation;
        // Also decides the device variant later: init() asks initializeSession() for the fallback
        // device when this is 0.
        m_isDirect3D11 = trial.isPrimary;
        // API 1.25 runtimes are known to misbehave with this encoder.
        m_supported = (version.Major == 1 && version.Minor == 25) ? 0 : 1;
        LOG_DEBUG() << trial.label << version.Major << "." << version.Minor;
        return;
    }
}

QSVEncoderImpl::~QSVEncoderImpl()
{
    // The trial object of the probe never opened a device: leave the one an
    // open encoder may hold alone.
    if (m_session || m_hasEncoder || m_surfacesAllocated || m_initialised) {
        // close() also releases the process-wide device, which is why an object that only probed
        // must not get here.
        close();
    }
}

// Fills the encoder's parameters for low delay: AsyncDepth 1 keeps one picture in flight and
// GopRefDist 1 rules out B-frames, so no picture waits for a later one. init() calls this a second
// time after changing params.fourCC. The struct is cleared first because encodeQuery() writes its
// corrections into it, and those of the refused format must not survive.
void QSVEncoderImpl::setEncodeParameters(const QSVEncoderParams &params)
{
    std::memset(&m_encodeParameters, 0, sizeof m_encodeParameters);
    mfxInfoMFX &mfx = m_encodeParameters.mfx;
    const bool isRgb = params.fourCC == MFX_FOURCC_RGB4;
    m_encodeParameters.AsyncDepth = 1;
    mfx.CodecId = params.isHevc ? MFX_CODEC_HEVC : MFX_CODEC_AVC;
    mfx.TargetUsage = params.targetUsage;
    mfx.GopOptFlag = MFX_GOP_STRICT;
    mfx.GopRefDist = 1;
    // For H.264 the zeros here and in the profile and level below leave the choice to the runtime.
    mfx.GopPicSize = params.isHevc ? 65535 : 0;
    mfx.CodecProfile = params.isHevc ? MFX_PROFILE_HEVC_MAIN : 0;
    mfx.CodecLevel = params.isHevc ? MFX_LEVEL_HEVC_51 : 0;
    mfx.NumSlice = 1;
    mfx.NumRefFrame = 1;
    mfx.RateControlMethod = MFX_RATECONTROL_VBR;
    mfx.TargetKbps = params.bitrateKbps;
    mfx.FrameInfo.FourCC = params.fourCC;
    mfx.FrameInfo.ChromaFormat = isRgb ? MFX_CHROMAFORMAT_YUV444 : MFX_CHROMAFORMAT_YUV420;
    mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    mfx.FrameInfo.FrameRateExtN = params.fps;
    mfx.FrameInfo.FrameRateExtD = params.fpsDenominator;
    // Width and height are the padded surface size, the crop values the picture inside it. A width
    // of 1366 becomes 1376 for RGB, with CropW 1366; for NV12 both Width and CropW become 1408. A
    // height of 1080 becomes 1088 in both cases, with CropH 1080.
    mfx.FrameInfo.Width = alignUp(params.encodedWidth, isRgb ? 16 : 64);
    mfx.FrameInfo.Height = alignUp(params.encodedHeight, 16);
    mfx.FrameInfo.CropX = 0;
    mfx.FrameInfo.CropY = 0;
    mfx.FrameInfo.CropW = isRgb ? params.encodedWidth : alignUp(params.encodedWidth, 64);
    mfx.FrameInfo.CropH = params.encodedHeight;
    // Surfaces the application fills live in system memory on this platform.
    m_encodeParameters.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
}

// Describes the processing stage that converts BGRA to NV12 and scales from the source size to the
// encoded size. It is used only when init() sets m_usesVpp. The list and buffers attached at the
// end are members because m_vppParameters points at them, and both vppInit() and the later
// vppQueryIOSurf() read them through it.
void QSVEncoderImpl::setVppParameters(const QSVEncoderParams &params)
{
    std::memset(&m_vppParameters, 0, sizeof m_vppParameters);
    m_vppParameters.AsyncDepth = 1;
    mfxFrameInfo &in = m_vppParameters.vpp.In;
    in.FourCC = MFX_FOURCC_RGB4;
    in.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    in.CropW = params.sourceWidth;
    in.CropH = params.sourceHeight;
    in.Width = alignUp(params.sourceWidth, 64);
    in.Height = alignUp(params.sourceHeight, 16);
    // The input and output rates are equal, so the stage does no rate conversion and neither drops
    // nor repeats pictures. The real rate from params.fps goes to the encoder's parameters alone.
    in.FrameRateExtN = 60;
    in.FrameRateExtD = 1;
    in.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    mfxFrameInfo &out = m_vppParameters.vpp.Out;
    out.FourCC = MFX_FOURCC_NV12;
    out.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    out.CropW = params.encodedWidth;
    out.CropH = params.encodedHeight;
    out.Width = alignUp(params.encodedWidth, 64);
    out.Height = alignUp(params.encodedHeight, 16);
    out.FrameRateExtN = 60;
    out.FrameRateExtD = 1;
    out.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    m_vppParameters.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;

    // Switch off the filters that cost time and change nothing we need.
    m_doNotUseList.reset(new (std::nothrow) mfxU32[4]);
    // Leaving here keeps ExtParam null and NumExtParam 0, so init() carries on with the runtime's
    // default filters.
    if (!m_doNotUseList) {
        printMfxStatus(MFX_ERR_MEMORY_ALLOC, kModule, __LINE__);
        return;
    }
    m_doNotUseList[0] = MFX_EXTBUFF_VPP_DENOISE;
    m_doNotUseList[1] = MFX_EXTBUFF_VPP_SCENE_ANALYSIS;
    m_doNotUseList[2] = MFX_EXTBUFF_VPP_DETAIL;
    m_doNotUseList[3] = MFX_EXTBUFF_VPP_PROCAMP;
    std::memset(&m_doNotUse, 0, sizeof m_doNotUse);
    m_doNotUse.Header.BufferId = MFX_EXTBUFF_VPP_DONOTUSE;
    m_doNotUse.Header.BufferSz = sizeof m_doNotUse;
    // Must match the number of entries written to the list above, since the runtime reads that
    // many.
    m_doNotUse.NumAlg = 4;
    m_doNotUse.AlgList = m_doNotUseList.get();
    m_vppExtraBuffers[0] = &m_doNotUse.Header;
    m_vppParameters.ExtParam = m_vppExtraBuffers;
    m_vppParameters.NumExtParam = 1;
}

// Returns 0 or a negative SDK status. params is also an output: fourCC becomes NV12 when the
// encoder refuses the requested format. direct tells the caller which call to use: 1 means this
// object takes BGRA frames through encodeBgra(), 0 means the surfaces are NV12 and encodeYuv() has
// to fill them. After a failure close() or the destructor releases whatever was already set up.
int QSVEncoderImpl::init(QSVEncoderParams &params, int &direct)
{
    MfxSdk &sdk = mfxSdk();
    m_isHevc = params.isHevc ? 1 : 0;
    m_sourceWidth = params.sourceWidth;
    m_sourceHeight = params.sourceHeight;
    mfxStatus status = initializeSession(m_implementation, m_version, &m_session, &m_frameAllocator,
                                         &g_qsvDeviceHandle, m_isDirect3D11 == 0);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    // Both flags are set ahead of the work they stand for, so that close() still runs its release
    // calls when a later step of init() fails.
    m_surfacesAllocated = 1;
    m_hasEncoder = true;

    setEncodeParameters(params);
    status = sdk.encodeQuery(m_session, &m_encodeParameters, &m_encodeParameters);
    // Other warnings count as a refusal too, not just errors: a format that is accepted with
    // reservations is given up for NV12. The second query is more lenient and stops only on
    // errors.
    if (status != MFX_ERR_NONE && status != MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
        LOG_DEBUG() << " switch to nv12";
        params.fourCC = MFX_FOURCC_NV12;
        setEncodeParameters(params);
        status = sdk.encodeQuery(m_session, &m_encodeParameters, &m_encodeParameters);
        if (status < MFX_ERR_NONE && status != MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
            printMfxStatus(status, kModule, __LINE__);
            return status;
        }
    }

    // RGB4 goes straight into the encoder. For NV12 the encoded area decides: 3840 x 2160 is above
    // the threshold, so the processing stage converts the BGRA frames, while 1920 x 1080 (2073600)
    // is below it and the caller must deliver YUV pictures.
    if (params.fourCC == MFX_FOURCC_RGB4) {
        direct = 1;
        m_usesVpp = 0;
    } else if (int(params.encodedWidth) * int(params.encodedHeight) > kVppAreaThreshold) {
        direct = 1;
        m_usesVpp = 1;
    } else {
        direct = 0;
        m_usesVpp = 0;
    }

    if (m_usesVpp) {
        // Set before vppInit() so that close() closes the stage even when starting it fails.
        m_hasVpp = true;
        setVppParameters(params);
        status = sdk.vppInit(m_session, &m_vppParameters);
        if (status < MFX_ERR_NONE) {
            printMfxStatus(status, kModule, __LINE__);
            return status;
        }
        status = allocateVppSurfaces();
    } else {
        status = allocateEncoderSurfaces();
    }
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }

    // The extra buffers are attached only now because setEncodeParameters() clears the whole
    // struct, ExtParam included. They are members since m_encodeParameters goes on pointing at
    // them after init() returns.
    std::memset(&m_codingOption, 0, sizeof m_codingOption);
    m_codingOption.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
    m_codingOption.Header.BufferSz = sizeof m_codingOption;
    m_codingOption.AUDelimiter = MFX_CODINGOPTION_OFF;
    m_codingOption.RecoveryPointSEI = MFX_CODINGOPTION_OFF;
    m_codingOption.SingleSeiNalUnit = MFX_CODINGOPTION_ON;
    m_codingOption.VuiVclHrdParameters = MFX_CODINGOPTION_OFF;
    m_codingOption.VuiNalHrdParameters = MFX_CODINGOPTION_OFF;
    m_codingOption.PicTimingSEI = MFX_CODINGOPTION_OFF;
    m_codingOption.RefPicMarkRep = MFX_CODINGOPTION_OFF;
    std::memset(&m_codingOption2, 0, sizeof m_codingOption2);
    m_codingOption2.Header.BufferId = MFX_EXTBUFF_CODING_OPTION2;
    m_codingOption2.Header.BufferSz = sizeof m_codingOption2;
    // Keeps the PPS from being repeated with every picture; init() hands the parameter sets over
    // through params.headerBuffer.
    m_codingOption2.RepeatPPS = MFX_CODINGOPTION_OFF;
    m_encodeExtraBuffers[0] = &m_codingOption.Header;
    m_encodeExtraBuffers[1] = &m_codingOption2.Header;
    m_encodeParameters.ExtParam = m_encodeExtraBuffers;
    m_encodeParameters.NumExtParam = 2;
    status = sdk.encodeInit(m_session, &m_encodeParameters);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }

    // Asks the running encoder for what it really uses: the parameter sets and the bitstream
    // buffer size. The size fields work both ways, going in as the capacity of our buffers and
    // coming back as the length written.
    std::memset(&m_parametersReadBack, 0, sizeof m_parametersReadBack);
    mfxExtCodingOptionVPS vps{};
    vps.Header.BufferId = MFX_EXTBUFF_CODING_OPTION_VPS;
    vps.Header.BufferSz = sizeof vps;
    vps.VPSBuffer = m_vpsBuffer;
    vps.VPSBufSize = sizeof m_vpsBuffer;
    mfxExtCodingOptionSPSPPS spsPps{};
    spsPps.Header.BufferId = MFX_EXTBUFF_CODING_OPTION_SPSPPS;
    spsPps.Header.BufferSz = sizeof spsPps;
    spsPps.SPSBuffer = m_spsBuffer;
    spsPps.SPSBufSize = sizeof m_spsBuffer;
    spsPps.PPSBuffer = m_ppsBuffer;
    spsPps.PPSBufSize = sizeof m_ppsBuffer;
    mfxExtBuffer *readBackBuffers[2];
    // A VPS exists only in HEVC, so for H.264 the buffer is not attached and the SPS/PPS buffer
    // takes the first slot.
    if (m_isHevc) {
        readBackBuffers[0] = &vps.Header;
        readBackBuffers[1] = &spsPps.Header;
        m_parametersReadBack.NumExtParam = 2;
    } else {
        readBackBuffers[0] = &spsPps.Header;
        m_parametersReadBack.NumExtParam = 1;
    }
    m_parametersReadBack.ExtParam = readBackBuffers;
    status = sdk.encodeGetVideoParam(m_session, &m_parametersReadBack);
    // The array and the two structs it points at are locals of init(), so the member must not keep
    // pointers to them.
    m_parametersReadBack.ExtParam = nullptr;
    m_parametersReadBack.NumExtParam = 0;
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    // Sizes above our buffers cannot be trusted: they are dropped.
    const mfxU16 vpsSize = vps.VPSBufSize <= sizeof m_vpsBuffer ? vps.VPSBufSize : 0;
    // A size dropped to 0 here also stops the header copy below, so the caller never gets a header
    // with a piece left out.
    m_spsSize = spsPps.SPSBufSize <= sizeof m_spsBuffer ? spsPps.SPSBufSize : 0;
    m_ppsSize = spsPps.PPSBufSize <= sizeof m_ppsBuffer ? spsPps.PPSBufSize : 0;
    // Joins the sets in the order a decoder needs them: VPS, SPS, PPS, or SPS, PPS for H.264. With
    // 24, 40 and 8 bytes the SPS starts at 24, the PPS at 64 and the size is 72. headerSize is
    // left untouched when a set is absent, so the caller has to preset it.
    if (params.headerBuffer && params.headerSize) {
        uint8_t *header = params.headerBuffer;
        if (m_isHevc) {
            if (vpsSize && m_spsSize && m_ppsSize && vpsSize + m_spsSize + m_ppsSize <= 4096) {
                std::memcpy(header, m_vpsBuffer, vpsSize);
                std::memcpy(header + vpsSize, m_spsBuffer, m_spsSize);
                std::memcpy(header + vpsSize + m_spsSize, m_ppsBuffer, m_ppsSize);
                *params.headerSize = vpsSize + m_spsSize + m_ppsSize;
            }
        } else if (m_spsSize && m_ppsSize) {
            std::memcpy(header, m_spsBuffer, m_spsSize);
            std::memcpy(header + m_spsSize, m_ppsBuffer, m_ppsSize);
            *params.headerSize = m_spsSize + m_ppsSize;
        }
    }

    std::memset(&m_bitstream, 0, sizeof m_bitstream);
    // Taken from the read-back values because the encoder itself knows how large a coded picture
    // can get. The SDK's unit is 1000 bytes, so 512 gives 512000. On a fresh or closed object a
    // size of 0 allocates nothing and ends in the memory error below.
    const size_t bitstreamSize = size_t(m_parametersReadBack.mfx.BufferSizeInKB) * 1000;
    if (bitstreamSize > 0) {
        m_bitstreamBuffer.reset(new (std::nothrow) mfxU8[bitstreamSize]);
    }
    if (!m_bitstreamBuffer) {
        printMfxStatus(MFX_ERR_MEMORY_ALLOC, kModule, __LINE__);
        return MFX_ERR_MEMORY_ALLOC;
    }
    m_bitstream.Data = m_bitstreamBuffer.get();
    m_bitstream.MaxLength = mfxU32(bitstreamSize);
    // Set last: the encode calls test this flag and refuse to work on a half-built encoder.
    m_initialised = 1;
    return 0;
}

// Gives every frame the allocator returned a surface header that carries its id. The headers own
// no pixels; their data pointers are filled when an encode call locks the frame. Each header is
// allocated on its own so that its address stays the same while the pool grows, as the runtime is
// handed these pointers. On failure the pool is emptied, but the frames still belong to the
// response.
mfxStatus QSVEncoderImpl::buildSurfaces(SurfacePool &pool, const mfxFrameAllocResponse &response,
                                        const mfxFrameInfo &info)
{
    pool.clear();
    for (mfxU16 i = 0; i < response.NumFrameActual; ++i) {
        std::unique_ptr<mfxFrameSurface1> surface(new (std::nothrow) mfxFrameSurface1());
        if (!surface) {
            pool.clear();
            return MFX_ERR_MEMORY_ALLOC;
        }
        surface->Info = info;
        surface->Data.MemId = response.mids[i];
        pool.push_back(std::move(surface));
    }
    return MFX_ERR_NONE;
}

// Builds the pool used without the processing stage; encodeBgra() fills it for RGB4 and
// encodeYuv() for NV12. It must run after encodeQuery(), because both the request and the surface
// headers take over the sizes the query may have corrected.
mfxStatus QSVEncoderImpl::allocateEncoderSurfaces()
{
    mfxFrameAllocRequest request{};
    mfxStatus status = mfxSdk().encodeQueryIOSurf(m_session, &m_encodeParameters, &request);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    request.Type |= kMemTypeAppWrite | MFX_MEMTYPE_SYSTEM_MEMORY;
    // Adds one frame per picture in flight to what the encoder asks for: a suggestion of 3 with
    // AsyncDepth 1 gives 4.
    request.NumFrameSuggested = mfxU16(request.NumFrameSuggested + m_encodeParameters.AsyncDepth);
    request.Info = m_encodeParameters.mfx.FrameInfo;
    status = m_frameAllocator.Alloc(m_frameAllocator.pthis, &request, &m_encodeSurfaceResponse);
    if (status < MFX_ERR_NONE) {
        return status;
    }
    return buildSurfaces(m_encodeSurfaces, m_encodeSurfaceResponse,
                         m_encodeParameters.mfx.FrameInfo);
}

// Builds two pools: BGRA input frames the application fills, and NV12 frames that the processing
// stage writes and the encoder reads. m_encodeSurfaces stays empty in this mode, so encodeYuv()
// finds no surface and fails.
mfxStatus QSVEncoderImpl::allocateVppSurfaces()
{
    MfxSdk &sdk = mfxSdk();
    mfxFrameAllocRequest encodeRequest{};
    mfxStatus status = sdk.encodeQueryIOSurf(m_session, &m_encodeParameters, &encodeRequest);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    mfxFrameAllocRequest vppRequest[2]{};
    status = sdk.vppQueryIOSurf(m_session, &m_vppParameters, vppRequest);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    encodeRequest.Type |= MFX_MEMTYPE_FROM_VPPOUT | MFX_MEMTYPE_SYSTEM_MEMORY;
    // Both stages can hold frames of the shared pool at the same time, so their needs are added: 3
    // for the encoder and 2 for the processing output make 5. Too few would leave freeSurface()
    // with nothing to return.
    encodeRequest.NumFrameSuggested =
        mfxU16(encodeRequest.NumFrameSuggested + vppRequest[1].NumFrameSuggested);
    encodeRequest.Info = m_vppParameters.vpp.Out;
    vppRequest[0].Type |= kMemTypeAppWrite | MFX_MEMTYPE_SYSTEM_MEMORY;
    vppRequest[0].Info = m_vppParameters.vpp.In;
    status = m_frameAllocator.Alloc(m_frameAllocator.pthis, &vppRequest[0], &m_vppInputResponse);
    if (status < MFX_ERR_NONE) {
        return status;
    }
    status = m_frameAllocator.Alloc(m_frameAllocator.pthis, &encodeRequest, &m_vppOutputResponse);
    if (status < MFX_ERR_NONE) {
        return status;
    }
    status = buildSurfaces(m_vppInputSurfaces, m_vppInputResponse, m_vppParameters.vpp.In);
    if (status < MFX_ERR_NONE) {
        return status;
    }
    return buildSurfaces(m_vppOutputSurfaces, m_vppOutputResponse, m_vppParameters.vpp.Out);
}

// The runtime raises Locked while it still uses a surface and lowers it when done, so 0 means free
// to overwrite. Nothing is reserved here: two calls in a row return the same surface unless it was
// submitted in between. Null means all are in use or the pool is empty.
mfxFrameSurface1 *QSVEncoderImpl::freeSurface(SurfacePool &pool)
{
    for (auto &surface : pool) {
        if (surface->Data.Locked == 0) {
            return surface.get();
        }
    }
    return nullptr;
}

// Copies a tightly packed BGRA frame, whose rows are m_sourceWidth * 4 bytes, into a locked
// surface with its own pitch. It crops and never scales: a 1366-pixel source in a 1376-wide
// surface with CropW 1366 copies 5464 bytes per row. A null frame returns an error status, which
// encodeBgra() passes on.
mfxStatus QSVEncoderImpl::copyBgraToSurface(const uint8_t *frame, mfxFrameSurface1 *surface)
{
    if (!frame) {
        return MFX_ERR_MORE_DATA;
    }
    const mfxFrameInfo &info = surface->Info;
    // Never read past the source frame nor write past the surface.
    const mfxU32 width = std::min<mfxU32>(info.CropW ? info.CropW : info.Width,
                                          std::min<mfxU32>(info.Width, m_sourceWidth));
    const mfxU32 height = std::min<mfxU32>(info.CropH ? info.CropH : info.Height,
                                           std::min<mfxU32>(info.Height, m_sourceHeight));
    const mfxU32 pitch = pitchOf(surface->Data);
    // The three pointers address neighbouring bytes of the same first pixel, so the lowest one is
    // where the pixel data starts, whatever the channel order.
    mfxU8 *target = std::min({surface->Data.B, surface->Data.G, surface->Data.R});
    if (!target || pitch < width * 4) {
        return MFX_ERR_LOCK_MEMORY;
    }
    for (mfxU32 row = 0; row < height; ++row) {
        std::memcpy(target + size_t(row) * pitch, frame + size_t(row) * m_sourceWidth * 4,
                    size_t(width) * 4);
    }
    return MFX_ERR_NONE;
}

// Hands the coded picture to the caller, whose buffer must hold kEncoderOutputCapacity bytes. The
// return value is 0 in every case; a picture that does not fit is logged and dropped. outLen is
// written only when bytes were copied, so the caller must set it to 0 beforehand to notice an
// empty result.
int QSVEncoderImpl::copyBitstream(uint8_t *out, int *outLen)
{
    mfxBitstream &bitstream = m_bitstream;
    if (bitstream.DataLength == 0) {
        return 0;
    }
    if (size_t(bitstream.DataOffset) + bitstream.DataLength > bitstream.MaxLength ||
        bitstream.DataLength > mfxU32(kEncoderOutputCapacity)) {
        LOG_ERROR() << "QSVEncoder: picture of" << bitstream.DataLength
                    << "bytes does not fit the output buffer of" << kEncoderOutputCapacity;
    } else {
        std::memcpy(out, bitstream.Data + bitstream.DataOffset, bitstream.DataLength);
        *outLen = int(bitstream.DataLength);
    }
    // The encoder appends behind the data already in the bitstream. Without this reset, which a
    // dropped picture needs as well, the next picture would follow the old one and the buffer
    // would fill up.
    bitstream.DataLength = 0;
    bitstream.DataOffset = 0;
    return 0;
}

// Submits one filled surface, waits for it and copies the result out. Both input paths end here. A
// return of 0 does not prove that a picture was written; only outLen tells.
int QSVEncoderImpl::encodeSurface(mfxFrameSurface1 *surface, uint8_t *out, int *outLen,
                                  bool forceKeyFrame)
{
    MfxSdk &sdk = mfxSdk();
    mfxEncodeCtrl control{};
    // Passed on only when a key frame is forced; with a null control the GOP settings decide the
    // picture type.
    control.FrameType = MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR;
    m_encodeSyncPoint = nullptr;
    for (int attempt = 0;; ++attempt) {
        const mfxStatus status = sdk.encodeFrameAsync(m_session, forceKeyFrame ? &control : nullptr,
                                                      surface, &m_bitstream, &m_encodeSyncPoint);
        // A warning without a sync point means that nothing was submitted, so the same surface is
        // tried again. A warning with a sync point is a success and leaves the loop below.
        if (status > MFX_ERR_NONE && !m_encodeSyncPoint) {
            // Up to 1000 retries follow the first try. With the pause of at least one millisecond
            // after each busy answer, a stuck device is reported after a second or more.
            if (attempt >= kMaxBusyRetries) {
                LOG_ERROR() << "QSVEncoder: device still busy after" << kMaxBusyRetries
                            << "tries, status" << status;
                printMfxStatus(MFX_ERR_DEVICE_FAILED, kModule, __LINE__);
                return MFX_ERR_DEVICE_FAILED;
            }
            if (status == MFX_WRN_DEVICE_BUSY) {
                sleepOneMillisecond();
            }
            continue;
        }
        if (status >= MFX_ERR_NONE) {
            break;
        }
        if (isHardDeviceError(status)) {
            printMfxStatus(status, kModule, __LINE__);
            return status;
        }
        // More data and the like: this picture gives no output.
        return 0;
    }
    // The call succeeded but produced nothing to wait for, so there are no bytes to copy either.
    if (!m_encodeSyncPoint) {
        return 0;
    }
    // The bitstream may be read only after this wait, since the encoder fills it asynchronously.
    const mfxStatus status = sdk.syncOperation(m_session, m_encodeSyncPoint, kSyncTimeoutMs);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    return copyBitstream(out, outLen);
}

// Copies the frame into a free input surface, then either encodes that surface directly or runs it
// through the processing stage first. It suits the modes for which init() set direct to 1. A
// non-zero return is an SDK status.
int QSVEncoderImpl::encodeBgra(const uint8_t *frame, uint8_t *out, int *outLen, bool forceKeyFrame)
{
    if (!m_initialised || !out || !outLen) {
        printMfxStatus(MFX_ERR_NOT_INITIALIZED, kModule, __LINE__);
        return MFX_ERR_NOT_INITIALIZED;
    }
    SurfacePool &inputPool = m_usesVpp ? m_vppInputSurfaces : m_encodeSurfaces;
    mfxFrameSurface1 *input = freeSurface(inputPool);
    if (!input) {
        printMfxStatus(MFX_ERR_MEMORY_ALLOC, kModule, __LINE__);
        return MFX_ERR_MEMORY_ALLOC;
    }
    // Locking fills the data pointers and pitch in input->Data, which the copy needs;
    // buildSurfaces() sets just the id.
    mfxStatus status =
        m_frameAllocator.Lock(m_frameAllocator.pthis, input->Data.MemId, &input->Data);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    status = copyBgraToSurface(frame, input);
    // System-memory surfaces stay mapped: the runtime reads them through
    // the frame data's pointers, so they are unlocked only when the pool goes.
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    if (!m_usesVpp) {
        return encodeSurface(input, out, outLen, forceKeyFrame);
    }

    // Comes from the pool shared with the encoder, so it may still be locked by an earlier picture
    // even though an input surface was free.
    mfxFrameSurface1 *output = freeSurface(m_vppOutputSurfaces);
    if (!output) {
        printMfxStatus(MFX_ERR_MEMORY_ALLOC, kModule, __LINE__);
        return MFX_ERR_MEMORY_ALLOC;
    }
    status = m_frameAllocator.Lock(m_frameAllocator.pthis, output->Data.MemId, &output->Data);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    // Only a busy device is retried, with the same limit and pause as in encodeSurface(). The sync
    // point is not waited for: both stages run in one session, and the runtime starts encoding the
    // output surface once processing has finished it.
    for (int attempt = 0;; ++attempt) {
        status = mfxSdk().vppRunFrameAsync(m_session, input, output, nullptr, &m_vppSyncPoint);
        if (status != MFX_WRN_DEVICE_BUSY) {
            break;
        }
        if (attempt >= kMaxBusyRetries) {
            LOG_ERROR() << "QSVEncoder: processing stage still busy after" << kMaxBusyRetries
                        << "tries";
            printMfxStatus(MFX_ERR_DEVICE_FAILED, kModule, __LINE__);
            return MFX_ERR_DEVICE_FAILED;
        }
        sleepOneMillisecond();
    }
    // The stage wants more input before it can deliver, which is no failure: the call ends with 0
    // and outLen untouched.
    if (status == MFX_ERR_MORE_DATA) {
        return 0;
    }
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    return encodeSurface(output, out, outLen, forceKeyFrame);
}

// Takes an 8-bit planar 4:2:0 picture and stores it as NV12: luma is copied row by row, the two
// chroma planes are interleaved. The picture's pixel format is not checked, so the caller must
// provide that layout. It works only with the encoder's own pool, that is when init() chose no
// processing stage.
int QSVEncoderImpl::encodeYuv(const AVFrame *picture, uint8_t *out, int *outLen, bool forceKeyFrame)
{
    if (!m_initialised || !picture || !out || !outLen) {
        printMfxStatus(MFX_ERR_NOT_INITIALIZED, kModule, __LINE__);
        return MFX_ERR_NOT_INITIALIZED;
    }
    mfxFrameSurface1 *surface = freeSurface(m_encodeSurfaces);
    if (!surface) {
        printMfxStatus(MFX_ERR_MEMORY_ALLOC, kModule, __LINE__);
        return MFX_ERR_MEMORY_ALLOC;
    }
    mfxStatus status =
        m_frameAllocator.Lock(m_frameAllocator.pthis, surface->Data.MemId, &surface->Data);
    if (status < MFX_ERR_NONE) {
        printMfxStatus(status, kModule, __LINE__);
        return status;
    }
    const mfxFrameInfo &info = surface->Info;
    const mfxU32 pitch = pitchOf(surface->Data);
    // Bounded by the picture and by the surface, whichever is smaller.
    const mfxU32 width = std::min<mfxU32>(
        {info.CropW ? info.CropW : info.Width, info.Width, mfxU32(picture->width), pitch});
    const mfxU32 height = std::min<mfxU32>(
        {info.CropH ? info.CropH : info.Height, info.Height, mfxU32(picture->height)});
    mfxU8 *luma = surface->Data.Y;
    mfxU8 *chroma = surface->Data.UV ? surface->Data.UV : surface->Data.U;
    if (!luma || !chroma) {
        printMfxStatus(MFX_ERR_LOCK_MEMORY, kModule, __LINE__);
        return MFX_ERR_LOCK_MEMORY;
    }
    // Moves to the top left of the crop area: CropX 16, CropY 8 and a pitch of 1920 give 8 * 1920
    // + 16 = 15376.
    luma += size_t(info.CropY) * pitch + info.CropX;
    for (mfxU32 row = 0; row < height; ++row) {
        // Source rows are stepped by linesize, not by width, because FFmpeg may pad its rows.
        std::memcpy(luma + size_t(row) * pitch,
                    picture->data[0] + size_t(row) * picture->linesize[0], width);
    }
    // A chroma row covers two luma rows, so CropY is halved. CropX is not, as each U/V pair takes
    // two bytes for two pixels. CropX 16, CropY 8 and a pitch of 1920 give 4 * 1920 + 16 = 7696.
    chroma += size_t(pitch) * (info.CropY / 2) + info.CropX;
    for (mfxU32 row = 0; row < height / 2; ++row) {
        mfxU8 *target = chroma + size_t(row) * pitch;
        const uint8_t *u = picture->data[1] + size_t(row) * picture->linesize[1];
        const uint8_t *v = picture->data[2] + size_t(row) * picture->linesize[2];
        // One U and one V byte per two pixels: 1920 x 1080 gives 540 rows of 960 pairs. With an
        // odd width or height the last column or row gets no chroma written.
        for (mfxU32 column = 0; column < width / 2; ++column) {
            target[2 * column] = u[column];
            target[2 * column + 1] = v[column];
        }
    }
    return encodeSurface(surface, out, outLen, forceKeyFrame);
}

// Releases in reverse order of use: first the encoder and the processing stage, which may still
// refer to surfaces, then the surfaces, the device and finally the session. The flags are cleared
// on the way, so a second call does not close or free the same things again. The probed version
// and implementation are kept, so init() can be called again.
void QSVEncoderImpl::close()
{
    MfxSdk &sdk = mfxSdk();
    if (m_hasEncoder) {
        sdk.encodeClose(m_session);
        m_hasEncoder = false;
    }
    // m_usesVpp still holds the choice made in init() and so tells which allocator responses have
    // to be freed.
    if (m_usesVpp) {
        if (m_hasVpp) {
            sdk.vppClose(m_session);
            m_hasVpp = false;
        }
        m_vppInputSurfaces.clear();
        m_vppOutputSurfaces.clear();
        m_doNotUseList.reset();
        if (m_surfacesAllocated) {
            m_frameAllocator.Free(m_frameAllocator.pthis, &m_vppInputResponse);
            m_frameAllocator.Free(m_frameAllocator.pthis, &m_vppOutputResponse);
            m_surfacesAllocated = 0;
        }
    } else {
        if (m_hasVpp) {
            sdk.vppClose(m_session);
            m_hasVpp = false;
        }
        if (m_surfacesAllocated && m_frameAllocator.Free) {
            m_frameAllocator.Free(m_frameAllocator.pthis, &m_encodeSurfaceResponse);
        }
        m_surfacesAllocated = 0;
    }
    m_encodeSurfaces.clear();
    m_bitstreamBuffer.reset();
    std::memset(&m_bitstream, 0, sizeof m_bitstream);
    m_initialised = 0;
    // The device is shared by the whole process, so this takes it away from every other user too.
    // The next initializeSession() has to create a new one.
    cleanupHWDevices();
    if (m_session) {
        sdk.close(m_session);
        m_session = nullptr;
    }
}
