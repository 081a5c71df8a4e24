#include "receiverview/stillpicturedecodequeue.h"

#include "core/threadname.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <utility>

namespace
{
constexpr const char *kDecodeThreadName = "kv-picdecode";

// Pictures come one after the other and the view shows one at a time: one
// thread serves every view. Destroyed at the process's end, after waiting
// for the decode that runs then (a bounded one).
QThreadPool &decodePool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// Scaled as the view shows it, then in the form a pixmap keeps, so that the
// window's thread neither scales nor converts.
QImage fitted(QImage image, const QSize &window)
{
    if (window.isValid() && image.width() > window.width()) {
        image = image.scaled(window, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
}
} // namespace

// What a decode needs of its queue: where to post the result, under a lock,
// so that the queue's destructor can withdraw it while a decode runs.
struct StillPictureDecodeQueue::Mailbox {
    QMutex mutex;
    StillPictureDecodeQueue *queue = nullptr;
};

// What the decode that runs is told while it runs, by the queue's thread.
struct StillPictureDecodeQueue::Job {
    explicit Job(bool keep) : keepForNewer(keep) {}
    // Whether the decode is to stop now: the view ended or cleared, or a
    // newer picture has waited while this one ran past its grace.
    bool stopped() const
    {
        if (ended.load()) {
            return true;
        }
        const qint64 started = startedMs.load();
        return !keepForNewer && newerWaits.load() && started >= 0 &&
               QDeadlineTimer::current().deadline() - started >= kNewerPictureGraceMs;
    }
    const bool keepForNewer;
    std::atomic<bool> ended{false};
    std::atomic<bool> newerWaits{false};
    std::atomic<qint64> startedMs{-1}; // set by the decode as it starts
};

StillPictureDecodeQueue::StillPictureDecodeQueue(QObject *parent)
    : QObject(parent), mMailbox(std::make_shared<Mailbox>())
{
    mMailbox->queue = this;
}

StillPictureDecodeQueue::~StillPictureDecodeQueue()
{
    // A result posted before this lock is removed with the object's posted
    // events; none is posted after it.
    QMutexLocker lock(&mMailbox->mutex);
    mMailbox->queue = nullptr;
    if (mJob) {
        mJob->ended = true;
    }
}

void StillPictureDecodeQueue::decode(const QByteArray &bytes, const QSize &window)
{
    if (mRunning) {
        mWaiting = bytes;
        mWaitingWindow = window;
        mHasWaiting = true;
        mJob->newerWaits = true;
        return;
    }
    startDecode(bytes, window, false);
}

void StillPictureDecodeQueue::clear()
{
    ++mGeneration;
    mWaiting.clear();
    mHasWaiting = false;
    if (mJob) {
        mJob->ended = true;
    }
}

void StillPictureDecodeQueue::startDecode(const QByteArray &bytes, const QSize &window,
                                          bool keepForNewer)
{
    mRunning = true;
    mJob = std::make_shared<Job>(keepForNewer);
    const std::shared_ptr<Mailbox> mailbox = mMailbox;
    const std::shared_ptr<Job> job = mJob;
    const quint64 generation = mGeneration;
    decodePool().start([mailbox, job, generation, bytes, window] {
        // Qt names every pool thread "Thread (pooled)".
        nameCurrentThread(kDecodeThreadName);
        job->startedMs = QDeadlineTimer::current().deadline();
        const auto stopped = [job] { return job->stopped(); };
        StillPictureDecoder::Result result = StillPictureDecoder::decode(bytes, window, stopped);
        if (!result.image.isNull() && stopped()) {
            result.outcome = StillPictureDecoder::Outcome::Stopped;
            result.image = QImage();
        }
        if (!result.image.isNull()) {
            result.image = fitted(std::move(result.image), window);
        }
        QThread *decoder = QThread::currentThread();
        QMutexLocker lock(&mailbox->mutex);
        if (StillPictureDecodeQueue *queue = mailbox->queue) {
            QMetaObject::invokeMethod(
                queue,
                [queue, generation, result, decoder]() mutable {
                    queue->deliver(generation, std::move(result), decoder);
                },
                Qt::QueuedConnection);
        }
    });
}

void StillPictureDecodeQueue::deliver(quint64 generation, StillPictureDecoder::Result result,
                                      QThread *decoder)
{
    mRunning = false;
    const bool stopped = result.outcome == StillPictureDecoder::Outcome::Stopped;
    // Stopped for the picture that waits: that one runs to its end.
    const bool stoppedForNewer = stopped && !mJob->ended;
    mJob.reset();
    if (mHasWaiting) {
        mHasWaiting = false;
        startDecode(std::exchange(mWaiting, QByteArray()), mWaitingWindow, stoppedForNewer);
    }
    if (generation != mGeneration || stopped) {
        return;
    }
    mLastDecoderThread = decoder;
    emit decoded(result);
}
