#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QThread;
struct CursorImage;

// Sends the mouse pointer (position, visibility, shape) to the receiver on
// UDP port 51050, at most every 16 ms, while the receiver draws the pointer
// itself. Nothing is sent while the extended screen is on or while paused.
// The screen layout and the extended-screen switch are read twice a second.
//
// Thread: startSendMouse()/stopSendMouse() and the destructor come from the
// owner's thread; pauseSendMouse() from any thread. The body runs on a
// worker thread of its own, which creates its socket and its cursor source.
class desktop_mouse : public QObject
{
    Q_OBJECT
public:
    explicit desktop_mouse(const QString &host);
    ~desktop_mouse() override;

    // Returns once the body runs.
    void startSendMouse();
    // Returns once the body has ended; at once when it does not run.
    void stopSendMouse();

    static constexpr uint16_t kPort = 51050;
    static constexpr int kHeaderBytes = 32;
    static constexpr int kPngLimitBytes = 1350;

    //  +0  u32 magic 0x2929      +16 u32 PNG length (0: no image)
    //  +4  u32 visible 0/1       +20 12 zero bytes
    //  +8  i32 x (1920 wide)     +32 the PNG
    //  +12 i32 y (1080 high)
    // all little-endian.
    static QByteArray buildDatagram(bool visible, int x, int y, const QByteArray &png);
    // The pointer's image top-left mapped from the primary screen to 1920 x
    // 1080: trunc(float(X * 1920) / width + 0.5).
    static int scaleToReceiver(int value, int receiverSide, int screenSide);
    // The pointer as a PNG: empty for no image; a PNG over 1350 bytes is
    // replaced by the image scaled to fit 16 x 16.
    static QByteArray pointerPng(const QImage &image);
    // The pointer's pixels as an ARGB32 image; null when there is none.
    static QImage pointerImage(const CursorImage &cursor);

    // How often this sender has encoded a pointer picture: once for each
    // new picture, not for every datagram.
    int pictureEncodings() const { return m_encodings.load(); }

public slots:
    void pauseSendMouse(bool paused);
    void doWork();

private:
    QString m_host;
    std::unique_ptr<QThread> m_thread;
    QMutex m_lock;
    uint16_t m_port = kPort;
    std::atomic<int> m_running{0};
    std::atomic<int> m_stop{0};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_encodings{0};
};
