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

void handleLine(const QString &line, QStringList *accepted)
{
    QJsonParseError error;
    const QJsonDocument document = parseJsonDocument(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        LOG_ERROR() << "JsonParseError::" << int(error.error);
        LOG_ERROR() << line;
        return;
    }
    if (!document.isObject()) {
        LOG_ERROR() << "Json is Null" << line;
        return;
    }
    const QJsonObject object = document.object();
    for (const QString &key : LocalStopMessage::knownKeys()) {
        const auto found = object.constFind(key);
        if (found == object.constEnd() || found.value().isNull()) {
            continue;
        }
        LOG_INFO() << "LocalConmunicationReceiver::run"
                   << "Message: " << line;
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
