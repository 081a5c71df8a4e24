#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DaemonProcess;

// Waits until `condition` holds (at most `ms`) while this program's event
// loop runs without pause: a screen reader reads back hundreds of
// properties for one event, each a call this program answers from its loop.
bool waitServingScreenReader(const std::function<bool()> &condition, int ms = 15000);

// One event as a screen reader receives it on the accessibility bus, with
// its source read at once.
struct AtSpiEvent {
    QString type; // "object:state-changed:checked", "window:activate", ...
    int detail1 = 0;
    QString role; // AT-SPI's role name: "check box", "page tab", ...
    QString name;
    QString description;
    QStringList states;
    QStringList actions; // "press", "toggle", "setfocus", ...
    QString parentRole;
    // The source is the object that last took the focus.
    bool focused = false;
    QString app;

    bool has(const char *state) const { return states.contains(QLatin1String(state)); }
    QString toString() const;
};

// A listener on the accessibility bus that AtSpiDesktop started, as a
// screen reader listens (a separate process through libatspi: the events
// reach it as they reach Orca, and it reads their source back from this
// program, which must go on running its event loop meanwhile). GUI thread.
class AtSpiListener
{
public:
    AtSpiListener();
    ~AtSpiListener();
    AtSpiListener(const AtSpiListener &) = delete;
    AtSpiListener &operator=(const AtSpiListener &) = delete;

    // Starts it and waits until it listens; false with the reason in `why`.
    bool start(QString *why);

    // The events so far, in the order they came.
    QList<AtSpiEvent> events();
    void clear();
    // The first event from now on (or already received since clear()) that
    // matches, waiting at most `ms` while this program's events run; null
    // when none came.
    std::unique_ptr<AtSpiEvent> waitFor(const std::function<bool(const AtSpiEvent &)> &match,
                                        int ms = 10000);
    // Waits until nothing new has come for `quietMs` (at most `maxMs`):
    // the listener reads each event's source back from this program, so it
    // may still be telling of earlier changes when a key is pressed.
    void settle(int quietMs = 250, int maxMs = 15000);
    // The last object that took the focus as heard (kept across clear());
    // null before any.
    const AtSpiEvent *lastFocus() const { return m_lastFocus.get(); }
    // Every event so far, one a line, for a failure's report.
    QString transcript();

private:
    void readLines();

    std::unique_ptr<DaemonProcess> m_process;
    QByteArray m_pending;
    QList<AtSpiEvent> m_events;
    std::unique_ptr<AtSpiEvent> m_lastFocus;
    qint64 m_lastArrivalMs = 0;
};
