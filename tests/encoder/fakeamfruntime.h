/*
 * Constructing a FakeAmfRuntime registers it through setAmfRuntime, and the contexts it creates
 * keep a reference to it and take their results from its fields. Tests fill in encoderScript
 * before the encoder component is created, because createComponent copies it; later changes go
 * through the component's script(). Each accepted submitInput produces one output, which
 * queryOutput hands back in submission order. The runtime keeps raw pointers to the latest encoder
 * and converter, so a test can inspect components that the code under test owns.
 */
#pragma once

#include "encoder/amfruntime.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

// A scripted AMF runtime: components record what they are told and answer
// with marker pictures.
class FakeAmfData : public AmfData
{
public:
    // Every format other than kAmfFormatBgra gets the two-plane layout. All planes start zeroed.
    static std::shared_ptr<FakeAmfData> surface(int format, int width, int height)
    {
        auto data = std::make_shared<FakeAmfData>();
        data->m_isSurface = true;
        data->format = format;
        data->width = width;
        data->height = height;
        if (format == kAmfFormatBgra) {
            data->pitch = width * 4 + 16; // a pitch wider than the row, as real surfaces have
            data->packed.assign(size_t(data->pitch) * size_t(height), 0);
        } else {
            // Both planes share this pitch, since interleaved chroma rows are as wide as luma rows
            // but half as many. A 64x48 surface gets pitch 96, 4608 luma bytes and 96 * 24 = 2304
            // chroma bytes.
            data->pitch = width + 32;
            data->luma.assign(size_t(data->pitch) * size_t(height), 0);
            data->chroma.assign(size_t(data->pitch) * size_t(height / 2), 0);
        }
        return data;
    }
    static std::shared_ptr<FakeAmfData> buffer(std::vector<uint8_t> bytes)
    {
        auto data = std::make_shared<FakeAmfData>();
        data->bytes = std::move(bytes);
        return data;
    }

    bool isSurface() const override { return m_isSurface; }
    bool isBuffer() const override { return !m_isSurface; }
    // The pitch is written even when the result is null, so callers must test the pointer and not
    // the pitch. Asking for a plane the surface's format lacks, or any plane of a buffer, gives
    // null.
    uint8_t *plane(int planeType, int *planePitch) override
    {
        *planePitch = pitch;
        if (planeType == kAmfPlanePacked && !packed.empty()) {
            return packed.data();
        }
        if (planeType == kAmfPlaneY && !luma.empty()) {
            return luma.data();
        }
        if (planeType == kAmfPlaneUv && !chroma.empty()) {
            return chroma.data();
        }
        return nullptr;
    }
    void setPts(uint64_t value) override { pts = value; }
    int setProperty(const std::string &name, const AmfVariant &value) override
    {
        properties[name] = value;
        return kAmfOk;
    }
    const uint8_t *bufferData() const override { return bytes.data(); }
    size_t bufferSize() const override { return bytes.size(); }

    bool m_isSurface = false;
    int format = 0, width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> packed, luma, chroma, bytes;
    uint64_t pts = 0;
    std::map<std::string, AmfVariant> properties;
};

struct FakeComponentScript {
    std::set<int> refusedFormats; // init fails with kAmfNotImplemented
    // setProperty answers kAmfNotImplemented for these names and does not record them.
    std::set<std::string> refusedProperties;
    std::vector<uint8_t> extraData;    // empty: no "ExtraData"
    std::vector<uint8_t> warmUpOutput; // what the first picture encodes to, when set
    size_t outputBytes = 100;
    bool delayOutput = false; // a picture comes out only after the next submit
    // Counted down before submitResults is looked at: with 2 here and one failure queued there,
    // successive submits answer full, full, the failure, then kAmfOk.
    int inputFullAnswers = 0;
    std::deque<int> submitResults; // taken first; then kAmfOk
    // A kAmfOk entry only uses up its slot; the call then goes on to the real outputs and can
    // still answer kAmfRepeat.
    std::deque<int> queryResults;  // taken first when non-empty
};

// Serves as both encoder and converter; the id alone decides which kind of output submitInput
// makes.
class FakeAmfComponent : public AmfComponent
{
public:
    FakeAmfComponent(std::string componentId, FakeComponentScript script)
        : id(std::move(componentId)), m_script(std::move(script))
    {
    }

    int setProperty(const std::string &name, const AmfVariant &value) override
    {
        if (m_script.refusedProperties.count(name)) {
            return kAmfNotImplemented;
        }
        properties[name] = value;
        return kAmfOk;
    }
    // Properties stored by setProperty are not readable here. Each successful call wraps a fresh
    // copy of the script's bytes.
    int getProperty(const std::string &name, AmfVariant *value) override
    {
        if (name == "ExtraData" && !m_script.extraData.empty()) {
            value->type = AmfVariant::Type::Interface;
            value->object = FakeAmfData::buffer(m_script.extraData);
            return kAmfOk;
        }
        return kAmfNotImplemented;
    }
    // A refused format leaves the init fields alone, so they describe the last accepted call.
    int init(int format, int width, int height) override
    {
        if (m_script.refusedFormats.count(format)) {
            return kAmfNotImplemented;
        }
        initFormat = format;
        initWidth = width;
        initHeight = height;
        return kAmfOk;
    }
    int submitInput(const AmfDataPtr &data) override
    {
        if (m_script.inputFullAnswers > 0) {
            --m_script.inputFullAnswers;
            return kAmfInputFull;
        }
        if (!m_script.submitResults.empty()) {
            const int result = m_script.submitResults.front();
            m_script.submitResults.pop_front();
            if (result != kAmfOk) {
                return result;
            }
        }
        // Only accepted pictures are recorded, so refused submits do not count towards the warm-up
        // check below. The unchecked cast requires data made by FakeAmfData. Sharing ownership
        // keeps the picture readable after the caller lets go of it.
        submitted.push_back(std::static_pointer_cast<FakeAmfData>(data));
        AmfDataPtr output;
        if (id == "AMFVideoConverter") {
            // The converter must have been given OutputSize before its first submit, because the
            // lookup inserts a default value when the name is absent. The result is a blank
            // surface of that size; no pixels are converted.
            const AmfVariant &size = properties["OutputSize"];
            output = FakeAmfData::surface(kAmfFormatNv12, size.first, size.second);
        } else if (!m_script.warmUpOutput.empty() && submitted.size() == 1) {
            output = FakeAmfData::buffer(m_script.warmUpOutput);
        } else {
            output = FakeAmfData::buffer(std::vector<uint8_t>(m_script.outputBytes, 0x42));
        }
        // One output is held back at a time. After submitting A there is nothing to query;
        // submitting B releases A, and B then waits for a third submit.
        if (m_script.delayOutput) {
            if (m_held) {
                m_outputs.push_back(m_held);
            }
            m_held = output;
        } else {
            m_outputs.push_back(output);
        }
        return kAmfOk;
    }
    // Each call counts, including those that yield nothing. The caller's pointer is written only
    // when the answer is kAmfOk.
    int queryOutput(AmfDataPtr *data) override
    {
        ++queryCalls;
        if (!m_script.queryResults.empty()) {
            const int result = m_script.queryResults.front();
            m_script.queryResults.pop_front();
            if (result != kAmfOk) {
                return result;
            }
        }
        if (m_outputs.empty()) {
            return kAmfRepeat;
        }
        *data = m_outputs.front();
        m_outputs.pop_front();
        return kAmfOk;
    }
    int terminate() override { return kAmfOk; }

    FakeComponentScript &script() { return m_script; }

    std::string id;
    std::map<std::string, AmfVariant> properties;
    std::vector<std::shared_ptr<FakeAmfData>> submitted;
    int initFormat = 0, initWidth = 0, initHeight = 0;
    int queryCalls = 0;

private:
    FakeComponentScript m_script;
    std::deque<AmfDataPtr> m_outputs;
    AmfDataPtr m_held;
};

// The context needs only the name for its reference. Its two methods that read runtime fields are
// defined below, once the runtime type is complete.
class FakeAmfRuntime;

class FakeAmfContext : public AmfContext
{
public:
    explicit FakeAmfContext(FakeAmfRuntime &runtime) : m_runtime(runtime) {}
    int initDevice() override;
    int allocSurface(int, int format, int width, int height, AmfDataPtr *surface) override
    {
        *surface = FakeAmfData::surface(format, width, height);
        return kAmfOk;
    }
    int createComponent(const std::string &id, std::unique_ptr<AmfComponent> *component) override;
    int terminate() override { return kAmfOk; }

private:
    // Not owned; the runtime must outlive its contexts.
    FakeAmfRuntime &m_runtime;
};

class FakeAmfRuntime : public AmfRuntime
{
public:
    FakeAmfRuntime() { setAmfRuntime(this); }
    // Clears the registration without checking whose it is, so the lifetimes of two fakes should
    // not overlap.
    ~FakeAmfRuntime() override { setAmfRuntime(nullptr); }

    LoadResult loadFactory() override
    {
        ++loadCalls;
        return load;
    }
    // On a scripted failure the caller's pointer is left as it was.
    int createContext(std::unique_ptr<AmfContext> *context) override
    {
        if (contextResult == kAmfOk) {
            *context = std::make_unique<FakeAmfContext>(*this);
        }
        return contextResult;
    }

    LoadResult load{LoadStage::Loaded, 0};
    int contextResult = kAmfOk;
    int initDeviceResult = kAmfOk;
    FakeComponentScript encoderScript;
    int loadCalls = 0;
    FakeAmfComponent *encoder = nullptr; // valid until the core closes
    FakeAmfComponent *converter = nullptr;
};

// Inline because the body sits in a header that several test sources may include.
inline int FakeAmfContext::initDevice()
{
    return m_runtime.initDeviceResult;
}

inline int FakeAmfContext::createComponent(const std::string &id,
                                           std::unique_ptr<AmfComponent> *component)
{
    // The converter gets a default script, so failures set up in encoderScript affect the encoder
    // alone.
    auto made = std::make_unique<FakeAmfComponent>(
        id, id == "AMFVideoConverter" ? FakeComponentScript{} : m_runtime.encoderScript);
    if (id == "AMFVideoConverter") {
        // Taken before the move below, which empties made; the object itself stays at the same
        // address. Creating another component of the same kind replaces the pointer.
        m_runtime.converter = made.get();
    } else {
        m_runtime.encoder = made.get();
    }
    *component = std::move(made);
    return kAmfOk;
}
