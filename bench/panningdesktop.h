#pragma once

#include <QImage>

class QProcess;

// A moving desktop for the casting benches: a child process of the bench
// pans a detailed picture across the X root window at a steady frame rate,
// so that drawing counts neither to the bench's time nor to what it measures.
namespace PanningDesktop
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrameRate = 30;

// The option that makes a bench's main run as the child.
constexpr char kChildOption[] = "--animate";

// A desktop twice the screen's width: a colour-bar strip, window panels
// with title bars and paragraphs of text over a gradient background.
QImage picture();

// Where frame number `frame` of the pan shows the picture from: its left
// edge, back and forth across the picture so that it never jumps.
int offsetAt(long frame);

// The child's main: pans the picture until it is ended (the parent
// terminates it). Prints "ready" once drawing starts; 2 without a display.
int runChild(int argc, char **argv);

// Starts this program again as the child and waits for its "ready".
bool start(QProcess &child);
} // namespace PanningDesktop
