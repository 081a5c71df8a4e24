#pragma once

#include <QByteArray>
#include <QString>

// The built-in receiver's private key is one per installation: made by
// OpenSSL at first use (RSA, 2048 bits), kept as PKCS#1 PEM text in a file
// that only its owner may read, and made again when the file is missing,
// unreadable or holds no key that the receiver's key reader accepts. The
// program carries no key of its own. Key text is never logged.
//
// Called once at start-up of the built-in receiver, on its creating thread.
class ServiceKeyFile
{
public:
    // <appLocalDataLocation>/builtin_receiver_key.pem
    static QString defaultPath();

    // The PEM text of a usable key: the file's, or a new one written there
    // (0600, replaced atomically). When the new key cannot be written it is
    // still returned, for this run only. Empty (logged) when no key could be
    // made at all.
    static QByteArray loadOrCreate(const QString &path = defaultPath());

    // The PEM text of a new 2048-bit key; empty (logged) on failure.
    static QByteArray generatePem();

private:
    static QByteArray readUsable(const QString &path);
    static bool writePrivate(const QString &path, const QByteArray &pem);
};
