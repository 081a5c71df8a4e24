/*
 * Follows pictures from the choice of a video output device to the bytes written to it, through
 * the camera exports, CameraManager and the preview hub. Most tests put FakeVideoOutputDevices in
 * place of the system's devices and read back what was opened, which formats were set and which
 * pictures arrived; the two VideoOutputLayer tests use the real layer, one of them on a made-up
 * folder tree. CameraManager and the captured log are shared by the whole process, so the fixture
 * closes the manager after a test, and log checks either clear the log first or compare counts
 * before and after.
 */
#include "receiverview/cameraexports.h"
#include "receiverview/cameramanager.h"
#include "receiverview/videopreview.h"
#include "receiverview/videopreviewserver.h"
#include "tests/receiverview/h264fixture.h"
#include "tests/receiverview/returnhubtesthelpers.h"
#include "tests/receiverview/returnvideotesthelpers.h"
#include "tests/support/fakevideooutputdevices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Planar 4:2:0 has one full luma plane and two chroma planes of a quarter each: 921600 + 2 *
// 230400 = 1382400 bytes.
constexpr int kYuvBytes = 1280 * 720 * 3 / 2;

// Installs the capture on the first call and returns the same one afterwards, so lines pile up
// from test to test until somebody clears them. The level is lowered to Debug first, so that lines
// of that level are captured too.
std::shared_ptr<CapturedLog> log()
{
    static const std::shared_ptr<CapturedLog> captured = [] {
        LogHub::instance()->setLoggingLevel(LogLevel::Debug);
        return CapturedLog::install();
    }();
    return captured;
}

// What the camera's exports said since the last clear: the messages of the
// lines above Debug.
QStringList said()
{
    // Cuts the three leading fields of a line; the run of spaces after the first one may have any
    // length.
    static const QRegularExpression prefix(QStringLiteral("^\\S+\\s+\\S+ \\S+ "));
    QStringList texts;
    // Taken by value because remove() edits the string in place. The level is tested first, as it
    // stands at the start of the line and goes away with the prefix.
    for (QString line : log()->lines()) {
        if (!line.startsWith(QLatin1String("DEBUG")) && !line.startsWith(QLatin1String("TRACE"))) {
            texts << line.remove(prefix).trimmed();
        }
    }
    return texts;
}

// Describes a device that accepts output unless told otherwise; passing false makes a capture-only
// node.
VideoDeviceInfo device(const char *path, const char *name, bool output = true)
{
    return VideoDeviceInfo{QString::fromLatin1(path), QString::fromUtf8(name), output};
}

// Black here means luma 0 and both chroma planes at the neutral 128. A luma of 16, the black of
// limited-range video, would not pass, nor would a picture of another size.
bool isBlack(const QByteArray &picture)
{
    if (picture.size() != kYuvBytes) {
        return false;
    }
    const QByteArray luma(1280 * 720, '\0');
    const QByteArray chroma(kYuvBytes - luma.size(), char(128));
    return picture.left(luma.size()) == luma && picture.mid(luma.size()) == chroma;
}

class VirtualCamera : public ::testing::Test
{
protected:
    void SetUp() override { log(); }
    // Runs before the devices member is destroyed. The order matters because closing an open
    // camera still writes a black picture, and the fake has to be there to take it.
    void TearDown() override { CameraManager::instance().close(); }
    FakeVideoOutputDevices devices;
};

// A row of the choice table. The result is 0 when a device was bound, -2 when devices were listed
// but none could be bound, and -1 when there were none. The opened list holds attempts, so a
// device that refused to open is in it as well.
struct ChoiceCase {
    const char *name;
    std::vector<VideoDeviceInfo> listed;
    QStringList unopenable;
    QStringList formatRefused;
    int result;
    QStringList opened;
};

// VirtualCamera already derives from testing::Test, so the parameter comes in by
// WithParamInterface; TestWithParam would bring a second Test base.
class CameraChoice : public VirtualCamera, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(CameraChoice, BindsTheFirstOutputDeviceWithTheLabel)
{
    // Counts are taken before open() because earlier cases have left the same lines in the shared
    // log; each branch below then asks for exactly one more.
    const auto lines = [](const char *part) { return log()->count(QString::fromLatin1(part)); };
    const int successes = lines("choose camera success!!!");
    const int chooseFailures = lines("Camera choose device failed");
    const int initFailures = lines("Camera init failed");
    devices.setDevices(GetParam().listed);
    devices.setUnopenable(GetParam().unopenable);
    devices.setFormatRefused(GetParam().formatRefused);
    EXPECT_EQ(CameraManager::instance().open(), GetParam().result);
    EXPECT_EQ(devices.opened(), GetParam().opened);
    EXPECT_EQ(CameraManager::instance().isOpened(), GetParam().result == 0);
    if (GetParam().result == 0) {
        // An assertion rather than an expectation, since first() on an empty list is not allowed.
        ASSERT_EQ(devices.formats().size(), 1);
        const FakeVideoOutputDevices::Format format = devices.formats().first();
        EXPECT_EQ(format.format, VideoOutputFormat::Yuv420Planar);
        EXPECT_EQ(QSize(format.width, format.height), QSize(1280, 720));
        EXPECT_EQ(lines("choose camera success!!!"), successes + 1);
    } else if (GetParam().result == -2) {
        EXPECT_EQ(lines("Camera choose device failed"), chooseFailures + 1);
    } else {
        EXPECT_EQ(lines("Camera init failed"), initFailures + 1);
    }
}

// The label may stand anywhere in the name but must match in case. A node that takes no output is
// passed over without being opened, so the third device is bound in that case. The first match is
// final: if it fails to open or refuses the format, the second device with the same label is not
// tried and the result is -2.
INSTANTIATE_TEST_SUITE_P(
    Devices, CameraChoice,
    ::testing::Values(
        ChoiceCase{
            "Labelled", {device("/dev/video0", "Deva Roduzov Camera")}, {}, {}, 0, {"/dev/video0"}},
        ChoiceCase{"LabelOnlyInLowerCase", {device("/dev/video0", "deva roduzov")}, {}, {}, -2, {}},
        ChoiceCase{"CaptureOnlyNodeIsPassedOver",
                   {device("/dev/video0", "Deva Roduzov", false), device("/dev/video1", "webcam"),
                    device("/dev/video2", "x Deva Roduzov")},
                   {},
                   {},
                   0,
                   {"/dev/video2"}},
        ChoiceCase{"FirstMatchFailsToOpenSecondNotTried",
                   {device("/dev/video3", "Deva Roduzov"), device("/dev/video4", "Deva Roduzov")},
                   {"/dev/video3"},
                   {},
                   -2,
                   {"/dev/video3"}},
        ChoiceCase{"FirstMatchRefusesTheFormat",
                   {device("/dev/video3", "Deva Roduzov"), device("/dev/video4", "Deva Roduzov")},
                   {},
                   {"/dev/video3"},
                   -2,
                   {"/dev/video3"}},
        ChoiceCase{"NoDevice", {}, {}, {}, -1, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VirtualCamera, NoVideoDeviceClassFailsInitWithItsLine)
{
    // The second argument makes the listing itself fail, unlike an empty list. The device count is
    // then -1 and not 0.
    devices.setDevices({}, false);
    log()->clear();
    EXPECT_EQ(CameraInit(), -1);
    EXPECT_EQ(said(), QStringList{QStringLiteral("EnumerateDevicePaths failed!!!")});
    EXPECT_EQ(GetNumDevices(), -1);
    EXPECT_EQ(CameraManager::instance().open(), -1);
}

TEST_F(VirtualCamera, PicturesOfAnotherSizeAreRefusedWithTheExactLine)
{
    devices.setDevices({device("/dev/video0", "Deva Roduzov")});
    log()->clear();
    ASSERT_EQ(CameraInit(), 0);
    ASSERT_EQ(SetDevice("/dev/video0"), 1);
    // Three bytes per pixel, so a row is 1920*3 = 5760 bytes, the stride passed below.
    const std::vector<char> picture(1920 * 1080 * 3);
    // The size is checked before anything is written: the call returns -2, logs both sizes, and
    // the fake has received no picture.
    EXPECT_EQ(SetBuffer(picture.data(), 5760, 1920, 1080, 1), -2);
    EXPECT_EQ(
        said(),
        (QStringList{QStringLiteral("EnumerateDevices index 1"), QStringLiteral("Init success!!!"),
                     QStringLiteral("SetBuffer width is error 1920x1080(1280x720)")}));
    EXPECT_TRUE(devices.pictures().isEmpty());
    DestroyDevice();
    log()->clear();
    // This picture has the right size, so the -1 comes from the missing active device alone. The
    // buffer is large enough, as 3840*720 is less than what it holds.
    EXPECT_EQ(SetBuffer(picture.data(), 3840, 1280, 720, 1), -1);
    CameraUnInit();
    EXPECT_EQ(said(), QStringList{QStringLiteral("setbuffer error activeDevice null")});
}

TEST_F(VirtualCamera, RgbPicturesSwitchTheFormatAndTakeTheirRowsAtTheStride)
{
    devices.setDevices({device("/dev/video0", "Deva Roduzov")});
    ASSERT_EQ(CameraInit(), 0);
    ASSERT_EQ(SetDevice("/dev/video0"), 1);
    // A row of 1280 pixels takes 3840 bytes, so 160 bytes of padding follow it. They keep the '#'
    // fill and would show up in the output if the rows were copied as one block.
    const int stride = 4000;
    std::vector<char> picture(size_t(stride) * 720, '#');
    for (int row = 0; row < 720; ++row) {
        // Each row gets its own letter, repeating after 26 rows, so a shifted or wrongly spaced
        // row can be recognised.
        std::memset(picture.data() + row * stride, char('a' + row % 26), 3840);
    }
    EXPECT_EQ(SetBuffer(picture.data(), stride, 1280, 720, 0), 1);
    // The second picture has the format already set by the first, so it must not set it again.
    EXPECT_EQ(SetBuffer(picture.data(), stride, 1280, 720, 0), 1);
    CameraUnInit();
    const QList<FakeVideoOutputDevices::Format> formats = devices.formats();
    ASSERT_EQ(formats.size(), 2); // set at binding, then once at the change
    EXPECT_EQ(formats[1].format, VideoOutputFormat::Bgr24);
    ASSERT_EQ(devices.pictures().size(), 2);
    const QByteArray written = devices.pictures().last().bytes;
    ASSERT_EQ(written.size(), 1280 * 720 * 3);
    // Row 27 of the packed output starts at 3840*27, and 27 % 26 = 1 makes its letter 'b'. Rows
    // read at the wrong stride would mix letters here.
    EXPECT_EQ(written.mid(3840 * 27, 3840), QByteArray(3840, 'b'));
    EXPECT_FALSE(written.contains('#')) << "the bytes between the rows stay behind";
}

TEST_F(VirtualCamera, CloseLeavesOneBlackPictureThenReleasesAndPushesNothingWhenClosed)
{
    devices.setDevices({device("/dev/video0", "Deva Roduzov")});
    CameraManager &camera = CameraManager::instance();
    // Closing a camera that was never opened succeeds and writes no black picture.
    EXPECT_EQ(camera.close(), 0);
    EXPECT_TRUE(devices.pictures().isEmpty());
    const int opened = log()->count(QStringLiteral("Camera is opened"));
    ASSERT_EQ(camera.open(), 0);
    // Opening twice succeeds and leaves only a log line; the device keeps its one opening.
    EXPECT_EQ(camera.open(), 0);
    EXPECT_EQ(log()->count(QStringLiteral("Camera is opened")), opened + 1);
    EXPECT_EQ(devices.opened().size(), 1) << "the second open touches no device";

    EXPECT_EQ(camera.close(), 0);
    ASSERT_EQ(devices.pictures().size(), 1);
    EXPECT_TRUE(isBlack(devices.pictures().first().bytes));
    EXPECT_EQ(devices.openSinks(), 0);
    const QByteArray picture(kYuvBytes, char(50));
    // A picture pushed while closed is dropped and still reported as 0, so a caller cannot tell
    // from the result that nothing was shown.
    EXPECT_EQ(camera.setBuffer(picture.constData(), 3840, 1280, 720, 1), 0);
    EXPECT_EQ(camera.close(), 0);
    EXPECT_EQ(devices.pictures().size(), 1);
}

TEST_F(VirtualCamera, RefusedPushIsReportedAsMinusThree)
{
    devices.setDevices({device("/dev/video0", "Deva Roduzov")});
    ASSERT_EQ(CameraManager::instance().open(), 0);
    const int errors = log()->count(QStringLiteral("SetBuffer error"));
    const QByteArray picture(1920 * 1080 * 3, '\0');
    // The same refusal that the export reports as -2 comes out of the manager as -3, with one
    // error line.
    EXPECT_EQ(CameraManager::instance().setBuffer(picture.constData(), 5760, 1920, 1080, 1), -3);
    EXPECT_EQ(log()->count(QStringLiteral("SetBuffer error")), errors + 1);
}

TEST_F(VirtualCamera, DeviceTextsAreCopiedWithinTheirBuffers)
{
    // 5 + 295 = 300 characters, longer than the 256-byte buffer used below.
    const std::string longPath = "/dev/" + std::string(295, 'p');
    devices.setDevices({device("/dev/video0", "Deva Roduzov"), device("", "no path"),
                        device(longPath.c_str(), "long")});
    ASSERT_EQ(CameraInit(), 0);
    ASSERT_EQ(GetNumDevices(), 3);
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    // Valid indexes are 0 to 2 with three devices, so 3 and -1 lie just outside on both sides.
    EXPECT_EQ(GetDevicePath(3, buffer, 256), -1);
    EXPECT_EQ(GetDevicePath(-1, buffer, 256), -1);
    EXPECT_EQ(GetDeviceFriendlyName(3, buffer, 256), -1);
    EXPECT_EQ(GetDevicePath(1, buffer, 256), 1);
    // The call returned 1 although it wrote nothing, so the result alone does not say that the
    // buffer holds a path. The mark also shows that the failed calls before it left the first byte
    // alone.
    EXPECT_EQ(buffer[0], '#') << "an empty path leaves the buffer";
    EXPECT_EQ(GetDevicePath(2, buffer, 256), 1);
    // The copy is cut to 255 characters, which leaves the last byte for the terminating zero.
    EXPECT_EQ(std::string(buffer), longPath.substr(0, 255));
    EXPECT_EQ(GetDeviceFriendlyName(0, buffer, 256), 1);
    EXPECT_STREQ(buffer, "Deva Roduzov");
    // With 5 bytes, four characters and the terminating zero fit.
    EXPECT_EQ(GetDeviceFriendlyName(0, buffer, 5), 1);
    EXPECT_STREQ(buffer, "Deva");
    CameraUnInit();
}

TEST(VideoOutputLayer, ListsNodesInNumberOrderWithTheirLabels)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir folder(root.path());
    // Created out of order on purpose. Sorting by text would put video10 before video2, and vbi0
    // checks that only video nodes are listed.
    for (const char *node : {"video10", "video2", "vbi0", "video1"}) {
        ASSERT_TRUE(folder.mkpath(QStringLiteral("class/%1").arg(QLatin1String(node))));
        QFile name(folder.filePath(QStringLiteral("class/%1/name").arg(QLatin1String(node))));
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        // The label file ends with a newline, as sysfs attributes do, and the listed name must
        // come without it.
        name.write(QByteArray("Label ") + node + "\n");
    }
    ASSERT_TRUE(folder.mkpath(QStringLiteral("dev")));
    // A node that is a plain file answers no capability query.
    QFile plain(folder.filePath(QStringLiteral("dev/video2")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    V4l2VideoOutputDevices layer(folder.filePath(QStringLiteral("class")),
                                 folder.filePath(QStringLiteral("dev")));
    std::vector<VideoDeviceInfo> listed;
    ASSERT_TRUE(layer.listDevices(&listed));
    ASSERT_EQ(listed.size(), 3u);
    const QString dev = folder.filePath(QStringLiteral("dev"));
    EXPECT_EQ(listed[0].path, dev + QStringLiteral("/video1"));
    EXPECT_EQ(listed[1].path, dev + QStringLiteral("/video2"));
    EXPECT_EQ(listed[2].path, dev + QStringLiteral("/video10"));
    EXPECT_EQ(listed[2].name, QStringLiteral("Label video10"));
    // Nodes are listed from the class folder alone; video1 and video10 have no entry under dev.
    // Where the capability query cannot be answered, the device stays in the list but counts as
    // not accepting output.
    for (const VideoDeviceInfo &info : listed) {
        EXPECT_FALSE(info.acceptsOutput) << info.path.toStdString();
    }
    EXPECT_FALSE(layer.open(dev + QStringLiteral("/video1")));

    V4l2VideoOutputDevices missing(folder.filePath(QStringLiteral("none")));
    // The vector still holds the three entries from before, so this also shows that a failed
    // listing empties it.
    EXPECT_FALSE(missing.listDevices(&listed));
    EXPECT_TRUE(listed.empty());
}

// Without a virtual camera device (this machine, CI) the real layer lists
// nothing that the feeder would bind.
TEST(VideoOutputLayer, TheSystemOffersNoVirtualCameraHere)
{
    std::vector<VideoDeviceInfo> listed;
    VideoOutputDevices::instance().listDevices(&listed);
    for (const VideoDeviceInfo &info : listed) {
        if (info.name.contains(QLatin1String(CameraManager::kDeviceLabel)) && info.acceptsOutput) {
            GTEST_SKIP() << "this machine has a virtual camera: " << info.path.toStdString();
        }
    }
    log();
    // Only the sign is checked, because the code depends on the machine: -1 without any video
    // device, -2 with devices that do not fit.
    EXPECT_LT(CameraManager::instance().open(), 0);
    EXPECT_FALSE(CameraManager::instance().isOpened());
}

// Passes the parameter sets before the frames, since an H.264 decoder needs them to read the
// frames. The two kinds tell the hub which stream the data belongs to, and the sender's address is
// the one the view is made ready for.
void feed(VideoPreviewServer *hub, const H264Clip &clip, int setsKind, int frameKind)
{
    hub->onVideoData("127.0.0.9", clip.parameterSets.constData(), clip.parameterSets.size(),
                     setsKind);
    for (const QByteArray &frame : clip.frames) {
        hub->onVideoData("127.0.0.9", frame.constData(), frame.size(), frameKind);
    }
}

int lumaAt(const QByteArray &picture, int x, int y)
{
    // The luma plane comes first, with 1280 bytes per row. Without the cast a value such as 180
    // would be read as -76 where char is signed.
    return uchar(picture.at(y * 1280 + x));
}

TEST_F(VirtualCamera, CameraClipThroughTheHubReachesTheDeviceBetweenBlackBands)
{
    devices.setDevices({device("/dev/video7", "Deva Roduzov")});
    VideoPreviewServer *hub = testHub();
    VideoPreview view;
    // Made ready before the clips are fed, so that the camera is there to take the decoded
    // pictures.
    ASSERT_TRUE(view.setCameraReady(QStringLiteral("127.0.0.9"), true));

    // The 640x480 clip comes under other kinds than the camera clip and must not reach the device.
    // Fitted to 720 rows it would be 960 wide and start at column 160, so the black expected at
    // column 436 would fail.
    feed(hub, makeH264Clip(640, 480, 4, ClipPattern::Step), 256, 257);
    feed(hub, makeH264Clip(720, 1280, 4, ClipPattern::Flat), 512, 513);
    // The pictures arrive some time after feed() returns, so the test waits for four of them.
    ASSERT_TRUE(waitUntil([&] { return devices.pictures().size() >= 4; }));
    for (const FakeVideoOutputDevices::Picture &picture : devices.pictures()) {
        ASSERT_EQ(picture.bytes.size(), kYuvBytes);
        EXPECT_EQ(picture.path, QStringLiteral("/dev/video7"));
        for (int y : {0, 360, 719}) {
            EXPECT_EQ(lumaAt(picture.bytes, 0, y), 0);
            // The 720x1280 clip fitted to 720 rows is 720*720/1280 = 405 columns wide, and (1280 -
            // 405) / 2 = 437.5 columns remain on each side. Column 436 is thus still in the left
            // band and 640 inside the picture.
            EXPECT_EQ(lumaAt(picture.bytes, 436, y), 0);
            // Some tolerance is needed because the grey has gone through lossy coding and scaling.
            EXPECT_NEAR(lumaAt(picture.bytes, 640, y), 180, 6);
            EXPECT_EQ(lumaAt(picture.bytes, 1279, y), 0);
        }
    }

    // Taking the readiness back closes the camera, which leaves a black picture last and releases
    // the device.
    EXPECT_TRUE(view.setCameraReady(QStringLiteral("127.0.0.9"), false));
    const QList<FakeVideoOutputDevices::Picture> pictures = devices.pictures();
    EXPECT_TRUE(isBlack(pictures.last().bytes));
    EXPECT_EQ(devices.openSinks(), 0);
}

} // namespace
