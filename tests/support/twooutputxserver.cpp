/*
 * Starts an Xorg server with the dummy driver from a configuration written to a temporary folder,
 * and rearranges its outputs through RandR as a person plugging in screens would. Each change
 * opens a short connection of its own, looks outputs up by name and reports failure through an
 * error string. setOutputs() plans everything first and then applies it under a server grab;
 * setPrimary() moves only the primary mark. splitIntoMonitors() works on a display given by name
 * and divides one screen into RandR monitors without changing output modes.
 */
#include "tests/support/twooutputxserver.h"

#include "platform/x11errortrap.h"

#include <QFile>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace
{

// Two modes every output can take, the dummy driver's own list beside them:
// a panel's and a 4K projector's. VideoRam holds a screen of two 4K outputs.
const char kConfig[] = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "AllowEmptyInput" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 262144
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125
    Modeline "3840x2160" 594.00 3840 4016 4104 4400 2160 2168 2178 2250
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080" "3840x2160"
        Virtual 7680 2160
    EndSubSection
EndSection
)";

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources *resources) const { XRRFreeScreenResources(resources); }
};

struct OutputInfoFree {
    void operator()(XRROutputInfo *info) const { XRRFreeOutputInfo(info); }
};
struct CrtcInfoFree {
    void operator()(XRRCrtcInfo *info) const { XRRFreeCrtcInfo(info); }
};
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, OutputInfoFree>;
using CrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, CrtcInfoFree>;

// A connection of its own to the server `name`, or null with the reason in
// `error`.
std::unique_ptr<Display, DisplayCloser> openDisplay(const QString &name, QString *error)
{
    std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(name.toLatin1().constData()));
    if (!connection) {
        *error = QStringLiteral("cannot open ") + name;
    }
    return connection;
}

// A mode of that size: the server's, else one made at 60 Hz (the dummy
// driver drives any timing).
RRMode modeOfSize(Display *display, XRRScreenResources *resources, int width, int height)
{
    // Only the size is compared, so the first listed mode of that size is taken whatever its
    // refresh rate.
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo &mode = resources->modes[i];
        if (int(mode.width) == width && int(mode.height) == height) {
            return mode.id;
        }
    }
    const QByteArray name = QByteArray::number(width) + 'x' + QByteArray::number(height) + "_k";
    // The blanking is fixed: 160 columns and 45 lines beyond the picture. For 1280x720 the totals
    // are 1440 and 765, and the dot clock is 1440 * 765 * 60 = 66096000 Hz, which gives 60 frames
    // a second.
    XRRModeInfo mode{};
    mode.width = unsigned(width);
    mode.height = unsigned(height);
    mode.hSyncStart = mode.width + 48;
    mode.hSyncEnd = mode.width + 80;
    mode.hTotal = mode.width + 160;
    mode.vSyncStart = mode.height + 3;
    mode.vSyncEnd = mode.height + 8;
    mode.vTotal = mode.height + 45;
    mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * 60;
    // The mode borrows the characters of `name`, which must live until XRRCreateMode() has copied
    // them into its request.
    mode.name = const_cast<char *>(name.constData());
    mode.nameLength = unsigned(name.size());
    return XRRCreateMode(display, DefaultRootWindow(display), &mode);
}

} // namespace

bool TwoOutputXServer::start(int timeoutMs)
{
    if (!m_folder.isValid()) {
        return false;
    }
    const QString configPath = m_folder.filePath(QStringLiteral("xorg.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0) {
        return false;
    }
    // Closing flushes the file, so the server reads the whole configuration.
    config.close();
    // An empty configuration folder: nothing of the machine's own Xorg set-up.
    const std::string configFile = configPath.toStdString();
    const std::string configFolder = m_folder.path().toStdString();
    const std::string logFile = m_folder.filePath(QStringLiteral("Xorg.log")).toStdString();
    return startServer(
        [&](const std::string &display) {
            // execlp() replaces the process that calls it and returns only when Xorg could not be
            // run. The paths are made into strings beforehand, so nothing but the exec is left to
            // do here.
            execlp("Xorg", "Xorg", display.c_str(), "-config", configFile.c_str(), "-configdir",
                   configFolder.c_str(), "-logfile", logFile.c_str(), "-nolisten", "tcp",
                   "-noreset", "-novtswitch", "-keeptty", "-sharevts",
                   static_cast<char *>(nullptr));
        },
        timeoutMs);
}

QString TwoOutputXServer::logText() const
{
    QFile log(m_folder.filePath(QStringLiteral("Xorg.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Applies the wanted outputs in one go: an empty geometry switches an output off, another one
// gives its place and mode size. Outputs not listed keep their mode and place. False leaves the
// reason in m_error; a failure found while planning returns before any output is touched.
bool TwoOutputXServer::setOutputs(const std::vector<Output> &outputs)
{
    m_error.clear();
    const auto connection = openDisplay(display(), &m_error);
    if (!connection) {
        return false;
    }
    Display *dpy = connection.get();
    const Window root = DefaultRootWindow(dpy);
    std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(dpy, root));
    if (!resources) {
        m_error = QStringLiteral("no screen resources");
        return false;
    }
    // What was asked for, with the ids found for it. `crtc` is the controller driving the output
    // now, None when it is off; `mode` stays None for an output to switch off.
    struct Planned {
        Output wanted;
        RROutput output = None;
        RRCrtc crtc = None;
        RRMode mode = None;
    };
    std::vector<Planned> plan;
    std::vector<RRCrtc> taken;
    // Modes already chosen in this call, by size. `resources` is a snapshot and does not list a
    // mode created after it was read, so a second output of the same size would otherwise ask for
    // a mode of the same name, which the server refuses.
    std::vector<std::pair<QSize, RRMode>> made;
    for (const Output &wanted : outputs) {
        Planned planned{wanted};
        for (int i = 0; i < resources->noutput && planned.output == None; ++i) {
            OutputInfoPtr info(XRRGetOutputInfo(dpy, resources.get(), resources->outputs[i]));
            if (info && QString::fromLatin1(info->name, info->nameLen) == wanted.name) {
                planned.output = resources->outputs[i];
                planned.crtc = info->crtc;
            }
        }
        if (planned.output == None) {
            m_error = QStringLiteral("no output ") + wanted.name;
            return false;
        }
        if (!wanted.geometry.isEmpty()) {
            const QSize size = wanted.geometry.size();
            for (const auto &mode : made) {
                planned.mode = mode.first == size ? mode.second : planned.mode;
            }
            if (planned.mode == None) {
                planned.mode = modeOfSize(dpy, resources.get(), size.width(), size.height());
                made.emplace_back(size, planned.mode);
            }
            if (planned.mode == None) {
                m_error = QStringLiteral("no mode for ") + wanted.name;
                return false;
            }
        }
        plan.push_back(planned);
    }

    // From here on the server is changed, and a refused request is collected by the trap instead
    // of ending the program through Xlib's default handler. Declared after the connection, the
    // trap is destroyed while the display is still open.
    X11ErrorTrap trap(dpy);
    // Other clients are held off until the ungrab, so none acts on a half-changed layout with
    // outputs switched off.
    XGrabServer(dpy);
    // Off first, also what is to move or change its mode: the screen can
    // then shrink to what the rest needs.
    for (Planned &planned : plan) {
        if (planned.crtc != None) {
            XRRSetCrtcConfig(dpy, resources.get(), planned.crtc, CurrentTime, 0, 0, None,
                             RR_Rotate_0, nullptr, 0);
        }
    }
    // The screen spans every output that stays on, listed or not.
    QRect span;
    // Finds the controllers this call leaves alone: their rectangles must stay within the screen,
    // and no listed output may be given one of them.
    for (int i = 0; i < resources->ncrtc; ++i) {
        const bool replanned = std::any_of(plan.begin(), plan.end(), [&](const Planned &p) {
            return p.crtc == resources->crtcs[i];
        });
        CrtcInfoPtr info(XRRGetCrtcInfo(dpy, resources.get(), resources->crtcs[i]));
        if (!replanned && info && info->mode != None) {
            span = span.united(QRect(info->x, info->y, int(info->width), int(info->height)));
            taken.push_back(resources->crtcs[i]);
        }
    }
    for (const Planned &planned : plan) {
        span = span.united(planned.wanted.geometry);
    }
    // The size is set before any output goes on, because the server refuses a controller reaching
    // outside the screen. The screen starts at 0,0, so right() + 1 is its width, also when the
    // span starts further in. With 1920x1080 at 0,0 and 3840x2160 at 1920,0 it is 5760x2160 pixels
    // and 1524x571 mm. With nothing left on, the old size stays.
    if (!span.isEmpty()) {
        // 96 dots an inch.
        XRRSetScreenSize(dpy, root, span.right() + 1, span.bottom() + 1,
                         int((span.right() + 1) * 25.4 / 96), int((span.bottom() + 1) * 25.4 / 96));
    }
    // Starts from the present primary, which therefore survives when its output is not listed. It
    // is dropped when that output is switched off or listed without the flag; among several listed
    // with the flag the last one wins.
    RROutput primary = XRRGetOutputPrimary(dpy, root);
    for (Planned &planned : plan) {
        if (planned.mode == None) {
            if (planned.output == primary) {
                primary = None;
            }
            continue;
        }
        // Its own controller again, else the first free one it can use.
        OutputInfoPtr info(XRRGetOutputInfo(dpy, resources.get(), planned.output));
        RRCrtc crtc = planned.crtc;
        for (int i = 0; crtc == None && info && i < info->ncrtc; ++i) {
            if (std::find(taken.begin(), taken.end(), info->crtcs[i]) == taken.end()) {
                crtc = info->crtcs[i];
            }
        }
        if (crtc == None) {
            m_error = QStringLiteral("no free controller for ") + planned.wanted.name;
            // Goes on instead of returning, so that the remaining outputs are set and the ungrab
            // below is reached.
            continue;
        }
        taken.push_back(crtc);
        const bool known = info && std::find(info->modes, info->modes + info->nmode,
                                             planned.mode) != info->modes + info->nmode;
        // An output takes only modes from its own list. A mode made above, or known to the server
        // for another output only, has to be added first.
        if (!known) {
            XRRAddOutputMode(dpy, planned.output, planned.mode);
        }
        XRRSetCrtcConfig(dpy, resources.get(), crtc, CurrentTime, planned.wanted.geometry.x(),
                         planned.wanted.geometry.y(), planned.mode, RR_Rotate_0, &planned.output,
                         1);
        if (planned.wanted.primary) {
            primary = planned.output;
        } else if (planned.output == primary) {
            primary = None;
        }
    }
    XRRSetOutputPrimary(dpy, root, primary);
    XUngrabServer(dpy);
    // A probe, as a settings panel makes: the dummy driver tells an output
    // that has a mode connected only then, and clients that read only the
    // current state (Qt) would take an output switched on for one unplugged.
    XRRFreeScreenResources(XRRGetScreenResources(dpy, root));
    // The probe waited for a reply, so errors of the requests before it have arrived. A reason
    // already noted, such as a missing controller, is kept over the general one.
    if (trap.failed() && m_error.isEmpty()) {
        m_error = QStringLiteral("the server refused a step: error %1").arg(trap.errorCode());
    }
    return m_error.isEmpty();
}

// Makes the output of that name primary and leaves modes and positions as they are. Without screen
// resources the loop does not run, and the result is the same "no output" error as for an unknown
// name.
bool TwoOutputXServer::setPrimary(const QString &name)
{
    m_error.clear();
    const auto connection = openDisplay(display(), &m_error);
    if (!connection) {
        return false;
    }
    Display *dpy = connection.get();
    const Window root = DefaultRootWindow(dpy);
    std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(dpy, root));
    for (int i = 0; resources && i < resources->noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(dpy, resources.get(), resources->outputs[i]));
        if (info && QString::fromLatin1(info->name, info->nameLen) == name) {
            X11ErrorTrap trap(dpy);
            XRRSetOutputPrimary(dpy, root, resources->outputs[i]);
            // XRRSetOutputPrimary() has no reply; the sync brings back its error, if there is one,
            // before the trap is read.
            XSync(dpy, False);
            if (trap.failed()) {
                m_error = QStringLiteral("the server refused: error %1").arg(trap.errorCode());
            }
            return m_error.isEmpty();
        }
    }
    m_error = QStringLiteral("no output ") + name;
    return false;
}

// Replaces the monitors of an earlier split with one for each rectangle, the first being primary.
// `error` must point to a string, since failures write to it without a check. An empty list only
// removes the earlier split.
bool TwoOutputXServer::splitIntoMonitors(const QString &display, const std::vector<QRect> &monitors,
                                         QString *error)
{
    std::unique_ptr<Display, DisplayCloser> connection(
        XOpenDisplay(display.toLatin1().constData()));
    if (!connection) {
        *error = QStringLiteral("cannot open ") + display;
        return false;
    }
    Display *dpy = connection.get();
    const Window root = DefaultRootWindow(dpy);
    std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(dpy, root));
    X11ErrorTrap trap(dpy);
    // The split of an earlier call goes first.
    int count = 0;
    // False asks for inactive monitors as well, so that no leftover is missed. Only names
    // beginning with SPLIT are deleted; the server's own monitors stay.
    if (XRRMonitorInfo *existing = XRRGetMonitors(dpy, root, False, &count)) {
        for (int i = 0; i < count; ++i) {
            char *name = XGetAtomName(dpy, existing[i].name);
            if (name && qstrncmp(name, "SPLIT", 5) == 0) {
                XRRDeleteMonitor(dpy, root, existing[i].name);
            }
            XFree(name);
        }
        XRRFreeMonitors(existing);
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const QRect &rect = monitors[i];
        // The first monitor claims the first output, since the server makes no automatic monitor
        // for an output that belongs to a defined one; the whole screen would otherwise be listed
        // beside its parts. The others have no output.
        const bool takesOutput = i == 0 && resources && resources->noutput > 0;
        XRRMonitorInfo *monitor = XRRAllocateMonitor(dpy, takesOutput ? 1 : 0);
        if (!monitor) {
            *error = QStringLiteral("no memory for a monitor");
            return false;
        }
        // Names run SPLIT0, SPLIT1 and so on; the prefix is what a later call recognises them by.
        const QByteArray name = "SPLIT" + QByteArray::number(int(i));
        monitor->name = XInternAtom(dpy, name.constData(), False);
        monitor->primary = i == 0 ? True : False;
        monitor->automatic = False;
        monitor->x = rect.x();
        monitor->y = rect.y();
        monitor->width = rect.width();
        monitor->height = rect.height();
        // Millimetres at 96 dots an inch: 1920 pixels are 20 inches, so 508.
        monitor->mwidth = int(rect.width() * 25.4 / 96);
        monitor->mheight = int(rect.height() * 25.4 / 96);
        if (takesOutput) {
            monitor->outputs[0] = resources->outputs[0];
        }
        XRRSetMonitor(dpy, root, monitor);
        // The request already holds a copy of the monitor's data, so the structure can go before
        // the sync.
        XFree(monitor);
    }
    // Setting and deleting monitors bring no reply, so a refusal of any of them is known only
    // after this round trip.
    XSync(dpy, False);
    if (trap.failed()) {
        *error = QStringLiteral("the server refused a monitor: error %1").arg(trap.errorCode());
        return false;
    }
    return true;
}
