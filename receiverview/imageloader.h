#pragma once

#include "core/desktop_thread.h"

#include <QByteArray>
#include <QString>

// Fetches the receiver's screen as still pictures: every 200 ms a request
// goes to the receiver's UDP 48689, and the fragments that come back are put
// together by the process-wide FragmentAssembler. Each complete picture (an
// image file's bytes) is emitted on the loader's thread; connect it queued.
// While the receiver does not answer, requests keep going out and nothing is
// emitted. Started and stopped with desktop_thread's operations; the socket
// is made and closed by the body.
class ImageLoader : public desktop_thread
{
    Q_OBJECT
public:
    explicit ImageLoader(QString ip);
    ~ImageLoader() override;

    static constexpr int kRequestIntervalMs = 200;
    // The picture request's bytes.
    static QByteArray screenCapRequest();

signals:
    void imageLoadSuccess(QByteArray image);
    // Declared for the view's wiring; a failed picture is never reported.
    void imageLoadFailed();

protected:
    void run() override;

private:
    const QString m_ip;
};
