#pragma once

#include "core/desktop_thread.h"

#include <QByteArray>
#include <QString>

class ChannelReader;

// Fetches the receiver's screen as still pictures: every 200 ms a request
// goes to the receiver's UDP 48689, and the fragments that come back are put
// together by the process-wide FragmentAssembler. Each complete picture (an
// image file's bytes) is emitted on the loader's thread; connect it queued.
// While the receiver does not answer, requests keep going out and nothing is
// emitted. Started and stopped with desktop_thread's operations; the socket
// is made and closed by the body.
//
// The datagrams go through the channel discipline (ChannelReader): one
// datagram a pass of the body's event loop, the rest in the socket's
// receive buffer, so the requests and the stop run between datagrams
// whatever the receiver sends. A picture is emitted only when it was asked
// for (one for each request, at most kMaxAskedPictures ahead) and differs
// from the last one emitted; datagrams that are no fragment, pictures
// nobody asked for and repeats go to the channel's rate-bounded log.
class ImageLoader : public desktop_thread
{
    Q_OBJECT
public:
    explicit ImageLoader(QString ip);
    ~ImageLoader() override;

    static constexpr int kRequestIntervalMs = 200;
    // Pictures that may be delivered ahead of the requests: a receiver's
    // answer may come after the next request went out.
    static constexpr int kMaxAskedPictures = 2;
    // The picture request's bytes.
    static QByteArray screenCapRequest();

signals:
    void imageLoadSuccess(QByteArray image);
    // Declared for the view's wiring; a failed picture is never reported.
    void imageLoadFailed();

protected:
    void run() override;

private:
    // Emits the picture if it was asked for and differs from the last one;
    // whether it did.
    bool deliver(const QByteArray &picture, ChannelReader *reader, int *asked);

    const QString m_ip;
};
