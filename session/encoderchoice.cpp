/*
 * Decides which encoders may be tried on this machine and supplies the functions that probe for
 * and create them. The processor's vendor sets the order of the hardware attempts, while a
 * separate gate says whether hardware may be tried at all. The probes and factories are gathered
 * in one table of functions, built on first use and replaced only as a whole. A mutex guards that
 * table, and callers work on their own copy of it.
 */
#include "session/encoderchoice.h"

#include "encoder/amfencoder.h"
#include "encoder/amfencodercore.h"
#include "encoder/ffencoder.h"
#include "encoder/qsvencoder.h"
#include "encoder/x265encoder.h"
#include "session/capturechoice.h"

#include <QMutex>

namespace EncoderChoice
{

bool qsvUsable()
{
    return probeQsvSupport() != 0;
}

bool amfUsable()
{
    return probeAmfSupport() != 0;
}

std::unique_ptr<IScreenEncoder> createQsvEncoder()
{
    return std::make_unique<QSVEncoder>();
}

std::unique_ptr<IScreenEncoder> createAmfEncoder()
{
    return std::make_unique<AMFEncoder>();
}

std::unique_ptr<IScreenEncoder> createX265Encoder()
{
    return std::make_unique<X265Encoder>();
}

std::unique_ptr<IScreenEncoder> createFFEncoder()
{
    return std::make_unique<FFEncoder>();
}

CpuVendor cpuVendor()
{
    if (CaptureChoice::isIntelCpu()) {
        return CpuVendor::Intel;
    }
    return CaptureChoice::isAmdCpu() ? CpuVendor::Amd : CpuVendor::Other;
}

// Intel and AMD return a single attempt. Other breaks out of the switch to the two-entry list,
// where a failed AMF leads on to Quick Sync.
std::vector<HardwareAttempt> hardwareAttempts(CpuVendor vendor)
{
    switch (vendor) {
    case CpuVendor::Intel:
        return {{HardwareEncoder::Qsv, "Trying QSVEncoder (Intel GPU,",
                 "Encoder ready: QSVEncoder (Intel GPU,",
                 "QSVEncoder init failed, trying next encoder"}};
    case CpuVendor::Amd:
        return {{HardwareEncoder::Amf, "Trying AMFEncoder (AMD GPU,",
                 "Encoder ready: AMFEncoder (AMD GPU,",
                 "AMFEncoder init failed, trying next encoder"}};
    case CpuVendor::Other:
        break;
    }
    return {{HardwareEncoder::Amf, "Trying AMFEncoder (GPU,", "Encoder ready: AMFEncoder (GPU,",
             "AMFEncoder init failed, trying QSVEncoder"},
            {HardwareEncoder::Qsv, "Trying QSVEncoder (GPU,", "Encoder ready: QSVEncoder (GPU,",
             "QSVEncoder init failed, falling back to software encoder"}};
}

bool isHardwareAllowed(bool softwareOnly, int hardwareEncodeSetting, int sourceHeight)
{
    // One veto is enough: setting 1 at height 1080 passes, the same setting at 1824 does not.
    return !softwareOnly && hardwareEncodeSetting != 0 && sourceHeight != 1824;
}

Encoders Encoders::real()
{
    Encoders real;
    real.vendor = EncoderChoice::cpuVendor;
    real.qsvUsable = EncoderChoice::qsvUsable;
    real.amfUsable = EncoderChoice::amfUsable;
    real.qsv = createQsvEncoder;
    real.amf = createAmfEncoder;
    real.x265 = createX265Encoder;
    real.ff = createFFEncoder;
    return real;
}

namespace
{
QMutex s_encodersMutex;
Encoders &registry()
{
    // Built on the first call; callers hold s_encodersMutex for as long as they use the reference.
    static Encoders encoders = Encoders::real();
    return encoders;
}
} // namespace

Encoders encoders()
{
    QMutexLocker lock(&s_encodersMutex);
    // The copy is made before the lock is released, so a later setEncoders does not alter it.
    return registry();
}

void setEncoders(Encoders encoders)
{
    QMutexLocker lock(&s_encodersMutex);
    registry() = std::move(encoders);
}

void restoreRealEncoders()
{
    setEncoders(Encoders::real());
}

} // namespace EncoderChoice
