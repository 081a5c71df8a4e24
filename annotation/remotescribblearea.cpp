/*
 * Collects freehand strokes and erasures from several sources, paints them and lets them be
 * undone. A press starts a path in the source's record, moves append smoothed curves through
 * extendStroke, and a pen release files the path in m_undoList. Pen segments go to m_liveImage at
 * once and the whole stroke to m_committedImage on release, while erasing works on
 * m_committedImage directly. paintEvent shows the image that m_showCommitted picks and, when that
 * is the committed one, copies it over the live one, so the next stroke starts on top of the
 * finished ink.
 */
#include "annotation/remotescribblearea.h"

#include "annotation/annotationresources.h"
#include "annotation/drawsuspendball.h"
#include "annotation/pencolorpreset.h"
#include "core/screenmetrics.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace
{

// Cleared and erased pixels: black at alpha 1, so the overlay still takes
// the pointer there.
constexpr QRgb kClearPixel = 0x01000000;
// Must stay equal to kClearPixel: QColor(0, 0, 0, 1) packs to 0x01000000, so erased pixels match
// untouched ones. isEraserColor also tells erase entries from pen entries by this value when undo
// and redo choose how to compose.
const QColor kEraserColor(0, 0, 0, 1);
constexpr int kEraserWidth = 30;
constexpr int kEraserClosingWidth = 20;
constexpr int kGrowMargin = 128;
// A move adds a curve only once its midpoint lies further than this from the
// last point, in x or in y.
constexpr int kSmoothingStep = 2;
const QString kLocalSource = QStringLiteral("localhost");

// The pen-tip images in the order of the pen colour table.
const char *const kCursorNames[PenColorPreset::kCount] = {"white", "blue", "yellow",     "green",
                                                          "black", "red",  "light blue", "purple"};

// Halves go up, toward positive infinity.
int roundHalfUp(qreal value)
{
    return int(std::floor(value + 0.5));
}

QPoint rounded(const QPointF &point)
{
    return {roundHalfUp(point.x()), roundHalfUp(point.y())};
}

QRect rounded(const QRectF &rect)
{
    return {roundHalfUp(rect.x()), roundHalfUp(rect.y()), roundHalfUp(rect.width()),
            roundHalfUp(rect.height())};
}

QPoint midpoint(const QPoint &p, const QPoint &l)
{
    // Dividing by 2.0 keeps the half for the rounding: 100 and 105 give 102.5 and so 103, while
    // 100 and 95 give 97.5 and so 98.
    return rounded(QPointF((p.x() + l.x()) / 2.0, (p.y() + l.y()) / 2.0));
}

// The smallest rectangle holding every point, grown by `margin` on each side.
QRect spanned(std::initializer_list<QPoint> points, int margin)
{
    // The first point is read before the loop, so the list must not be empty.
    int left = points.begin()->x();
    int right = left;
    int top = points.begin()->y();
    int bottom = top;
    for (const QPoint &point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    // Both corners are inclusive, so a single point still gives a 1 x 1 rectangle. Points (10, 10)
    // and (14, 12) with margin 3 span (7, 7) to (17, 15), which is 11 x 9 pixels.
    return QRect(QPoint(left, top), QPoint(right, bottom))
        .adjusted(-margin, -margin, margin, margin);
}

QPen strokePen(const QColor &color, int width)
{
    // Moves paint a stroke piece by piece in separate calls; the round caps overlap at the joints,
    // so no notch shows between two pieces.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

bool isEraserColor(const QColor &color)
{
    return color.rgba() == kEraserColor.rgba();
}

// An antialiased stroke painter on `image`; false (nothing to paint on)
// before the canvas first got its size.
bool beginStroke(QPainter &painter, QImage &image, bool sourceMode)
{
    // The null test comes first because QPainter::begin fails on a null image with a warning. On
    // false the callers skip the drawing and end(), but still update their paths and lists.
    if (image.isNull() || !painter.begin(&image)) {
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (sourceMode) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    return true;
}

// A pointer from a square image of `side` pixels at the given hot spot; the
// platform's default pointer when the image is missing.
void setImageCursor(QWidget *widget, const QString &path, int side, const QPoint &hotSpot)
{
    const QPixmap image(path);
    if (image.isNull()) {
        widget->unsetCursor();
        return;
    }
    widget->setCursor(QCursor(image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation),
                              hotSpot.x(), hotSpot.y()));
}

} // namespace

RemoteScribbleArea::RemoteScribbleArea(QWidget *parent) : QWidget(parent)
{
    initAnnotationResources();
    setAttribute(Qt::WA_StaticContents);
    penWidth = 5;
    m_penColor = QColor(255, 0, 0, 255);
    // This table must be filled before clearImage below, which reaches updateCursorIcon through
    // initView. The key from name() leaves out alpha, so a translucent pen finds the same image as
    // an opaque one.
    for (int id = 0; id < PenColorPreset::kCount; ++id) {
        cursorImages.insert(
            PenColorPreset::color(id).name(),
            QStringLiteral(":/res/icon_slices/cursor/%1.png").arg(QLatin1String(kCursorNames[id])));
    }
    // Both images are still null here, so the fills do nothing; resizeEvent gives the images their
    // first size. The call still sets the pointer.
    clearImage();
}

RemoteScribbleArea::~RemoteScribbleArea() = default;

const DrawSourceState *RemoteScribbleArea::source(const QString &ip) const
{
    const auto found = m_sources.constFind(ip);
    return found == m_sources.constEnd() ? nullptr : &found.value();
}

// The reference points into m_sources, so finish with it before another source is added.
DrawSourceState &RemoteScribbleArea::takeSource(const QString &ip)
{
    auto found = m_sources.find(ip);
    if (found == m_sources.end()) {
        // A source that pressed without preparing draws with the local pen.
        DrawSourceState state;
        state.color = m_penColor;
        state.width = penWidth;
        found = m_sources.insert(ip, state);
    }
    return found.value();
}

void RemoteScribbleArea::setPenColor(QColor color)
{
    m_penColor = color;
    updateCursorIcon();
}

// With false, the mouse press and move handlers ignore their events and a release closes the
// overlay. Strokes that come through drawEvent do not look at this flag.
void RemoteScribbleArea::setCanDraw(bool canDraw)
{
    m_canDraw = canDraw;
}

void RemoteScribbleArea::reportLineState()
{
    if (m_redoList.empty()) {
        emit CloseNextLine();
    } else {
        emit OnNextLine();
    }
    if (m_undoList.empty()) {
        emit CloseLastLine();
    } else {
        emit OnLastLine();
    }
}

void RemoteScribbleArea::reportEraserState()
{
    if (m_showCommitted) {
        emit signal_eraserAndLastAndNextOpen();
    } else {
        emit signal_eraserAndLastAndNextClose();
    }
}

void RemoteScribbleArea::DrawPrepare(DrawPen pen, QString ip)
{
    // Unlike takeSource, operator[] makes a blank record and the pen is then overwritten in either
    // case. In mid-stroke the new pen applies to the remaining live segments, and on release to
    // the whole committed path.
    DrawSourceState &state = m_sources[ip];
    state.color = pen.color;
    state.width = pen.width;
}

void RemoteScribbleArea::OnDrawPress(QString &ip, DrawEvent &event)
{
    emit drawEraserToolBar_hide();
    emit drawPenStyleToolBar_hide();
    m_redoList.clear();
    DrawSourceState &state = takeSource(ip);
    // Each press needs a new path object: the undo entry of the previous stroke shares the old
    // one, and reusing it would change that finished stroke.
    state.path = std::make_shared<QPainterPath>(QPointF(event.pos));
    state.last = event.pos;
    state.segment.reset();
    state.moving = true;
    m_showCommitted = false;
}

bool RemoteScribbleArea::extendStroke(DrawSourceState &state, const QPoint &point, QPoint *c,
                                      QPoint *m)
{
    // The path ends at the last curve's end, not at the last input point. Before the first curve
    // both are the press position, so the first curve comes out straight.
    const QPoint start = rounded(state.path->currentPosition());
    state.segment.emplace(QPointF(start));
    const QPoint last = state.last;
    const QPoint end = midpoint(point, last);
    // With the last point at x = 100 and y unchanged, a move to 104 gives midpoint 102 and is held
    // back, while 105 rounds to 103 and draws. Leftward, 95 rounds to 98 and is still held back;
    // 94 gives 97 and draws.
    if (std::abs(end.x() - last.x()) <= kSmoothingStep &&
        std::abs(end.y() - last.y()) <= kSmoothingStep) {
        return false; // small moves add up until the midpoint leaves the step
    }
    // The old input point is the control point and the midpoint the end. Successive curves thus
    // meet at midpoints with a common tangent, which rounds off the corners of the raw input.
    state.path->quadTo(QPointF(last), QPointF(end));
    state.segment->quadTo(QPointF(last), QPointF(end));
    state.last = point;
    *c = start;
    *m = end;
    return true;
}

void RemoteScribbleArea::OnDrawMove(QString &ip, DrawEvent &event, bool &retflag)
{
    retflag = true;
    const auto found = m_sources.find(ip);
    if (found == m_sources.end()) {
        return;
    }
    DrawSourceState &state = found.value();
    state.moving = true;
    if (!state.path) {
        return;
    }
    retflag = false;
    QPoint c;
    QPoint m;
    if (!extendStroke(state, event.pos, &c, &m)) {
        return;
    }
    QPainter painter;
    // Source mode replaces pixels instead of blending, so a translucent pen does not grow darker
    // where the caps of successive segments overlap.
    if (beginStroke(painter, m_liveImage, true)) {
        painter.setPen(strokePen(state.color, state.width));
        painter.drawPath(*state.segment);
        painter.end();
    }
    update(spanned({c, event.pos, m}, std::max(state.width + 1, 3)));
}

void RemoteScribbleArea::OnDrawUp(QString &ip, DrawEvent &event, bool &retflag)
{
    retflag = true;
    const auto found = m_sources.find(ip);
    if (found == m_sources.end() || !found.value().path) {
        return;
    }
    retflag = false;
    DrawSourceState &state = found.value();
    // Smoothing leaves the path short of the pointer, so a straight line from its end closes the
    // gap to the release point.
    const QPoint c = rounded(state.path->currentPosition());
    state.path->lineTo(QPointF(event.pos));
    QPainter painter;
    if (beginStroke(painter, m_liveImage, true)) {
        painter.setPen(strokePen(state.color, state.width));
        painter.drawLine(c, event.pos);
        painter.end();
    }
    const int h = state.width / 2 + 1;
    update(spanned({c, event.pos}, h));
    const QRect bounds = rounded(state.path->boundingRect()).adjusted(-h, -h, h, h);
    m_undoList.push_back(PathInfo{state.path, state.color, state.width});
    update(bounds);
    state.moving = false;
    reportLineState();

    // The whole path is blended in one pass, so a translucent stroke lets earlier ink show through
    // without dark joints. The painter can begin again only because it was ended above.
    if (beginStroke(painter, m_committedImage, false)) {
        drawEntry(painter, m_undoList.back());
        painter.end();
    }
    // While another source is in mid-stroke its ink exists only in the live image, so switching to
    // the committed image now would make that stroke vanish until its own release.
    const bool someoneDraws = std::any_of(m_sources.cbegin(), m_sources.cend(),
                                          [](const DrawSourceState &s) { return s.moving; });
    if (!someoneDraws) {
        m_showCommitted = true;
    }
    update();
}

void RemoteScribbleArea::OnEraserPress(QString &ip, DrawEvent &event)
{
    m_redoList.clear();
    DrawSourceState &state = takeSource(ip);
    state.path = std::make_shared<QPainterPath>(QPointF(event.pos));
    state.last = event.pos;
    state.segment.reset();
}

void RemoteScribbleArea::OnEraserMove(QString &ip, DrawEvent &event)
{
    const auto found = m_sources.find(ip);
    if (found == m_sources.end() || !found.value().path) {
        return;
    }
    QPoint c;
    QPoint m;
    DrawSourceState &state = found.value();
    if (!extendStroke(state, event.pos, &c, &m)) {
        return;
    }
    QPainter painter;
    // Source mode is what makes erasing work: blending black at alpha 1 over ink would leave it
    // almost unchanged.
    if (beginStroke(painter, m_committedImage, true)) {
        painter.setPen(strokePen(kEraserColor, kEraserWidth));
        painter.drawPath(*state.segment);
        painter.end();
    }
    update();
}

void RemoteScribbleArea::OnEraserUp(QString &ip, DrawEvent &event)
{
    const auto found = m_sources.find(ip);
    if (found == m_sources.end() || !found.value().path) {
        return;
    }
    DrawSourceState &state = found.value();
    const QPoint c = rounded(state.path->currentPosition());
    state.path->lineTo(QPointF(event.pos));
    // Without erasing by mouse (another source) the closing segment is drawn
    // with the moves' pen and no entry is filed.
    QPen pen = strokePen(kEraserColor, kEraserWidth);
    if (m_eraseByMouse) {
        pen.setWidth(kEraserClosingWidth);
        m_undoList.push_back(PathInfo{state.path, kEraserColor, kEraserWidth});
    }
    reportLineState();
    QPainter painter;
    if (beginStroke(painter, m_committedImage, true)) {
        painter.setPen(pen);
        painter.drawLine(c, event.pos);
        painter.end();
    }
    // Grown by the eraser's half width too: the source's pen is often much
    // thinner, and the erased edge would stay on the screen.
    const int grow = std::max(state.width / 2 + 1, pen.width() / 2 + 1);
    update(spanned({c, event.pos}, grow));
    update(rounded(state.path->boundingRect()).adjusted(-grow, -grow, grow, grow));
}

void RemoteScribbleArea::drawEvent(DrawEvent event, QString ip)
{
    // The handlers emit signals while this non-recursive mutex is held, so a directly connected
    // slot must not call drawEvent again, or it would deadlock.
    QMutexLocker lock(&eventMutex);
    bool retflag = true;
    switch (event.type) {
    case DrawPress:
        OnDrawPress(ip, event);
        break;
    case DrawRelease:
        OnDrawUp(ip, event, retflag);
        break;
    case DrawMove:
        OnDrawMove(ip, event, retflag);
        break;
    case EraserPress:
        OnEraserPress(ip, event);
        break;
    case EraserRelease:
        OnEraserUp(ip, event);
        break;
    case EraserMove:
        OnEraserMove(ip, event);
        break;
    default:
        break;
    }
}

void RemoteScribbleArea::drawEntry(QPainter &painter, const PathInfo &entry) const
{
    painter.setPen(strokePen(entry.color, entry.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(*entry.path);
}

void RemoteScribbleArea::deleteLastLine()
{
    // Strokes cannot be lifted out of the pixels, so the image is emptied and the remaining
    // entries are replayed oldest first. With three strokes, the third moves to the redo list and
    // the first two are redrawn.
    m_committedImage = m_committedImage.convertToFormat(QImage::Format_ARGB32);
    m_committedImage.fill(kClearPixel);
    if (!m_undoList.empty()) {
        m_redoList.push_back(m_undoList.back());
        m_undoList.pop_back();
    }
    QPainter painter;
    if (beginStroke(painter, m_committedImage, false)) {
        // From the first erase on, everything replaces what lies beneath.
        for (const PathInfo &entry : m_undoList) {
            if (isEraserColor(entry.color)) {
                painter.setCompositionMode(QPainter::CompositionMode_Source);
            }
            drawEntry(painter, entry);
        }
        painter.end();
    }
    reportLineState();
    repaint();
}

void RemoteScribbleArea::AddNextLine()
{
    if (!m_redoList.empty()) {
        // A copy, because pop_back below destroys the element before it is pushed onto the undo
        // list.
        const PathInfo entry = m_redoList.back();
        QPainter painter;
        if (beginStroke(painter, m_committedImage, isEraserColor(entry.color))) {
            drawEntry(painter, entry);
            painter.end();
        }
        m_redoList.pop_back();
        m_undoList.push_back(entry);
    }
    reportLineState();
    repaint();
}

void RemoteScribbleArea::clearImage()
{
    emit cleanEraserHidden();
    // The pixel fill writes the raw value, so the image must be ARGB32 for 0x01000000 to mean
    // black at alpha 1.
    m_liveImage = m_liveImage.convertToFormat(QImage::Format_ARGB32);
    m_liveImage.fill(kClearPixel);
    m_committedImage = QImage(m_liveImage.size(), QImage::Format_ARGB32);
    m_committedImage.fill(kClearPixel);
    m_undoList.clear();
    m_redoList.clear();
    reportLineState();
    m_eraseByMouse = false;
    initView();
    repaint();
}

// Ink already in the images stays visible, but the next deleteLastLine rebuilds from the emptied
// list and drops it.
void RemoteScribbleArea::deletePathInfo(bool isClose)
{
    Q_UNUSED(isClose)
    m_undoList.clear();
    m_redoList.clear();
}

void RemoteScribbleArea::SetCanEraserByMouse(bool can)
{
    m_eraseByMouse = can;
    initView();
}

void RemoteScribbleArea::initView()
{
    if (m_eraseByMouse) {
        // Multiplying before dividing keeps the integer result close: a 2560-pixel screen gives a
        // side of 53 and a hot spot at (26, 40).
        const int w = ScreenMetrics::primaryScreenGeometry().width();
        setImageCursor(this, QStringLiteral(":/res/icon_slices/erser.png"), w * 40 / 1920,
                       QPoint(w * 20 / 1920, w * 30 / 1920));
        emit signalCursor(true);
    } else {
        updateCursorIcon();
        emit signalCursor(false);
    }
}

void RemoteScribbleArea::updateCursorIcon()
{
    const int w = ScreenMetrics::primaryScreenGeometry().width();
    // A colour missing from the table yields an empty path, and setImageCursor then falls back to
    // the default pointer.
    setImageCursor(this, cursorImages.value(m_penColor.name()), w * 32 / 1920,
                   QPoint(w * 5 / 1920, w * 25 / 1920));
}

void RemoteScribbleArea::uninitCursor()
{
    unsetCursor();
}

void RemoteScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_canDraw) {
        return;
    }
    // Copies the current pen into the record at each press, so a change of penWidth or colour
    // during a stroke waits for the next one.
    DrawPrepare(DrawPen{m_penColor, penWidth}, kLocalSource);
    QString ip = kLocalSource;
    DrawEvent drawEvent{m_eraseByMouse ? EraserPress : DrawPress, event->pos()};
    if (m_eraseByMouse) {
        OnEraserPress(ip, drawEvent);
    } else {
        OnDrawPress(ip, drawEvent);
    }
}

void RemoteScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports the held buttons in buttons(), not button(). The exact comparison also
    // skips moves while a second button is down.
    if (event->buttons() != Qt::LeftButton || !m_canDraw) {
        return;
    }
    QString ip = kLocalSource;
    DrawEvent drawEvent{m_eraseByMouse ? EraserMove : DrawMove, event->pos()};
    if (m_eraseByMouse) {
        OnEraserMove(ip, drawEvent);
    } else {
        bool retflag = true;
        OnDrawMove(ip, drawEvent, retflag);
    }
}

void RemoteScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_canDraw) {
        // Without tools the first release closes the overlay.
        clearImage();
        emit signalHideDrawWindow();
        DrawSuspendBall::instance()->setBallVisible(true);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QString ip = kLocalSource;
    DrawEvent drawEvent{m_eraseByMouse ? EraserRelease : DrawRelease, event->pos()};
    if (m_eraseByMouse) {
        OnEraserUp(ip, drawEvent);
    } else {
        bool retflag = true;
        OnDrawUp(ip, drawEvent, retflag);
    }
}

void RemoteScribbleArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (m_showCommitted) {
        // The same rectangle serves as target and source, so image pixels map one to one onto the
        // widget and the extra margin stays unseen.
        painter.drawImage(dirty, m_committedImage, dirty);
        // QImage shares its data, so this is cheap until one of the two images is next painted on
        // and detaches.
        m_liveImage = m_committedImage;
    } else {
        painter.drawImage(dirty, m_liveImage, dirty);
    }
}

void RemoteScribbleArea::growImage(QImage &image, const QSize &canvasSize)
{
    // Neither side ever shrinks, so ink outside a reduced canvas survives. A 1920 x 1080 canvas
    // gets 2048 x 1208, and widening it to 2000 then needs no new image.
    QImage grown(std::max(canvasSize.width() + kGrowMargin, image.width()),
                 std::max(canvasSize.height() + kGrowMargin, image.height()),
                 QImage::Format_ARGB32);
    grown.fill(kClearPixel);
    if (!image.isNull()) {
        QPainter painter(&grown);
        // A copy, not a blend: empty pixels stay at alpha 1 and translucent
        // ink keeps its alpha.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), image);
    }
    image = std::move(grown);
}

void RemoteScribbleArea::resizeEvent(QResizeEvent *event)
{
    if (width() > m_liveImage.width() || height() > m_liveImage.height()) {
        growImage(m_liveImage, size());
        update();
    }
    if (width() > m_committedImage.width() || height() > m_committedImage.height()) {
        growImage(m_committedImage, size());
        update();
    }
    QWidget::resizeEvent(event);
}
