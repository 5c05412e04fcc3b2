// The SOAP transport alone: what it sends and which replies it refuses.
#include "LabServiceSim.h"
#include "LumLabService.h"
#include "USoapHttpTrans.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Ties one transport to the simulated lab for the length of a test. GoogleTest creates a new
// fixture object for each test, so limits and boundaries set in one test do not reach the next,
// while calls within a test share the transport and show that it can be reused.
class SoapHttpTransSim : public testsupport::LabServiceSimSuite {
protected:
    void SetUp() override
    {
        // The base set-up comes first and the service address is asked for only afterwards. The
        // transport needs that address before a call: without one, BeforeExecute raises
        // ESOAPHTTPException.
        LabServiceSimSuite::SetUp();
        transport.SetURL(serviceUrl());
    }

    // A whole request envelope of GetZebconsumerByLogin, as the codec writes it.
    static QByteArray zebRequest()
    {
        // This is the same file the envelope test compares the writer with, so the transport is
        // exercised with bytes the codec is known to produce.
        return testsupport::readAll(testsupport::dataPath(QStringLiteral("golden/GetZebconsumerByLogin.xml")));
    }

    // One complete exchange. BeforeExecute sets the action for the Execute that follows, and it
    // has to name the same operation as the body, or the lab answers with a fault.
    QByteArray call()
    {
        transport.BeforeExecute(LumLabSoapAction(QStringLiteral("GetZebconsumerByLogin")));
        return transport.Execute(zebRequest());
    }

    THTTPReqResp transport;
};

} // namespace

TEST_F(SoapHttpTransSim, PostsTheEnvelopeWithItsHeadersInOrder)
{
    const QByteArray reply = call();
    EXPECT_TRUE(reply.contains("GetZebconsumerByLoginResult"));
    EXPECT_EQ(transport.ContentType(), QStringLiteral("text/xml; charset=utf-8"));
    EXPECT_TRUE(transport.MimeBoundary().isEmpty());
    // A second call on the same transport would reveal headers that pile up from one request to
    // the next.
    call();

    const QJsonArray journal = sim->journal();
    ASSERT_EQ(journal.size(), 2);
    for (const QJsonValue& v : journal) {
        const QJsonObject e = v.toObject();
        EXPECT_EQ(e.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        EXPECT_EQ(e.value(QStringLiteral("operation")).toString(), QStringLiteral("GetZebconsumerByLogin"));
        EXPECT_EQ(e.value(QStringLiteral("requester")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(e.value(QStringLiteral("body")).toString().toUtf8(), zebRequest());
        // The list keeps the order and any repeats, while the map holds just the last value for a
        // name; counts and positions must therefore come from the list. Names are lowered first
        // because HTTP header names ignore case.
        QStringList names;
        QMap<QString, QString> values;
        for (const QJsonValue& h : e.value(QStringLiteral("headers")).toArray()) {
            const QString name = h.toArray().at(0).toString().toLower();
            names << name;
            values[name] = h.toArray().at(1).toString();
        }
        EXPECT_EQ(values.value(QStringLiteral("content-type")), QStringLiteral("text/xml; charset=utf-8"));
        // The quotes are part of the header value; LumLabSoapAction returns the address without
        // them.
        EXPECT_EQ(values.value(QStringLiteral("soapaction")),
                  QStringLiteral("\"http://tempuri.org/ILumLabService/GetZebconsumerByLogin\""));
        EXPECT_EQ(values.value(QStringLiteral("accept")), QStringLiteral("*/*"));
        EXPECT_EQ(values.value(QStringLiteral("user-agent")), QStringLiteral("KioskSoapClient/1.0"));
        // Each header once, even on the second call of the same transport.
        EXPECT_EQ(names.count(QStringLiteral("soapaction")), 1);
        EXPECT_EQ(names.count(QStringLiteral("content-type")), 1);
        // indexOf gives -1 for a missing name, which would pass as smaller; the count checks above
        // rule that out for both names here.
        EXPECT_LT(names.indexOf(QStringLiteral("content-type")), names.indexOf(QStringLiteral("soapaction")));
        EXPECT_LT(names.indexOf(QStringLiteral("soapaction")), names.indexOf(QStringLiteral("accept")));
    }
}

TEST_F(SoapHttpTransSim, RefusedRepliesRaiseTheExactTexts)
{
    // A failing HTTP status gives ENetHttp, while a reply with an unusable length or content type
    // gives ESOAPHTTPException. The texts are compared in full, line break included.
    struct Case {
        const char* answer;
        const char* exceptionClass;
        const char* message;
    } cases[] = {
        {"fault", "ENetHttp", "HTTP request has failed:\nError status: 500 - Internal Server Error"},
        {"empty", "ESOAPHTTPException", "Invalid HTTP Response: Length is 0"},
        {"html", "ESOAPHTTPException",
         "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
        {"plain", "ESOAPHTTPException",
         "Received content of invalid Content-Type setting: text/plain - SOAP expects \"text/xml\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The chosen answer holds for one call: the last check of the loop expects an ordinary
        // reply without resetting anything.
        ASSERT_TRUE(control({{"cmd", "answer"}, {"answer", c.answer}}).value(QStringLiteral("ok")).toBool());
        // Declared outside the try block so that they outlive the exception. If nothing is thrown
        // they stay empty and the class comparison below fails.
        QString cls, message, body;
        try {
            call();
        } catch (const Exception& e) {
            cls = e.ClassName();
            message = e.Message();
            if (auto* http = dynamic_cast<const ENetHttp*>(&e))
                body = http->HttpMsgText();
            // The status code of this exception stays 0 for these refusals, so callers cannot read
            // an HTTP status from it.
            if (auto* soap = dynamic_cast<const ESOAPHTTPException*>(&e))
                EXPECT_EQ(soap->StatusCode(), 0);
        }
        EXPECT_EQ(cls.toStdString(), c.exceptionClass);
        EXPECT_EQ(message.toStdString(), c.message);
        if (cls == QLatin1String("ENetHttp")) {
            // The fault document is not read: it is the refused reply's body.
            EXPECT_TRUE(body.contains(QStringLiteral("<faultstring>The lab failed to process GetZebconsumerByLogin</faultstring>")))
                << body.toStdString();
        }
        // The transport stays usable.
        EXPECT_TRUE(call().contains("GetZebconsumerByLoginResult"));
    }

    // A content type with a charset parameter passes the check.
    ASSERT_TRUE(sim->addFault(QJsonObject{{"kind", "reply"}, {"status", 200}, {"body", "<html/>"},
                                          {"content_type", "text/html; charset=utf-8"}, {"times", 1}}));
    EXPECT_EQ(call(), QByteArray("<html/>"));

    // A multipart reply leaves its boundary, unquoted, for the reader.
    ASSERT_TRUE(sim->addFault(QJsonObject{{"kind", "reply"}, {"status", 200}, {"body", "--b1--"},
                                          {"content_type", "Multipart/Related; boundary=\"b1\"; type=text/xml"},
                                          {"times", 1}}));
    call();
    EXPECT_EQ(transport.MimeBoundary(), QByteArray("b1"));
    // The prepared reply was valid once, so this call gets an ordinary one. The boundary describes
    // the latest reply and must be cleared, or b1 would be taken for the boundary of a reply that
    // has no parts.
    call();
    EXPECT_TRUE(transport.MimeBoundary().isEmpty());
}

// A reply longer than the limit is refused with a clear error while it
// arrives, instead of being held whole; the transport stays usable.
// The lab's answer redirecting the envelope to another server: the call
// fails naming that address, and the envelope goes nowhere else.
TEST_F(SoapHttpTransSim, ARedirectToAnotherServerIsRefused)
{
    // The target uses the simulator's own port, so a request that followed the redirect could show
    // up in the journal checked below.
    const QString elsewhere = QStringLiteral("http://localhost:%1/LumLabService.svc").arg(sim->port());
    // Status 307 tells a client to repeat the same method and body at the new address, so
    // following it would send the whole envelope, requester included, to that place.
    ASSERT_TRUE(sim->addFault({ { "kind", "reply" }, { "status", 307 }, { "reason", "Temporary Redirect" },
                                { "body", "" }, { "times", 1 },
                                { "headers", QJsonArray { QJsonArray { "Location", elsewhere } } } }));
    try {
        call();
        ADD_FAILURE() << "followed";
    } catch (const EHttpRedirectRefused& e) {
        EXPECT_TRUE(e.Message().contains(elsewhere)) << e.Message().toStdString();
    }
    EXPECT_EQ(sim->journal().size(), 1);
    EXPECT_TRUE(call().contains("GetZebconsumerByLoginResult")) << "the transport stays usable";
}

TEST_F(SoapHttpTransSim, ReplyLargerThanTheLimitIsRefused)
{
    EXPECT_EQ(transport.MaxReplySize(), THTTPReqResp::kDefaultMaxReplySize);
    // Measures an ordinary reply so that the limit can be set one byte below it and then exactly
    // on it. This needs the lab to answer the same request with the same number of bytes.
    const qint64 size = call().size();
    transport.SetMaxReplySize(size - 1);
    try {
        call();
        ADD_FAILURE() << "the reply was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("THttpClient: the reply is larger than %1 bytes").arg(size - 1));
    }
    // The limit is inclusive: a reply of exactly that many bytes is accepted, and the earlier
    // refusal has left nothing behind that disturbs this call.
    transport.SetMaxReplySize(size);
    EXPECT_EQ(call().size(), size);
}

TEST_F(SoapHttpTransSim, WrongSoapActionOrRequesterIsRefusedByTheLab)
{
    // Goes around call(), which would set the matching action. Here the header names
    // GetLangChoices while the body asks for GetZebconsumerByLogin.
    transport.BeforeExecute(LumLabSoapAction(QStringLiteral("GetLangChoices")));
    try {
        transport.Execute(zebRequest());
        FAIL() << "no exception";
    } catch (const ENetHttp& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("HTTP request has failed:\nError status: 500")));
        EXPECT_TRUE(e.HttpMsgText().contains(QStringLiteral("does not match the operation GetZebconsumerByLogin")));
    }
    // Changes what the lab accepts, not what is sent: the request stays the same golden envelope,
    // whose password no longer fits.
    control({{"cmd", "credentials"}, {"login", "kiosk-demo"}, {"password", "other"}});
    EXPECT_THROW(call(), ENetHttp);
    QList<QJsonObject> calls;
    // Only requests to the service path are kept, so other journal entries cannot shift the two
    // positions checked below.
    for (const QJsonValue& v : sim->journal())
        if (v.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/LumLabService.svc"))
            calls << v.toObject();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].value(QStringLiteral("answer")).toString(), QStringLiteral("fault"));
    EXPECT_EQ(calls[1].value(QStringLiteral("requester")).toString(), QStringLiteral("refused"));
}

// Needs no server: the header and content type are built from the options alone, and the calls
// without an address are refused.
TEST(SoapHttpTrans, ActionHeaderAndContentTypeFollowTheOptions)
{
    THTTPReqResp t;
    struct Case {
        const char* name;
        const char* action;
        TSOAPInvokeOptions options;
        const char* header;
    } cases[] = {
        {"action", "http://tempuri.org/ILumLabService/GetLangDico", soIgnoreInvalidCerts,
         "SOAPAction: \"http://tempuri.org/ILumLabService/GetLangDico\""},
        {"empty action", "", soIgnoreInvalidCerts, "SOAPAction: \"\""},
        {"empty action without value", "", soNoValueForEmptySOAPAction, "SOAPAction:"},
    };
    // One transport serves all three cases, so each round sets both the action and the options and
    // nothing carries over from the round before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.SetSoapAction(QLatin1String(c.action));
        t.SetInvokeOptions(c.options);
        EXPECT_EQ(t.SoapActionHeader(), QLatin1String(c.header));
    }
    EXPECT_EQ(t.SoapContentType(), QStringLiteral("text/xml; charset=utf-8"));
    t.SetUseUTF8InHeader(false);
    EXPECT_EQ(t.SoapContentType(), QStringLiteral("text/xml"));
    // The UTF-8 option is still off from the step above, which is why the SOAP 1.2 type carries no
    // charset. In this form the action moves into the content type as a parameter.
    t.SetWebNodeOptions(wnoSOAP12);
    t.SetSoapAction(QStringLiteral("urn:x"));
    EXPECT_EQ(t.SoapContentType(), QStringLiteral("application/soap+xml;action=\"urn:x\""));

    // A transport that was never given an address. BeforeExecute has to refuse it, and so does Get
    // further down, even with an open buffer ready to take the reply.
    THTTPReqResp noUrl;
    try {
        noUrl.BeforeExecute(QStringLiteral("urn:x"));
        FAIL() << "no exception";
    } catch (const ESOAPHTTPException& e) {
        EXPECT_EQ(e.StatusCode(), 0);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No WSDL or URL property was set")));
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_THROW(noUrl.Get(&out), ESOAPHTTPException);
}
