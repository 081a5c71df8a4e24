#pragma once

// The select page's tabs, by what they cast, in the order the tab strip
// shows them; the strip's int signals carry these numbers.
enum class SourceTab : int {
    None = -1, // no tab picked yet
    Window = 0,
    Display = 1,
    Extend = 2,
};
