#include "discovery/receivername.h"

#include <QTextBoundaryFinder>

namespace
{

bool isMark(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

int codePoints(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            ++i;
        }
        ++count;
    }
    return count;
}

// The marks in text[start, end), a pair of surrogates read as one.
int marksIn(const QString &text, int start, int end)
{
    int marks = 0;
    for (int i = start; i < end; ++i) {
        uint codePoint = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        marks += isMark(codePoint) ? 1 : 0;
    }
    return marks;
}

} // namespace

namespace ReceiverName
{

bool fits(const QString &name)
{
    // Two units at most for each character: longer texts are past the bound
    // without a look at their characters.
    if (name.size() > 2 * kMaxCharacters || codePoints(name) > kMaxCharacters) {
        return false;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int start = 0;
    for (int end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (marksIn(name, start, end) > kMaxMarksPerGrapheme) {
            return false;
        }
        start = end;
    }
    return true;
}

} // namespace ReceiverName
