#pragma once

// The version the user chose to skip: "Update/SkipVersionNumber" of
// "Kivrun.ini" in the roaming folder (~/.config/Kivrun), 0 when absent.
// Each call opens the file afresh; any thread.
int readSkipVersionNumber();
void writeSkipVersionNumber(int versionCode);
