#pragma once

class QPushButton;

// Fixed sizes come from the design's font; the font that stands in for it on
// this PC may be wider or taller. GUI thread only.
namespace CaptionFit
{
// Grows a text button's fixed size just enough that its caption fits inside its
// style's padding and border, in the font and style sheet it has now (call it
// after both are set). A size that already fits stays as it is; the button
// never shrinks.
void growToFit(QPushButton *button);
} // namespace CaptionFit
