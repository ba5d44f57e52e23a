// The WinHTTP range connection against a loopback server in the test process.
#include "net/win_http_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "captured_trace_log.h"
#include "loopback_http_server_win.h"
#include "net/winhttp_error_name.h"
#include "recording_connection_callback.h"
#include "running_under_wine.h"

namespace {

constexpr int32_t kConnNo = 3;
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";

std::string PatternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

ScriptedReply Reply(const std::string& head, const std::string& body, ScriptedReply::End end) {
    ScriptedReply reply;
    reply.head = head;
    reply.body = body;
    reply.end = end;
    return reply;
}

// The server plays the proxy too; the file's host, 127.0.0.2, has no server,
// so only a request through the proxy gets an answer.
std::string BehindProxyUrl(uint16_t port) { return "http://127.0.0.2:" + std::to_string(port) + "/files/a.bin"; }

class WinHttpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(log_.opened());
        ASSERT_TRUE(server_.Start());
        server_.AddFile("/files/a.bin", file_);
        conn_ = CreateHttpConnection(kConnNo);
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override {
        if (conn_) conn_->Destroy();
        server_.Stop();
    }

    // Runs one transfer to its end and returns its result.
    int32_t Transfer(const std::string& url, int32_t start, int32_t length, const char* body = nullptr,
                     uint32_t bodyLength = 0) {
        const size_t before = callback_.Results().size();
        if (!WaitUntilIdle()) return INT32_MIN;
        if (!conn_->DoTransfer(&callback_, url, start, length, body, bodyLength)) return INT32_MIN;
        const std::vector<int32_t> results = callback_.WaitForResults(before + 1);
        return results.size() > before ? results[before] : INT32_MIN;
    }

    // A connection reports a finished response before it releases the
    // request, so it may still be busy for a moment after the callback.
    bool WaitUntilIdle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (conn_->IsBusy()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    const std::string file_ = PatternBytes(30000);
    CapturedTraceLog log_;
    LoopbackHttpServer server_;
    RecordingConnectionCallBack callback_;
    CHttpConnection* conn_ = nullptr;
};

TEST_F(WinHttpConnectionTest, WholeFileSendsNoRangeAndReportsItsSize) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1), 0);

    EXPECT_EQ(callback_.Data(), file_);
    const auto notifies = callback_.Notifies();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].first, CConnectionCallBack::kNotifyTotalSize);
    EXPECT_EQ(notifies[0].second, 30000);
    EXPECT_GT(callback_.SpeedReports(), 0u);
    EXPECT_TRUE(WaitUntilIdle());

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/files/a.bin");
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[0].Header("User-Agent"), kUserAgent);
    EXPECT_FALSE(requests[0].HasHeader("Range"));
    EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
    EXPECT_TRUE(log_.Has("DBG", "[conn3] task finished!"));
}

TEST_F(WinHttpConnectionTest, BlocksCarryTheirPositionAndComeInPiecesOfAtMost10240) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1), 0);

    int32_t expectedPos = 0;
    for (const auto& block : callback_.ReceivedBlocks()) {
        EXPECT_EQ(block.pos, expectedPos);
        EXPECT_LE(block.length, 10240);
        expectedPos += block.length;
    }
    EXPECT_EQ(expectedPos, 30000);
    // The last block is the empty one that marks the end of the response.
    ASSERT_FALSE(callback_.ReceivedBlocks().empty());
    EXPECT_EQ(callback_.ReceivedBlocks().back().length, 0);
}

TEST_F(WinHttpConnectionTest, DefiniteRangeSendsRangeHeaderAndReportsTheTotalSize) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 1000), 0);

    EXPECT_EQ(callback_.Data(), file_.substr(0, 1000));
    // The total of the Content-Range, so that a server with another size is found.
    EXPECT_EQ(callback_.Notifies(), (std::vector<std::pair<int32_t, int32_t>>{{0, 30000}}));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-999");
}

TEST_F(WinHttpConnectionTest, RangeInsideTheFileIsReportedAtItsAbsolutePosition) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 4096, 20480), 0);

    EXPECT_EQ(callback_.Data(), file_.substr(4096, 20480));
    ASSERT_FALSE(callback_.ReceivedBlocks().empty());
    EXPECT_EQ(callback_.ReceivedBlocks().front().pos, 4096);
    EXPECT_EQ(server_.Requests().at(0).Header("Range"), "bytes=4096-24575");
}

TEST_F(WinHttpConnectionTest, OpenLengthPastTheStartAsksUpToTheEndAndReportsTheTotalSize) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 4096, -1), 0);

    EXPECT_EQ(server_.Requests().at(0).Header("Range"), "bytes=4096-");
    EXPECT_EQ(callback_.Data(), file_.substr(4096));
    // The answer's Content-Length is 25904, its part of the file; the size
    // is the total that its Content-Range gives.
    const auto notifies = callback_.Notifies();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].second, 30000);
}

TEST_F(WinHttpConnectionTest, ContentRangeOfUnknownTotalReportsUnknownSize) {
    server_.Script(Reply(
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4096-4195/*\r\nContent-Length: 100\r\n\r\n",
        file_.substr(4096, 100), ScriptedReply::End::kKeepAlive));

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 4096, -1), 0);
    EXPECT_EQ(callback_.Data(), file_.substr(4096, 100));
    EXPECT_EQ(callback_.Notifies().at(0).second, -1);
}

TEST_F(WinHttpConnectionTest, FullAnswerToARangeAfterTheStartFails) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", std::string(1000, 'x'),
                         ScriptedReply::End::kKeepAlive));

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 4096, 1000), 12152);

    EXPECT_TRUE(callback_.Data().empty());
    EXPECT_TRUE(log_.Has("WAR", "[conn3] rsp range err! (taskStartPos:4096, rspStartPos:0)"));
    EXPECT_TRUE(log_.Has("DBG", "[conn3] onerr close task! （reason:12152, INVALID_SERVER_RESPONSE)"));
    EXPECT_FALSE(conn_->IsBusy());
}

TEST_F(WinHttpConnectionTest, ContentRangeAtAnotherOffsetFails) {
    server_.Script(Reply("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-999/30000\r\nContent-Length: 1000\r\n\r\n",
                         std::string(1000, 'x'), ScriptedReply::End::kKeepAlive));

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 1000, 1000), 12152);
    EXPECT_TRUE(log_.Has("WAR", "[conn3] rsp range err! (taskStartPos:1000, rspStartPos:0)"));
}

TEST_F(WinHttpConnectionTest, NotFoundEndsWithInvalidServerResponse) {
    EXPECT_EQ(Transfer(server_.Url("/files/missing.bin"), 0, -1), 12152);

    EXPECT_TRUE(log_.Has("ERR", "[conn3] status_code err:404"));
    EXPECT_TRUE(callback_.Notifies().empty());
}

TEST_F(WinHttpConnectionTest, SecureUrlEndsWith87WithoutTraffic) {
    EXPECT_EQ(Transfer("https://127.0.0.1:" + std::to_string(server_.Port()) + "/files/a.bin", 0, -1), 87);
    EXPECT_FALSE(conn_->IsBusy());

    // The connection is idle again; the server sees only this second transfer.
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 1000), 0);
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.ConnectionsAccepted(), 1u);
    EXPECT_TRUE(log_.Has("DBG", "[conn3] onerr close task! （reason:87, unknow)"));
}

TEST_F(WinHttpConnectionTest, UrlThatCannotBeSplitEndsWith87) {
    EXPECT_EQ(Transfer("no url at all", 0, -1), 87);
    EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(WinHttpConnectionTest, QueryIsNotSent) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin?version=7"), 0, 100), 0);
    EXPECT_EQ(server_.Requests().at(0).target, "/files/a.bin");
}

TEST_F(WinHttpConnectionTest, PostBodyIsWrittenInPiecesOf10240) {
    const std::string body = PatternBytes(25000);

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1, body.data(), static_cast<uint32_t>(body.size())), 0);

    EXPECT_EQ(callback_.SendProgress(), (std::vector<uint32_t>{10240, 20480, 25000}));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Length"), "25000");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(callback_.Data(), file_);
}

TEST_F(WinHttpConnectionTest, NullBodyMakesAGet) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 10, nullptr, 500), 0);
    EXPECT_EQ(server_.Requests().at(0).method, "GET");
    EXPECT_TRUE(callback_.SendProgress().empty());
}

TEST_F(WinHttpConnectionTest, RedirectIsFollowed) {
    server_.AddRedirect("/old/a.bin", server_.Url("/files/a.bin"));

    EXPECT_EQ(Transfer(server_.Url("/old/a.bin"), 0, -1), 0);

    EXPECT_EQ(callback_.Data(), file_);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/old/a.bin");
    EXPECT_EQ(requests[1].target, "/files/a.bin");
    EXPECT_TRUE(log_.Has("WAR", "[conn3] url redirect to: " + server_.Url("/files/a.bin")));
}

TEST_F(WinHttpConnectionTest, SecondTransferReusesTheServerConnection) {
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 1000), 0);
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 1000, 1000), 0);

    EXPECT_EQ(callback_.Data(), file_.substr(0, 2000));
    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(server_.ConnectionsAccepted(), 1u);
    // The end is reported once the connection can take the next transfer.
    EXPECT_FALSE(callback_.BusyAtAnEnd());
}

TEST_F(WinHttpConnectionTest, ConnectionWorksAgainAfterAnError) {
    EXPECT_EQ(Transfer(server_.Url("/files/missing.bin"), 0, -1), 12152);
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 1000), 0);
    EXPECT_EQ(callback_.Data(), file_.substr(0, 1000));
}

TEST_F(WinHttpConnectionTest, AbortOnAnIdleConnectionDoesNothing) {
    conn_->Abort();
    EXPECT_FALSE(conn_->IsBusy());

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 1000), 0);
    EXPECT_EQ(callback_.Results(), (std::vector<int32_t>{0}));
    EXPECT_EQ(log_.Count("abort!"), 0u);
}

TEST_F(WinHttpConnectionTest, AbortOfAnEndlessBodyEndsOnceWithMinusOne) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\n\r\n", "", ScriptedReply::End::kEndless));
    ASSERT_TRUE(conn_->DoTransfer(&callback_, server_.Url("/endless"), 0, -1, nullptr, 0));
    ASSERT_TRUE(callback_.WaitForData(50000));

    conn_->Abort();
    EXPECT_EQ(callback_.WaitForResults(1), (std::vector<int32_t>{-1}));
    EXPECT_TRUE(log_.Has("DBG", "[Conn3] abort!"));
    EXPECT_TRUE(log_.Has("DBG", "[Conn3] winHttp On_Abort, range(0~-1)!"));

    // Reads of the aborted request still queued are ignored: the next
    // transfer's end is the only other one.
    callback_.ClearData();
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, 1000), 0);
    EXPECT_EQ(callback_.Results(), (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(callback_.Data(), file_.substr(0, 1000));
}

TEST_F(WinHttpConnectionTest, DoTransferWhileBusyIsRefused) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "", ScriptedReply::End::kStall));
    ASSERT_TRUE(conn_->DoTransfer(&callback_, server_.Url("/stall"), 0, -1, nullptr, 0));
    ASSERT_TRUE(server_.WaitForRequests(1));

    EXPECT_TRUE(conn_->IsBusy());
    EXPECT_FALSE(conn_->DoTransfer(&callback_, server_.Url("/files/a.bin"), 0, -1, nullptr, 0));

    conn_->Abort();
    EXPECT_EQ(callback_.WaitForResults(1), (std::vector<int32_t>{-1}));
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(WinHttpConnectionTest, DestroyDuringATransferReportsNothingMore) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "", ScriptedReply::End::kStall));
    ASSERT_TRUE(conn_->DoTransfer(&callback_, server_.Url("/stall"), 0, -1, nullptr, 0));
    ASSERT_TRUE(server_.WaitForRequests(1));

    conn_->Destroy();
    conn_ = nullptr;
    EXPECT_TRUE(callback_.Results().empty());
    EXPECT_TRUE(log_.Has("DBG", "[Conn3] winHttp destroy..."));
}

TEST_F(WinHttpConnectionTest, GarbageInsteadOfHeadersFails) {
    server_.Script(Reply("garbage\r\nmore garbage\r\n\r\n", "", ScriptedReply::End::kClose));

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1), 12152);
    EXPECT_FALSE(conn_->IsBusy());
}

TEST_F(WinHttpConnectionTest, ShorterContentLengthThanBodyDeliversContentLengthBytes) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", std::string(300, 'y'),
                         ScriptedReply::End::kClose));

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1), 0);
    EXPECT_EQ(callback_.Notifies().at(0).second, 100);
    // Windows stops at the Content-Length. Wine also hands over the surplus
    // that arrived with the headers, up to all 300 bytes.
    const std::string data = callback_.Data();
    if (RunningUnderWine()) {
        EXPECT_GE(data.size(), 100u);
        EXPECT_LE(data.size(), 300u);
        EXPECT_EQ(data, std::string(data.size(), 'y'));
    } else {
        EXPECT_EQ(data, std::string(100, 'y'));
    }
}

TEST_F(WinHttpConnectionTest, LongerContentLengthThanBodyEndsWhenTheServerCloses) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n",
                         std::string(1000, 'z'), ScriptedReply::End::kClose));

    const int32_t result = Transfer(server_.Url("/files/a.bin"), 0, -1);

    // The size reported is the one the server claimed; what arrived is all
    // that was sent. Wine ends such a response as complete (0); Windows may
    // report the cut connection as 12030 instead.
    EXPECT_TRUE(result == 0 || result == 12030) << result;
    EXPECT_EQ(callback_.Notifies().at(0).second, 5000);
    EXPECT_EQ(callback_.Data(), std::string(1000, 'z'));
    EXPECT_EQ(callback_.Results().size(), 1u);
}

TEST_F(WinHttpConnectionTest, MissingContentLengthReportsUnknownSize) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", file_, ScriptedReply::End::kClose));

    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1), 0);
    EXPECT_EQ(callback_.Notifies().at(0).second, -1);
    EXPECT_EQ(callback_.Data(), file_);
    EXPECT_TRUE(log_.Has("DBG", "[conn3] no CONTENT_LENGTH! (reason: 0x2f76)"));
}

TEST_F(WinHttpConnectionTest, StalledBodyEndsWithTimeout) {
    server_.Script(Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", std::string(100, 's'),
                         ScriptedReply::End::kStall));

    // The request's receive time-out is 20 s. Windows reports it as 12002
    // and hands over the 100 bytes that came before the stall; Wine reports
    // the socket's own time-out (10060) and keeps a partly filled read.
    const int32_t expected = RunningUnderWine() ? 10060 : 12002;
    EXPECT_EQ(Transfer(server_.Url("/stall"), 0, -1), expected);
    const std::string data = callback_.Data();
    EXPECT_LE(data.size(), 100u);
    EXPECT_EQ(data, std::string(data.size(), 's'));
    EXPECT_TRUE(log_.Has("DBG", "[conn3] onerr close task! （reason:" + std::to_string(expected) + ", " +
                                    ErrorName(static_cast<uint32_t>(expected)) + ")"));
}

TEST_F(WinHttpConnectionTest, ServerSilentAfterTheRequestEndsWithTimeout) {
    server_.Script(Reply("", "", ScriptedReply::End::kStall));
    ASSERT_TRUE(conn_->DoTransfer(&callback_, server_.Url("/silent"), 0, -1, nullptr, 0));
    ASSERT_TRUE(server_.WaitForRequests(1));

    if (RunningUnderWine()) {
        // Wine applies no receive time-out while it waits for the headers
        // (Windows ends the wait after 20 s with 12002); the manager's idle
        // time-out covers it there, and its abort ends the transfer.
        conn_->Abort();
        EXPECT_EQ(callback_.WaitForResults(1), (std::vector<int32_t>{-1}));
    } else {
        EXPECT_EQ(callback_.WaitForResults(1), (std::vector<int32_t>{12002}));
    }
    EXPECT_TRUE(callback_.Notifies().empty());
    EXPECT_TRUE(callback_.Data().empty());
}

TEST_F(WinHttpConnectionTest, ProxyGetsTheRequestWithTheAbsoluteUrl) {
    conn_->SetProxy("127.0.0.1", server_.Port(), "", "");
    const std::string url = BehindProxyUrl(server_.Port());

    EXPECT_EQ(Transfer(url, 0, 1000), 0);

    EXPECT_EQ(callback_.Data(), file_.substr(0, 1000));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, url);
    EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
    EXPECT_EQ(log_.Count("SetProxy failed"), 0u);
}

const char kProxyChallenge[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
    "Content-Length: 6\r\n\r\n";

TEST_F(WinHttpConnectionTest, ProxyChallengeIsAnsweredWithTheRequestAndItsBodyAgain) {
    conn_->SetProxy("127.0.0.1", server_.Port(), "proxyuser", "secret");
    server_.Script(Reply(kProxyChallenge, "denied", ScriptedReply::End::kKeepAlive));
    const std::string url = BehindProxyUrl(server_.Port());
    const std::string body = "-MEET=8801\n";

    EXPECT_EQ(Transfer(url, 0, -1, body.data(), static_cast<uint32_t>(body.size())), 0);

    EXPECT_EQ(callback_.Data(), file_);
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, url);
    EXPECT_EQ(requests[1].body, body);
    EXPECT_EQ(requests[1].Header("Proxy-Authorization"), "Basic cHJveHl1c2VyOnNlY3JldA==");
    EXPECT_EQ(log_.Count("[conn3] proxy asks for credentials (scheme:0x1), sending again"), 1u);

    // A proxy that took Basic gets it with the next request at once.
    EXPECT_EQ(Transfer(url, 0, 1000), 0);
    requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Header("Proxy-Authorization"), "Basic cHJveHl1c2VyOnNlY3JldA==");
    EXPECT_EQ(requests[2].Header("Range"), "bytes=0-999");
}

TEST_F(WinHttpConnectionTest, RefusingProxyFailsTheTransferAndIsNamedInTheLog) {
    conn_->SetProxy("127.0.0.1", server_.Port(), "proxyuser", "wrong");
    server_.ScriptEvery(Reply(kProxyChallenge, "denied", ScriptedReply::End::kKeepAlive));

    EXPECT_EQ(Transfer(BehindProxyUrl(server_.Port()), 0, -1), 12152);

    // The challenge is answered once, not again and again.
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Proxy-Authorization"), "Basic cHJveHl1c2VyOndyb25n");
    EXPECT_TRUE(callback_.Data().empty());
    const std::string proxy = "127.0.0.1:" + std::to_string(server_.Port());
    EXPECT_TRUE(log_.Has("ERR", "[conn3] transfer through proxy " + proxy +
                                    " failed! (status_code:407, reason:12152, INVALID_SERVER_RESPONSE)"));
}

TEST_F(WinHttpConnectionTest, UnreachableProxyEndsWithCannotConnectAndIsNamedInTheLog) {
    LoopbackHttpServer gone;
    ASSERT_TRUE(gone.Start());
    const uint16_t port = gone.Port();
    gone.Stop();
    conn_->SetProxy("127.0.0.1", port, "", "");

    // The server itself would answer.
    EXPECT_EQ(Transfer(server_.Url("/files/a.bin"), 0, -1), 12029);
    EXPECT_TRUE(log_.Has("ERR", "[conn3] transfer through proxy 127.0.0.1:" + std::to_string(port) +
                                    " failed! (status_code:0, reason:12029, CANNOT_CONNECT)"));
}

TEST_F(WinHttpConnectionTest, RefusedConnectionEndsWithCannotConnect) {
    const std::string url = server_.Url("/files/a.bin");
    server_.Stop();

    EXPECT_EQ(Transfer(url, 0, -1), 12029);
    EXPECT_TRUE(log_.Has("DBG", "[conn3] onerr close task! （reason:12029, CANNOT_CONNECT)"));
}

TEST(WinHttpConnectionFactory, MakesIdleConnections) {
    CWinHttpConnectionFactory factory;
    CHttpConnection* conn = factory.Create(7);
    ASSERT_NE(conn, nullptr);
    EXPECT_FALSE(conn->IsBusy());
    EXPECT_FALSE(conn->DoTransfer(nullptr, "http://127.0.0.1/", 0, -1, nullptr, 0));
    conn->Destroy();
}

}  // namespace
