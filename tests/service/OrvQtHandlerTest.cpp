// The transport owner: its static helpers, the proxy taken from "http_proxy"
// as seen on the wire, its event loop's start and end, and the release of
// requests still in flight at close.
#include "LogCapture.h"
#include "Loopback.h"
#include "ServiceFixture.h"
#include "service/OrvQtHandler.h"
#include "service/OrvServerService.h"

#include <QNetworkProxy>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <mutex>

namespace {

// A plain HTTP proxy on loopback, one connection at a time: records the head
// of each CONNECT request, asks for credentials the first time, and then
// tunnels to one loopback port, whatever host was named.
class ConnectProxy
{
public:
    explicit ConnectProxy(int target)
    {
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listening, 4) == 0 &&
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        worker = std::thread([this, target] {
            while (!stopping) {
                const int client = readable(listening) ? ::accept(listening, nullptr, nullptr) : -1;
                if (client >= 0)
                    serve(client, target);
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
    void serve(int client, int target)
    {
        char buffer[16384];
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        for (std::string head; !stopping;) {
            if (!readable(client))
                continue;
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<size_t>(got));
            if (head.find("\r\n\r\n") == std::string::npos)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(head);
            head.clear();
            const bool tunnel = seen.size() > 1;
            const sockaddr_in address = loopback(target);
            const std::string answer = !tunnel ? "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                                                 "Basic realm=\"orv\"\r\nContent-Length: 0\r\n\r\n"
                                       : ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                                           ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                           : "HTTP/1.1 502 Bad Gateway\r\n\r\n";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (tunnel)
                break;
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

    int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::string> seen;
    std::thread worker;
};

using OrvQtHandlerTest = ServiceFixture;

TEST(OrvQtHandler, ProxyFromEnvironment)
{
    // value null: unset; host empty: no proxy installed.
    const struct { const char* value; const char* host; int port; } cases[] = {
        {"http://proxy.example.invalid", "proxy.example.invalid", 8080},
        {"http://user:secret@10.0.0.1:8000/", "10.0.0.1", 8000}, {"", "", 0}, {nullptr, "", 0}, {"http://[::1", "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        c.value ? setenv("http_proxy", c.value, 1) : unsetenv("http_proxy");
        OrvQtHandler::applyProxyFromEnvironment();
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), *c.host ? QNetworkProxy::HttpProxy : QNetworkProxy::NoProxy);
        EXPECT_EQ(proxy.hostName().toStdString(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
    }
    unsetenv("http_proxy");
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST(OrvQtHandler, TextHelpers)
{
    EXPECT_EQ(OrvQtHandler::UrlEncoding("AZaz09-._~ a+b&c=d/e?f#g\xE6\x97\xA5"),
              "AZaz09-._~%20a%2Bb%26c%3Dd%2Fe%3Ff%23g%E6%97%A5");
    EXPECT_EQ(OrvQtHandler::UrlEncoding(""), "");
    // "日本語" and the half-width katakana "ｱ" in EUC-JP.
    const Bytes euc = {0xC6, 0xFC, 0xCB, 0xDC, 0xB8, 0xEC, 0x8E, 0xB1};
    const std::string expected = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB1";
    std::string asString, fromString;
    Bytes asBytes = {0xFF}; // replaced, no terminator added
    OrvQtHandler::EucToUtf8(euc, asString);
    OrvQtHandler::EucToUtf8(textOf(euc), fromString);
    OrvQtHandler::EucToUtf8(euc, asBytes);
    EXPECT_EQ(asString + "|" + fromString + "|" + textOf(asBytes), expected + "|" + expected + "|" + expected);
    EXPECT_TRUE(OrvQtHandler::isValidUrl("https://api.example.invalid/api/navi/bookmarks/v1/spots/SM3,AF,396J"));
    EXPECT_FALSE(OrvQtHandler::isValidUrl("http://[::1"));
}

// The facade hands a command over only while the loop has connected its
// signals (before, a command would be dropped without an answer); a close
// requested before the loop starts still ends it.
TEST(OrvQtHandler, CommandsAreTakenOnlyWhileTheLoopIsConnected)
{
    struct Probe : CountingInbox
    {
        std::atomic<OrvServerService*> service{nullptr};
        std::atomic<int> atOpen{-1}, atClose{-1};
        void onOpenEnd() override { atOpen = service.load()->acceptsCommands(), CountingInbox::onOpenEnd(); }
        void onCloseEnd() override { atClose = service.load()->acceptsCommands(), CountingInbox::onCloseEnd(); }
    } probe;
    OrvKitPreferences preferences;
    std::atomic<int> beforeLoop{-1};
    std::thread worker([&] {
        OrvServerService service(&preferences, nullptr);
        service.setListener(&probe);
        probe.service = &service;
        beforeLoop = service.acceptsCommands();
        service.close(); // kept until the loop runs, so the loop ends at once
        service.eventLoop();
        probe.service = nullptr;
    });
    const bool ended = probe.waitForCloses(1, scaled(std::chrono::seconds(2)));
    if (OrvServerService* service = ended ? nullptr : probe.service.load())
        service->close(); // unblocks the loop so that the test can end
    worker.join();
    EXPECT_TRUE(ended) << "a close requested before the loop was lost";
    EXPECT_EQ(probe.opens(), 1);
    EXPECT_EQ(probe.closes(), 1);
    EXPECT_EQ(beforeLoop, 0);
    EXPECT_EQ(probe.atOpen, 1);
    EXPECT_EQ(probe.atClose, 0);
}

TEST_F(OrvQtHandlerTest, HttpProxyTunnelsRequestsWithoutItsCredentials)
{
    ConnectProxy proxy(production->port());
    ASSERT_GT(proxy.port, 0);
    setenv("http_proxy", ("http://orv:hunter2@127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    OrvKitPreferences prefs = preferences();
    prefs.apiServerOrigin = "https://orvkit-proxied.invalid"; // Qt never proxies a loopback host
    openKit(prefs);
    unsetenv("http_proxy");
    // The first command meets the proxy's demand for credentials and fails; the next one passes.
    run(CMD_GET_INFO_SUMMARY, {0});
    EXPECT_EQ(last(CMD_GET_INFO_SUMMARY, {0}).id, MSG_INFO_SUMMARY_RESULT);
    closeKit();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const std::vector<std::string> heads = proxy.heads();
    EXPECT_GE(heads.size(), 2u);
    // Without credentials, and the same bytes on Qt 5 and Qt 6.
    for (const std::string& head : heads)
        EXPECT_EQ(head, "CONNECT orvkit-proxied.invalid:443 HTTP/1.1\r\nProxy-Connection: keep-alive\r\n"
                        "Host: orvkit-proxied.invalid\r\nUser-Agent: Mozilla/5.0\r\n\r\n");
    EXPECT_EQ(only(*production).header("Host"), "orvkit-proxied.invalid");
}

TEST_F(OrvQtHandlerTest, CloseWithRequestsInFlightIsQuickSilentAndReleasesThemOnTheEventThread)
{
    const Reply late = Reply::held("never", Reply::ok("{}")); // until the server stops
    for (const char* method : {"POST", "GET", "DELETE"})
        production->route(method, "/", late, TestHttpsServer::Match::Prefix);
    storeToken(kStoredToken, 0); // the login goes to the server
    const LogCapture log(false);
    openKit();
    for (unsigned long code : {CMD_LOGIN, CMD_GET_INFO_SUMMARY, CMD_GET_DESTINATIONS, CMD_DELETE_PLANS})
        ASSERT_TRUE(send(code, code == CMD_LOGIN ? login7() : Bytes{0}));
    ASSERT_TRUE(production->waitForRequests(4, 5000));
    const auto start = std::chrono::steady_clock::now();
    closeKit(); // the kit is gone, and with it the service and its requests
    EXPECT_LT(std::chrono::steady_clock::now() - start, scaled(std::chrono::seconds(1)));
    EXPECT_EQ(idsOf(takeQueued(*inbox)), (std::vector<unsigned long>{0x8001, 0x8011, 0x8041, 0x8055})) << "the acceptances only";
    for (const std::string& line : log.otherLines())
        EXPECT_EQ(line.find("thread"), std::string::npos) << line;
    // The next open period starts clean.
    production->route("GET", "/", Reply::ok("{}"), TestHttpsServer::Match::Prefix);
    openKit();
    EXPECT_EQ(run(CMD_GET_INFO_SUMMARY, {0}).size(), 2u);
}

} // namespace
