/*
 * Makes up what a fake receiver says about itself, and gives tests the caster's log and an X
 * server to draw on. The heartbeat and moderator servers start before the text channel, because
 * the port report it hands out needs the ports they were given.
 */
#include "tests/tools/castfakes.h"

#include "core/appdatapaths.h"
#include "tests/support/xvfbserver.h"

#include <QFile>

namespace
{
// Feature bits: password 6, professional edition 8, moderator 20, port report 28.
constexpr quint32 kPasswordBit = 1u << 6;
constexpr quint32 kProBit = 1u << 8;
constexpr quint32 kModeratorBit = 1u << 20;
constexpr quint32 kDynamicPortsBit = 1u << 28;
} // namespace

FakeReceiverChannels::FakeReceiverChannels(const QString &ip, Kind kind)
    : text(QHostAddress(ip)), heartbeat(QHostAddress(ip)), moderator(QHostAddress(ip)), m_kind(kind)
{
}

bool FakeReceiverChannels::start()
{
    if (!heartbeat.start() || !moderator.start()) {
        m_error = QStringLiteral("heartbeat or moderator server did not start");
        return false;
    }
    text.setServerInfo(serverInfo());
    text.setPortReportReply(FakeReply::text(portReport()));
    // The legacy keep-alive's check ends after its one argument line.
    if (!m_kind.moderator) {
        text.setLineCount("CHECKPASSWORD", 1);
    }
    if (!text.start()) {
        m_error = text.errorString();
        return false;
    }
    return true;
}

QByteArray FakeReceiverChannels::serverInfo() const
{
    // The bits are sent as hex digits without a prefix: a moderator receiver without a password
    // gives 10100100, and a password adds 0x40, making 10100140.
    quint32 feature = kProBit | kDynamicPortsBit;
    feature |= m_kind.moderator ? kModeratorBit : 0;
    feature |= m_kind.password ? kPasswordBit : 0;
    return R"({"name":"Fake Receiver","feature":")" + QByteArray::number(feature, 16) + R"("})";
}

QByteArray FakeReceiverChannels::portReport() const
{
    // The keys are fixed port numbers; the values are the ports the two servers really listen on.
    return R"({"hasChanged":true,"ports":{"51060":)" + QByteArray::number(heartbeat.port()) +
           R"(,"57395":)" + QByteArray::number(moderator.port()) + "}}";
}

void FakeReceiverChannels::floodTextReplies(const QByteArray &pattern, int bytes)
{
    QByteArray flood;
    // Whole copies are appended, so the flood may run past the limit: 4 bytes of pattern with a
    // limit of 10 give 12. The pattern must not be empty, or the size would never grow.
    while (flood.size() < bytes) {
        flood += pattern;
    }
    // Set after start(), which would otherwise put the plain port report back in place of this
    // one.
    text.setServerInfoReply(FakeReply{{serverInfo(), flood}, 0, false});
    text.setPortReportReply(FakeReply{{portReport(), flood}, 0, false});
}

QString castLogPath()
{
    return getAppDataPath() + QStringLiteral("/kivrun-cast.txt");
}

QString castLogText()
{
    QFile file(castLogPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString castDisplay()
{
    // Both statics are set up on the first call only, so later calls share that server, and a
    // failed start is remembered rather than tried again. The server is stopped when the process's
    // statics are destroyed.
    static XvfbServer server;
    static const bool started = server.start(1920, 1080);
    return started ? server.display() : QString();
}
