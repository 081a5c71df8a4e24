#pragma once

// For the window's test programs that keep pictures (KIVRUN_PICTURE_DIR).

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

// The whole private screen as a person sees it now, as `import -window root`
// takes it, saved as <name>.png in the program's picture folder to be looked
// at; the picture itself (null when none could be taken).
inline QPixmap saveScreenPicture(const QString &name)
{
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
    QDir().mkpath(folder);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    screen.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return screen;
}
