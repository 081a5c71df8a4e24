#include "encoder/amfruntime.h"

#include <dlfcn.h>

const char kAmfLibraryName[] = "libamfrt64.so.1";

AmfVariant AmfVariant::fromBool(bool value)
{
    AmfVariant v;
    v.type = Type::Bool;
    v.boolValue = value;
    return v;
}

AmfVariant AmfVariant::fromInt(int64_t value)
{
    AmfVariant v;
    v.type = Type::Int64;
    v.intValue = value;
    return v;
}

AmfVariant AmfVariant::fromSize(int32_t width, int32_t height)
{
    AmfVariant v;
    v.type = Type::Size;
    v.first = width;
    v.second = height;
    return v;
}

AmfVariant AmfVariant::fromRate(int32_t numerator, int32_t denominator)
{
    AmfVariant v;
    v.type = Type::Rate;
    v.first = numerator;
    v.second = denominator;
    return v;
}

namespace
{

// Major 1, minor 5 in the runtime's packed 64-bit version.
constexpr uint64_t kRequestedVersion = (uint64_t(65541) << 32);

using AmfInitFunction = int (*)(uint64_t version, void **factory);

// The system's runtime. Only loading and the factory are bound: the
// runtime's object interfaces are not declared here, so a context cannot be
// created and the encoder reports the failure and falls back.
class SystemAmfRuntime : public AmfRuntime
{
public:
    LoadResult loadFactory() override
    {
        LoadResult load;
        if (m_factory) {
            load.stage = LoadStage::Loaded;
            return load;
        }
        void *library = dlopen(kAmfLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            load.stage = LoadStage::NoLibrary;
            return load;
        }
        auto init = reinterpret_cast<AmfInitFunction>(dlsym(library, "AMFInit"));
        if (!init) {
            dlclose(library);
            load.stage = LoadStage::NoEntryPoint;
            return load;
        }
        void *factory = nullptr;
        load.result = init(kRequestedVersion, &factory);
        if (load.result != kAmfOk || !factory) {
            dlclose(library);
            load.stage = LoadStage::InitFailed;
            return load;
        }
        // Kept for the life of the process, as the factory lives in it.
        m_library = library;
        m_factory = factory;
        load.stage = LoadStage::Loaded;
        return load;
    }

    int createContext(std::unique_ptr<AmfContext> *context) override
    {
        context->reset();
        return kAmfNotImplemented;
    }

private:
    void *m_library = nullptr;
    void *m_factory = nullptr;
};

AmfRuntime *s_installedRuntime = nullptr;

} // namespace

AmfRuntime &amfRuntime()
{
    static SystemAmfRuntime system;
    return s_installedRuntime ? *s_installedRuntime : system;
}

void resetAmfFactoryState();

void setAmfRuntime(AmfRuntime *runtime)
{
    s_installedRuntime = runtime;
    resetAmfFactoryState();
}
