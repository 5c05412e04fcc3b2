/*
 * Carries one SOAP call at a time over a reusable HTTP client. BeforeExecute must come first,
 * since it checks the address and stores the action and the once flag that the next POST reads.
 * Execute then rebuilds the request from the stored fields, posts it, records the content type and
 * MIME boundary, and raises if the reply is empty or of a refused type. The text and byte-array
 * forms of Execute wrap their data in buffers and end in the same path. Get stands apart: it needs
 * no BeforeExecute and skips the reply checks.
 */
#include "USoapHttpTrans.h"

#include <QBuffer>

namespace {
// The user agent of every lab call; the kiosk never changes it.
const QString kDefaultAgent = QStringLiteral("KioskSoapClient/1.0");
} // namespace

THTTPReqResp::THTTPReqResp() : FAgent(kDefaultAgent) { }

THTTPReqResp::~THTTPReqResp() = default;

void THTTPReqResp::SetURL(const QString& url)
{
    FURL = url;
    // Setting an empty address makes BeforeExecute refuse calls again.
    FUserSetURL = !url.isEmpty();
}

QString THTTPReqResp::SoapAction() const
{
    if (FSoapAction.isEmpty() && !(FInvokeOptions & soNoValueForEmptySOAPAction))
        return QStringLiteral("\"\"");
    return FSoapAction;
}

QString THTTPReqResp::SoapActionHeader() const
{
    const QString action = SoapAction();
    // Reached only with soNoValueForEmptySOAPAction set; otherwise SoapAction has already turned
    // an empty action into two quotes.
    if (action.isEmpty())
        return QStringLiteral("SOAPAction:");
    // The empty action already carries its quotes; the last line would wrap them in a second pair.
    if (action == QLatin1String("\"\""))
        return QStringLiteral("SOAPAction: ") + action;
    return QStringLiteral("SOAPAction: \"%1\"").arg(action);
}

QString THTTPReqResp::SoapContentType() const
{
    if (FWebNodeOptions & wnoSOAP12) {
        const QString base = FUseUTF8InHeader ? QStringLiteral("application/soap+xml; charset=utf-8")
                                              : QStringLiteral("application/soap+xml");
        return QStringLiteral("%1;action=\"%2\"").arg(base, SoapAction());
    }
    return FUseUTF8InHeader ? QStringLiteral("text/xml; charset=utf-8") : QStringLiteral("text/xml");
}

void THTTPReqResp::BeforeExecute(const QString& soapAction, bool once)
{
    FOnce = once;
    if (!FUserSetURL)
        throw ESOAPHTTPException(QStringLiteral(
            "No WSDL or URL property was set in the THTTPRIO component. You must set the WSDL or URL property "
            "before invoking the Web Service"));
    FSoapAction = soapAction;
    FBindingType = TWebServiceBindingType::btSoap;
}

void THTTPReqResp::SetupNetHttp()
{
    if (fNetHttp)
        fNetHttp->RequestClear();
    else
        fNetHttp = std::make_unique<TNetHttp>();
    fNetHttp->SetRequestAccept(QStringLiteral("*/*"));
    fNetHttp->SetRequestUserAgent(FAgent);
    fNetHttp->SetRequestContentType(QStringLiteral("text/xml"));
    // Must run before the fresh-connection setting below: it applies FOnce, which may still be
    // true from an earlier call, and the later line overrides that for a GET.
    SetupNetHttpLimits();
    // A plain request creates no record at the lab: it may ride a kept
    // connection.
    fNetHttp->SetFreshConnection(false);
}

void THTTPReqResp::SetupNetHttpForPost()
{
    if (fNetHttp)
        fNetHttp->RequestClear();
    else
        fNetHttp = std::make_unique<TNetHttp>();
    fNetHttp->SetRequestContentType(SoapContentType());
    // Custom headers are added rather than replaced, so the request has to be cleared first when
    // the client is reused.
    if (!(FInvokeOptions & soNoSOAPActionHeader))
        fNetHttp->RequestCustomHeadersAdd(SoapActionHeader());
    fNetHttp->SetRequestAccept(QStringLiteral("*/*"));
    fNetHttp->SetRequestUserAgent(FAgent);
    SetupNetHttpLimits();
}

void THTTPReqResp::SetupNetHttpLimits()
{
    fNetHttp->SetMaxReplySize(FMaxReplySize);
    fNetHttp->SetRequestMaxSec(FRequestMaxSec);
    fNetHttp->SetIdleTimeoutSec(FIdleTimeoutSec);
    // An envelope redirected to another server would arrive there as a
    // bodiless GET: the lab's calls stay on the lab's server.
    fNetHttp->SetSameOriginRedirectsOnly(true);
    // FOnce holds until the next BeforeExecute, so a repeated Execute without one keeps the
    // previous call's choice.
    fNetHttp->SetFreshConnection(FOnce);
}

void THTTPReqResp::Execute(QIODevice* request, QIODevice* response)
{
    SetupNetHttpForPost();
    // The client is already set up here: a handler that changes the agent or limits on the
    // transport affects only later requests, while a new URL still applies to this one.
    if (OnBeforePost)
        OnBeforePost(*this);
    fNetHttp->HttpPost(FURL, request, response);
    FContentType = fNetHttp->ResponseContentType();

    FMimeBoundary.clear();
    // For example, multipart/related; boundary="abc"; type="text/xml" is cut to "abc" at the
    // semicolon, then loses its quotes and is stored as abc.
    if (FContentType.toLower().startsWith(QLatin1String("multipart/related"))) {
        const int at = FContentType.indexOf(QLatin1String("boundary="));
        if (at >= 0) {
            QString boundary = FContentType.mid(at + int(qstrlen("boundary=")));
            const int semicolon = boundary.indexOf(QLatin1Char(';'));
            if (semicolon >= 0)
                boundary = boundary.left(semicolon);
            boundary = boundary.trimmed();
            if (boundary.size() >= 2 && boundary.startsWith(QLatin1Char('"')) && boundary.endsWith(QLatin1Char('"')))
                boundary = boundary.mid(1, boundary.size() - 2);
            FMimeBoundary = boundary.toLatin1();
        }
    }

    if (response->size() == 0)
        throw ESOAPHTTPException(QStringLiteral("Invalid HTTP Response: Length is 0"));
    CheckContentType();
}

void THTTPReqResp::Execute(const QString& request, QIODevice* response)
{
    QBuffer buffer;
    // UTF-8 matches the charset that SoapContentType announces by default.
    buffer.setData(request.toUtf8());
    buffer.open(QIODevice::ReadOnly);
    Execute(&buffer, response);
}

QByteArray THTTPReqResp::Execute(const QByteArray& request)
{
    QBuffer in;
    // QBuffer accepts new data only while closed, so this comes before open.
    in.setData(request);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Execute(&in, &out);
    return out.data();
}

void THTTPReqResp::CheckContentType()
{
    // Names the refused types, not the accepted ones, so a multipart/related reply passes.
    if (FContentType.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) == 0
        || FContentType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0)
        throw ESOAPHTTPException(
            QStringLiteral("Received content of invalid Content-Type setting: %1 - SOAP expects \"text/xml\"")
                .arg(FContentType));
}

void THTTPReqResp::Get(QIODevice* response)
{
    if (FURL.isEmpty())
        throw ESOAPHTTPException(QStringLiteral("No URL was given for 'GET'"));
    SetupNetHttp();
    fNetHttp->HttpGet(FURL, response);
}
