// Remote-input messages: the receiver's 8-byte input messages on the
// remote-input connection, read and injected by two real remote-input
// handlers over loopback sockets, one given the bytes whole and one in the
// pieces the input says, each piece read before the next is sent. Both must
// inject the same events (their state stays in step: they see the same
// bytes). The injector records instead of injecting.

#include "connection/socketporttool.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "session/pointercontrl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace
{

class RecordingInjector : public InputInjector
{
public:
    bool isAvailable() const override { return true; }
    QRect screenRect() override { return QRect(0, 0, 1920, 1080); }
    void sendMouse(const MouseInput &m) override
    {
        add(QStringLiteral("mouse %1 %2 %3 %4").arg(m.flags).arg(m.x).arg(m.y).arg(m.wheelDelta));
    }
    void sendKeyboard(const KeyboardInput *inputs, int count) override
    {
        for (int i = 0; i < count; ++i) {
            add(QStringLiteral("key %1 %2 %3")
                    .arg(inputs[i].virtualKey)
                    .arg(inputs[i].scanCode)
                    .arg(inputs[i].flags));
        }
    }
    bool injectTouch(const TouchContact *contacts, int count) override
    {
        QString text = QStringLiteral("touch");
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral(" %1:%2,%3,%4")
                        .arg(contacts[i].pointerId)
                        .arg(contacts[i].pointerFlags)
                        .arg(contacts[i].x)
                        .arg(contacts[i].y);
        }
        add(text);
        return true;
    }
    bool isOnScreenKeyboardWindowOpen() override { return false; }
    bool closeOnScreenKeyboardWindow() override { return false; }
    // Running already: the keyboard toggle then depends on no clock.
    bool isOnScreenKeyboardRunning() override { return true; }
    bool startOnScreenKeyboard() override { return false; }

    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        QStringList events;
        events.swap(m_events);
        return events;
    }

private:
    void add(const QString &event)
    {
        QMutexLocker lock(&m_mutex);
        m_events << event;
    }
    QMutex m_mutex;
    QStringList m_events;
};

struct Handler {
    std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>();
    std::unique_ptr<pointercontrl> input;
    std::unique_ptr<QTcpSocket> peer;
    qint64 sent = 0;
};

// Made once and kept until the process ends, with their threads.
QTcpServer *s_server = nullptr;
Handler *s_whole = nullptr;
Handler *s_split = nullptr;

bool connectHandler(Handler &handler)
{
    pointercontrl::Options options;
    options.injector = handler.injector;
    options.remoteServiceRunning = 0;
    handler.input = std::make_unique<pointercontrl>(QStringLiteral("127.0.0.1"), options);
    if (!s_server->waitForNewConnection(5000)) {
        return false;
    }
    handler.peer.reset(s_server->nextPendingConnection());
    handler.peer->setParent(nullptr);
    return true;
}

// Sends bytes and waits until the handler has read every whole message.
void send(Handler &handler, const QByteArray &bytes)
{
    handler.peer->write(bytes);
    handler.peer->flush();
    handler.peer->waitForBytesWritten(5000);
    handler.sent += bytes.size();
    QElapsedTimer clock;
    clock.start();
    while (handler.input->readCount() < handler.sent / 8) {
        FUZZ_CHECK(clock.elapsed() < 10000, "remote input stopped reading");
        QThread::usleep(100);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp(FuzzEnvironment::Application::Gui);
    s_server = new QTcpServer;
    FUZZ_CHECK(s_server->listen(QHostAddress::LocalHost, 0), "no loopback port");
    socketPortTool::instance()->pausePortJson(
        QStringLiteral("{\"hasChanged\":true,\"ports\":{\"52020\":%1}}")
            .arg(s_server->serverPort()));
    s_whole = new Handler;
    s_split = new Handler;
    FUZZ_CHECK(connectHandler(*s_whole) && connectHandler(*s_split), "no remote-input connection");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    send(*s_whole, input.payload);
    for (const QByteArray &piece : input.pieces()) {
        send(*s_split, piece);
    }
    FUZZ_CHECK(s_whole->injector->take() == s_split->injector->take(),
               "the injected events changed with a cut");
    QCoreApplication::processEvents();
    return 0;
}
