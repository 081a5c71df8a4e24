#pragma once

#include "platform/videooutputdevices.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

// Video output devices that a test lists; installed while it lives. Every
// opened sink records its formats and pictures in the fake, across opens.
class FakeVideoOutputDevices : public VideoOutputDevices
{
public:
    struct Format {
        QString path;
        VideoOutputFormat format;
        int width;
        int height;
    };
    struct Picture {
        QString path;
        QByteArray bytes;
    };

    FakeVideoOutputDevices();
    ~FakeVideoOutputDevices() override;

    bool listDevices(std::vector<VideoDeviceInfo> *devices) override;
    std::unique_ptr<VideoOutputSink> open(const QString &path) override;

    // What the test sets up.
    void setDevices(std::vector<VideoDeviceInfo> devices, bool listable = true);
    // Paths whose open fails, and whose format is refused.
    void setUnopenable(const QStringList &paths);
    void setFormatRefused(const QStringList &paths);

    // What happened.
    QStringList opened() const;
    QList<Format> formats() const;
    QList<Picture> pictures() const;
    int openSinks() const; // sinks not yet destroyed

private:
    class Sink;
    mutable QMutex m_mutex;
    std::vector<VideoDeviceInfo> m_devices;
    bool m_listable = true;
    QStringList m_unopenable;
    QStringList m_formatRefused;
    QStringList m_opened;
    QList<Format> m_formats;
    QList<Picture> m_pictures;
    int m_openSinks = 0;
};
