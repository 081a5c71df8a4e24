/*
 * Decides whether a file on disk is the expected Debian package. checkPackage compares the MD5
 * digest of the whole file first and looks at the archive head only when that matches, so
 * NotAPackage always means the digest was right.
 */
#include "settings/update/packagecheck.h"

#include <QCryptographicHash>
#include <QFile>

namespace PackageCheck
{

bool isMd5Text(const QString &text)
{
    if (text.size() != 32) {
        return false;
    }
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

//   "!<arch>\n"                       global header, 8 bytes
//   "debian-binary   " (or "...y/  ") first member's name, 16 bytes
bool isDebianPackageHead(const QByteArray &head)
{
    if (head.size() < kHeadBytes || !head.startsWith("!<arch>\n")) {
        return false;
    }
    QByteArray name = head.mid(8, 16);
    // Blanks go before the slash: "debian-binary/  " loses two blanks, then the slash.
    while (name.endsWith(' ')) {
        name.chop(1);
    }
    if (name.endsWith('/')) {
        name.chop(1); // GNU ar ends names with a slash
    }
    return name == "debian-binary";
}

Result checkPackage(const QString &path, const QString &md5Code)
{
    // A malformed code is refused before the file is opened.
    if (!isMd5Text(md5Code)) {
        return Result::DigestMismatch;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result::DigestMismatch;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        return Result::DigestMismatch;
    }
    if (QString::fromLatin1(hash.result().toHex()).compare(md5Code, Qt::CaseInsensitive) != 0) {
        return Result::DigestMismatch;
    }
    // Hashing has read to the end of the file, so the head needs a seek back.
    file.seek(0);
    return isDebianPackageHead(file.read(kHeadBytes)) ? Result::Passed : Result::NotAPackage;
}

} // namespace PackageCheck
