#pragma once

#include <QString>

// The folder of the running executable, read from the kernel so that it is
// known before main() (and before any QCoreApplication) runs.
QString executableDirectory();
