#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A self-signed certificate made with OpenSSL for one IPv4 address (its
// subject alternative name), valid from a day ago for a week, with its
// EC P-256 key. A client trusts it by adding it to its CA certificates.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool isNull() const { return certificate.isNull() || key.isNull(); }
};

TestCertificate makeTestCertificate(const QString &ipv4);

// Makes `certificate` the only CA that new TLS connections of this process
// trust, and lets no proxy come between (QSslConfiguration's and
// QNetworkProxy's application defaults).
void trustOnly(const QSslCertificate &certificate);
