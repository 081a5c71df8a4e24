#include "localservers/localstopmessage.h"

#include "core/jsontext.h"
#include "core/loghub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace
{

// The IPv4 form of a v4-mapped address; the address itself otherwise.
QHostAddress plainForm(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

// Any program on this PC may send to the channel, as fast as it likes: the
// lines it refuses share one budget, and once its burst is spent they are
// only counted (a count a minute), so that a flood cannot push the run's
// start out of the log.
LogSiteBudget s_refusedLines(__FILE__, __LINE__, LogLevel::Error, LogPace::Refusal,
                             "the stop channel's refused lines");

// What the log shows of a line: its first characters, and its length when
// it is longer.
constexpr int kShownCharacters = 200;
struct Shown {
    const QString &line;
};
QDebug operator<<(QDebug out, const Shown &shown)
{
    out << shown.line.left(kShownCharacters);
    if (shown.line.size() > kShownCharacters) {
        out << "(cut short:" << shown.line.size() << "characters)";
    }
    return out;
}

void handleLine(const QString &line, QStringList *accepted)
{
    QJsonParseError error;
    const QJsonDocument document = parseJsonDocument(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        KIVRUN_LOG_WITH(LogLevel::Error, s_refusedLines) << "JsonParseError::" << int(error.error);
        KIVRUN_LOG_WITH(LogLevel::Error, s_refusedLines) << Shown{line};
        return;
    }
    if (!document.isObject()) {
        KIVRUN_LOG_WITH(LogLevel::Error, s_refusedLines) << "Json is Null" << Shown{line};
        return;
    }
    const QJsonObject object = document.object();
    for (const QString &key : LocalStopMessage::knownKeys()) {
        const auto found = object.constFind(key);
        if (found == object.constEnd() || found.value().isNull()) {
            continue;
        }
        LOG_INFO() << "LocalConmunicationReceiver::run"
                   << "Message: " << Shown{line};
        accepted->append(key);
    }
}

} // namespace

namespace LocalStopMessage
{

const QStringList &knownKeys()
{
    static const QStringList keys{QStringLiteral("stopRunning")};
    return keys;
}

QStringList handleDatagram(const QByteArray &datagram)
{
    QStringList accepted;
    const int nul = datagram.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? datagram : datagram.left(nul));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.isEmpty()) {
            handleLine(line, &accepted);
        }
    }
    return accepted;
}

bool isLocalSender(const QHostAddress &sender, const QList<QHostAddress> &ownAddresses)
{
    const QHostAddress plain = plainForm(sender);
    if (plain.isNull()) {
        return false;
    }
    if (plain.isLoopback()) {
        return true;
    }
    for (const QHostAddress &own : ownAddresses) {
        if (plainForm(own).isEqual(plain, QHostAddress::StrictConversion)) {
            return true;
        }
    }
    return false;
}

} // namespace LocalStopMessage
