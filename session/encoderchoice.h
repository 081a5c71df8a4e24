#pragma once

#include <functional>
#include <memory>
#include <vector>

class IScreenEncoder;

// The encoders the video worker may try, by name. A hardware encoder is
// offered only when its probe reports it usable; null otherwise.
namespace EncoderChoice
{
bool qsvUsable();
bool amfUsable();
std::unique_ptr<IScreenEncoder> createQsvEncoder();
std::unique_ptr<IScreenEncoder> createAmfEncoder();
std::unique_ptr<IScreenEncoder> createX265Encoder();
std::unique_ptr<IScreenEncoder> createFFEncoder();

enum class CpuVendor { Intel, Amd, Other };
// The processor's CPUID vendor.
CpuVendor cpuVendor();

enum class HardwareEncoder { Qsv, Amf };
struct HardwareAttempt {
    HardwareEncoder encoder;
    const char *trying;  // Debug, before the attempt
    const char *ready;   // Info, when its init succeeds
    const char *failure; // Warn, when it fails
};
// The hardware encoders to try, in order, on this vendor's processor: an
// Intel machine never tries AMF, an AMD machine never Quick Sync. Each is
// tried only when its probe reports it usable.
std::vector<HardwareAttempt> hardwareAttempts(CpuVendor vendor);
// Hardware may be tried: no encoding has failed in this worker, the
// "HardwareEncode" setting allows it, and the source is not 1824 pixels
// high (those always encode in software).
bool isHardwareAllowed(bool softwareOnly, int hardwareEncodeSetting, int sourceHeight);

// What the video worker's encoder choice asks and creates: the processor's
// vendor, the hardware probes and the four encoders. The real ones until a
// test replaces them; changed only while no worker runs.
struct Encoders {
    std::function<CpuVendor()> vendor;
    std::function<bool()> qsvUsable;
    std::function<bool()> amfUsable;
    std::function<std::unique_ptr<IScreenEncoder>()> qsv;
    std::function<std::unique_ptr<IScreenEncoder>()> amf;
    std::function<std::unique_ptr<IScreenEncoder>()> x265;
    std::function<std::unique_ptr<IScreenEncoder>()> ff;

    static Encoders real();
};
Encoders encoders();
void setEncoders(Encoders encoders);
void restoreRealEncoders();
} // namespace EncoderChoice
