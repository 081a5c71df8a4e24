#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>

// A picture's bytes as an image reader reads them, until the decode is told
// to stop: from then on every read fails, so that Qt's readers give up
// within one read of their input, and wasStopped() says why. Read-only;
// used on one thread at a time.
class StillPictureDevice : public QIODevice
{
public:
    StillPictureDevice(const QByteArray &bytes, std::function<bool()> stopped);

    bool isSequential() const override { return false; }
    qint64 size() const override { return mBytes.size(); }
    bool wasStopped() const { return mWasStopped; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QByteArray mBytes;
    std::function<bool()> mStopped;
    bool mWasStopped = false;
};
