// The answer envelope: the readings the callers rely on, and outside bytes that never throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/tests/SdkTestSupport.h"

using VornSpace::VornNetworkBean;

TEST(SdkNetworkBean, ReadsTheEnvelopeOrGivesTheParseErrorBean) {
    struct Row {
        std::string text;
        int32_t status;
        std::string msg;
        std::string data;  // the JSON text of Data
    };
    const std::string failed = VornNetworkBean::PARSE_ERROR_MSG;
    // A missing "data" member fails the answer, but one that is present and not an object only
    // reads as null. A numeric "msg" turns into text, while a null one fails.
    const std::vector<Row> rows = {
        {R"({"status":"1","msg":"ok","data":{}})", 1, "ok", "{}"},
        {R"({"status":1,"msg":"ok"})", 0, failed, "{}"},
        {R"({"status":1,"msg":"ok","data":[1,2]})", 1, "ok", "null"},
        {"not json", 0, failed, "{}"},
        {R"({"status":1,"msg":"m","data":{"a":{"b":[1]}}})", 1, "m", R"({"a":{"b":[1]}})"},
        {R"({"status":" -2 ","msg":5,"data":null})", -2, "5", "null"},
        {R"({"status":1.0,"msg":"","data":"x"})", 1, "", "null"},
        {R"({"msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":null,"msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":1,"msg":null,"data":{}})", 0, failed, "{}"},
        {R"({"status":1.5,"msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":"1x","msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":true,"msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":2147483648,"msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":-2147483648,"msg":"m","data":{}})", INT32_MIN, "m", "{}"},
        {R"({"status":1e400,"msg":"m","data":{}})", 0, failed, "{}"},
        {R"({"status":123456789012345678901234567890,"msg":"m","data":{}})", 0, failed, "{}"},
        {"[1,2]", 0, failed, "{}"},
        {"\"text\"", 0, failed, "{}"},
        {"", 0, failed, "{}"},
        {"{\"status\":1,\"msg\":\"\xff\xfe\",\"data\":{}}", 0, failed, "{}"},
        {std::string(100000, '[') + std::string(100000, ']'), 0, failed, "{}"},
        {R"({"status":1,"msg":"","data":)" + std::string(60, '[') + std::string(60, ']') + "}", 1, "", "null"},
    };
    for (const auto& r : rows) {
        // Cut to 80 characters, since one row is 200000 brackets long.
        SCOPED_TRACE(r.text.substr(0, 80));
        // A fresh capture for each row, so the line count below belongs to this parse alone.
        VornTest::LogCapture log;
        VornNetworkBean bean = VornNetworkBean::Parse(r.text);
        EXPECT_EQ(bean.GetStatus(), r.status);
        EXPECT_EQ(bean.GetMsg(), r.msg);
        EXPECT_EQ(bean.GetData().dump(), r.data);
        EXPECT_EQ(bean.IsSuccess(), r.status == 1);
        EXPECT_EQ(log.Lines().size(), r.msg == failed ? 1u : 0u) << "one error line for an unreadable answer";
    }

    // The reason is logged, never the answer's bytes (a cut-off answer may hold a secret).
    VornTest::LogCapture log;
    // The marker sits inside a cut-off member here and is the entire text in the next call, so it
    // would show whether a log line quoted the start or the end of the input.
    VornNetworkBean::Parse(R"({"status":1,"data":{"vorn_token":"planted9c")");
    VornNetworkBean::Parse("planted9c");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].channel, VornSpace::EngineLog::Channel::Error);
    EXPECT_FALSE(log.Contains("planted9c")) << log.All();
}
