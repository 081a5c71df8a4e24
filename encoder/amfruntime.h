#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The few roles of AMD's Advanced Media Framework runtime the AMF encoder
// uses, as interfaces of our own, so that tests can drive the encoder with a
// fake runtime. Results are the runtime's result numbers (kAmf* below).
//
// Thread: the casting session's video worker only.

constexpr int kAmfOk = 0;
constexpr int kAmfNotImplemented = 9;
constexpr int kAmfNoDevice = 17;
constexpr int kAmfDeviceApiFailed = 18;
constexpr int kAmfRepeat = 24;
constexpr int kAmfInputFull = 25;
constexpr int kAmfNeedMoreInput = 44;

// Surface formats and plane types in the runtime's numbering.
constexpr int kAmfFormatNv12 = 1;
constexpr int kAmfFormatBgra = 3;
constexpr int kAmfPlanePacked = 1;
constexpr int kAmfPlaneY = 2;
constexpr int kAmfPlaneUv = 3;
constexpr int kAmfMemoryHost = 1;

class AmfData;
using AmfDataPtr = std::shared_ptr<AmfData>;

struct AmfVariant {
    enum class Type { Empty, Bool, Int64, Size, Rate, Interface };
    Type type = Type::Empty;
    bool boolValue = false;
    int64_t intValue = 0;
    int32_t first = 0;  // width or numerator
    int32_t second = 0; // height or denominator
    AmfDataPtr object;

    static AmfVariant fromBool(bool value);
    static AmfVariant fromInt(int64_t value);
    static AmfVariant fromSize(int32_t width, int32_t height);
    static AmfVariant fromRate(int32_t numerator, int32_t denominator);
};

// A surface or a buffer handed to or by a component.
class AmfData
{
public:
    virtual ~AmfData() = default;
    virtual bool isSurface() const = 0;
    virtual bool isBuffer() const = 0;
    // Surface: a plane's bytes and pitch (bytes per row), null when absent.
    virtual uint8_t *plane(int planeType, int *pitch) = 0;
    virtual void setPts(uint64_t pts100ns) = 0;
    virtual int setProperty(const std::string &name, const AmfVariant &value) = 0;
    // Buffer: its bytes.
    virtual const uint8_t *bufferData() const = 0;
    virtual size_t bufferSize() const = 0;
};

class AmfComponent
{
public:
    virtual ~AmfComponent() = default;
    virtual int setProperty(const std::string &name, const AmfVariant &value) = 0;
    virtual int getProperty(const std::string &name, AmfVariant *value) = 0;
    virtual int init(int format, int width, int height) = 0;
    virtual int submitInput(const AmfDataPtr &data) = 0;
    virtual int queryOutput(AmfDataPtr *data) = 0;
    virtual int terminate() = 0;
};

class AmfContext
{
public:
    virtual ~AmfContext() = default;
    // Brings the context up on the graphics device (Vulkan on this platform).
    virtual int initDevice() = 0;
    virtual int allocSurface(int memoryType, int format, int width, int height,
                             AmfDataPtr *surface) = 0;
    virtual int createComponent(const std::string &id,
                                std::unique_ptr<AmfComponent> *component) = 0;
    virtual int terminate() = 0;
};

class AmfRuntime
{
public:
    enum class LoadStage { Loaded, NoLibrary, NoEntryPoint, InitFailed };
    struct LoadResult {
        LoadStage stage = LoadStage::NoLibrary;
        int result = 0; // the runtime's answer when InitFailed
    };

    virtual ~AmfRuntime() = default;
    // Opens the runtime library and creates its factory (requested API 1.5).
    // A loaded library stays loaded for the life of the process.
    virtual LoadResult loadFactory() = 0;
    virtual int createContext(std::unique_ptr<AmfContext> *context) = 0;
};

// The runtime in use: the system's library unless a test installed another.
AmfRuntime &amfRuntime();
// Installs a runtime (a fake in tests) and forgets whether the factory was
// loaded; nullptr restores the system's. The caller keeps ownership.
void setAmfRuntime(AmfRuntime *runtime);

// The library file the system runtime is loaded from.
extern const char kAmfLibraryName[];
