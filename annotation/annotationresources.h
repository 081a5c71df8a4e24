#pragma once

// Registers the annotation windows' button faces (":/res/icon_slices/...",
// ":/res/..."). They are packed into this static library, whose resource
// initialiser the linker would otherwise drop; every annotation window calls
// this in its constructor. Idempotent and thread-safe.
void initAnnotationResources();
