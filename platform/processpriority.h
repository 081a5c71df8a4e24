#pragma once

// Raises this process's scheduling priority a little (the "above normal"
// class). Best effort: without the right to do so nothing changes.
void raiseProcessPriority();
