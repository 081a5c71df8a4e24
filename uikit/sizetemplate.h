#pragma once

#include <QString>

// The size templates that the kit's scalable widgets build from their style
// sheets: pixel sizes turned into numbered placeholders and filled again.
namespace SizeTemplate
{
// Of the ";"-separated parts that contain `name`, the first with every
// `removedPrefix` and every "px" taken out, read as an integer (blanks around
// the digits allowed); 0 when unreadable. `found` tells whether a part held
// the name.
int readFirstSize(const QString &styleSheet, const QString &name, const QString &removedPrefix,
                  bool *found);
// The style sheet's sizes "font-size: 14px" (the blank optional) as
// "font-size: %1px".
QString withFontPlaceholder(const QString &styleSheet);
// Every "border-radius: 8px" (the blank optional) as "border-radius:%2px".
QString withRadiusPlaceholder(const QString &text);
// `text` with every `placeholder` replaced by `value`; nothing else in the
// text is read as a placeholder.
QString fill(QString text, const QString &placeholder, const QString &value);
} // namespace SizeTemplate
