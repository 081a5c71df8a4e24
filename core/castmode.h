#pragma once

// The receiver's rule for casting this client's screen, by the number its
// moderator channel reports (any other number it sends is kept as it came
// and matches no name). The window and the command-line caster act on it.
enum class CastMode : short { Unknown = -1, Disabled = 0, Free = 1, NeedsPermission = 2 };
