// The select page's Display thumbnail and the live preview under Qt's scaling
// (QT_SCALE_FACTOR=2 on a 5760x2160 screen): each shows the whole of the
// screen a cast reads, as the receiver gets it, at the label's own pixels;
// on the screen whole and split into two RandR monitors, where the cast reads
// the first. Each colour of the cast screen's quarters is looked for in both
// pictures and in the receiver's decoded frame. Pictures under
// artefacts/mainwindow in the build folder.

#include "tests/mainwindow/castingfixture.h"

#include "core/screenmetrics.h"
#include "platform/displaytopology.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"
#include "tests/support/twooutputxserver.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <vector>

namespace
{

QString s_display;

// The screen in the X server's pixels, and the monitors it is split into.
constexpr int kScreenWidth = 5760;
constexpr int kScreenHeight = 2160;
constexpr int kScale = 2;

// The cast screen's quarters, left to right, top to bottom, and the rest of
// the screen.
const QRgb kQuarters[] = {0x2060C0, 0xD08020, 0x20A040, 0xA02090};
constexpr QRgb kElsewhere = 0xE0E020;

// Where each quarter is looked for, as a share of the picture: the main
// window covers the first, at the top left.
struct Sample {
    double x;
    double y;
    int quarter;
};
const Sample kSamples[] = {{0.75, 0.25, 1}, {0.08, 0.93, 2}, {0.75, 0.75, 3}};

struct Layout {
    const char *name;
    std::vector<QRect> monitors; // empty: the screen whole
};

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

class ScaledPreviewTest : public XcbCastingFixture, public ::testing::WithParamInterface<Layout>
{
protected:
    void SetUp() override
    {
        XcbCastingFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        QString error;
        ASSERT_TRUE(TwoOutputXServer::splitIntoMonitors(s_display, GetParam().monitors, &error))
            << error.toStdString();
        // As the program's main does it, and on the real screens, not the
        // window tests' usual 1920x1080.
        DisplayTopology::becomeScreenSource();
        ScreenMetrics::clearOverride();
    }
    void TearDown() override
    {
        colours.clear();
        XcbCastingFixture::TearDown();
        ScreenMetrics::setMonitorSource({});
        QString error;
        TwoOutputXServer::splitIntoMonitors(s_display, {}, &error);
    }

    // The cast screen in the X server's pixels: the first monitor, or the
    // whole screen.
    QRect castScreen() const
    {
        const std::vector<QRect> &monitors = GetParam().monitors;
        return monitors.empty() ? QRect(0, 0, kScreenWidth, kScreenHeight) : monitors.front();
    }
    // Windows of another program in the quarters' colours (and the rest's),
    // under the client's windows, which are shown after them.
    void paintScreen()
    {
        const QRect cast = castScreen();
        const QRect logical(cast.topLeft() / kScale, cast.size() / kScale);
        const int halfWidth = logical.width() / 2;
        const int halfHeight = logical.height() / 2;
        const QRect quarters[] = {
            QRect(logical.left(), logical.top(), halfWidth, halfHeight),
            QRect(logical.left() + halfWidth, logical.top(), halfWidth, halfHeight),
            QRect(logical.left(), logical.top() + halfHeight, halfWidth, halfHeight),
            QRect(logical.left() + halfWidth, logical.top() + halfHeight, halfWidth, halfHeight),
        };
        for (int i = 0; i < 4; ++i) {
            cover(quarters[i], kQuarters[i]);
        }
        const QRect whole(0, 0, kScreenWidth / kScale, kScreenHeight / kScale);
        if (logical.right() < whole.right()) {
            cover(QRect(QPoint(logical.right() + 1, 0), whole.bottomRight()), kElsewhere);
        }
        ASSERT_TRUE(waitUntilExposed(colours));
    }
    void cover(const QRect &rect, QRgb rgb)
    {
        auto widget = std::make_unique<QWidget>();
        widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(rgb));
        widget->setPalette(palette);
        widget->setGeometry(rect);
        passForAnotherProgram(widget->winId());
        widget->show();
        colours.push_back(std::move(widget));
    }
    // Every quarter's colour where it lies in `picture`, as `what` shows it.
    void expectQuarters(const QImage &picture, const char *what)
    {
        ASSERT_FALSE(picture.isNull()) << what;
        for (const Sample &sample : kSamples) {
            const QRgb seen =
                picture.pixel(int(picture.width() * sample.x), int(picture.height() * sample.y));
            EXPECT_TRUE(near(seen, kQuarters[sample.quarter]))
                << what << ": quarter " << sample.quarter << " shows " << std::hex << seen
                << ", wanted " << kQuarters[sample.quarter];
        }
        const QSize shape = castScreen().size();
        EXPECT_NEAR(double(picture.width()) / picture.height(),
                    double(shape.width()) / shape.height(), 0.03)
            << what << ": the cast screen's shape";
    }
    // A label's picture: drawn at the label's own pixels, and what it shows.
    QImage labelPicture(QLabel *label, const char *what)
    {
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), label->devicePixelRatioF())
            << what << ": drawn at the label's own pixels";
        EXPECT_GT(pixmap.width(), label->width())
            << what << ": a picture of " << pixmap.width() << " pixels for a label "
            << label->width() << " wide is blurred up";
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }
    void snapshot(const char *name)
    {
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
        QDir().mkpath(folder);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/scaledpreview_%1_%2.png")
                         .arg(QLatin1String(GetParam().name), QLatin1String(name)));
    }

    std::vector<std::unique_ptr<QWidget>> colours;
};

} // namespace

TEST_P(ScaledPreviewTest, ThumbnailAndLivePreviewShowWhatIsCast)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), double(kScale));
    ASSERT_NO_FATAL_FAILURE(paintScreen());
    ASSERT_NO_FATAL_FAILURE(connectFree());
    EXPECT_TRUE(castScreen().contains(window->frameGeometry().topLeft() * kScale))
        << "the window opens on the cast screen";

    ASSERT_TRUE(openShareCard());
    QLabel *thumbnail = form().label_screenshot;
    ASSERT_TRUE(waitUntil([&] { return !thumbnail->pixmap(Qt::ReturnByValue).isNull(); }))
        << "the Display tab got no picture";
    snapshot("display_tab");
    expectQuarters(labelPicture(thumbnail, "the Display thumbnail"), "the Display thumbnail");

    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    QLabel *preview = window->findChild<QLabel *>(QStringLiteral("mLivePreviewLabel"));
    ASSERT_NE(preview, nullptr);
    const int decoded = session.decodedFrames();
    ASSERT_TRUE(waitUntil([&] {
        return !preview->pixmap(Qt::ReturnByValue).isNull() &&
               session.decodedFrames() > decoded + 2;
    })) << "no live preview, or no frames at the receiver";
    snapshot("live_preview");
    expectQuarters(labelPicture(preview, "the live preview"), "the live preview");
    expectQuarters(session.lastDecodedFrame().convertToFormat(QImage::Format_RGB32),
                   "the receiver's frame");
}

INSTANTIATE_TEST_SUITE_P(
    Scaled, ScaledPreviewTest,
    ::testing::Values(Layout{"WholeScreen", {}},
                      Layout{"SplitMonitors",
                             {QRect(0, 0, 3840, 2160), QRect(3840, 0, 1920, 2160)}}),
    [](const ::testing::TestParamInfo<Layout> &info) { return std::string(info.param.name); });

// Each test in a network namespace of its own, with a private X server made
// inside it, every screen at twice Qt's pixels.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    return TestRunner::runAllOnPrivateX(argc, argv, kScreenWidth, kScreenHeight, &s_display);
}
