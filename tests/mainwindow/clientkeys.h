#pragma once

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

// Each key press that reaches a window of the client, with the window.
class ClientKeys : public QObject
{
public:
    ClientKeys() { qApp->installEventFilter(this); }
    ~ClientKeys() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            m_presses.push_back({static_cast<QKeyEvent *>(event)->key(),
                                 static_cast<QWidget *>(watched)->window()});
        }
        return false;
    }
    void clear() { m_presses.clear(); }
    // The window of the client that a press of `key` reached, or null.
    QWidget *reached(int key) const
    {
        for (const Press &press : m_presses) {
            if (press.key == key && press.window) {
                return press.window;
            }
        }
        return nullptr;
    }

private:
    struct Press {
        int key;
        QPointer<QWidget> window;
    };
    std::vector<Press> m_presses;
};
