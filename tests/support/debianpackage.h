#pragma once

#include "tests/support/scriptedhttpserver.h"

#include <QByteArray>

// A Debian package for the update tests: an ar archive laid out as dpkg-deb
// writes one, empty tar members, the data member padded with `padding` bytes.
inline QByteArray fakeDebianPackage(int padding)
{
    const auto member = [](const QByteArray &name, const QByteArray &data) -> QByteArray {
        const QByteArray header =
            name.leftJustified(16, ' ') + QByteArray("0").leftJustified(12, ' ') +
            QByteArray("0").leftJustified(6, ' ') + QByteArray("0").leftJustified(6, ' ') +
            QByteArray("100644").leftJustified(8, ' ') +
            QByteArray::number(data.size()).leftJustified(10, ' ') + "`\n";
        return header + data + (data.size() % 2 ? "\n" : "");
    };
    const QByteArray emptyTar = ScriptedHttpServer::gzip(QByteArray(1024, '\0'));
    return "!<arch>\n" + member("debian-binary", "2.0\n") + member("control.tar.gz", emptyTar) +
           member("data.tar.gz", emptyTar + QByteArray(padding, 'd'));
}
