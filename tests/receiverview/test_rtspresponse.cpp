// Responses of the built-in receiver and its leveled logger.

#include "receiverview/airplay/rtspresponse.h"
#include "receiverview/airplay/sessionlogger.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

std::string textOf(const RtspResponse *response)
{
    int length = 0;
    const char *data = rtsp_response_get_data(response, &length);
    return std::string(data, std::size_t(length));
}

TEST(RtspResponse, WithoutBodyEndsWithOneEmptyLine)
{
    const RtspResponsePtr response(rtsp_response_create(200, "OK"));
    ASSERT_EQ(rtsp_response_add_header(response.get(), "CSeq", "3"), 0);
    ASSERT_EQ(
        rtsp_response_add_header(response.get(), "Apple-Jack-Status", "connected; type=analog"), 0);
    ASSERT_EQ(rtsp_response_finish(response.get(), nullptr, 0), 0);
    EXPECT_EQ(textOf(response.get()),
              "RTSP/1.0 200 OK\r\nCSeq: 3\r\nApple-Jack-Status: connected; type=analog\r\n\r\n");
    EXPECT_FALSE(rtsp_response_get_disconnect(response.get()));
}

TEST(RtspResponse, BodyGetsItsContentLength)
{
    const RtspResponsePtr response(rtsp_response_create(200, "OK"));
    rtsp_response_add_header(response.get(), "Content-Type", "text/parameters");
    ASSERT_EQ(rtsp_response_finish(response.get(), "Volume 1.000000", 15), 0);
    EXPECT_EQ(textOf(response.get()), "RTSP/1.0 200 OK\r\nContent-Type: text/parameters\r\n"
                                      "Content-Length: 15\r\n\r\nVolume 1.000000");
}

TEST(RtspResponse, BinaryBodyAndStatusOtherThanOk)
{
    const std::string body("\x00\x01\xff\x00", 4);
    const RtspResponsePtr response(rtsp_response_create(401, "Unauthorized"));
    rtsp_response_set_disconnect(response.get(), 1);
    ASSERT_EQ(rtsp_response_finish(response.get(), body.data(), int(body.size())), 0);
    EXPECT_EQ(textOf(response.get()),
              "RTSP/1.0 401 Unauthorized\r\nContent-Length: 4\r\n\r\n" + body);
    EXPECT_TRUE(rtsp_response_get_disconnect(response.get()));
    // Finished is finished: nothing more is appended.
    EXPECT_EQ(rtsp_response_add_header(response.get(), "CSeq", "1"), -1);
    EXPECT_EQ(rtsp_response_finish(response.get(), nullptr, 0), -1);
}

TEST(RtspResponse, GrowsPastItsFirstBuffer)
{
    const std::string longValue(5000, 'v');
    const std::string body(20000, 'b');
    const RtspResponsePtr response(rtsp_response_create(200, "OK"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(rtsp_response_add_header(response.get(), "X-Long", longValue.c_str()), 0);
    }
    ASSERT_EQ(rtsp_response_finish(response.get(), body.data(), int(body.size())), 0);
    std::string expected = "RTSP/1.0 200 OK\r\n";
    for (int i = 0; i < 3; ++i) {
        expected += "X-Long: " + longValue + "\r\n";
    }
    expected += "Content-Length: 20000\r\n\r\n" + body;
    EXPECT_EQ(textOf(response.get()), expected);
}

struct LoggedLine {
    int level;
    std::string text;
};

void collect(void *context, int level, const char *text)
{
    static_cast<std::vector<LoggedLine> *>(context)->push_back({level, text});
}

TEST(SessionLogger, ThresholdSinkAndLineLimit)
{
    const SessionLoggerPtr logger(session_logger_create());
    session_logger_log(logger.get(), SessionLogError, "before any sink");

    std::vector<LoggedLine> lines;
    session_logger_set_sink(logger.get(), &lines, collect);
    session_logger_log(logger.get(), SessionLogError, "error %d", 3);
    session_logger_log(logger.get(), SessionLogWarning, "warning %s", "w");
    session_logger_log(logger.get(), SessionLogInfo, "info dropped at the first threshold");
    session_logger_set_level(logger.get(), 8);
    session_logger_log(logger.get(), SessionLogDebug, "debug");
    const std::string longText(5000, 'x');
    session_logger_log(logger.get(), SessionLogInfo, "%s", longText.c_str());

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].level, SessionLogError);
    EXPECT_EQ(lines[0].text, "error 3");
    EXPECT_EQ(lines[1].text, "warning w");
    EXPECT_EQ(lines[2].level, SessionLogDebug);
    EXPECT_EQ(lines[3].text, std::string(std::size_t(kSessionLogLineChars), 'x'));

    session_logger_set_sink(logger.get(), nullptr, nullptr);
    session_logger_log(logger.get(), SessionLogError, "after the sink is gone");
    EXPECT_EQ(lines.size(), 4u);
}

} // namespace
