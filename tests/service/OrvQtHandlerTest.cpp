// The transport owner: its static helpers, the proxy taken from "http_proxy"
// as seen on the wire, and the release of requests still in flight at close.
#include "LogCapture.h"
#include "ServiceFixture.h"
#include "ServiceTestData.h"
#include "service/OrvQtHandler.h"

#include <OrvKitDef.h>

#include <QNetworkProxy>

#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace OrvKitDef;
using namespace servicetest;
using Reply = TestHttpsServer::Reply;

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A plain HTTP proxy on loopback, one connection at a time: records the head
// of each CONNECT request, asks for credentials once (the first time), and
// otherwise tunnels to one loopback port, whatever host was named.
class ConnectProxy
{
public:
    explicit ConnectProxy(int targetPort) : target(targetPort), listening(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listening, 4) == 0 &&
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        worker = std::thread([this] {
            while (!stopping) {
                const int client = readable(listening) ? ::accept(listening, nullptr, nullptr) : -1;
                if (client >= 0)
                    serve(client);
            }
        });
    }
    ~ConnectProxy()
    {
        stopping = true;
        worker.join();
        ::close(listening);
    }
    std::vector<std::string> heads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    int port = 0;

private:
    bool readable(int fd) const
    {
        pollfd one{fd, POLLIN, 0};
        return !stopping && ::poll(&one, 1, 20) > 0;
    }
    void serve(int client)
    {
        char buffer[16384];
        for (bool tunnel = false; !tunnel;) {
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                if (stopping)
                    return (void)::close(client);
                if (!readable(client))
                    continue;
                const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    return (void)::close(client);
                head.append(buffer, static_cast<size_t>(got));
            }
            std::lock_guard<std::mutex> lock(mutex);
            tunnel = !seen.empty();
            seen.push_back(head);
            const std::string answer = tunnel ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                              : "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                                                "Basic realm=\"orv\"\r\nContent-Length: 0\r\n\r\n";
            if (tunnel) {
                const sockaddr_in address = loopback(target);
                server = ::socket(AF_INET, SOCK_STREAM, 0);
                if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                    stopping = true;
            }
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        for (bool open = true; open && !stopping;) {
            if (::poll(ends, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i) {
                if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const ssize_t got = ::recv(ends[i].fd, buffer, sizeof(buffer), 0);
                open = got > 0 && ::send(ends[1 - i].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
            }
        }
        ::close(server);
        ::close(client);
    }

    int target;
    int listening;
    int server = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::string> seen;
    std::thread worker;
};

class OrvQtHandlerTest : public ServiceFixture
{
};

TEST(OrvQtHandler, ProxyFromEnvironment)
{
    const struct
    {
        const char* value; // null: unset
        const char* host;  // null: no proxy installed
        int port;
    } cases[] = {
        {"http://proxy.example.invalid:3128", "proxy.example.invalid", 3128},
        {"http://proxy.example.invalid", "proxy.example.invalid", 8080},
        {"http://user:secret@10.0.0.1:8000/", "10.0.0.1", 8000},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
        {"http://[::1", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        if (c.value)
            setenv("http_proxy", c.value, 1);
        else
            unsetenv("http_proxy");
        OrvQtHandler::applyProxyFromEnvironment();
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), c.host ? QNetworkProxy::HttpProxy : QNetworkProxy::NoProxy);
        EXPECT_EQ(proxy.hostName().toStdString(), c.host ? c.host : "");
        EXPECT_EQ(proxy.port(), c.port);
    }
    unsetenv("http_proxy");
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST(OrvQtHandler, TextHelpers)
{
    const std::pair<std::string, std::string> encodings[] = {
        {"AZaz09-._~", "AZaz09-._~"}, {"a b", "a%20b"}, {"a+b&c=d/e?f#g", "a%2Bb%26c%3Dd%2Fe%3Ff%23g"},
        {"\xE6\x97\xA5", "%E6%97%A5"}, {"", ""},
    };
    for (const auto& c : encodings)
        EXPECT_EQ(OrvQtHandler::UrlEncoding(c.first), c.second) << c.first;

    // "日本語" and the half-width katakana "ｱ" in EUC-JP.
    const std::vector<uint8_t> euc = {0xC6, 0xFC, 0xCB, 0xDC, 0xB8, 0xEC, 0x8E, 0xB1};
    const std::string expected = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB1";
    std::string asString;
    OrvQtHandler::EucToUtf8(euc, asString);
    EXPECT_EQ(asString, expected);
    std::string fromString;
    OrvQtHandler::EucToUtf8(std::string(euc.begin(), euc.end()), fromString);
    EXPECT_EQ(fromString, expected);
    std::vector<uint8_t> asBytes = {0xFF};
    OrvQtHandler::EucToUtf8(euc, asBytes);
    EXPECT_EQ(asBytes, std::vector<uint8_t>(expected.begin(), expected.end())) << "replaced, no terminator";

    EXPECT_TRUE(OrvQtHandler::isValidUrl("https://api.example.invalid/api/navi/bookmarks/v1/spots/SM3,AF,396J"));
    EXPECT_FALSE(OrvQtHandler::isValidUrl("http://[::1"));
}

TEST_F(OrvQtHandlerTest, HttpProxyTunnelsRequestsWithoutItsCredentials)
{
    ConnectProxy proxy(production->port());
    ASSERT_GT(proxy.port, 0);
    const std::string variable = "http://orv:hunter2@127.0.0.1:" + std::to_string(proxy.port);
    setenv("http_proxy", variable.c_str(), 1);
    OrvKitPreferences prefs = preferences();
    prefs.apiServerOrigin = "https://orvkit-proxied.invalid"; // Qt never proxies a loopback host
    openKit(prefs);
    unsetenv("http_proxy");
    // The first command meets the proxy's demand for credentials and fails; the next one passes.
    session->run(CMD_GET_INFO_SUMMARY, {0}, {MSG_INFO_SUMMARY_RESULT, MSG_RESULT_ERROR});
    const std::vector<KitSession::Message> heard =
        session->run(CMD_GET_INFO_SUMMARY, {0}, {MSG_INFO_SUMMARY_RESULT, MSG_RESULT_ERROR});
    closeKit();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    const std::vector<std::string> heads = proxy.heads();
    EXPECT_GE(heads.size(), 2u);
    for (const std::string& head : heads) {
        EXPECT_EQ(head.substr(0, head.find("\r\n")), "CONNECT orvkit-proxied.invalid:443 HTTP/1.1");
        EXPECT_EQ(head.find("Proxy-Authorization"), std::string::npos) << head;
        EXPECT_EQ(head.find("hunter2"), std::string::npos) << head;
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().id, MSG_INFO_SUMMARY_RESULT);
    ASSERT_EQ(production->requestCount(), 1u);
    EXPECT_EQ(production->lastRequest().header("Host"), "orvkit-proxied.invalid");
}

TEST_F(OrvQtHandlerTest, RequestsInFlightAtCloseAreReleasedOnTheEventThread)

{
    const Reply late = Reply::delayed(3000, Reply::ok("{}"));
    production->route("POST", "/api/navi/authorization/v1/local", late);
    production->route("GET", "/api/navi/info/v1/summary", late);
    production->route("DELETE", "/api/navi/driveplans/v1/plans", late);
    storeToken(kStoredToken, 0); // the login goes to the server
    LogCapture log(false);
    openKit();
    ASSERT_TRUE(session->send(CMD_LOGIN, loginBlock(7, {"M1", "D1", "driver01", "secret"})));
    ASSERT_TRUE(session->send(CMD_GET_INFO_SUMMARY, {0}));
    ASSERT_TRUE(session->send(CMD_DELETE_PLANS, {0}));
    ASSERT_TRUE(production->waitForRequests(3, 5000));
    closeKit(); // the kit is gone, and with it the service and its requests
    for (const std::string& line : log.otherLines())
        EXPECT_EQ(line.find("thread"), std::string::npos) << line;
}

} // namespace
