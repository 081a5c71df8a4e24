#pragma once

#include <QString>

// Text that is about to be logged with any "pin:" code replaced by "***"
// (case-insensitive; the code runs to the next "&&", blank or end).
QString redactPinArguments(const QString &text);
