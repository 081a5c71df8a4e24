/*
 * Measures text with font metrics and reshapes it so that it stays inside a column of a given
 * pixel width. For a label, showFitted() runs the whole path: fitColumn() cuts the text and adds
 * breaks, then describeWhole() puts the uncut text into the tool tip and accessible name. Nothing
 * is kept between calls.
 */
#include "uikit/textfit.h"

#include "uikit/dialogcard.h"

#include <QFontMetrics>
#include <QLabel>

#include <climits>

namespace
{
constexpr QChar kBreak(0x200B); // zero-width space
constexpr int kSlackPixels = 8;
} // namespace

namespace TextFit
{

int share(int windowExtent, int part, int whole)
{
    const int card = windowExtent - 2 * DialogCard::kInset;
    // Multiplying before dividing keeps the precision: a card of 400 with part 1 of 4 gives 100 -
    // 8 = 92. A `whole` of 0 counts as 1, and the result never drops below 40, even for a tiny
    // window.
    return qMax(40, card * part / qMax(1, whole) - kSlackPixels);
}

QString withVisibleBlanks(const QString &text)
{
    QString visible = text;
    for (QChar &c : visible) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QLatin1Char(' ');
        }
    }
    return visible;
}

QString elideMiddle(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    return metrics.elidedText(withVisibleBlanks(text), Qt::ElideMiddle, width);
}

QString fitColumn(const QString &text, const QFontMetrics &metrics, int width, int lines, bool *cut)
{
    QString shown = text;
    // Wrapping wastes the end of each line: a line's worth is left for it.
    const qint64 room = qint64(width) * qMax(1, lines - 1);
    // With width 200 and 3 lines the room is 400, so a text 450 wide is cut; 1 and 2 lines both
    // leave one width. The 64-bit product cannot overflow.
    const bool tooLong = metrics.horizontalAdvance(shown) > room;
    if (cut) {
        *cut = tooLong;
    }
    if (tooLong) {
        shown = metrics.elidedText(withVisibleBlanks(shown), Qt::ElideMiddle,
                                   int(qMin<qint64>(room, INT_MAX)));
    }
    QString out;
    out.reserve(shown.size() + shown.size() / 8);
    int run = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isSpace() || c == kBreak) {
            out += c;
            run = 0;
            continue;
        }
        // A pair of surrogates is one character: never broken apart.
        const bool pair =
            c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate();
        const QString character = pair ? shown.mid(i, 2) : QString(c);
        const int advance = metrics.horizontalAdvance(character);
        // With width 30 and characters 12 wide, the third would reach 36, so the break goes before
        // it. Requiring run > 0 avoids a useless break before a character that is itself wider
        // than the column.
        if (run > 0 && run + advance > width) {
            out += kBreak;
            run = 0;
        }
        out += character;
        run += advance;
        i += pair ? 1 : 0;
    }
    return out;
}

QString wholeTextTip(const QString &text)
{
    // A break every few characters of a long run, so that the tip wraps
    // within its screen however long the name; then escaped, so that the
    // name shows as it is.
    const QString visible = withVisibleBlanks(text);
    QString out;
    out.reserve(visible.size() + visible.size() / 16);
    int run = 0;
    for (const QChar c : visible) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        // After a high surrogate the break waits one more step, so it lands behind the complete
        // pair.
        if (run >= 24 && !c.isHighSurrogate()) {
            out += kBreak;
            run = 0;
        }
    }
    // Escaping comes last: a break added afterwards could split an entity such as &amp;.
    return QStringLiteral("<qt>") + out.toHtmlEscaped() + QStringLiteral("</qt>");
}

void describeWhole(QLabel *label, const QString &whole, bool cut)
{
    // An empty tip also clears the one left by an earlier, longer text.
    label->setToolTip(cut ? wholeTextTip(whole) : QString());
    label->setAccessibleName(withVisibleBlanks(whole));
}

void showFitted(QLabel *label, const QString &text, int width, int lines)
{
    bool cut = false;
    label->setText(fitColumn(text, label->fontMetrics(), width, lines, &cut));
    describeWhole(label, text, cut);
}

} // namespace TextFit
