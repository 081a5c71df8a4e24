#pragma once

// The pictures that a window's style sheets name (url(...) of the window and
// every widget in it), for checking that each one is really there.

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QWidget>

inline QSet<QString> styleSheetImages(const QWidget &window)
{
    QSet<QString> paths;
    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    QList<const QWidget *> widgets{&window};
    for (const QWidget *child : window.findChildren<QWidget *>()) {
        widgets.append(child);
    }
    for (const QWidget *w : widgets) {
        auto match = url.globalMatch(w->styleSheet());
        while (match.hasNext()) {
            paths.insert(match.next().captured(1));
        }
    }
    return paths;
}

// True when the picture loads and something in it is not fully transparent.
inline bool isDrawnPicture(const QString &path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return false;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 0) {
                return true;
            }
        }
    }
    return false;
}
