/*
 * Stands in for the video output devices while it exists, answering from lists set by the test and
 * logging what is done with them. Opened sinks keep no log themselves but write into the shared
 * fake under its mutex, so the records outlive them.
 */
#include "tests/support/fakevideooutputdevices.h"

#include <QMutexLocker>

// Locks and updates its owner even in its destructor, so the fake has to outlive every sink it
// handed out.
class FakeVideoOutputDevices::Sink : public VideoOutputSink
{
public:
    Sink(FakeVideoOutputDevices *owner, QString path) : m_owner(owner), m_path(std::move(path))
    {
        QMutexLocker lock(&m_owner->m_mutex);
        ++m_owner->m_openSinks;
    }
    ~Sink() override
    {
        QMutexLocker lock(&m_owner->m_mutex);
        --m_owner->m_openSinks;
    }
    bool setFormat(VideoOutputFormat format, int width, int height) override
    {
        QMutexLocker lock(&m_owner->m_mutex);
        // Logged before the verdict, so refused formats appear in formats() too. The refusal list
        // is read on each call and thus also affects sinks already open.
        m_owner->m_formats << Format{m_path, format, width, height};
        return !m_owner->m_formatRefused.contains(m_path);
    }
    bool writePicture(const void *bytes, std::size_t size) override
    {
        QMutexLocker lock(&m_owner->m_mutex);
        // Copies the bytes, so the caller may reuse its buffer afterwards.
        m_owner->m_pictures << Picture{m_path,
                                       QByteArray(static_cast<const char *>(bytes), int(size))};
        return true;
    }

private:
    FakeVideoOutputDevices *const m_owner;
    const QString m_path;
};

FakeVideoOutputDevices::FakeVideoOutputDevices()
{
    VideoOutputDevices::setInstance(this);
}

FakeVideoOutputDevices::~FakeVideoOutputDevices()
{
    // Passes nullptr without checking which instance is current, so the lifetimes of two fakes
    // shouldn't overlap.
    VideoOutputDevices::setInstance(nullptr);
}

bool FakeVideoOutputDevices::listDevices(std::vector<VideoDeviceInfo> *devices)
{
    // When not listable, the output is emptied and false returned, even if devices were set.
    QMutexLocker lock(&m_mutex);
    *devices = m_listable ? m_devices : std::vector<VideoDeviceInfo>();
    return m_listable;
}

std::unique_ptr<VideoOutputSink> FakeVideoOutputDevices::open(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        // Failed attempts are logged as well.
        m_opened << path;
        if (m_unopenable.contains(path)) {
            return nullptr;
        }
    }
    // Outside the locked block because the Sink constructor takes the same non-recursive mutex.
    return std::make_unique<Sink>(this, path);
}

void FakeVideoOutputDevices::setDevices(std::vector<VideoDeviceInfo> devices, bool listable)
{
    QMutexLocker lock(&m_mutex);
    m_devices = std::move(devices);
    m_listable = listable;
}

void FakeVideoOutputDevices::setUnopenable(const QStringList &paths)
{
    QMutexLocker lock(&m_mutex);
    m_unopenable = paths;
}

void FakeVideoOutputDevices::setFormatRefused(const QStringList &paths)
{
    QMutexLocker lock(&m_mutex);
    m_formatRefused = paths;
}

QStringList FakeVideoOutputDevices::opened() const
{
    QMutexLocker lock(&m_mutex);
    return m_opened;
}

QList<FakeVideoOutputDevices::Format> FakeVideoOutputDevices::formats() const
{
    QMutexLocker lock(&m_mutex);
    return m_formats;
}

QList<FakeVideoOutputDevices::Picture> FakeVideoOutputDevices::pictures() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictures;
}

int FakeVideoOutputDevices::openSinks() const
{
    QMutexLocker lock(&m_mutex);
    return m_openSinks;
}
