/*
 * Turns a received datagram into a name and feature word, or into the status of the first check
 * that failed. The two texts are set only after the last check, so a refused reply carries
 * neither.
 */
#include "discovery/discoveryreply.h"

#include "discovery/discoveryconstants.h"
#include "discovery/receivername.h"

#include <QStringList>

#include <cstring>

DiscoveryReply DiscoveryReply::parse(const char *data, qsizetype length)
{
    DiscoveryReply reply;
    if (!data || length <= 0) {
        return reply;
    }
    const void *zero = std::memchr(data, 0, size_t(length));
    // With no zero byte, the whole datagram is the text; no terminator is needed.
    const qsizetype textLength = zero ? static_cast<const char *>(zero) - data : length;
    const QString text = QString::fromUtf8(data, int(textLength));
    if (!text.contains(QLatin1String(DiscoveryConstants::kReplyBoxWord))) {
        return reply;
    }

    const QStringList fields = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    int keyValueField = -1;
    // "Zirvolith516:Room A:8121:25123:56789:sn=0x1f:8" splits into seven fields, so field 5,
    // "sn=0x1f", is taken.
    if (fields.size() >= 6) {
        keyValueField = 5;
    } else if (fields.size() == 5) {
        keyValueField = 4;
    } else {
        reply.status = Status::TooFewFields;
        return reply;
    }

    // "sn=0x1f" yields "0x1f"; "sn=" still has two parts and is accepted with an empty sn.
    const QStringList parts = fields.at(keyValueField).split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        reply.status = Status::NoKeyValue;
        return reply;
    }
    if (!ReceiverName::fits(fields.at(1))) {
        reply.status = Status::NameOutOfBounds;
        return reply;
    }
    reply.status = Status::Accepted;
    reply.name = fields.at(1);
    reply.sn = parts.at(1);
    return reply;
}

QString DiscoveryReply::senderText(const QHostAddress &sender)
{
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    if (!isIpv4) {
        return QString();
    }
    return QHostAddress(ipv4).toString();
}
