/*
 * Reads state style texts line by line and turns them into StyleBlock values. parseNamedStyle()
 * splits the text, asks selectorState() about each line, and on a match has parseBlock(), the loop
 * behind both public block readers, read the lines below it. For a declaration line,
 * sizeProperty() pulls out the pixel numbers as scalable values, while background lines with
 * several colons are kept whole. The properties carry the numbers and the scale with them, so
 * rendering never goes back to the text.
 */
#include "uikit/stylestateparser.h"

#include "core/screenmetrics.h"
#include "uikit/styletext.h"

#include <QRegularExpression>

namespace
{

const QRegularExpression &pixelNumber()
{
    static const QRegularExpression expression(QStringLiteral("\\d+px"));
    return expression;
}

QString withoutTabsAndBreaks(QString text)
{
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

float pixelValue(const QRegularExpressionMatch &match)
{
    QString digits = match.captured(0);
    digits.chop(2);
    return static_cast<float>(digits.toInt());
}

// One declaration line with a key and a value part, such as
// "\tmargin: 2px 4px;": key "margin", format ": %.0fpx %.0fpx;", values 2
// and 4. Parts after the second ":" are dropped.
StyleProperty sizeProperty(const QString &line, const QStringList &parts)
{
    const QString key = withoutTabsAndBreaks(parts.at(0));

    float value = 0.0f;
    // Searched in the whole line, while the placeholders below come from the value part alone. The
    // loop leaves its first match (index 0) out of the extras because it is this same number, as
    // long as the key holds none.
    const QRegularExpressionMatch first = pixelNumber().match(line);
    if (first.hasMatch()) {
        value = pixelValue(first);
    }

    // The declaration's own "%" signs are escaped before the placeholders go
    // in, so they render as written.
    const QString valuePart = parts.at(1);
    // The split took the ":" away, so it is put back here. A minus sign stays in the literal text:
    // "-4px" becomes "-%.0fpx" with value 4.
    QByteArray format = ":";
    QVector<float> extraValues;
    int position = 0;
    int index = 0;
    QRegularExpressionMatchIterator it = pixelNumber().globalMatch(valuePart);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        format += StyleText::escapePercent(
            withoutTabsAndBreaks(valuePart.mid(position, match.capturedStart() - position))
                .toUtf8());
        format += "%.0fpx";
        if (index > 0) {
            extraValues.append(pixelValue(match));
        }
        ++index;
        position = match.capturedEnd();
    }
    format += StyleText::escapePercent(withoutTabsAndBreaks(valuePart.mid(position)).toUtf8());

    StyleProperty property(key.toUtf8(), format, QByteArray(), value,
                           static_cast<float>(ScreenMetrics::uiScaleFactor()));
    property.setExtraValues(extraValues);
    return property;
}

int parseBlock(const QStringList &lines, int selectorLine, StyleBlock &block,
               bool stripTabsFromWholeLines)
{
    // Collected apart from the block, so a rule that never closes leaves the block's properties as
    // they were.
    QList<StyleProperty> collected;
    for (int i = selectorLine + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty() || line.contains(QLatin1Char('{'))) {
            continue;
        }
        if (line.contains(QLatin1Char('}'))) {
            block.setProperties(collected);
            return i;
        }
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 2) {
            continue;
        }
        if (parts.size() >= 3 && line.contains(QLatin1String("background"))) {
            // Images such as url(:/res/a.png) hold colons of their own: the
            // whole line is kept and renders as written.
            QString whole = line;
            if (stripTabsFromWholeLines) {
                whole.remove(QLatin1Char('\t'));
            }
            // The line goes in as the key, which toString() puts out without rendering it, so its
            // "%" signs need no escaping.
            collected.append(StyleProperty(whole.toUtf8(), QByteArray(), QByteArray(), 0.0f, 0.0f));
            continue;
        }
        collected.append(sizeProperty(line, parts));
    }
    return lines.size();
}

} // namespace

QStringList splitStyleLines(const QString &styleText)
{
    return styleText.split(QLatin1Char('\n'));
}

std::optional<StyleState> selectorState(const QString &line, const QString &objectName)
{
    if (line.contains(QLatin1Char('{')) || line.contains(QLatin1Char('}'))) {
        return std::nullopt;
    }
    if (!line.contains(objectName)) {
        return std::nullopt;
    }
    // The order of the tests decides for a line that names two states: ":checked:hover" gives
    // Checked. The shorter ":disable" below also matches ":disabled".
    if (line.contains(QLatin1String(":checked"))) {
        return StyleState::Checked;
    }
    if (line.contains(QLatin1String(":hover"))) {
        return StyleState::Hover;
    }
    if (line.contains(QLatin1String(":disable"))) {
        return StyleState::Disabled;
    }
    return StyleState::Normal;
}

int parseStyleBlock(const QStringList &lines, int selectorLine, StyleBlock &block)
{
    return parseBlock(lines, selectorLine, block, false);
}

int parseNamedStyleBlock(const QStringList &lines, int selectorLine, StyleBlock &block)
{
    return parseBlock(lines, selectorLine, block, true);
}

QList<StyleBlock> parseNamedStyle(const QString &styleText, const QString &objectName,
                                  const QString &typeName)
{
    StyleBlock blocks[4];
    const QByteArray name = objectName.toUtf8();
    const QByteArray type = typeName.toUtf8();
    const QStringList lines = splitStyleLines(styleText);
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<StyleState> state = selectorState(lines.at(i), objectName);
        if (!state) {
            continue;
        }
        const bool hover = *state == StyleState::Hover;
        // The index relies on StyleState running from Normal = 0 to Checked = 3, which is also the
        // order of the returned list.
        StyleBlock &block = blocks[static_cast<int>(*state)];
        // A fresh block drops what an earlier selector line for this state left. Should the new
        // rule never close, the block stays without properties and renders as nothing.
        block = StyleBlock(name, type, QByteArray(), hover ? QByteArray("hover") : QByteArray());
        parseNamedStyleBlock(lines, i, block);
    }
    return {blocks[0], blocks[1], blocks[2], blocks[3]};
}
