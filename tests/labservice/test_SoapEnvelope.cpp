/*
 * Checks the SOAP codec without a network: request writing, reply reading and the text forms of
 * single values. Requests are built with TSoapRequestWriter and compared with stored envelopes.
 * Replies are assembled as text, mostly by wrap, and handed to TSoapReplyReader, whose results or
 * error texts are then compared. Single records also go through SoapRecordToXml and
 * SoapRecordFromXml, to show that what is written can be read back. Tests that handle records call
 * LumLabServiceRegisterTypes first and do not rely on another test having done so, which means the
 * call is repeated within one process.
 */
#include "LumLabService.h"
#include "USoapEnvelope.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The object made is a Demandeur, handed out through the Demandeur2 pointer the callers work with.
// Its values are part of the golden envelopes, so changing one here means changing those files
// too.
std::unique_ptr<Demandeur2> envelopeRequester()
{
    auto d = std::make_unique<Demandeur>();
    d->setVersion(QStringLiteral("d010203w64"));
    d->setLogin(QStringLiteral("kiosk-demo"));
    d->setTypeDemandeur(Demandeur_Profil::Consommateur);
    d->setPassword(QStringLiteral("Q7#secret!K4"));
    return d;
}

// The result text is inserted as it stands, without escaping, so a caller can pass broken or
// foreign markup on purpose. The Response element sets the default namespace, which an unprefixed
// result element inside it inherits. The operation must match the one given to the reader unless a
// mismatch is what the case is about.
QByteArray wrap(const QByteArray& result, const char* operation = "GetAddress")
{
    return QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><") + operation
        + "Response xmlns=\"http://tempuri.org/\">" + result + "</" + operation + "Response></s:Body></s:Envelope>";
}

// Goes inside the start tag of a result element: the a prefix then serves the record members and
// the i prefix serves i:nil. The text has no space at either end, so callers write one before it,
// and one after it when another attribute follows.
const char* kDc = "xmlns:a=\"http://schemas.datacontract.org/2004/07/Velmora.Data\" "
                  "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"";

// Turns a refused reply into its message, so that tables of cases can compare plain strings. Only
// ESoapReplyError is caught; another exception type leaves this function and fails the test.
QString readError(const char* operation, const QByteArray& reply, const std::function<void(TSoapReplyReader&)>& read)
{
    // The reader is built inside the try block because a reply may be refused by the constructor
    // as well as by the read that follows.
    try {
        TSoapReplyReader r(QLatin1String(operation), LabNs::Service, reply);
        read(r);
    } catch (const ESoapReplyError& e) {
        return e.Message();
    }
    // Reached when the reply was accepted. The text matches none of the expected messages, so the
    // failure output shows plainly that nothing was thrown.
    return QStringLiteral("no error");
}

} // namespace

// Our requests, byte for byte, against envelopes written by hand from the
// binding rules.
TEST(SoapEnvelope, RequestsMatchTheGoldenEnvelopes)
{
    LumLabServiceRegisterTypes();
    auto dem = envelopeRequester();

    // The name serves both as the trace label and as the file name under golden/. The lambdas hold
    // dem by reference and run only in the loop below, while dem is still alive.
    struct Case {
        const char* name;
        std::function<QByteArray()> build;
    } cases[] = {
        {"GetLangDico.xml",
         [&] {
             TSoapRequestWriter w(QStringLiteral("GetLangDico"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             w.AddInteger(QStringLiteral("appId"), 4);
             w.AddString(QStringLiteral("isoCode"), QStringLiteral("fr"));
             // This timestamp text carries no zone, unlike LastUpdateBook in the ModifyConsumer
             // case, which ends in Z; the two golden files cover both forms.
             w.AddDateTime(QStringLiteral("timestamp"), TXSDateTime::FromXS(QStringLiteral("2024-01-11T09:30:00")),
                           false);
             return w.ToBytes();
         }},
        {"GetLangDico_noTimestamp.xml",
         [&] {
             TSoapRequestWriter w(QStringLiteral("GetLangDico"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             w.AddInteger(QStringLiteral("appId"), 0);
             w.AddString(QStringLiteral("isoCode"), QStringLiteral("en"));
             // An empty optional with the last argument false. The ModifyConsumerPrivacyPolicyDate
             // case passes the same empty optional with true, so the pair pins down what that
             // argument changes.
             w.AddDateTime(QStringLiteral("timestamp"), std::nullopt, false);
             return w.ToBytes();
         }},
        {"GetLangChoices_nilRequester.xml",
         [&] {
             TSoapRequestWriter w(QStringLiteral("GetLangChoices"), LabNs::Service);
             // A null record pointer is a valid argument: the writer must still produce the
             // envelope the golden file holds, not fail.
             w.AddRecord(QStringLiteral("demandeur"), nullptr);
             w.AddInteger(QStringLiteral("appId"), 4);
             return w.ToBytes();
         }},
        {"AddAddress.xml",
         [&] {
             // The setters are called in another order than the class description, which alone
             // decides the order of the written members. The street holds <, > and &, which have
             // to leave as escaped text or the envelope would no longer be well-formed.
             Adresse a;
             a.setVille(QStringLiteral("Lyon"));
             a.setType_(QStringLiteral("LIVR"));
             a.setId(-1);
             a.setRue(QStringLiteral("2 rue <A> & B"));
             TSoapRequestWriter w(QStringLiteral("AddAddress"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             w.AddRecord(QStringLiteral("adresse"), &a);
             return w.ToBytes();
         }},
        {"ModifyConsumer.xml",
         [&] {
             Consommateur2 c;
             c.setTypeTarif(Tarif_TypeTarif::EurosCB);
             c.setId(345);
             // A char member travels as the number of its code unit, not as a letter: 'I' is 73,
             // just as the 76 in the reply test below is 'L'.
             c.setBorneModeCommunication(u'I');
             // A null string here and an empty optional two lines down go through setters, so the
             // golden file also fixes what a member becomes when it is given no value explicitly.
             c.setEmail(QString());
             c.setLastUpdateBook(TXSDateTime::FromXS(QStringLiteral("2024-02-01T12:00:00Z")));
             c.setPrivacyPolicyAcceptDate(std::nullopt);
             TSoapRequestWriter w(QStringLiteral("ModifyConsumer"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             w.AddRecord(QStringLiteral("consommateur"), &c);
             return w.ToBytes();
         }},
        {"ModifyConsumerPrivacyPolicyDate_nil.xml",
         [&] {
             TSoapRequestWriter w(QStringLiteral("ModifyConsumerPrivacyPolicyDate"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             w.AddInteger(QStringLiteral("consommateurId"), 345);
             w.AddDateTime(QStringLiteral("dateAccept"), std::nullopt, true);
             return w.ToBytes();
         }},
        {"GetMonnaieList_nil.xml",
         [&] {
             TSoapRequestWriter w(QStringLiteral("GetMonnaieList"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             // A boolean with three states needs its own call, since a plain bool could not
             // express the empty optional passed here.
             w.AddNilBoolean(QStringLiteral("paypalOk"), std::nullopt);
             return w.ToBytes();
         }},
        {"GetZebconsumerByLogin.xml",
         [&] {
             TSoapRequestWriter w(QStringLiteral("GetZebconsumerByLogin"), LabNs::Service);
             w.AddRecord(QStringLiteral("demandeur"), dem.get());
             w.AddString(QStringLiteral("login"), QStringLiteral("kiosk-demo"));
             return w.ToBytes();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = testsupport::readAll(testsupport::dataPath(QStringLiteral("golden/") + QLatin1String(c.name)));
        // Stops the whole test, not just this case, when the golden data is empty, before a
        // comparison against nothing can clutter the output.
        ASSERT_FALSE(expected.isEmpty());
        // The comparison covers the raw bytes, line ends and indentation included. Converting both
        // sides to std::string lets a mismatch be printed as text.
        EXPECT_EQ(c.build().toStdString(), expected.toStdString());
    }
}

TEST(SoapEnvelope, SoapActionIsTheServiceNamespaceAndTheOperation)
{
    // The action is returned without quotes; the transport puts them around it when it builds the
    // header.
    EXPECT_EQ(LumLabSoapAction(QStringLiteral("GetLangDico")),
              QStringLiteral("http://tempuri.org/ILumLabService/GetLangDico"));
}

// A record read from a reply and written again keeps exactly the members the
// reply carried (nil and unknown enumeration names included), in the order
// of the class description whatever the order of the reply.
TEST(SoapEnvelope, RecordReadThenWrittenKeepsExactlyItsMembers)
{
    LumLabServiceRegisterTypes();
    // The reply mixes the order of the members and shows several ways of carrying no ordinary
    // value: Email is nil, Nom is empty and Login is absent. EurosFuture is a name the enumeration
    // does not know, and SomethingNew is a member the class does not have, which must be skipped
    // without an error.
    const QByteArray reply = wrap(QByteArray("<GetConsumerByLoginResult ") + kDc + ">"
                                      "<a:TypeTarif>EurosFuture</a:TypeTarif>"
                                      "<a:Id>345</a:Id>"
                                      "<a:BorneModeCommunication>76</a:BorneModeCommunication>"
                                      "<a:Email i:nil=\"true\"/>"
                                      "<a:Nom></a:Nom>"
                                      "<a:PrivacyPolicyAcceptDate i:nil=\"true\"/>"
                                      "<a:SomethingNew>ignored</a:SomethingNew>"
                                      "<a:LastUpdateBook>2024-02-01T12:00:00.5+01:00</a:LastUpdateBook>"
                                      "</GetConsumerByLoginResult>",
                                  "GetConsumerByLogin");
    TSoapReplyReader r(QStringLiteral("GetConsumerByLogin"), LabNs::Service, reply);
    // The reader looks for an element named after the operation with Result appended, so the type
    // given here only decides how the content is read.
    std::unique_ptr<Consommateur2> c = r.Read<Consommateur2>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Id(), 345);
    // The wire holds the decimal code 76, which is the letter L.
    EXPECT_EQ(c->BorneModeCommunication(), u'L');
    // An unknown name does not refuse the reply. The member takes a reserved ordinal while the
    // text itself is kept aside, which is why EurosFuture can appear again in the output below.
    EXPECT_EQ(int(c->TypeTarif()), kUnknownEnumOrdinal);
    // Nil and empty both count as specified, because the reply did carry the element. Only Login,
    // which is missing from the reply, is unspecified and so stays out when the record is written.
    EXPECT_TRUE(c->Email_Specified());
    EXPECT_TRUE(c->Nom_Specified());
    EXPECT_FALSE(c->Login_Specified());

    // The root name comes from this argument, not from the element the record was read from.
    const QByteArray written = SoapRecordToXml(*c, QStringLiteral("consommateur"));
    // The members come out sorted by the class description. The half second .5 is written as .500,
    // and the offset +01:00 is kept instead of being converted to UTC. Empty Nom becomes <a:Nom/>
    // while nil Email keeps its i:nil, so the two remain distinct. The namespace declarations
    // stand on the root whether or not a member uses them.
    const QByteArray expected = "<?xml version=\"1.0\"?>\r\n"
                                "<consommateur xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                "xmlns:a=\"http://schemas.datacontract.org/2004/07/Velmora.Data\" "
                                "xmlns:b=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\">\r\n"
                                "  <a:BorneModeCommunication>76</a:BorneModeCommunication>\r\n"
                                "  <a:Email i:nil=\"true\"/>\r\n"
                                "  <a:Id>345</a:Id>\r\n"
                                "  <a:LastUpdateBook>2024-02-01T12:00:00.500+01:00</a:LastUpdateBook>\r\n"
                                "  <a:Nom/>\r\n"
                                "  <a:PrivacyPolicyAcceptDate i:nil=\"true\"/>\r\n"
                                "  <a:TypeTarif>EurosFuture</a:TypeTarif>\r\n"
                                "</consommateur>\r\n";
    EXPECT_EQ(written.toStdString(), expected.toStdString());

    // Setting a member again forgets what the wire said about it.
    c->setEmail(QStringLiteral("a@b.c"));
    // The kept text EurosFuture must give way to the new value; were it still preferred when
    // writing, the setter would have no visible effect on the wire.
    c->setTypeTarif(Tarif_TypeTarif::Packs);
    const QByteArray rewritten = SoapRecordToXml(*c, QStringLiteral("consommateur"));
    EXPECT_TRUE(rewritten.contains("<a:Email>a@b.c</a:Email>"));
    EXPECT_TRUE(rewritten.contains("<a:TypeTarif>Packs</a:TypeTarif>"));
}

TEST(SoapEnvelope, NestedRecordsArraysBytesAndDictionaryEntries)
{
    LumLabServiceRegisterTypes();
    Photographe2 p;
    // The nested record is handed over with std::move, so p owns it from then on and m must not be
    // used again.
    auto m = std::make_unique<Monnaie2>();
    m->setCode(QStringLiteral("EUR"));
    // A false that was set is still written, as the SymboleAgauche line expected below shows;
    // being set counts, not the value.
    m->setSymboleAgauche(false);
    p.setPhotMonnaie(std::move(m));
    p.setZebfeaturesDisabled({QStringLiteral("Facebook"), QStringLiteral("OrigImage")});
    p.setFraisDePortEnPrix(4.5);
    p.setAccountStatus(PhotographerStatus::locked);
    const QByteArray xml = SoapRecordToXml(p, QStringLiteral("p"));
    EXPECT_TRUE(xml.contains("  <a:AccountStatus>locked</a:AccountStatus>\r\n"));
    EXPECT_TRUE(xml.contains("  <a:FraisDePortEnPrix>4.5</a:FraisDePortEnPrix>\r\n"));
    // The nested record is indented one level deeper and its members stay in the same namespace as
    // those of the outer record. The string items of the next check use the arrays namespace
    // instead, hence their b prefix.
    EXPECT_TRUE(xml.contains("  <a:PhotMonnaie>\r\n    <a:Code>EUR</a:Code>\r\n"
                             "    <a:SymboleAgauche>false</a:SymboleAgauche>\r\n  </a:PhotMonnaie>\r\n"));
    EXPECT_TRUE(xml.contains("  <a:ZebfeaturesDisabled>\r\n    <b:string>Facebook</b:string>\r\n"
                             "    <b:string>OrigImage</b:string>\r\n  </a:ZebfeaturesDisabled>\r\n"));

    // The class information passed in decides which class is created, which is what makes the
    // static_cast on the next line valid. The object belongs to back; q only borrows it.
    std::unique_ptr<TRemotable> back = SoapRecordFromXml(Photographe2::StaticClassInfo(), xml);
    auto* q = static_cast<Photographe2*>(back.get());
    ASSERT_NE(q->PhotMonnaie(), nullptr);
    EXPECT_EQ(q->PhotMonnaie()->Code(), QStringLiteral("EUR"));
    EXPECT_EQ(q->ZebfeaturesDisabled(), p.ZebfeaturesDisabled());
    EXPECT_EQ(q->AccountStatus(), PhotographerStatus::locked);
    // Writing the copy must give the same bytes as the first time, which also covers members that
    // the checks above do not name.
    EXPECT_EQ(SoapRecordToXml(*q, QStringLiteral("p")), xml);

    Vignette2 v;
    // The length is given explicitly because the first byte is zero; without it QByteArray would
    // stop there and be empty. The eight bytes 00 01 FE FF 20 50 4E 47 encode to AAH+/yBQTkc=,
    // whose plus, slash and padding sign exercise the special characters of base64.
    v.setImage(QByteArray("\x00\x01\xfe\xff PNG", 8));
    const QByteArray vx = SoapRecordToXml(v, QStringLiteral("v"));
    EXPECT_TRUE(vx.contains("<a:Image>AAH+/yBQTkc=</a:Image>"));
    auto vb = SoapRecordFromXml(Vignette2::StaticClassInfo(), vx);
    EXPECT_EQ(static_cast<Vignette2*>(vb.get())->Image(), v.Image());

    // No key is set on this entry, so the Key of 0 expected below shows that it is written without
    // a setter call, unlike a member of an ordinary record.
    KeyValueOfintArrayOfModuledVWEscjg kv;
    Module2List modules;
    modules.push_back(std::make_unique<Module2>());
    modules.back()->setCode(QStringLiteral("M1"));
    kv.setValue(std::move(modules));
    const QByteArray kx = SoapRecordToXml(kv, QStringLiteral("kv"));
    // Dictionary entries always write Key and Value; their members are in
    // the arrays namespace, the items in the namespace of their records.
    EXPECT_TRUE(kx.contains("  <b:Key>0</b:Key>\r\n  <b:Value>\r\n    <a:Module>\r\n      <a:Code>M1</a:Code>\r\n"));
}

// Takes the reader through its read methods, one block with its own reader for each reply:
// integer, boolean, nil record, array of records and string.
TEST(SoapEnvelope, ResultsOfEveryShape)
{
    LumLabServiceRegisterTypes();
    {
        TSoapReplyReader r(QStringLiteral("AddAddress"), LabNs::Service,
                           wrap("<AddAddressResult>601</AddAddressResult>", "AddAddress"));
        EXPECT_EQ(r.ReadInteger(), 601);
    }
    {
        // The spaces around true belong to the element text and must be dropped before the value
        // is interpreted.
        TSoapReplyReader r(QStringLiteral("DeleteAddress"), LabNs::Service,
                           wrap("<DeleteAddressResult> true </DeleteAddressResult>", "DeleteAddress"));
        EXPECT_TRUE(r.ReadBoolean());
    }
    {
        // For a record, nil is a valid answer and gives a null pointer, so callers must check for
        // it. For an integer the same marking is an error, as the nil integer case further down
        // shows.
        TSoapReplyReader r(QStringLiteral("GetAddress"), LabNs::Service,
                           wrap(QByteArray("<GetAddressResult ") + kDc + " i:nil=\"true\"/>"));
        EXPECT_EQ(r.Read<Adresse2>(), nullptr);
    }
    {
        // Any prefix may carry the namespaces; the default namespace too.
        const QByteArray reply =
            "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
            "<t:GetLangChoicesResponse xmlns:t=\"http://tempuri.org/\"><t:GetLangChoicesResult>"
            "<LangChoice xmlns=\"http://schemas.datacontract.org/2004/07/Velmora.Data\"><DisplayName>Fran&#231;ais</DisplayName>"
            "<IsoCode>fr</IsoCode></LangChoice>"
            "<LangChoice xmlns=\"http://schemas.datacontract.org/2004/07/Velmora.Data\"><IsoCode>en</IsoCode></LangChoice>"
            "</t:GetLangChoicesResult></t:GetLangChoicesResponse></env:Body></env:Envelope>";
        TSoapReplyReader r(QStringLiteral("GetLangChoices"), LabNs::Service, reply);
        // The item name is passed without a prefix; the two items in the reply bind their
        // namespace as the default one, so matching cannot depend on a prefix.
        LangChoice2List list = r.ReadArray<LangChoice2>(QStringLiteral("LangChoice"));
        // An assertion that ends the test, because the next lines index both items.
        ASSERT_EQ(list.size(), 2u);
        // The reply holds the character reference &#231;, which is U+00E7, so the parser must
        // resolve it before the text reaches the member.
        EXPECT_EQ(list[0]->DisplayName(), QStringLiteral("Fran\u00e7ais"));
        EXPECT_FALSE(list[1]->DisplayName_Specified());
    }
    {
        TSoapReplyReader r(QStringLiteral("GetConditionsVenteById"), LabNs::Service,
                           wrap("<GetConditionsVenteByIdResult>a &lt; b</GetConditionsVenteByIdResult>",
                                "GetConditionsVenteById"));
        // The entity &lt; must arrive decoded, as the single character <.
        EXPECT_EQ(r.ReadString(), QStringLiteral("a < b"));
    }
}

// Replies that are not the operation's reply end in a clear error naming the
// operation; nothing is returned half-filled.
TEST(SoapEnvelope, BadRepliesNameTheOperation)
{
    LumLabServiceRegisterTypes();
    // The record read is dropped at once, since these cases look only at the exception.
    auto readAddress = [](TSoapReplyReader& r) { r.Read<Adresse2>(); };
    // The message is the expected start of the error text, not the whole of it, which leaves room
    // for detail after it. The cut reply keeps 200 bytes and so ends inside the GetAddressResult
    // start tag. In the overflow case 4294967296 is 2 to the power 32, which would turn into 0 if
    // it were cut down to 32 bits instead of being refused.
    struct Case {
        const char* name;
        QByteArray reply;
        const char* message;
    } cases[] = {
        {"not xml", "this is <not xml", "ILumLabService.GetAddress: the reply is not well-formed XML"},
        {"cut in the middle",
         wrap(QByteArray("<GetAddressResult ") + kDc + "><a:Id>5</a:Id><a:Ville>Ly").left(200),
         "ILumLabService.GetAddress: the reply is not well-formed XML"},
        {"no envelope", "<html><body>Error</body></html>",
         "ILumLabService.GetAddress: the reply is not a SOAP envelope (root element html)"},
        {"envelope without body",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"></s:Envelope>",
         "ILumLabService.GetAddress: the reply envelope has no Body"},
        {"soap 1.2 envelope",
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>",
         "ILumLabService.GetAddress: the reply is not a SOAP envelope (root element s:Envelope)"},
        {"fault with status 200",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
         "<faultcode>s:Server</faultcode><faultstring>Boom</faultstring></s:Fault></s:Body></s:Envelope>",
         "ILumLabService.GetAddress: the lab answered a SOAP fault: Boom"},
        {"fault after the response",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetAddressResponse "
         "xmlns=\"http://tempuri.org/\"><GetAddressResult i:nil=\"true\" "
         "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"/></GetAddressResponse><s:Fault>"
         "<faultcode>s:Server</faultcode><faultstring>Late</faultstring></s:Fault></s:Body></s:Envelope>",
         "ILumLabService.GetAddress: the lab answered a SOAP fault: Late"},
        {"two bodies",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetAddressResponse "
         "xmlns=\"http://tempuri.org/\"/></s:Body><s:Body><GetAddressResponse xmlns=\"http://tempuri.org/\"/>"
         "</s:Body></s:Envelope>",
         "ILumLabService.GetAddress: the reply envelope has more than one Body"},
        {"other operation", wrap("<GetVersionResult>1</GetVersionResult>", "GetVersion"),
         "ILumLabService.GetAddress: unexpected element GetVersionResponse in the reply body"},
        {"no result", wrap(""), "ILumLabService.GetAddress: the reply holds no GetAddressResult element"},
        {"wrong integer", wrap(QByteArray("<GetAddressResult ") + kDc + "><a:Id>12abc</a:Id></GetAddressResult>"),
         "ILumLabService.GetAddress: wrong value in GetAddressResult/Id: '12abc' is not a valid int"},
        {"integer overflow",
         wrap(QByteArray("<GetAddressResult ") + kDc + "><a:Id>4294967296</a:Id></GetAddressResult>"),
         "ILumLabService.GetAddress: wrong value in GetAddressResult/Id: '4294967296' is not a valid int"},
        {"element where a value is expected",
         wrap(QByteArray("<GetAddressResult ") + kDc + "><a:Ville><a:x/></a:Ville></GetAddressResult>"),
         "ILumLabService.GetAddress: GetAddressResult/Ville holds elements where a value is expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second call runs only when the check fails, to print the text that was actually
        // produced. Reading the same bytes again is possible because readError builds a new reader
        // on each call.
        EXPECT_TRUE(readError("GetAddress", c.reply, readAddress).startsWith(QLatin1String(c.message)))
            << readError("GetAddress", c.reply, readAddress).toStdString();
    }

    // Here the operation and the read differ from case to case, so both are part of the table. The
    // message names the path to the value: a result that is itself the value shows just
    // ModifyAddressResult, while a member shows GetLangDicoResult/LastUpdate. The char case sends
    // the letter I, which is refused because the wire form is the number 73.
    struct TypedCase {
        const char* name;
        const char* operation;
        QByteArray reply;
        std::function<void(TSoapReplyReader&)> read;
        const char* message;
    } typed[] = {
        {"boolean", "ModifyAddress", wrap("<ModifyAddressResult>maybe</ModifyAddressResult>", "ModifyAddress"),
         [](TSoapReplyReader& r) { r.ReadBoolean(); },
         "ILumLabService.ModifyAddress: wrong value in ModifyAddressResult: 'maybe' is not a valid boolean"},
        {"nil integer", "AddAddress",
         wrap(QByteArray("<AddAddressResult ") + kDc + " i:nil=\"true\"/>", "AddAddress"),
         [](TSoapReplyReader& r) { r.ReadInteger(); },
         "ILumLabService.AddAddress: AddAddressResult is nil where a int is expected"},
        {"date", "GetLangDico",
         wrap(QByteArray("<GetLangDicoResult ") + kDc + "><a:LastUpdate>yesterday</a:LastUpdate></GetLangDicoResult>",
              "GetLangDico"),
         [](TSoapReplyReader& r) { r.Read<LangDico2>(); },
         "ILumLabService.GetLangDico: wrong value in GetLangDicoResult/LastUpdate: 'yesterday' is not a valid dateTime"},
        {"array item", "GetLangChoices",
         wrap(QByteArray("<GetLangChoicesResult ") + kDc + "><a:Language/></GetLangChoicesResult>", "GetLangChoices"),
         [](TSoapReplyReader& r) { r.ReadArray<LangChoice2>(QStringLiteral("LangChoice")); },
         "ILumLabService.GetLangChoices: GetLangChoicesResult holds an element a:Language where items LangChoice are expected"},
        {"base64", "GetPhotographerLogo",
         wrap(QByteArray("<GetPhotographerLogoResult ") + kDc + "><a:Image>***</a:Image></GetPhotographerLogoResult>",
              "GetPhotographerLogo"),
         [](TSoapReplyReader& r) { r.Read<Vignette2>(); },
         "ILumLabService.GetPhotographerLogo: wrong value in GetPhotographerLogoResult/Image: '***' is not a valid base64Binary"},
        {"char", "GetZebconsumerByLogin",
         wrap(QByteArray("<GetZebconsumerByLoginResult ") + kDc
                  + "><a:BorneModeCommunication>I</a:BorneModeCommunication></GetZebconsumerByLoginResult>",
              "GetZebconsumerByLogin"),
         [](TSoapReplyReader& r) { r.Read<Zebconsumer2>(); },
         "ILumLabService.GetZebconsumerByLogin: wrong value in GetZebconsumerByLoginResult/BorneModeCommunication: 'I' is not a valid char"},
    };
    for (const TypedCase& c : typed) {
        SCOPED_TRACE(c.name);
        // Unlike the table above, the whole message must match.
        EXPECT_EQ(readError(c.operation, c.reply, c.read), QLatin1String(c.message));
    }
}

// A record whose caller can do without some members: such a member whose
// value cannot be read is left unset and told, the rest of the record is
// read; a bad value of any other member still refuses the reply.
TEST(SoapEnvelope, MembersTheCallerCanDoWithoutAreLeftUnsetWhenUnreadable)
{
    LumLabServiceRegisterTypes();
    // Places the tested member between Id and PrixCd, so that a correct PrixCd proves that reading
    // went on after the bad value. The text is inserted without escaping, which lets a later check
    // pass the element <a:x/> as content.
    const auto reply = [](const QByteArray& member, const QByteArray& text) {
        return wrap(QByteArray("<GetPhotographerByIdResult ") + kDc + "><a:Id>12</a:Id><a:" + member + ">" + text + "</a:" + member + ">"
                        + "<a:PrixCd>9.9</a:PrixCd></GetPhotographerByIdResult>",
                    "GetPhotographerById");
    };
    // The double texts are an ordinary word, nothing, a wrongly cased NaN and a decimal comma. For
    // the integer, 9223372036854775808 is one more than the largest signed 64-bit number, and 2.5
    // must be refused, not rounded to 2 or 3.
    struct Case {
        QByteArray member, text;
        const char* problem;
    } cases[] = {
        { "PrixIndex", "abc", "'abc' is not a valid double" },
        { "PrixIndex", "", "'' is not a valid double" },
        { "PrixIndex", "nan", "'nan' is not a valid double" },
        { "PrixIndex", "1,5", "'1,5' is not a valid double" },
        { "FraisDePortEnPacks", "9223372036854775808", "'9223372036854775808' is not a valid int" },
        { "FraisDePortEnPacks", "2.5", "'2.5' is not a valid int" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.member + "='" + c.text + "'").toStdString());
        TSoapReplyReader r(QStringLiteral("GetPhotographerById"), LabNs::Service, reply(c.member, c.text));
        // Works in both directions: the caller fills mayBeLeft with member names before the read,
        // and the reader reports in left what it could not read.
        TSoapValuesLeftUnset values;
        values.mayBeLeft = QStringList { QStringLiteral("PrixIndex"), QStringLiteral("FraisDePortEnPacks") };
        std::unique_ptr<Photographe2> p = r.ReadLeavingUnset<Photographe2>(values);
        ASSERT_NE(p, nullptr);
        // Guards the access to the first entry below, and shows that the readable members around
        // it are not reported.
        ASSERT_EQ(values.left.size(), 1);
        EXPECT_EQ(values.left[0].member, QLatin1String(c.member));
        EXPECT_EQ(values.left[0].problem, QLatin1String(c.problem));
        EXPECT_EQ(p->Id(), 12);
        EXPECT_EQ(p->PrixCd(), 9.9);
        // A member left unset reads as 0, the same as a genuine zero. A caller who needs to tell
        // them apart has to look in values.left, not at the getter.
        EXPECT_EQ(p->PrixIndex(), 0);
        EXPECT_EQ(p->FraisDePortEnPacks(), 0);
    }
    {
        // Readable values are read; nothing is told.
        TSoapReplyReader r(QStringLiteral("GetPhotographerById"), LabNs::Service, reply("PrixIndex", "0.5"));
        TSoapValuesLeftUnset values;
        values.mayBeLeft = QStringList { QStringLiteral("PrixIndex") };
        EXPECT_EQ(r.ReadLeavingUnset<Photographe2>(values)->PrixIndex(), 0.5);
        EXPECT_TRUE(values.left.isEmpty());
    }
    // Builds a reading function for readError. The inner lambda holds its own copy of the list, so
    // it does not depend on how long the argument lives. The values object is dropped because only
    // the exception matters here.
    const auto leniently = [](const QStringList& mayBeLeft) {
        return [mayBeLeft](TSoapReplyReader& r) {
            TSoapValuesLeftUnset values;
            values.mayBeLeft = mayBeLeft;
            r.ReadLeavingUnset<Photographe2>(values);
        };
    };
    // Another member, or the plain read: the reply is refused as before.
    EXPECT_EQ(readError("GetPhotographerById", reply("ResolutionDpi", "abc"), leniently({ QStringLiteral("PrixIndex") })),
              QStringLiteral("ILumLabService.GetPhotographerById: wrong value in "
                             "GetPhotographerByIdResult/ResolutionDpi: 'abc' is not a valid int"));
    // The same bad value that was tolerated above refuses the reply when the caller did not ask
    // for leniency.
    EXPECT_EQ(readError("GetPhotographerById", reply("PrixIndex", "abc"),
                        [](TSoapReplyReader& r) { r.Read<Photographe2>(); }),
              QStringLiteral("ILumLabService.GetPhotographerById: wrong value in "
                             "GetPhotographerByIdResult/PrixIndex: 'abc' is not a valid double"));
    // A fault other than a value is no value left unset.
    EXPECT_EQ(readError("GetPhotographerById", reply("PrixIndex", "<a:x/>"), leniently({ QStringLiteral("PrixIndex") })),
              QStringLiteral("ILumLabService.GetPhotographerById: GetPhotographerByIdResult/PrixIndex holds elements "
                             "where a value is expected"));
}

// Covers the conversions on plain strings, with no record or envelope involved, so no types need
// registering.
TEST(SoapEnvelope, DoublesAndBooleansInTheirSchemaForms)
{
    // Each pair is checked in both directions. 0.1 has to come out in this short form and not with
    // the digits of its binary approximation, and -2 gets no decimal part.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{4.5, "4.5"}, {0.1, "0.1"}, {-2, "-2"}, {1e20, "1e+20"}, {0, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SoapText::FromDouble(c.value), QLatin1String(c.text));
        // Exact equality is intended: the text must lead back to the very same double, without a
        // tolerance.
        EXPECT_EQ(SoapText::ToDouble(QLatin1String(c.text)), c.value);
    }
    EXPECT_EQ(SoapText::FromDouble(std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    // NaN is unequal to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(SoapText::ToDouble(QStringLiteral("NaN"))));
    // The special names depend on case: INF is the form written above, and inf is refused.
    EXPECT_THROW(SoapText::ToDouble(QStringLiteral("inf")), EXSValueError);
    EXPECT_THROW(SoapText::ToDouble(QStringLiteral("1,5")), EXSValueError);
    EXPECT_TRUE(SoapText::ToBool(QStringLiteral("1")));
    EXPECT_FALSE(SoapText::ToBool(QStringLiteral("false")));
    // Only the lower-case words and the digits are schema forms of a boolean, so a capital T is an
    // error and not a lenient true.
    EXPECT_THROW(SoapText::ToBool(QStringLiteral("True")), EXSValueError);
    // 65535 is the largest value of a 16-bit code unit. 65536 would wrap to 0 if it were merely
    // cast, so it has to raise an error.
    EXPECT_EQ(SoapText::ToChar(QStringLiteral("65535")), char16_t(0xFFFF));
    EXPECT_THROW(SoapText::ToChar(QStringLiteral("65536")), EXSValueError);
}
