#include "uikit/styletext.h"

#include <cstdio>
#include <vector>

namespace
{

QByteArray printNumber(const char *format, double value)
{
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) {
        return QByteArray();
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, value);
    return QByteArray(buffer.data(), length);
}

const QByteArray kNumberPlaceholder = QByteArrayLiteral("%.0f");

} // namespace

namespace StyleText
{

QByteArray wholeNumber(double value)
{
    return printNumber("%.0f", value);
}

QByteArray sixDecimals(double value)
{
    return printNumber("%f", value);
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
