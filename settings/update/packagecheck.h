#pragma once

#include <QByteArray>
#include <QString>

// What a downloaded installer must be before it is handed to the system: a
// file whose MD5 digest is the one the update server named, and a Debian
// package. Pure functions; checkPackage reads the whole file and may take a
// while, so callers run it off the GUI thread. Any thread.
namespace PackageCheck
{
enum class Result {
    Passed,
    DigestMismatch, // unreadable file, or a digest that is not the named one
    NotAPackage,    // the digest matches but the file is no Debian package
};

// 32 hexadecimal digits, either letter case.
bool isMd5Text(const QString &text);
// The start of an ar archive whose first member is "debian-binary".
bool isDebianPackageHead(const QByteArray &head);
// The bytes isDebianPackageHead needs.
constexpr int kHeadBytes = 8 + 16;

Result checkPackage(const QString &path, const QString &md5Code);
} // namespace PackageCheck
