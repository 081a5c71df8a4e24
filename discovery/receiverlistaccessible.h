#pragma once

#include <QAccessibleWidget>

class QListWidget;

// The receiver list as assistive technology sees it. An item view shows
// only its cells, which hold no text here: the rows are widgets placed over
// them and would never be found. So the list's children are the row widgets
// themselves, in row order (those a search hides left out), each a list
// item whose children are its name, address and Connect button. install() registers both once for
// the process; GUI thread only.
namespace ReceiverListAccessible
{
void install();
} // namespace ReceiverListAccessible

class ReceiverListInterface : public QAccessibleWidget
{
public:
    explicit ReceiverListInterface(QListWidget *list);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QListWidget *list() const;
    QWidget *rowAt(int index) const;
};

class ReceiverRowInterface : public QAccessibleWidget
{
public:
    explicit ReceiverRowInterface(QWidget *row);

    QAccessibleInterface *parent() const override;
};
