#include "platform/displaytopology.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "platform/virtualdisplayprotocol.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QFile>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

namespace
{

std::atomic<DisplayTopology *> s_override{nullptr};

// The substitute driver's monitor as its state file describes it.
struct DriverState {
    bool plugged = false;
    QRect geometry;
    QString device;
    QString monitor;
};

bool readDriverState(DriverState *state)
{
    QFile file(VirtualDisplayProtocol::statePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const VirtualDisplayProtocol::DriverState parsed =
        VirtualDisplayProtocol::parseState(file.read(4096));
    state->device = parsed.device;
    state->monitor = parsed.monitor;
    state->plugged = parsed.plugged;
    const qint64 pid = parsed.pid;
    // A state file left behind by a driver that died describes nothing.
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) {
        return false;
    }
    state->geometry = QRect(parsed.x, parsed.y, parsed.width, parsed.height);
    return true;
}

// What is left of a monitor beside an area played on it: the largest strip
// of the monitor left of, above, right of or below the area (the first of
// them on a tie). A monitor the area does not touch, or covers, stays whole.
QRect areaBeside(const QRect &monitor, const QRect &area)
{
    const QRect taken = monitor.intersected(area);
    if (taken.isEmpty()) {
        return monitor;
    }
    const QRect strips[] = {
        QRect(QPoint(monitor.left(), monitor.top()), QPoint(taken.left() - 1, monitor.bottom())),
        QRect(QPoint(monitor.left(), monitor.top()), QPoint(monitor.right(), taken.top() - 1)),
        QRect(QPoint(taken.right() + 1, monitor.top()), QPoint(monitor.right(), monitor.bottom())),
        QRect(QPoint(monitor.left(), taken.bottom() + 1),
              QPoint(monitor.right(), monitor.bottom())),
    };
    QRect best;
    qint64 bestArea = 0;
    for (const QRect &strip : strips) {
        const qint64 size = strip.isValid() ? qint64(strip.width()) * strip.height() : 0;
        if (size > bestArea) {
            best = strip;
            bestArea = size;
        }
    }
    // An area over the whole monitor leaves it whole: a desktop of nothing
    // could not be cast.
    return bestArea > 0 ? best : monitor;
}

class X11DisplayTopology : public DisplayTopology
{
public:
    bool query(QList<DisplayMonitor> *monitors) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        monitors->clear();
        SharedX11Display shared;
        Display *display = shared.display();
        if (!display) {
            return false;
        }
        QList<DisplayMonitor> real;
        {
            // Replies only, each waited for (monitors, then their names): the
            // video worker asks for the primary's size every frame, so no
            // syncs around them.
            X11ErrorTrap trap(display, X11ErrorTrap::Span::OneReply);
            int count = 0;
            XRRMonitorInfo *info =
                XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
            std::map<unsigned long, QString> names;
            if (info && !trap.failed()) {
                for (int i = 0; i < count; ++i) {
                    DisplayMonitor monitor;
                    monitor.deviceName = monitorName(display, info[i].name, &names);
                    monitor.deviceString = monitor.deviceName;
                    monitor.monitorName = monitor.deviceName;
                    monitor.geometry = QRect(info[i].x, info[i].y, info[i].width, info[i].height);
                    monitor.primary = info[i].primary;
                    real.append(monitor);
                }
            }
            if (info) {
                XRRFreeMonitors(info);
            }
            if (info && !trap.failed()) {
                m_names.swap(names);
            }
        }
        if (real.isEmpty()) {
            DisplayMonitor whole;
            whole.deviceName = whole.deviceString = whole.monitorName = QStringLiteral("screen");
            whole.geometry = QRect(0, 0, DisplayWidth(display, DefaultScreen(display)),
                                   DisplayHeight(display, DefaultScreen(display)));
            real.append(whole);
        }
        bool anyPrimary = false;
        for (const DisplayMonitor &monitor : real) {
            anyPrimary = anyPrimary || monitor.primary;
        }
        if (!anyPrimary) {
            real[0].primary = true;
        }

        DriverState state;
        const bool plugged = readDriverState(&state) && state.plugged && !state.geometry.isEmpty();
        if (!plugged && m_extended) {
            m_extended = false;
            LOG_INFO() << "DisplayTopology: the virtual monitor left the desktop";
        }
        if (plugged) {
            DisplayMonitor virtualMonitor;
            virtualMonitor.deviceName = QStringLiteral("\\\\.\\DISPLAY-VIRTUAL");
            virtualMonitor.deviceString = state.device;
            virtualMonitor.monitorName = state.monitor;
            virtualMonitor.geometry = state.geometry;
            virtualMonitor.active = m_extended;
            // The driver plays its monitor on a part of a real monitor (the
            // right half of a wide screen): once the desktop is extended onto
            // it, that part no longer belongs to the real one, whatever mode
            // the virtual monitor is in.
            if (m_extended) {
                for (DisplayMonitor &monitor : real) {
                    monitor.geometry = areaBeside(monitor.geometry, state.geometry);
                }
            }
            *monitors = real;
            monitors->append(virtualMonitor);
        } else {
            *monitors = real;
        }
        return true;
    }

    bool setMonitorResolution(const QString &deviceName, int width, int height) override
    {
        if (deviceName != QLatin1String("\\\\.\\DISPLAY-VIRTUAL")) {
            // Real outputs keep their modes: nothing here changes them.
            LOG_WARN() << "DisplayTopology: no mode change for" << deviceName;
            return false;
        }
        if (width <= 0 || height <= 0) {
            return false;
        }
        const int status = VirtualDisplayProtocol::requestOnce(VirtualDisplayProtocol::kCodeSetMode,
                                                               static_cast<uint32_t>(width),
                                                               static_cast<uint32_t>(height), 2000);
        if (status != 0) {
            LOG_WARN() << "DisplayTopology: the virtual display driver refused" << width << "x"
                       << height << "status" << status;
            return false;
        }
        return true;
    }

    bool extendDesktop() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        DriverState state;
        if (!readDriverState(&state) || !state.plugged) {
            LOG_INFO() << "DisplayTopology: extend requested, no virtual monitor present";
            return false;
        }
        if (!m_extended) {
            LOG_INFO() << "DisplayTopology: desktop extended onto the virtual monitor"
                       << state.geometry;
        }
        m_extended = true;
        return true;
    }

private:
    // A monitor's name: an atom's name never changes while its server runs
    // (a renamed monitor gets a new atom), so it is asked of the server once
    // for as long as the monitor stays. The shared connection is never
    // closed, so a connection's address names one server. Only the names of
    // the monitors of this reading are kept, in names.
    QString monitorName(Display *display, unsigned long atom,
                        std::map<unsigned long, QString> *names)
    {
        if (display != m_namesDisplay) {
            m_names.clear();
            m_namesDisplay = display;
        }
        if (atom == None) {
            return QStringLiteral("screen");
        }
        const auto known = m_names.find(atom);
        if (known != m_names.end()) {
            return (*names)[atom] = known->second;
        }
        const X11FreePtr<char> name(XGetAtomName(display, atom));
        const QString text = QString::fromLocal8Bit(name ? name.get() : "screen");
        if (name) {
            (*names)[atom] = text;
        }
        return text;
    }

    std::mutex m_mutex;
    Display *m_namesDisplay = nullptr;
    std::map<unsigned long, QString> m_names; // of m_namesDisplay
    bool m_extended = false;
};

} // namespace

DisplayTopology::~DisplayTopology() = default;

QList<DisplayMonitor> DisplayTopology::screens()
{
    QList<DisplayMonitor> all;
    query(&all);
    QList<DisplayMonitor> list;
    for (const DisplayMonitor &monitor : all) {
        if (monitor.active && monitor.primary) {
            list.append(monitor);
        }
    }
    for (const DisplayMonitor &monitor : all) {
        if (monitor.active && !monitor.primary) {
            list.append(monitor);
        }
    }
    return list;
}

QRect DisplayTopology::primaryRect()
{
    const QList<DisplayMonitor> list = screens();
    return list.isEmpty() ? QRect() : list.first().geometry;
}

DisplayTopology *DisplayTopology::instance()
{
    if (DisplayTopology *topology = s_override.load()) {
        return topology;
    }
    static const std::unique_ptr<DisplayTopology> s_x11 = createX11DisplayTopology();
    return s_x11.get();
}

void DisplayTopology::setInstance(DisplayTopology *topology)
{
    s_override.store(topology);
}

void DisplayTopology::becomeScreenSource()
{
    ScreenMetrics::setMonitorSource([] {
        QVector<QRect> pixels;
        for (const DisplayMonitor &monitor : instance()->screens()) {
            pixels.append(monitor.geometry);
        }
        return pixels;
    });
}

std::unique_ptr<DisplayTopology> createX11DisplayTopology()
{
    return std::make_unique<X11DisplayTopology>();
}
