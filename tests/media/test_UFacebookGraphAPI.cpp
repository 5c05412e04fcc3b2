// The Graph client against the simulated social network: URL building and
// encoding, error mapping of hostile replies, paging, dates, the OAuth
// log-in with its state check, certificate checking.
#include "FacebookFuzzEntry.h"
#include "MediaFakes.h"
#include "SocialSim.h"
#include "TestSupport.h"
#include "UFacebookGraphAPI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::LabSim;

namespace {

// GoogleTest builds a new fixture object per test, so each test has its own simulator, and journal
// entries and faults do not carry over from one test to the next.
class GraphSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // simulator that did not start.
        ASSERT_TRUE(sim.start()) << qPrintable(sim.error());
        endpoints = socialsim::endpointsOf(sim);
    }

    // A client logged in as the user of that login, through the dialog.
    std::shared_ptr<TFacebookGraph> loggedIn(const QString& login = QStringLiteral("alice"),
                                             const QString& password = QStringLiteral("wonderland"))
    {
        // Starts without a token, which the steps below supply: StartUrl gives the dialog address,
        // walkDialog answers its forms, hiddenValues reads the result page, and ResponsePageScanOk
        // turns those fields into a log-in.
        auto graph = std::make_shared<TFacebookGraph>(QString(), endpoints);
        TWebBrowserFacebookHelper helper(graph, socialsim::appId(), socialsim::appSecret(), socialsim::redirectUri(sim));
        const auto values = socialsim::hiddenValues(
            socialsim::walkDialog(helper.StartUrl(QStringLiteral("user_photos")), login, password, true));
        bool ready = false;
        graph->SetLoginReady([&](const IFacebookGraphRef&) { ready = true; });
        // An id absent from the page gives an empty string. EXPECT is used since a fatal assertion
        // needs a void function; a failed log-in therefore still returns a client, which the
        // caller's own checks then meet.
        EXPECT_TRUE(helper.ResponsePageScanOk([&](const QString& id) { return values.value(id); }));
        EXPECT_TRUE(ready);
        return graph;
    }

    // Newest journal entry, or an empty object when there is none, whose fields read as empty
    // strings.
    QJsonObject lastRequest()
    {
        const QJsonArray j = sim.journal();
        return j.isEmpty() ? QJsonObject() : j.last().toObject();
    }

    LabSim sim;
    TFacebookEndpoints endpoints;
};

} // namespace

TEST(FacebookDico, EncodesEveryReservedByteAndThePercentSign)
{
    // "%41" must become "%2541": were the percent sign left alone, the server would decode the
    // value to "A". Letters outside ASCII are encoded per UTF-8 byte, so one accented e gives
    // "%C3%A9".
    struct Case {
        const char* name;
        QString value;
        QString encoded;
    } cases[] = {
        { "space", QStringLiteral("a b"), QStringLiteral("a%20b") },
        { "comma list", QStringLiteral("name,picture"), QStringLiteral("name%2Cpicture") },
        { "unreserved kept", QStringLiteral("Az09-._~"), QStringLiteral("Az09-._~") },
        { "percent escape is data, not an escape", QStringLiteral("%41"), QStringLiteral("%2541") },
        { "trailing ampersand kept", QStringLiteral("end&"), QStringLiteral("end%26") },
        { "equals and plus", QStringLiteral("a=b+c"), QStringLiteral("a%3Db%2Bc") },
        { "UTF-8 bytes", QStringLiteral("\u00e9t\u00e9"), QStringLiteral("%C3%A9t%C3%A9") },
        { "slash and query", QStringLiteral("x/y?z#"), QStringLiteral("x%2Fy%3Fz%23") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TFacebookDico::URIparamsEncode(c.value), c.encoded);
    }
    EXPECT_EQ(TFacebookDico().Encode(), QString());
    TFacebookDico d;
    // Inserted as b, then a&, yet written with a& first: the output is ordered by key, not by
    // insertion.
    d[QStringLiteral("b")] = QStringLiteral("1 2");
    d[QStringLiteral("a&")] = QStringLiteral("x");
    EXPECT_EQ(d.Encode(), QStringLiteral("a%26=x&b=1%202"));
    // The list form stays unencoded, unlike Encode, which escapes names as well as values.
    EXPECT_EQ(d.ToStringList(), QStringList({ QStringLiteral("a&=x"), QStringLiteral("b=1 2") }));
}

TEST(FacebookDate, ReadsTheOffsetIntoUtcAndRefusesOtherShapes)
{
    // The offset is subtracted to reach UTC: 12:34:56+0200 gives 10:34:56, and 01:00:00+0530 gives
    // 19:30 on the day before. The accepted rows have 24 characters, sign and four offset digits
    // included.
    struct Case {
        const char* name;
        QString text;
        QDateTime utc; // invalid: the text is refused
    } cases[] = {
        { "plus two hours", QStringLiteral("2016-08-01T12:34:56+0200"), QDateTime(QDate(2016, 8, 1), QTime(10, 34, 56), Qt::UTC) },
        { "minus two hours", QStringLiteral("2016-08-01T12:34:56-0200"), QDateTime(QDate(2016, 8, 1), QTime(14, 34, 56), Qt::UTC) },
        { "utc", QStringLiteral("2016-08-01T00:00:00+0000"), QDateTime(QDate(2016, 8, 1), QTime(0, 0), Qt::UTC) },
        { "offset crosses the day", QStringLiteral("2016-08-01T01:00:00+0530"), QDateTime(QDate(2016, 7, 31), QTime(19, 30), Qt::UTC) },
        { "25 characters", QStringLiteral("2016-08-01T12:34:56+02000"), QDateTime() },
        { "empty", QString(), QDateTime() },
        { "letters in the year", QStringLiteral("20x6-08-01T12:34:56+0200"), QDateTime() },
        { "month 13", QStringLiteral("2016-13-01T12:34:56+0200"), QDateTime() },
        { "no sign", QStringLiteral("2016-08-01T12:34:56Z0200"), QDateTime() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.utc.isValid()) {
            EXPECT_EQ(TFacebookGraph::facebookDateParse(c.text), c.utc);
        } else {
            try {
                TFacebookGraph::facebookDateParse(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Invalid facebook date string"));
            }
        }
    }
}

TEST(FacebookReply, HostileBodiesGiveAnObjectOrAClearError)
{
    // failed is passed to ParseReply and says that the request itself failed; raises says whether
    // an EFacebook is expected. HTML is tolerated when failed is false and becomes RequestFailed
    // when it is true, while an error object raises in both cases.
    struct Case {
        const char* name;
        QByteArray body;
        bool failed;
        bool raises;
        QString errorType;
        QString errorMsg;
    } cases[] = {
        { "not JSON", "<html>hi</html>", false, false, {}, {} },
        { "array", "[1,2,3]", false, false, {}, {} },
        { "truncated", "{\"data\": [", false, false, {}, {} },
        { "deep nesting", QByteArray(100000, '['), false, false, {}, {} },
        { "invalid UTF-8", "{\"a\":\"\xff\xfe\"}", false, false, {}, {} },
        { "error object", R"({"error":{"type":"OAuthException","message":"x"}})", false, true, "OAuthException", "x" },
        { "error object with a failed status", R"({"error":{"type":"T","message":"m"}})", true, true, "T", "m" },
        { "error object without members", R"({"error":{}})", false, true, QString(), QString() },
        { "error that is not an object", R"({"error":"boom"})", false, false, {}, {} },
        { "failed without error object", "<html>500</html>", true, true, "RequestFailed", "Facebook connection error" },
        { "numbers as type and message", R"({"error":{"type":12,"message":true}})", false, true, "12", "true" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A body that is no JSON object, such as "[1,2,3]" or cut-off text, has to come back
            // as an object, so callers can look up members without testing the type first. The
            // 100000 open brackets check that depth does not break this.
            const TFacebookJson obj = TFacebookGraph::ParseReply(c.body, c.failed);
            EXPECT_FALSE(c.raises);
            EXPECT_TRUE(obj.is_object());
        } catch (const EFacebook& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.ErrorType(), c.errorType);
            EXPECT_EQ(e.Message(), c.errorMsg);
        }
    }
}

TEST_F(GraphSim, RequestAddressesCarryTheTokenAndEncodedValues)
{
    auto graph = loggedIn();
    const QString token = graph->accessToken();
    ASSERT_FALSE(token.isEmpty());
    const QString encToken = TFacebookDico::URIparamsEncode(token);

    sim.clearJournal();
    TFacebookJson me = graph->GetObject(QStringLiteral("me"), nullptr);
    EXPECT_EQ(TFacebookGraph::JsonText(me, "id"), QStringLiteral("153"));
    QJsonObject r = lastRequest();
    EXPECT_EQ(r.value("path").toString(), QStringLiteral("/graph/v2.7/me"));
    EXPECT_EQ(r.value("query_string").toString(), QStringLiteral("access_token=") + encToken);

    TFacebookDico args;
    args[QStringLiteral("fields")] = QStringLiteral("name,picture,images,created_time");
    TFacebookJson page = graph->GetObject(QStringLiteral("720/photos"), &args);
    r = lastRequest();
    EXPECT_EQ(r.value("path").toString(), QStringLiteral("/graph/v2.7/720/photos"));
    // access_token comes before fields because parameters are written in key order; the commas
    // inside the value are escaped to %2C.
    EXPECT_EQ(r.value("query_string").toString(),
              QStringLiteral("access_token=%1&fields=name%2Cpicture%2Cimages%2Ccreated_time").arg(encToken));
    EXPECT_EQ(args.value(QStringLiteral("access_token")), token) << "the caller's parameters carry the token";

    // Without token nor parameters: no query part at all.
    TFacebookGraph bare(QString(), endpoints);
    // The call raises, yet the request was sent: the next line reads it from the journal.
    EXPECT_THROW(bare.GetObject(QStringLiteral("me"), nullptr), EFacebook);
    EXPECT_EQ(lastRequest().value("query_string").toString(), QString());
}

TEST_F(GraphSim, PagingFollowsNextLinksUnchanged)
{
    auto graph = loggedIn();
    // Three pages of two pictures: the first comes from GetObject, two GetObjectNext calls bring
    // the others, and the third call finds no link.
    sim.command({ { "cmd", "social" }, { "op", "album_pages" }, { "album", "900" }, { "pages", 3 }, { "per_page", 2 } });
    sim.clearJournal();
    TFacebookJson page = graph->GetObject(QStringLiteral("900/photos"), nullptr);
    // Copied before GetObjectNext, which replaces page with the page it fetched.
    const QString next = QString::fromStdString(page["paging"]["next"].get<std::string>());
    ASSERT_TRUE(graph->GetObjectNext(page));
    const QJsonObject r = lastRequest();
    // Compared in encoded form, so decoding and re-encoding the link on the way, which could
    // change its bytes, would show.
    EXPECT_EQ(r.value("path").toString() + QLatin1Char('?') + r.value("query_string").toString(),
              QUrl(next).path() + QLatin1Char('?') + QUrl(next).query(QUrl::FullyEncoded));
    // The link already carries the token; adding it again would make the count 2.
    EXPECT_EQ(r.value("query_string").toString().count(QStringLiteral("access_token=")), 1);
    EXPECT_EQ(page["data"].size(), 2u);
    ASSERT_TRUE(graph->GetObjectNext(page));
    EXPECT_FALSE(graph->GetObjectNext(page)) << "the last page has no next link";
    // A false return leaves page null, so its old data cannot be taken for another page.
    EXPECT_TRUE(page.is_null());
}

TEST_F(GraphSim, ErrorRepliesMapToFacebookErrors)
{
    auto graph = loggedIn();
    // status and body make up the injected reply. Without an error object the status decides: 200
    // with HTML gives a plain object, 404 with no body gives RequestFailed. With one, the object's
    // type and message win, even at status 200.
    struct Case {
        const char* name;
        int status;
        QString body;
        QString type; // empty: no error
        QString message;
    } cases[] = {
        { "400 with an error object", 400, R"({"error":{"type":"OAuthException","message":"x","code":190}})", "OAuthException", "x" },
        { "500 with HTML", 500, "<html><body>Internal error</body></html>", "RequestFailed", "Facebook connection error" },
        { "200 with an error object", 200, R"({"error":{"type":"GraphMethodException","message":"gone"}})", "GraphMethodException", "gone" },
        { "200 not JSON", 200, "<html>hello</html>", QString(), QString() },
        { "404 empty", 404, QString(), "RequestFailed", "Facebook connection error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // times 1 uses the fault up in this row, so the next row meets its own reply.
        ASSERT_TRUE(sim.addFault({ { "kind", "reply" }, { "status", c.status }, { "body", c.body },
                                   { "path", "/graph/v2.7/me" }, { "times", 1 } }));
        try {
            const TFacebookJson obj = graph->GetObject(QStringLiteral("me"), nullptr);
            EXPECT_TRUE(c.type.isEmpty());
            EXPECT_TRUE(obj.is_object());
            // The real record of this user has an id, so its absence shows the injected reply was
            // the one read.
            EXPECT_FALSE(obj.contains("id"));
        } catch (const EFacebook& e) {
            EXPECT_EQ(e.ErrorType(), c.type);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // A refused token is the API's own error.
    TFacebookGraph stale(QStringLiteral("EAAnotatoken"), endpoints);
    try {
        stale.GetObject(QStringLiteral("me"), nullptr);
        ADD_FAILURE() << "a refused token was accepted";
    } catch (const EFacebook& e) {
        EXPECT_EQ(e.ErrorType(), QStringLiteral("OAuthException"));
    }
}

TEST_F(GraphSim, ACutReplyIsANetworkFailureNotAPage)
{
    auto graph = loggedIn();
    ASSERT_TRUE(sim.addFault({ { "kind", "cut" }, { "after", 5 }, { "path", "/graph/v2.7/me" }, { "times", 1 } }));
    // A complete reply that is no JSON becomes an empty-handed object; a cut connection must not
    // take that path. Which exception is raised is left open here.
    EXPECT_ANY_THROW(graph->GetObject(QStringLiteral("me"), nullptr));
}

TEST_F(GraphSim, LogInWalksTheDialogToATokenAndTheUser)
{
    auto graph = loggedIn();
    EXPECT_EQ(graph->loginId(), QStringLiteral("153"));
    EXPECT_EQ(graph->loginName(), QStringLiteral("Alice Example"));
    // The token exchange sent the same redirect address as the dialog, and
    // the secret only there.
    const QJsonObject state = sim.command({ { "cmd", "social" }, { "op", "state" } });
    const QJsonObject exchange = state.value("exchanges").toArray().last().toObject();
    EXPECT_EQ(exchange.value("redirect_uri").toString(), socialsim::redirectUri(sim));
    EXPECT_EQ(exchange.value("client_secret").toString(), socialsim::appSecret());
    for (const auto& e : socialsim::requestsTo(sim, QStringLiteral("/dialog/")))
        EXPECT_FALSE(e.toObject().value("query_string").toString().contains(socialsim::appSecret()));

    // Closing clears the token and the login state together; afterwards loginId raises instead of
    // returning the former user.
    graph->CloseAccess();
    EXPECT_TRUE(graph->accessToken().isEmpty());
    EXPECT_TRUE(graph->fbkStateMake().isEmpty());
    EXPECT_THROW(graph->loginId(), Exception);
}

TEST_F(GraphSim, DialogAddressUsesTheConfiguredHostAndAFreshStrongState)
{
    TFacebookGraph a(QString(), endpoints), b(QString(), endpoints);
    // Reading fbkStateMake makes no state; FacebookState creates it on first use and then keeps
    // it.
    EXPECT_TRUE(a.fbkStateMake().isEmpty());
    const QString sa = a.FacebookState();
    EXPECT_EQ(sa.size(), 32);
    // 32 hex digits hold 128 bits. Repeating the value for one client matters, because the state
    // on the result page is compared with it later.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(sa).hasMatch());
    EXPECT_EQ(a.FacebookState(), sa) << "one state per client";
    EXPECT_NE(b.FacebookState(), sa);
    // The redirect address has a query of its own. It must be escaped whole, or its "&b=" would
    // end the value and start a new dialog parameter; its "%" becomes "%25".
    const QString url = a.WebBrowserLoginUrl(QStringLiteral("id 1"), QStringLiteral("secret"),
                                             QStringLiteral("https://lab/x.aspx?a=1&b=%"), QStringLiteral("user_photos"));
    EXPECT_EQ(url, endpoints.dialogBase + QStringLiteral("dialog/oauth/?client_id=id%201&redirect_uri=https%3A%2F%2Flab%2Fx.aspx%3Fa%3D1%26b%3D%25&state=")
                  + sa + QStringLiteral("&scope=user_photos&response_type=code&display=popup"));
    EXPECT_FALSE(url.contains(QStringLiteral("secret")));
    EXPECT_TRUE(TFacebookEndpoints().dialogBase.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(TFacebookEndpoints().graphBase.startsWith(QStringLiteral("https://")));
}

TEST_F(GraphSim, ResultPagesEndInExactlyOneEventOrAnError)
{
    struct Events {
        // Counters rather than flags, so that an event raised twice fails too.
        int ready = 0, error = 0, cancel = 0;
        QString code, reason, msg;
    };
    // Rows pair what the result page holds with the outcome. A refusal with the right state is a
    // cancel; with a forged state it raises and fires nothing. An unknown code passes the state
    // check and fails at the token exchange, hence OAuthException as reason. An error without a
    // reason is reported even with a forged state.
    struct Case {
        const char* name;
        bool ownState; // else a forged state
        QString code, error, reason, desc;
        int ready, error_, cancel;
        bool raises;
        QString wantCode, wantReason;
    } cases[] = {
        { "refusal", true, {}, "access_denied", "user_denied", "Permissions error", 0, 0, 1, false, {}, {} },
        { "other error with reason", true, {}, "server_error", "unknown", "down", 0, 1, 0, false, "server_error", "unknown" },
        { "error without reason", false, {}, "invalid_request", {}, "bad", 0, 1, 0, false, "invalid_request", {} },
        { "code with a forged state", false, "abc", {}, {}, {}, 0, 1, 0, false, "EFacebook", "InvalidLoginRet" },
        { "error with a forged state", false, {}, "access_denied", "user_denied", {}, 0, 0, 0, true, {}, {} },
        { "unknown code", true, "not-a-code", {}, {}, {}, 0, 1, 0, false, "EFacebook", "OAuthException" },
        { "nothing", true, {}, {}, {}, {}, 0, 0, 0, true, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New client per row, since a client keeps one state and its handlers add to that row's
        // counters.
        auto graph = std::make_shared<TFacebookGraph>(QString(), endpoints);
        Events ev;
        graph->SetLoginReady([&](const IFacebookGraphRef&) { ++ev.ready; });
        graph->SetLoginError([&](const IFacebookGraphRef&, const std::exception*, const QString& code,
                                 const QString& reason, const QString& msg) {
            ++ev.error;
            ev.code = code;
            ev.reason = reason;
            ev.msg = msg;
        });
        graph->SetLoginCancel([&](const IFacebookGraphRef&) { ++ev.cancel; });
        TWebBrowserFacebookHelper helper(graph, socialsim::appId(), socialsim::appSecret(), socialsim::redirectUri(sim));
        // In a forged row the page says "0.123" while the client makes a state of its own, so
        // there is a real mismatch to find and not just a missing state.
        const QString state = c.ownState ? graph->FacebookState() : QStringLiteral("0.123");
        if (!c.ownState)
            graph->FacebookState();
        QMap<QString, QString> page { { "facebookZebState", state }, { "facebookZebCode", c.code },
                                      { "facebookZebError", c.error }, { "facebookZebErrorReason", c.reason },
                                      { "facebookZebErrorDesc", c.desc } };
        bool raised = false;
        try {
            EXPECT_TRUE(helper.ResponsePageScanOk([&](const QString& id) { return page.value(id); }));
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(ev.ready, c.ready);
        EXPECT_EQ(ev.error, c.error_);
        EXPECT_EQ(ev.cancel, c.cancel);
        if (ev.error) {
            EXPECT_EQ(ev.code, c.wantCode);
            EXPECT_EQ(ev.reason, c.wantReason);
        }
        // QByteArray makes this compare text, where two const char pointers would compare
        // addresses. The expected message holds a backslash and an n, two characters and not a
        // line break, then the state received and the state the client made.
        if (QByteArray(c.name) == "code with a forged state")
            EXPECT_EQ(ev.msg, QStringLiteral("Invalid login state !\\n0.123 <> ") + graph->FacebookState());
    }
    // A page that is not the result page yet.
    auto graph = std::make_shared<TFacebookGraph>(QString(), endpoints);
    TWebBrowserFacebookHelper helper(graph, socialsim::appId(), socialsim::appSecret(), socialsim::redirectUri(sim));
    // With all fields empty, state included, the scan returns false and raises nothing. The row
    // "nothing" differs by having a state, and raises.
    EXPECT_FALSE(helper.ResponsePageScanOk([](const QString&) { return QString(); }));
}

TEST_F(GraphSim, ATokenRequestThatFailsIsAnErrorEventNamingTheCause)
{
    auto graph = std::make_shared<TFacebookGraph>(QString(), endpoints);
    TWebBrowserFacebookHelper helper(graph, socialsim::appId(), socialsim::appSecret(), socialsim::redirectUri(sim));
    const auto values = socialsim::hiddenValues(
        socialsim::walkDialog(helper.StartUrl(QStringLiteral("user_photos")), "alice", "wonderland", true));
    // Added after the dialog walk, so the log-in has its code and the connection fails at the
    // token exchange.
    ASSERT_TRUE(sim.addFault({ { "kind", "close" }, { "path", "/graph/v2.7/oauth/access_token" } }));
    QString code, msg;
    graph->SetLoginError([&](const IFacebookGraphRef&, const std::exception* ex, const QString& c, const QString&,
                             const QString& m) {
        // The event passes on the exception that caused it, and code then names its class.
        EXPECT_NE(ex, nullptr);
        code = c;
        msg = m;
    });
    // True means the page was recognised as the result page, not that the log-in worked; the
    // failure arrives through the event.
    EXPECT_TRUE(helper.ResponsePageScanOk([&](const QString& id) { return values.value(id); }));
    EXPECT_EQ(code, QStringLiteral("ENetHttpClient"));
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_TRUE(graph->accessToken().isEmpty());
}

TEST_F(GraphSim, ATokenReplyNestedWithoutEndIsAShortErrorNotACrash)
{
    // The token exchange answers 800 KB of nesting (under the size cap) and
    // no token: the log-in ends in the error event, whose text quotes a
    // short, flat excerpt of the reply.
    auto graph = std::make_shared<TFacebookGraph>(QString(), endpoints);
    TWebBrowserFacebookHelper helper(graph, socialsim::appId(), socialsim::appSecret(), socialsim::redirectUri(sim));
    const auto values = socialsim::hiddenValues(
        socialsim::walkDialog(helper.StartUrl(QStringLiteral("user_photos")), "alice", "wonderland", true));
    const int levels = 400000;
    // The brackets are balanced, so the text is well-formed JSON and depth alone is the trouble.
    const QByteArray deep = "{\"error_hint\":\"none\",\"data\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
    ASSERT_TRUE(sim.addFault({ { "kind", "reply" }, { "status", 200 }, { "path", "/graph/v2.7/oauth/access_token" },
                               { "content_type", "application/json" }, { "body", QString::fromLatin1(deep) } }));
    QString reason, msg;
    graph->SetLoginError([&](const IFacebookGraphRef&, const std::exception*, const QString&, const QString& r,
                             const QString& m) {
        reason = r;
        msg = m;
    });
    EXPECT_TRUE(helper.ResponsePageScanOk([&](const QString& id) { return values.value(id); }));
    EXPECT_EQ(reason, QStringLiteral("InvalidLoginRet"));
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Invalid login response !"))) << qPrintable(msg.left(300));
    // 24 is the length of "Invalid login response !"; what follows may be no longer than the
    // excerpt limit, however large the reply was.
    EXPECT_LE(msg.size(), 24 + TFacebookGraph::MaxReplyExcerpt);
    EXPECT_TRUE(graph->accessToken().isEmpty());
}

TEST(FacebookReply, NestingBeyondTheLimitIsNoObjectAndExcerptsStayFlat)
{
    const auto nested = [](int levels) {
        // The outer object counts as one level, hence levels - 1 arrays: nested(3) gives
        // {"a":[[]]}.
        return "{\"a\":" + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
    };
    const TFacebookJson atLimit = TFacebookGraph::ParseReply(nested(TFacebookGraph::MaxJsonDepth), false);
    EXPECT_TRUE(atLimit.contains("a"));
    // One level more, and the reply is treated like text that is no JSON: still an object, but
    // without its members.
    const TFacebookJson beyond = TFacebookGraph::ParseReply(nested(TFacebookGraph::MaxJsonDepth + 1), false);
    EXPECT_TRUE(beyond.is_object());
    EXPECT_FALSE(beyond.contains("a"));

    // Members come out in key order, and nested values shrink to [...] or {...}. Long text is cut
    // to 40 characters counting the opening quote: 39 letters z remain, then the dots, with no
    // closing quote.
    struct Case {
        const char* name;
        QByteArray body;
        QString excerpt;
    } cases[] = {
        { "flat members", R"({"b":1,"a":"x"})", QStringLiteral("{\"a\": \"x\", \"b\": 1}") },
        { "nested values", R"({"o":{"p":{"q":1}},"l":[[1]]})", QStringLiteral("{\"l\": [...], \"o\": {...}}") },
        { "long text", "{\"t\":\"" + QByteArray(500, 'z') + "\"}",
          QStringLiteral("{\"t\": \"") + QString(39, QLatin1Char('z')) + QStringLiteral("...}") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TFacebookGraph::ReplyExcerpt(TFacebookGraph::ParseReply(c.body, false)), c.excerpt);
    }
    // Many members: cut at the excerpt's length.
    QByteArray many = "{";
    for (int i = 0; i < 500; ++i)
        many += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    many += "}";
    const QString excerpt = TFacebookGraph::ReplyExcerpt(TFacebookGraph::ParseReply(many, false));
    // The limit includes the closing ", ...}", so the cut has to leave room for it.
    EXPECT_LE(excerpt.size(), TFacebookGraph::MaxReplyExcerpt);
    EXPECT_TRUE(excerpt.endsWith(QStringLiteral(", ...}")));
}

TEST(GraphTls, AnUntrustedCertificateIsRefused)
{
    LabSim tls;
    // Set before start, so the simulator comes up serving https with a self-signed certificate,
    // which no authority vouches for.
    tls.setArguments({ "--tls", testsupport::sourcePath(QStringLiteral("tests/labservice/data/selfsigned-cert.pem")),
                       testsupport::sourcePath(QStringLiteral("tests/labservice/data/selfsigned-key.pem")) });
    ASSERT_TRUE(tls.start()) << qPrintable(tls.error());
    TFacebookEndpoints e;
    e.graphBase = tls.baseUrl() + QStringLiteral("/graph/");
    // Without https there would be no certificate to refuse, and the checks below would prove
    // something else.
    ASSERT_TRUE(e.graphBase.startsWith(QStringLiteral("https://")));
    TFacebookGraph graph(QStringLiteral("token"), e);
    // The failure surfaces as a network error, not as an EFacebook, since no reply was read.
    EXPECT_THROW(graph.GetObject(QStringLiteral("me"), nullptr), ENetHttpClient);
    const QString file = QDir::tempPath() + QStringLiteral("/social-tls-%1.png").arg(QCoreApplication::applicationPid());
    // Unlike GetObject, this call reports the refusal by returning false; it must also leave no
    // file behind.
    EXPECT_FALSE(graph.RequestToFile(tls.baseUrl() + QStringLiteral("/graph/pictures/a.png?w=4&h=4"), nullptr, file));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(FacebookFuzzSeeds, CorpusKeepsTheInvariants)
{
    const auto corpus = testsupport::fuzzCorpus(QStringLiteral("facebook"));
    // A lower bound on the seeds, so a missing or emptied corpus folder fails instead of passing
    // with no input.
    ASSERT_GE(corpus.size(), 10);
    for (const auto& [name, bytes] : corpus) {
        SCOPED_TRACE(name.toStdString());
        FacebookFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}

TEST(FacebookEndpoints, TakenFromTheConfiguration)
{
    mediafakes::MediaConfig cfg;
    TFacebookEndpoints e = TFacebookEndpoints::FromConfig(cfg);
    EXPECT_EQ(e.graphBase, QStringLiteral("https://graph.facebook.com/"));
    EXPECT_EQ(e.dialogBase, QStringLiteral("https://www.facebook.com/"));
    EXPECT_EQ(e.apiVersion, QStringLiteral("v2.7"));
    cfg.SetFacebookGraphUrl(QStringLiteral(" http://127.0.0.1:8080/graph "));
    cfg.SetFacebookDialogUrl(QStringLiteral("http://127.0.0.1:8080/"));
    cfg.SetFacebookApiVersion(QStringLiteral("/v3.1/"));
    e = TFacebookEndpoints::FromConfig(cfg);
    // Blanks around the address are dropped and a closing slash is added; the dialog address has
    // one and gets no second. The version loses its slashes: "/v3.1/" gives "v3.1".
    EXPECT_EQ(e.graphBase, QStringLiteral("http://127.0.0.1:8080/graph/"));
    EXPECT_EQ(e.dialogBase, QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(e.apiVersion, QStringLiteral("v3.1"));
    cfg.SetFacebookGraphUrl(QString());
    cfg.SetFacebookApiVersion(QStringLiteral("/"));
    e = TFacebookEndpoints::FromConfig(cfg);
    EXPECT_EQ(e.graphBase, QStringLiteral("https://graph.facebook.com/")) << "an empty key keeps the default";
    // "/" is empty once its slashes are gone, so the default version returns.
    EXPECT_EQ(e.apiVersion, QStringLiteral("v2.7"));
}
