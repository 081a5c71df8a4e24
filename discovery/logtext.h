#pragma once

#include <QString>

// A receiver's or user's text as it may go into one log line: CR and LF
// removed, so a name can never start a line of its own.
inline QString singleLineText(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}
