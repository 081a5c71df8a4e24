#pragma once

#include "platform/windowhandle.h"

#include <QWidget>

#include <memory>

class QListWidget;

// The window list of the source chooser: one MirrorItem per listed window,
// front-most first, filling a row and wrapping to the next. The chooser adds
// the entries; the list empties itself on OnUpdateWindowList().
//
// GUI thread only.
class WindowMirror : public QWidget
{
    Q_OBJECT
public:
    explicit WindowMirror(QWidget *parent = nullptr);
    ~WindowMirror() override;

    // The form's "window_list".
    QListWidget *windowList() const;
    // Every entry but `chosen` is unchecked.
    void uncheckAllBut(const QObject *chosen);

signals:
    // The list was emptied: every entry widget deletes itself later.
    void signalDeleteItem();

public slots:
    // An entry was chosen: every other entry is unchecked.
    void OnItemSelected(HWND handler);
    void OnUpdateWindowList();

protected:
    // The list has a current entry only while it holds the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
