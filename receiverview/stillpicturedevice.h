#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>

// A picture's bytes as an image reader reads them, until the decode is told
// to stop: from then on every read fails, so that Qt's readers give up
// within one read of their input, and wasStopped() says why. Every read the
// reader makes reaches the device (it is opened unbuffered), so the stop is
// asked at each; with Pieces::EndBeforeMarkers a read also ends before the
// next 0xFF byte, so that a JPEG's reader asks again between any two of its
// segments (libjpeg decodes a whole scan from what it holds, without a
// read, and a scan of a few bytes can cover every block of the picture).
// Read-only; used on one thread at a time.
class StillPictureDevice : public QIODevice
{
public:
    enum class Pieces { AsAsked, EndBeforeMarkers };

    StillPictureDevice(const QByteArray &bytes, std::function<bool()> stopped,
                       Pieces pieces = Pieces::AsAsked);

    bool open(OpenMode mode) override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return mBytes.size(); }
    bool wasStopped() const { return mWasStopped; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QByteArray mBytes;
    std::function<bool()> mStopped;
    Pieces mPieces;
    bool mWasStopped = false;
};
