#pragma once

#include <QList>

class QWidget;

// The Tab order of one window, given in reading order. An entry that takes
// the focus by Tab stands for itself; one that does not (a page, a panel, a
// bar) stands for the widgets inside it that do, in the order the focus
// chain already has them. Qt skips hidden widgets as Tab moves, so one
// chain may run through every page of a stack.
//
// GUI thread only.
namespace TabChain
{
// The widgets `entries` stand for, in order, each once.
QList<QWidget *> expand(const QList<QWidget *> &entries);
// Puts the widgets `entries` stand for one after another in the focus
// chain; those in another window than the first are left out.
void order(const QList<QWidget *> &entries);
// The first of them that a person can reach by Tab now (shown and
// enabled); null when none is.
QWidget *firstReachable(const QList<QWidget *> &entries);
} // namespace TabChain
