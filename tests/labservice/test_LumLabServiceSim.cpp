// Calls of the lab service against the lab simulator on 127.0.0.1.
#include "LabServiceSim.h"
#include "LumLabService.h"
#include "USoapEnvelope.h"
#include "USoapHttpTrans.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QImage>

namespace {

// Fixture for the tests below: googletest builds a new instance for every test, so a test may
// change `asker` without touching the others. What the client returns is checked directly; what it
// sent is checked through the simulator's journal and its `data` command.
class LumLabServiceSim : public testsupport::LabServiceSimSuite {
protected:
    // An override replaces the base version, so the base SetUp has to be called by hand. It comes
    // first, before serviceUrl() and demoAsker() are used.
    void SetUp() override
    {
        LabServiceSimSuite::SetUp();
        service = GetILumLabService(serviceUrl());
        asker = demoAsker();
    }

    // Prepares a special answer in the simulator for a coming call of the given operation.
    // ASSERT_TRUE needs a function returning void and leaves just this helper when it fails; the
    // calling test carries on.
    static void answerNext(const char* kind, const char* operation = "*")
    {
        ASSERT_TRUE(control({{"cmd", "answer"}, {"answer", kind}, {"operation", operation}})
                        .value(QStringLiteral("ok"))
                        .toBool());
    }

    // The journal entries of the lab service page.
    static QList<QJsonObject> serviceCalls()
    {
        // Builds a new list from the journal at each call, in journal order. A test must therefore
        // make its service calls first and ask for the list afterwards.
        QList<QJsonObject> out;
        for (const QJsonValue& v : sim->journal()) {
            const QJsonObject e = v.toObject();
            // Entries with another path are dropped, so the sizes and indexes the tests check
            // count requests to the service page alone.
            if (e.value(QStringLiteral("path")).toString() == QLatin1String("/LumLabService.svc"))
                out << e;
        }
        return out;
    }

    ILumLabServicePtr service;
    // The fixture keeps ownership; the tests lend the raw pointer to each call through get().
    std::unique_ptr<Demandeur2> asker;
};

} // namespace

TEST_F(LumLabServiceSim, LanguageChoicesAndDictionaries)
{
    LangChoice2List choices = service->GetLangChoices(asker.get(), 4);
    // ASSERT rather than EXPECT, because the lines after it index the list and would read out of
    // range if it were empty.
    ASSERT_EQ(choices.size(), 15u) << "every language of the kiosk";
    EXPECT_EQ(choices[0]->IsoCode(), QStringLiteral("en"));
    EXPECT_EQ(choices[1]->DisplayName(), QStringLiteral("Fran\u00e7ais"));

    std::unique_ptr<LangDico2> fr = service->GetLangDico(asker.get(), 4, QStringLiteral("fr"), std::nullopt);
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(fr->IsoCode(), QStringLiteral("fr"));
    ASSERT_TRUE(fr->LastUpdate().has_value());
    // The text form has three decimals and no zone suffix. A date read with a zone keeps it, as
    // the privacy policy date with its Z shows in a later test.
    EXPECT_EQ(fr->LastUpdate()->NativeToXS(), QStringLiteral("2024-01-11T09:30:00.000"));
    // The lab's own entries first, then every other text of the kiosk's
    // French sources: the kiosk replaces its whole dictionary by this one.
    ASSERT_GT(fr->Translations().size(), 100u);
    EXPECT_EQ(fr->Translations()[1]->TranslatedString(), QStringLiteral("Panier"));
    // An ampersand and an opening angle bracket cannot stand raw in XML text, so this entry also
    // checks that the client decodes escaped characters.
    EXPECT_EQ(fr->Translations()[2]->TranslatedString(), QStringLiteral("Prix : %s & <TTC>"));
    // The entry is searched by its text, not by a position. It counts only if the translation
    // differs from the source, so an English text copied over unchanged would not pass.
    bool goBack = false;
    for (const auto& t : fr->Translations())
        goBack = goBack || (t->InitialString() == QStringLiteral("Go Back") && t->TranslatedString() != t->InitialString());
    EXPECT_TRUE(goBack) << "the French dictionary translates the kiosk's own texts";

    std::unique_ptr<LangDico2> common = service->GetLangDico(asker.get(), 0, QStringLiteral("en"), std::nullopt);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->Translations()[0]->InitialString(), QStringLiteral("Common.Format001"));

    // A copy as recent as the lab's: the lab answers nil.
    EXPECT_EQ(service->GetLangDico(asker.get(), 4, QStringLiteral("fr"), fr->LastUpdate()), nullptr);

    // Four requests are expected: the choices, the French dictionary, the common one, and the
    // repeated French one. The last returned null but still went to the lab, so it is in the
    // journal too.
    const QList<QJsonObject> calls = serviceCalls();
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].value(QStringLiteral("operation")).toString(), QStringLiteral("GetLangChoices"));
    EXPECT_EQ(calls[1].value(QStringLiteral("operation")).toString(), QStringLiteral("GetLangDico"));
    for (const QJsonObject& c : calls)
        EXPECT_EQ(c.value(QStringLiteral("requester")).toString(), QStringLiteral("ok"));
}

TEST_F(LumLabServiceSim, RequestsCarryTheHeadersInOrder)
{
    service->GetLangChoices(asker.get(), 4);
    service->GetAddress(asker.get(), 501);
    const QList<QJsonObject> calls = serviceCalls();
    ASSERT_EQ(calls.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Two views of the same headers: the list keeps arrival order and duplicates, while the
        // map keeps one value per name, the last one seen. Order and count are checked on the
        // list, contents on the map.
        QStringList names;
        QMap<QString, QString> values;
        for (const QJsonValue& h : calls[i].value(QStringLiteral("headers")).toArray()) {
            // Each journal header is a pair of name and value. HTTP header names ignore case, so
            // they are lowered once here and compared in lower case below.
            const QString name = h.toArray().at(0).toString().toLower();
            names << name;
            values[name] = h.toArray().at(1).toString();
        }
        EXPECT_EQ(values.value(QStringLiteral("content-type")), QStringLiteral("text/xml; charset=utf-8"));
        EXPECT_EQ(values.value(QStringLiteral("accept")), QStringLiteral("*/*"));
        EXPECT_EQ(values.value(QStringLiteral("user-agent")), QStringLiteral("KioskSoapClient/1.0"));
        const QString op = i == 0 ? QStringLiteral("GetLangChoices") : QStringLiteral("GetAddress");
        // The double quotes are part of the header value, as SOAP 1.1 expects. For the second call
        // %1 becomes GetAddress.
        EXPECT_EQ(values.value(QStringLiteral("soapaction")), QStringLiteral("\"http://tempuri.org/ILumLabService/%1\"").arg(op));
        EXPECT_EQ(names.count(QStringLiteral("soapaction")), 1);
        // indexOf gives -1 for a missing name, which would pass as the smaller side. The checks
        // above rule that out: content-type must have its value and soapaction must occur exactly
        // once.
        EXPECT_LT(names.indexOf(QStringLiteral("content-type")), names.indexOf(QStringLiteral("soapaction")));
        EXPECT_LT(names.indexOf(QStringLiteral("soapaction")), names.indexOf(QStringLiteral("accept")));
        EXPECT_EQ(calls[i].value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    }
}

// Follows the reads from login to shop: the login gives the consumer, whose PhotographeId leads to
// the shop, whose texts, pictures and currencies are then read.
TEST_F(LumLabServiceSim, LogInConsumerAndPhotographer)
{
    std::unique_ptr<Zebconsumer2> boot = service->GetZebconsumerByLogin(asker.get(), QStringLiteral("kiosk-demo"));
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->Id(), 345);
    EXPECT_EQ(boot->PhotographeId(), 12);
    EXPECT_EQ(boot->BorneModeCommunication(), u'I');
    EXPECT_EQ(boot->Message_(), QStringLiteral("Welcome to the demo shop!"));
    EXPECT_TRUE(boot->HasBook());
    EXPECT_FALSE(boot->HasCard());
    // The value alone cannot tell a false sent by the lab from a member left out of the reply. The
    // _Specified flag makes that difference, so both are checked.
    EXPECT_TRUE(boot->HasCard_Specified());
    EXPECT_FALSE(boot->PrivacyPolicyConsumerDate().has_value());
    // No value, yet specified: the member was present in the reply without a date. Code that tests
    // the flag alone must not assume there is a value to read.
    EXPECT_TRUE(boot->PrivacyPolicyConsumerDate_Specified());
    EXPECT_EQ(boot->LastUpdateTemplate()->NativeToXS(), QStringLiteral("2024-02-04T12:00:00.000"));
    // An unknown login is an ordinary result, a null pointer and no exception. The unknown shop
    // number 999 further down behaves the same way.
    EXPECT_EQ(service->GetZebconsumerByLogin(asker.get(), QStringLiteral("nobody")), nullptr);

    std::unique_ptr<Consommateur2> cons = service->GetConsumerByLogin(asker.get(), QStringLiteral("kiosk-demo"));
    ASSERT_NE(cons, nullptr);
    EXPECT_EQ(cons->TypeTarif(), Tarif_TypeTarif::EurosMagasin);
    EXPECT_EQ(cons->TypeCons(), u'B');
    EXPECT_EQ(cons->SoldePacks(), 40);
    EXPECT_EQ(cons->KioskDelayReset(), 180);

    std::unique_ptr<Photographe2> shop = service->GetPhotographerById(asker.get(), cons->PhotographeId());
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->AccountStatus(), PhotographerStatus::enabled);
    EXPECT_EQ(shop->TypePaiementADistance(), Photographe_TypePaiementEnLigne::PAYPAL);
    EXPECT_EQ(shop->PhotTireuseType(), Photographe_TireuseType::Epson);
    EXPECT_EQ(shop->RaisonSociale(), QStringLiteral("Demo Photo & Co <Lab>"));
    EXPECT_DOUBLE_EQ(shop->FraisDePortEnPrix(), 4.5);
    EXPECT_EQ(shop->ResolutionDpi(), 300);
    ASSERT_NE(shop->PhotMonnaie(), nullptr);
    EXPECT_EQ(shop->PhotMonnaie()->Symbole(), QStringLiteral("\u20ac"));
    EXPECT_EQ(shop->ZebfeaturesDisabled(), QStringList({QStringLiteral("Facebook")}));
    EXPECT_TRUE(shop->VyrmodulesEnabled_Specified());
    // An empty list that is still marked as specified stays distinct from a list the reply did not
    // mention.
    EXPECT_TRUE(shop->VyrmodulesEnabled().isEmpty());
    EXPECT_TRUE(shop->Commentaire_Specified());
    // The flag says only that the member came. Whether it came as nil is asked through the
    // property information of the class, using the shop object itself.
    EXPECT_TRUE(TRttiCache::Get(*shop).PropInfoForWrite(QStringLiteral("Commentaire"))->IsNil(*shop));
    EXPECT_EQ(service->GetPhotographerById(asker.get(), 999), nullptr);

    EXPECT_EQ(service->GetConditionsGeneralesById(asker.get(), 12), QStringLiteral("General terms of the demo shop."));
    EXPECT_EQ(service->GetConditionsVenteById(asker.get(), 12), QStringLiteral("Terms of sale: prices include VAT."));

    std::unique_ptr<ConditionsKioskUse2> use = service->GetConditionsKioskUse(asker.get(), 12);
    ASSERT_NE(use, nullptr);
    EXPECT_TRUE(use->ConditionsEnabled());
    EXPECT_EQ(use->ConditionsText(), QStringLiteral("Pictures must be yours.\nNo refund after printing."));

    // The last argument is the digest of the copy the caller holds. This text does not match the
    // lab's picture, so the picture is sent; passing the returned MD5 further down gives null
    // instead.
    std::unique_ptr<Vignette2> logo = service->GetPhotographerLogo(asker.get(), 12, QStringLiteral("DELETED"));
    ASSERT_NE(logo, nullptr);
    // A real picture: the kiosk shows it on its screens.
    const QImage picture = QImage::fromData(logo->Image(), "PNG");
    EXPECT_EQ(picture.size(), QSize(240, 96));
    // With the current digest the lab has nothing newer: no record.
    EXPECT_EQ(service->GetPhotographerLogo(asker.get(), 12, logo->MD5()), nullptr);
    EXPECT_EQ(service->GetPhotographerPriceList(asker.get(), 12, QStringLiteral("DELETED"))->Nom(),
              QStringLiteral("prices.pdf"));

    std::unique_ptr<FrontPrintDateTime2> front = service->GetPhotographerFrontPrint(asker.get(), 12);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(front->ImgWithDate(), nullptr);
    EXPECT_EQ(front->ImgWithDate()->Image(), QByteArray("front-with-date"));
    EXPECT_EQ(front->ImgWithDateTime(), nullptr);
    EXPECT_TRUE(front->ImgWithDateTime_Specified());

    // Without a filter both currencies come back; with true just one of them, the euro, remains.
    EXPECT_EQ(service->GetMonnaieList(asker.get(), std::nullopt).size(), 2u);
    Monnaie2List paypal = service->GetMonnaieList(asker.get(), true);
    ASSERT_EQ(paypal.size(), 1u);
    EXPECT_EQ(paypal[0]->Code(), QStringLiteral("EUR"));
}

TEST_F(LumLabServiceSim, ConsumerReadAndSentBackKeepsItsMembers)
{
    std::unique_ptr<Consommateur2> cons = service->GetConsumerByLogin(asker.get(), QStringLiteral("kiosk-demo"));
    ASSERT_NE(cons, nullptr);
    // The ampersand makes the change cover escaping on the way out as well: the lab must store the
    // plain text, not its escaped form.
    cons->setNom(QStringLiteral("Dupont & fils"));
    EXPECT_TRUE(service->ModifyConsumer(asker.get(), cons.get()));

    // This is a snapshot of the lab's data at this moment. It has to be fetched again after the
    // next change, as is done below.
    const QJsonObject data = control({{"cmd", "data"}}).value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("consumer")).toObject().value(QStringLiteral("Nom")).toString(),
              QStringLiteral("Dupont & fils"));
    // The lab wrote every member; the record sends every one of them back.
    QStringList sent;
    for (const QJsonValue& v : data.value(QStringLiteral("last_modify_consumer")).toArray())
        sent << v.toString();
    // The count is tied to the members the simulator writes for this consumer. Reading marks a
    // member as specified, and sending follows those marks, so untouched members travel back with
    // the changed name.
    EXPECT_EQ(sent.size(), 27);

    // A record built by the program sends only what was set.
    Consommateur2 partial;
    // Each setter marks its member as specified. Two setters are called, so exactly two names must
    // appear in the lab's list, in the order compared below.
    partial.setId(345);
    partial.setSoldePacks(12);
    EXPECT_TRUE(service->ModifyConsumer(asker.get(), &partial));
    const QJsonObject after = control({{"cmd", "data"}}).value(QStringLiteral("data")).toObject();
    EXPECT_EQ(after.value(QStringLiteral("last_modify_consumer")).toArray(),
              QJsonArray({QStringLiteral("Id"), QStringLiteral("SoldePacks")}));

    EXPECT_TRUE(service->ModifyConsumerPrivacyPolicyDate(asker.get(), 345,
                                                         TXSDateTime::FromXS(QStringLiteral("2024-03-01T10:00:00Z"))));
    // The date went in without decimals and is stored with .000 before the Z, so the comparison
    // uses the normalised form and not the text passed in.
    EXPECT_EQ(control({{"cmd", "data"}}).value(QStringLiteral("data")).toObject().value(QStringLiteral("consumer"))
                  .toObject().value(QStringLiteral("PrivacyPolicyAcceptDate")).toString(),
              QStringLiteral("2024-03-01T10:00:00.000Z"));
    EXPECT_FALSE(service->ModifyConsumerPrivacyPolicyDate(asker.get(), 1, std::nullopt));
}

TEST_F(LumLabServiceSim, Addresses)
{
    std::unique_ptr<Adresse2> shop = service->GetAddress(asker.get(), 501);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->Type_(), QStringLiteral("MAG"));
    EXPECT_EQ(shop->Ville(), QStringLiteral("Paris"));
    EXPECT_EQ(service->GetAddress(asker.get(), 9999), nullptr);

    Adresse2List shipping = service->GetConsumerShippingAddresses(asker.get(), 345);
    ASSERT_EQ(shipping.size(), 1u);
    EXPECT_EQ(shipping[0]->Rue(), QStringLiteral("4 la Canebi\u00e8re"));
    EXPECT_EQ(shipping[0]->ComplementAdresse1(), QStringLiteral("Bat. B"));

    Adresse added;
    // The record carries -1 as its number until the lab assigns one. The call returns the assigned
    // number, which the rest of the test uses to read, change and delete the address.
    added.setId(-1);
    added.setType_(QStringLiteral("LIVR"));
    added.setVille(QStringLiteral("Nice"));
    const qint32 id = service->AddConsumerAddress(asker.get(), 345, &added);
    EXPECT_GE(id, 1);
    // The list held one address before, so two shows that the new one was linked to this consumer.
    EXPECT_EQ(service->GetConsumerShippingAddresses(asker.get(), 345).size(), 2u);

    std::unique_ptr<Adresse2> back = service->GetAddress(asker.get(), id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Type_(), QStringLiteral("LIVR"));
    back->setVille(QStringLiteral("Antibes"));
    EXPECT_TRUE(service->ModifyAddress(asker.get(), back.get()));
    // Read again from the lab, because `back` holds the new town whether or not the change
    // arrived.
    EXPECT_EQ(service->GetAddress(asker.get(), id)->Ville(), QStringLiteral("Antibes"));
    EXPECT_TRUE(service->DeleteAddress(asker.get(), id));
    // The same call twice: the first delete finds the address, the second has nothing left to
    // delete and reports false without throwing.
    EXPECT_FALSE(service->DeleteAddress(asker.get(), id));

    Adresse delivery;
    delivery.setId(-1);
    delivery.setType_(QStringLiteral("LIVR"));
    EXPECT_GT(service->AddAddress(asker.get(), &delivery), 0);
}

TEST_F(LumLabServiceSim, RefusedRequesterIsAFault)
{
    // Changes only the password of this test's requester, so the call reaches the lab and is
    // turned down there.
    asker->setPassword(QStringLiteral("Q7#wrong!K4"));
    try {
        service->GetLangChoices(asker.get(), 4);
        // Reached only if the call returns normally; without it, a missing exception would let the
        // try block pass unnoticed.
        FAIL() << "no exception";
    } catch (const ENetHttp& e) {
        // Compared as a prefix, since the reason text after the status is left open here. The
        // cause given by the lab is looked for in HttpMsgText, not in the message.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("HTTP request has failed:\nError status: 500 - ")));
        EXPECT_TRUE(e.HttpMsgText().contains(QStringLiteral("Authentication failed")));
    }
    // One entry shows that the refused request was recorded and that the client did not repeat it
    // by itself.
    ASSERT_EQ(serviceCalls().size(), 1);
    EXPECT_EQ(serviceCalls()[0].value(QStringLiteral("requester")).toString(), QStringLiteral("refused"));
}

// Special answers of the simulator and what reaches the caller.
TEST_F(LumLabServiceSim, FaultsAndBadReplies)
{
    // One row per special answer: the name given to the simulator, the exact class of the
    // exception expected, and how its message must begin. A new kind of failure needs just a new
    // row.
    struct Case {
        const char* answer;
        const char* exceptionClass;
        const char* message; // beginning of the message
    } cases[] = {
        {"fault", "ENetHttp", "HTTP request has failed:\nError status: 500 - Internal Server Error"},
        {"empty", "ESOAPHTTPException", "Invalid HTTP Response: Length is 0"},
        {"html", "ESOAPHTTPException",
         "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
        {"plain", "ESOAPHTTPException",
         "Received content of invalid Content-Type setting: text/plain - SOAP expects \"text/xml\""},
        {"malformed", "ESoapReplyError", "ILumLabService.GetLangDico: the reply is not well-formed XML"},
        {"not_xml", "ESoapReplyError", "ILumLabService.GetLangDico: the reply is not well-formed XML"},
        {"no_result", "ESoapReplyError", "ILumLabService.GetLangDico: the reply holds no GetLangDicoResult element"},
        {"wrong_type", "ESoapReplyError",
         "ILumLabService.GetLangDico: wrong value in GetLangDicoResult/LastUpdate: 'not-a-datetime' is not a valid dateTime"},
        {"other_operation", "ESoapReplyError", "ILumLabService.GetLangDico: unexpected element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Restricted to GetLangDico and used up by one call, which is why the second call at the
        // end of the loop gets a normal dictionary.
        answerNext(c.answer, "GetLangDico");
        // Declared inside the loop so nothing carries over from the previous row. If no exception
        // comes, the class name stays empty and the comparison below fails.
        QString cls, message, body;
        try {
            service->GetLangDico(asker.get(), 4, QStringLiteral("fr"), std::nullopt);
        } catch (const Exception& e) {
            // ClassName is compared exactly, so catching by the common base class does not let a
            // related exception pass for the expected one.
            cls = e.ClassName();
            message = e.Message();
            // Only ENetHttp carries the body of the HTTP reply; for the other classes the cast
            // gives null and `body` stays empty.
            if (auto* http = dynamic_cast<const ENetHttp*>(&e))
                body = http->HttpMsgText();
        }
        EXPECT_EQ(cls, QLatin1String(c.exceptionClass));
        EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << message.toStdString();
        if (cls == QLatin1String("ENetHttp"))
            EXPECT_TRUE(body.contains(QStringLiteral("<faultstring>"))) << body.toStdString();
        // The client stays usable after any failure.
        EXPECT_NE(service->GetLangDico(asker.get(), 4, QStringLiteral("fr"), std::nullopt), nullptr);
    }

    // A nil result is not a failure: the caller gets null, just as when its own dictionary is
    // already up to date.
    answerNext("nil", "GetLangDico");
    EXPECT_EQ(service->GetLangDico(asker.get(), 4, QStringLiteral("fr"), std::nullopt), nullptr);

    // A plain 500 of the HTTP server (no SOAP at all) reaches the caller the
    // same way.
    ASSERT_TRUE(sim->addFault(QJsonObject{{"kind", "reply"}, {"status", 500}, {"reason", "Server Error"},
                                          {"body", "boom"}, {"path", "/LumLabService.svc"}, {"times", 1}}));
    // The raw reply is limited to this path and to one use. Its status and reason form the
    // message, while its body is handed over unchanged in HttpMsgText.
    try {
        service->GetLangChoices(asker.get(), 4);
        FAIL() << "no exception";
    } catch (const ENetHttp& e) {
        // Compared in full, unlike the rows above, which shows that the body is not appended to
        // the message.
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP request has failed:\nError status: 500 - Server Error"));
        EXPECT_EQ(e.HttpMsgText(), QStringLiteral("boom"));
    }
}
