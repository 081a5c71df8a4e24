/*
 * Answers every screen query from one of three places: the override, the installed source's
 * monitors, or Qt's own screens. Geometry queries go through currentGeometry(), which prefers the
 * override; pixel queries go straight to realScreens(). The override, the source and its kept
 * answer share s_mutex, which is not held while the source runs. ScreenChanges gathers Qt's screen
 * signals and drops the kept answer before it emits changed(), so its slots read fresh values.
 */
#include "core/screenmetrics.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <mutex>

namespace
{
constexpr double kDesignWidthLandscape = 1920.0;
constexpr double kDesignWidthPortrait = 1080.0;
// How long the source's answer stands: widgets ask many times while a form
// is built, and the source asks the X server each time.
constexpr std::chrono::milliseconds kSourceAnswerLife(250);

// Both lists run in step: one index is the same screen in each, and index 0 stands for the
// primary.
struct Screens {
    QVector<QRect> geometry; // logical
    QVector<QRect> pixels;   // the X server's
};

std::mutex s_mutex;
QVector<QRect> s_override;
ScreenMetrics::MonitorSource s_source;
QVector<QRect> s_sourceAnswer;
std::chrono::steady_clock::time_point s_sourceAsked;
// False makes the next sourceMonitors() ask again, however young s_sourceAnswer is.
bool s_sourceAnswered = false;

// Qt keeps a screen's top-left corner where the X server has it and divides
// only its size by the screen's ratio; a point inside is scaled about that
// corner.
QRect nativeRect(const QScreen *screen)
{
    const QRect geometry = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    // At ratio 2 a 1280x720 screen at (1920,0) becomes 2560x1440, still at (1920,0).
    return QRect(geometry.topLeft(),
                 QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio)));
}

// Scales a monitor by the ratio of the Qt screen that holds its middle. With a 3840x2160 pixel
// screen at (1920,0) and ratio 2, its right half (3840,0 1920x2160) is 1920 pixels from the
// corner, so it becomes (2880,0 960x1080).
QRect logicalRect(const QRect &pixels)
{
    const QPoint middle = pixels.center();
    const QScreen *holder = nullptr;
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (nativeRect(screen).contains(middle)) {
            holder = screen;
            break;
        }
    }
    // A monitor whose middle lies on no Qt screen is scaled by the primary's ratio and corner.
    if (!holder) {
        holder = QGuiApplication::primaryScreen();
    }
    if (!holder) {
        return pixels;
    }
    const qreal ratio = holder->devicePixelRatio();
    const QPoint origin = holder->geometry().topLeft();
    const QPoint topLeft = pixels.topLeft() - origin;
    return QRect(origin + QPoint(qRound(topLeft.x() / ratio), qRound(topLeft.y() / ratio)),
                 QSize(qRound(pixels.width() / ratio), qRound(pixels.height() / ratio)));
}

// The source's monitors, asked again once its last answer is old.
QVector<QRect> sourceMonitors()
{
    ScreenMetrics::MonitorSource source;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_source) {
            return {};
        }
        if (s_sourceAnswered &&
            std::chrono::steady_clock::now() - s_sourceAsked < kSourceAnswerLife) {
            return s_sourceAnswer;
        }
        // A copy, so that a setMonitorSource() from another thread cannot destroy the function
        // while it runs.
        source = s_source;
    }
    // Asked outside the lock: the source may take its own.
    const QVector<QRect> answer = source();
    std::lock_guard<std::mutex> lock(s_mutex);
    // An empty answer is kept too: a source with no monitors is not asked at every call either.
    s_sourceAnswer = answer;
    s_sourceAsked = std::chrono::steady_clock::now();
    s_sourceAnswered = true;
    return answer;
}

// The real screens: the source's, else Qt's.
Screens realScreens()
{
    Screens screens;
    screens.pixels = sourceMonitors();
    if (!screens.pixels.isEmpty()) {
        for (const QRect &pixels : qAsConst(screens.pixels)) {
            screens.geometry.append(logicalRect(pixels));
        }
        return screens;
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return screens;
    }
    // The primary must stand at index 0, which pick() and screenPixels(0) rely on.
    QList<QScreen *> ordered{primary};
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary) {
            ordered.append(screen);
        }
    }
    for (const QScreen *screen : qAsConst(ordered)) {
        screens.geometry.append(screen->geometry());
        screens.pixels.append(nativeRect(screen));
    }
    return screens;
}

QVector<QRect> overrideScreens()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_override;
}

// An override replaces the whole list: real screens are neither mixed in nor asked while it
// stands.
QVector<QRect> currentGeometry()
{
    const QVector<QRect> screens = overrideScreens();
    return screens.isEmpty() ? realScreens().geometry : screens;
}

// Never 0, so callers may divide by it. A square counts as landscape, and so does the null rect of
// a missing screen, which gives 0 / 1920 = 0.
double designWidth(const QRect &primary)
{
    return primary.width() < primary.height() ? kDesignWidthPortrait : kDesignWidthLandscape;
}

QRect pick(const QVector<QRect> &list, int index)
{
    if (index >= 0 && index < list.size()) {
        return list.at(index);
    }
    return list.isEmpty() ? QRect() : list.first();
}

void forgetSourceAnswer()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_sourceAnswered = false;
}

} // namespace

namespace ScreenMetrics
{

QRect primaryScreenGeometry()
{
    return pick(currentGeometry(), 0);
}

int screenMaxSide()
{
    const QRect geometry = primaryScreenGeometry();
    return qMax(geometry.width(), geometry.height());
}

double uiScaleFactor()
{
    const QRect primary = primaryScreenGeometry();
    return primary.width() / designWidth(primary);
}

// 30 design pixels on a 1280x1024 screen give 30 * 1280 / 1920 = 20.
double uiScaled(double designPixels)
{
    const QRect primary = primaryScreenGeometry();
    return designPixels * primary.width() / designWidth(primary);
}

int screenCount()
{
    return currentGeometry().size();
}

QRect screenGeometry(int index)
{
    return pick(currentGeometry(), index);
}

int screenNumber(const QWidget *widget)
{
    if (!widget) {
        return 0;
    }
    QRect frame = widget->frameGeometry();
    // A child's frameGeometry() is relative to its parent, while the screens are global; a
    // window's is global already.
    if (!widget->isWindow()) {
        frame.moveTopLeft(widget->mapToGlobal(QPoint(0, 0)));
    }
    const QPoint middle = frame.center();
    const QVector<QRect> screens = currentGeometry();
    // Where screens overlap, the lowest index wins.
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(middle)) {
            return i;
        }
    }
    return 0;
}

QRect screenPixels(int index)
{
    return pick(realScreens().pixels, index);
}

QRect primaryScreenPixels()
{
    return screenPixels(0);
}

void setMonitorSource(MonitorSource source)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_source = std::move(source);
    // The kept answer came from the previous source and must not be given out for the new one.
    s_sourceAnswered = false;
}

void setOverride(const QRect &geometry)
{
    setScreensOverride({geometry});
}

void setScreensOverride(const QVector<QRect> &screens)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // An empty s_override means "no override", so a list without a usable primary is stored as
    // empty.
    if (screens.isEmpty() || screens.first().isEmpty()) {
        s_override.clear();
    } else {
        s_override = screens;
    }
}

void clearOverride()
{
    setScreensOverride({});
}

} // namespace ScreenMetrics

// Returns null before the application exists. The application owns the object as its parent; the
// QPointer turns null when it is deleted, so no dangling pointer is handed out.
ScreenChanges *ScreenChanges::instance()
{
    static QPointer<ScreenChanges> s_instance;
    if (!s_instance && qApp) {
        s_instance = new ScreenChanges;
    }
    return s_instance;
}

ScreenChanges::ScreenChanges() : QObject(qApp)
{
    auto *application = qobject_cast<QGuiApplication *>(qApp);
    // A plain QCoreApplication has no screens: the object exists but stays silent.
    if (!application) {
        return;
    }
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // A screen added later needs its own connections, or its changes of size and scale would
        // go unheard.
        follow(screen);
        announce();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &ScreenChanges::announce);
    connect(application, &QGuiApplication::primaryScreenChanged, this, &ScreenChanges::announce);
    for (QScreen *screen : QGuiApplication::screens()) {
        follow(screen);
    }
}

void ScreenChanges::follow(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::announce);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenChanges::announce);
}

void ScreenChanges::announce()
{
    // The display layer's monitors changed with Qt's screens.
    forgetSourceAnswer();
    // One timer serves a whole burst of signals; it fires once control is back in the event loop.
    if (m_pending) {
        return;
    }
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the signal, so a change made by a slot starts a round of its own.
        m_pending = false;
        // A query since the first signal may have kept monitors from the middle of the change.
        forgetSourceAnswer();
        emit changed();
    });
}
