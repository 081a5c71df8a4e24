#pragma once

#include "platform/windowhandle.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QThread>

#include <memory>

class ScreenCapture;

// Takes a small picture of the screen or of a window off the window's thread
// (the live preview's thumbnail, the select page's desktop picture): a read
// of a 1920x1080 screen and its smooth scaling take tens of milliseconds,
// several hundred on a busy machine, and the window's thread also runs the
// moderator heartbeat and the casting clock.
//
// Thread: made, asked and destroyed on the window's thread; the reading and
// scaling run on a thread of its own (named as given), which owns its X
// connection. One request at a time: one made while another runs is refused
// (the thumbnail timer asks again). The destructor joins the thread.
class SharePreviewGrabber : public QObject
{
    Q_OBJECT
public:
    struct Request {
        // A top-level window to picture whole, or 0 for `area` of the root.
        HWND window = 0;
        QRect area;
        // The picture is scaled to fit in this, keeping its shape.
        QSize fitSize;
    };

    explicit SharePreviewGrabber(const QString &threadName = QStringLiteral("kv-thumbnail"));
    ~SharePreviewGrabber() override;

    // False when the previous request has not been answered yet.
    bool request(const Request &request);
    // Lets go of the X connection and its shared picture (a screen's worth
    // of memory) until the next request: for when the picture is no longer
    // shown. Returns at once; a grab under way ends first.
    void releaseScreen();
    bool isBusy() const { return m_busy; }

signals:
    // The answer to a request, on the window's thread: a null picture when
    // nothing could be read.
    void grabbed(QImage picture);

private:
    // On the grab thread.
    QImage capture(const Request &request);
    void deliver(const QImage &picture);

    bool m_busy = false;
    std::unique_ptr<ScreenCapture> m_screen; // grab thread only
    std::unique_ptr<QObject> m_context;      // lives on the grab thread
    QThread m_thread;
};
