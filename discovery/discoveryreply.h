#pragma once

#include <QHostAddress>
#include <QString>

// A receiver's reply to the probe: a UDP datagram whose payload, up to its
// first zero byte, is UTF-8 text of ':'-separated fields, such as
//
//   Zirvolith516:Room A:8121:25123:56789:sn=0x1f:8
//   ^box word    ^name                   ^key=value (field 5; field 4 when
//                                         the text has exactly five fields)
//
// Only the name (field 1) and the value of the key=value field (between the
// first and any second '=') are used; the key itself is not examined.
struct DiscoveryReply {
    enum class Status {
        Accepted,        // name and sn are set
        NotAReply,       // no box word in the text (a probe reads as empty text)
        TooFewFields,    // fewer than five fields: dropped without a word
        NoKeyValue,      // the key=value field holds no '=': the caller logs it
        NameOutOfBounds, // a name past ReceiverName's bounds: the caller logs it
    };

    Status status = Status::NotAReply;
    // Within ReceiverName's bounds when Accepted; empty otherwise.
    QString name;
    QString sn;

    // Pure: reads at most length bytes of data, keeps nothing, logs nothing.
    static DiscoveryReply parse(const char *data, qsizetype length);

    // The record address of a reply's sender: dotted IPv4 text, also for the
    // IPv4-mapped form (::ffff:a.b.c.d) in which a socket bound to the
    // any-address reports IPv4 senders. Empty for any other sender: this
    // discovery runs on IPv4 only and its records hold dotted addresses.
    static QString senderText(const QHostAddress &sender);
};
