#include "uikit/styletext.h"

#include <charconv>

namespace
{

// As printf's "%.<decimals>f" does in the C locale: style sheets are read by
// Qt's parser, which takes a point, whatever decimal sign the person's
// locale writes.
QByteArray printNumber(double value, int decimals)
{
    char text[400]; // the longest double in fixed notation with 6 decimals fits
    const auto result =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        return QByteArray();
    }
    return QByteArray(text, int(result.ptr - text));
}

const QByteArray kNumberPlaceholder = QByteArrayLiteral("%.0f");

} // namespace

namespace StyleText
{

QByteArray wholeNumber(double value)
{
    return printNumber(value, 0);
}

QByteArray sixDecimals(double value)
{
    return printNumber(value, 6);
}

QByteArray render(const QByteArray &format, const QVector<double> &numbers, const QByteArray &text)
{
    QByteArray out;
    out.reserve(format.size() + text.size() + 16);
    int numberIndex = 0;
    int i = 0;
    while (i < format.size()) {
        const char c = format.at(i);
        if (c != '%') {
            out.append(c);
            ++i;
            continue;
        }
        const QByteArray rest = QByteArray::fromRawData(format.constData() + i, format.size() - i);
        if (rest.startsWith("%%")) {
            out.append('%');
            i += 2;
        } else if (rest.startsWith("%s")) {
            out.append(text);
            i += 2;
        } else if (rest.startsWith(kNumberPlaceholder) && !numbers.isEmpty()) {
            const double number =
                numberIndex < numbers.size() ? numbers.at(numberIndex) : numbers.first();
            out.append(wholeNumber(number));
            ++numberIndex;
            i += kNumberPlaceholder.size();
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

QByteArray escapePercent(const QByteArray &literal)
{
    QByteArray escaped = literal;
    return escaped.replace("%", "%%");
}

} // namespace StyleText
