#include "service/OrvQtHandler.h"

#include <QNetworkProxy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ProxyCase {
    const char* value;     // nullptr: unset
    bool installed;
    const char* host;
    int port;
};

} // namespace

TEST(HandlerHelpers, ProxyFromEnvironment)
{
    const ProxyCase cases[] = {
        {"http://proxy.example.invalid:3128", true, "proxy.example.invalid", 3128},
        {"http://proxy.example.invalid", true, "proxy.example.invalid", 8080},
        {"http://user:secret@10.0.0.1:8000/", true, "10.0.0.1", 8000},
        {"", false, "", 0},
        {nullptr, false, "", 0},
        {"http://[::1", false, "", 0},
    };
    for (const ProxyCase& c : cases) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        if (c.value)
            setenv("http_proxy", c.value, 1);
        else
            unsetenv("http_proxy");
        OrvQtHandler::applyProxyFromEnvironment();
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.installed) {
            EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
            EXPECT_EQ(proxy.hostName().toStdString(), c.host);
            EXPECT_EQ(proxy.port(), c.port);
            EXPECT_TRUE(proxy.user().isEmpty()) << "credentials in the variable are ignored";
            EXPECT_TRUE(proxy.password().isEmpty());
        } else {
            EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
        }
    }
    unsetenv("http_proxy");
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST(HandlerHelpers, UrlEncodingKeepsOnlyUnreservedCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b&c=d/e?f#g", "a%2Bb%26c%3Dd%2Fe%3Ff%23g"},
        {"\xE6\x97\xA5", "%E6%97%A5"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvQtHandler::UrlEncoding(c.first), c.second) << c.first;
}

TEST(HandlerHelpers, EucToUtf8DecodesRealEucJp)
{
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
}

TEST(HandlerHelpers, IsValidUrl)
{
    EXPECT_TRUE(OrvQtHandler::isValidUrl("https://127.0.0.1:8443/things/a-b/shadow"));
    EXPECT_TRUE(OrvQtHandler::isValidUrl("https://api.example.invalid/api/navi/bookmarks/v1/spots/SM3,AF,396J"));
    EXPECT_FALSE(OrvQtHandler::isValidUrl("http://[::1"));
}
