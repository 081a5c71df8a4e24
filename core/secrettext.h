#pragma once

#include <QString>

// Text that is about to be logged with any "pin:" code replaced by "***"
// (case-insensitive). The code is what the launch-argument reader takes:
// everything after the colon, blanks included, up to the next "&&" (which
// joins forwarded arguments) or the end of the text.
QString redactPinArguments(const QString &text);
