#pragma once

// A window of the test's own process made to pass for another program's, as
// one whose client names no process (many X programs set no _NET_WM_PID):
// the client leaves its own process's windows out of the windows it offers
// to cast, and the tests cast windows that they show themselves. Asked on a
// connection of its own; false when there is no X server or no such window.
bool passForAnotherProgram(unsigned long windowId);
