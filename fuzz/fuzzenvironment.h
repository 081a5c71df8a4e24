#pragma once

// What every fuzz target sets up once, before its first input: a private
// home (settings files are written as a side effect of many readers), Qt's
// offscreen platform, an application object, and the logger at its most
// verbose level, so that the log lines built from outside bytes run too
// (they go to no destination).
namespace FuzzEnvironment
{
enum class Application { Core, Gui };
void setUp(Application application = Application::Core);
// The private home's path.
const char *home();
} // namespace FuzzEnvironment
