/*
 * Masks the text behind each "pin:" for logging.
 */
#include "core/secrettext.h"

#include <QRegularExpression>

QString redactPinArguments(const QString &text)
{
    // The lookahead stops before "&&", so "PIN:12 3&&x" becomes "PIN:***&&x".
    static const QRegularExpression pin(QStringLiteral("(pin:)(?:(?!&&).)*"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
    QString result = text;
    result.replace(pin, QStringLiteral("\\1***"));
    return result;
}
