/*
 * Reads pixel sizes out of style sheet text and swaps them for numbered markers by text
 * replacement. A size has to be read before its marker replaces it, since "%1" does not convert to
 * a number.
 */
#include "uikit/sizetemplate.h"

#include <QRegularExpression>
#include <QStringList>

namespace SizeTemplate
{

int readFirstSize(const QString &styleSheet, const QString &name, const QString &removedPrefix,
                  bool *found)
{
    *found = false;
    const QStringList parts = styleSheet.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        if (part.contains(name)) {
            *found = true;
            QString number = part;
            number.remove(removedPrefix).remove(QStringLiteral("px"));
            // The first part with the name decides, even if it does not convert: with the prefix
            // "font-size:", " font-size: 14px" gives 14, but "QLabel{font-size: 14px" leaves
            // "QLabel{ 14" and gives 0.
            return number.trimmed().toInt();
        }
    }
    return 0;
}

QString withFontPlaceholder(const QString &styleSheet)
{
    QString text = styleSheet;
    return text.replace(QRegularExpression(QStringLiteral("font-size: ?\\d+px")),
                        QStringLiteral("font-size: %1px"));
}

QString withRadiusPlaceholder(const QString &text)
{
    QString result = text;
    return result.replace(QRegularExpression(QStringLiteral("border-radius: ?\\d+px")),
                          QStringLiteral("border-radius:%2px"));
}

QString fill(QString text, const QString &placeholder, const QString &value)
{
    return text.replace(placeholder, value);
}

} // namespace SizeTemplate
