#pragma once

#include "receiverview/stillpicturedecoder.h"

#include <QByteArray>
#include <QObject>
#include <QSize>

#include <memory>

class QThread;

// Decodes the still-picture view's pictures off the window's thread. One
// picture decodes at a time, on a thread of the process's own ("kv-picdecode",
// shared by every queue); a picture that arrives meanwhile waits, and a newer
// one takes its place undecoded, so the view never falls behind the receiver.
// A decode that has run for kNewerPictureGraceMs while a newer picture waits
// is stopped for it, unless it took the place of one stopped so: of pictures
// that all take that long, every other one is still shown.
// A decoded picture wider than the window size it was queued with is scaled
// to exactly that size on the worker too (aspect ratio ignored, smooth), and
// handed over in a form that a pixmap takes without a conversion.
//
// Lives on the thread that creates it (the GUI thread); decode(), clear() and
// the destructor are called there and never wait for a decode. `decoded` is
// emitted there, queued, once for each picture decoded or refused since the
// last clear(), none for one stopped. clear() and the destructor stop the
// decode under way: it ends within one read of its input, unseen.
class StillPictureDecodeQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int kNewerPictureGraceMs = 1000;

    explicit StillPictureDecodeQueue(QObject *parent = nullptr);
    ~StillPictureDecodeQueue() override;

    // Queues a picture file's bytes, to be fitted to `window` (see above).
    void decode(const QByteArray &bytes, const QSize &window);
    // Drops the waiting picture and the result of the one that decodes.
    void clear();

    // Whether a picture of this queue is decoding or waiting.
    bool isBusy() const { return mRunning || mHasWaiting; }
    // The thread that decoded the last picture delivered; null before one.
    QThread *lastDecoderThread() const { return mLastDecoderThread; }

signals:
    void decoded(const StillPictureDecoder::Result &result);

private:
    struct Mailbox;
    struct Job;
    void startDecode(const QByteArray &bytes, const QSize &window, bool keepForNewer);
    void deliver(quint64 generation, StillPictureDecoder::Result result, QThread *decoder);

    std::shared_ptr<Mailbox> mMailbox; // shared with the decode that runs
    std::shared_ptr<Job> mJob;         // the decode that runs
    quint64 mGeneration = 0;           // raised by clear(): older results are dropped
    bool mRunning = false;
    bool mHasWaiting = false;
    QByteArray mWaiting;
    QSize mWaitingWindow;
    QThread *mLastDecoderThread = nullptr;
};
