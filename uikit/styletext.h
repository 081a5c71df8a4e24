#pragma once

#include <QByteArray>
#include <QVector>

// The substitution that renders the kit's style formats. A format is literal
// text with these placeholders and nothing else: "%.0f" takes the next
// number, rounded to a whole number exactly as printf's "%.0f" does (halves
// to even), "%s" takes the text, and "%%" is one literal "%". Any other "%"
// stays as written, so a declaration's own percent signs can never act as a
// printf conversion. Results have no length limit.
namespace StyleText
{
// printf "%.0f" of the value: 4.5 gives 4, 12.5 gives 12, 13.5 gives 14.
QByteArray wholeNumber(double value);
// printf "%f": six decimals, 12.5 gives 12.500000.
QByteArray sixDecimals(double value);
// The k-th "%.0f" takes numbers[k]; one beyond the list takes numbers[0];
// with no numbers at all a "%.0f" stays literal.
QByteArray render(const QByteArray &format, const QVector<double> &numbers, const QByteArray &text);
// "%" written as "%%", for text that becomes part of a format.
QByteArray escapePercent(const QByteArray &literal);
} // namespace StyleText
