#include "UHttpClient.h"

#include "IKioskHttp.h"
#include "UDebug.h"
#include "UKioskModule.h"
#include "UThreadCancel.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <mutex>

namespace {

// How long a transfer stays quiet before its progress calls look for a
// cancellation.
constexpr qint64 kQuietCancelCheckMs = 1000;

// How long after a request's bound libcurl's own limit ends it, should the
// progress calls that end it at the bound not come.
constexpr qint64 kBoundBackstopMs = 2000;

// libcurl's functions from the module kiosk_http, loaded once; null when it
// cannot be loaded (told once in the log).
const TKioskCurlApi* CurlApiIfAny()
{
    static const TKioskCurlApi* const api = [] {
        QString error;
        auto entry = reinterpret_cast<TKioskHttpEntry>(KioskModuleEntry(QStringLiteral("kiosk_http"), KIOSK_HTTP_ENTRY, kKioskHttpInterface, error));
        const TKioskCurlApi* found = entry ? entry() : nullptr;
        if (!found)
            LogErrorFmt(QStringLiteral("The HTTP module %s cannot be loaded: %s. The kiosk cannot reach the lab or the web."),
                        { KioskModulePath(QStringLiteral("kiosk_http")), error });
        else
            found->global_init(CURL_GLOBAL_DEFAULT);
        return found;
    }();
    return api;
}

// libcurl's functions; without the module a request fails as one that
// found no network.
const TKioskCurlApi& Curl()
{
    if (const TKioskCurlApi* api = CurlApiIfAny())
        return *api;
    throw ENetHttpClient(QStringLiteral("THttpClient: the HTTP module cannot be loaded"), int(CURLE_FAILED_INIT), false);
}

// The URL as error texts show it: without its query, which may hold a login
// credential.
QString UrlForMessage(const QString& url)
{
    const QUrl u(url);
    if (!u.isValid())
        return url.section(QLatin1Char('?'), 0, 0);
    return u.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Scheme, host and port of a URL, the port by its scheme when not given.
QString OriginOf(const QUrl& u)
{
    const QString scheme = u.scheme().toLower();
    const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') + QString::number(port);
}

struct SList {
    curl_slist* list = nullptr;
    void Add(const QByteArray& line) { list = Curl().slist_append(list, line.constData()); }
    ~SList()
    {
        if (list)
            Curl().slist_free_all(list);
    }
};

struct Mime {
    curl_mime* mime = nullptr;
    ~Mime()
    {
        if (mime)
            Curl().mime_free(mime);
    }
};

} // namespace

// ---------------------------------------------------------------- response

QString THttpResponse::HeaderValue(const QString& name) const
{
    for (const auto& h : fHeaders)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QString();
}

QByteArray THttpResponse::ContentBytes() const
{
    if (!fStream)
        return fBody;
    QIODevice* dev = fStream.data();
    if (!dev->isReadable() || dev->isSequential())
        return QByteArray();
    const qint64 pos = dev->pos();
    QByteArray out;
    if (dev->seek(fBodyStart))
        out = dev->readAll();
    dev->seek(pos);
    return out;
}

QString THttpResponse::DecodeText(const QByteArray& bytes, const QString& contentType)
{
    QString charset;
    const auto params = contentType.split(QLatin1Char(';'));
    for (int i = 1; i < params.size(); ++i) {
        const QString p = params[i].trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty() && charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString THttpResponse::ContentAsString() const
{
    return DecodeText(ContentBytes(), HeaderValue(QStringLiteral("Content-Type")));
}

// ---------------------------------------------------------------- multipart

void THttpMultipart::AddFile(const QString& fieldName, const QString& filePath, const QString& contentType)
{
    fParts.append(Part { fieldName, filePath, contentType, QByteArray() });
}

void THttpMultipart::AddField(const QString& fieldName, const QString& value)
{
    fParts.append(Part { fieldName, QString(), QString(), value.toUtf8() });
}

// ---------------------------------------------------------------- client

struct THttpClient::Transfer {
    THttpClient* client = nullptr;
    QByteArray method;
    QString url;
    THttpHeaderList headers;
    QIODevice* body = nullptr; // POST from a device
    qint64 bodyStart = 0;
    const THttpMultipart* form = nullptr;
    QIODevice* sink = nullptr;

    THttpResponsePtr response = std::make_shared<THttpResponse>();
    std::exception_ptr error;
    bool bodyStarted = false;
    bool toSink = false;
    bool notify = false;
    qint64 contentLength = -1;
    CURL* curl = nullptr;
    QElapsedTimer clock;
    bool deadlinePassed = false;
    // The bytes moved at the last progress call, and when they last changed.
    qint64 lastMoved = -1;
    qint64 lastMoveMs = 0;
    // The address the current reply answers (the request's, then each
    // redirect's), the reply's status and its Location header.
    QString currentUrl;
    int replyStatus = 0;
    QString location;

    // At the end of a reply's headers: a redirect to another origin is
    // refused when the client follows same-origin redirects only; any
    // other becomes the address of the next reply.
    void RedirectCheck();

    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static size_t OnRead(char* data, size_t size, size_t count, void* user);
    static int OnSeek(void* user, curl_off_t offset, int origin);
};

size_t THttpClient::Transfer::OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    QByteArray line(data, qsizetype(len));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new reply begins (after a redirect or an interim 1xx reply).
        t->response->fHeaders.clear();
        t->response->fBody.clear();
        t->response->fReceived = 0;
        t->bodyStarted = false;
        t->location.clear();
        const int sp1 = line.indexOf(' ');
        const int sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
        t->replyStatus = sp1 < 0 ? 0 : line.mid(sp1 + 1, sp2 < 0 ? -1 : sp2 - sp1 - 1).toInt();
        t->response->fStatusText = sp2 < 0 ? QString() : QString::fromLatin1(line.mid(sp2 + 1)).trimmed();
    } else if (!line.isEmpty()) {
        const int colon = line.indexOf(':');
        if (colon > 0) {
            const QString name = QString::fromLatin1(line.left(colon)).trimmed();
            const QString value = QString::fromLatin1(line.mid(colon + 1)).trimmed();
            t->response->fHeaders.append({ name, value });
            if (name.compare(QLatin1String("Location"), Qt::CaseInsensitive) == 0)
                t->location = value;
        }
    } else {
        try {
            t->RedirectCheck();
        } catch (...) {
            t->error = std::current_exception();
            return 0; // ends the transfer before the redirect is followed
        }
    }
    return len;
}

void THttpClient::Transfer::RedirectCheck()
{
    if (replyStatus < 300 || replyStatus > 399 || location.isEmpty())
        return;
    const QUrl from(currentUrl);
    const QUrl to = from.resolved(QUrl(location));
    if (client->fSameOriginRedirectsOnly && OriginOf(to) != OriginOf(QUrl(url)))
        throw EHttpRedirectRefused(QStringLiteral("THttpClient: %1 %2: the server redirects to another address, not followed: %3")
                                       .arg(QString::fromLatin1(method), UrlForMessage(currentUrl), UrlForMessage(to.toString())));
    currentUrl = to.toString();
}

size_t THttpClient::Transfer::OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    try {
        THttpResponse& r = *t->response;
        if (!t->bodyStarted) {
            t->bodyStarted = true;
            const TKioskCurlApi& api = Curl();
            long code = 0;
            api.easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
            curl_off_t cl = -1;
            api.easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
            t->contentLength = cl;
            t->notify = code < 300;
            t->toSink = t->notify && t->sink;
            if (t->toSink) {
                r.fStream = t->sink;
                r.fBodyStart = t->sink->pos();
            }
            if (t->notify && t->client->fOnReceiveData)
                t->client->fOnReceiveData(t->contentLength, 0);
        }
        const qint64 limit = t->client->fMaxBodySize;
        if (t->notify && limit > 0 && (t->contentLength > limit || r.fReceived + qint64(len) > limit))
            throw EStreamError(QStringLiteral("THttpClient: the reply is larger than %1 bytes").arg(limit));
        if (t->toSink) {
            if (t->sink->write(data, qint64(len)) != qint64(len))
                throw EStreamError(QStringLiteral("THttpClient: cannot write the reply body: ") + t->sink->errorString());
        } else if (t->notify || r.fBody.size() + qint64(len) <= kMaxKeptErrorBody) {
            r.fBody.append(data, qsizetype(len));
        }
        r.fReceived += qint64(len);
        if (t->notify && t->client->fOnReceiveData)
            t->client->fOnReceiveData(t->contentLength, r.fReceived);
        return len;
    } catch (...) {
        t->error = std::current_exception();
        return 0; // ends the transfer with a write error
    }
}

size_t THttpClient::Transfer::OnRead(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    try {
        const qint64 n = t->body->read(data, qint64(size * count));
        if (n < 0)
            throw Exception(QStringLiteral("THttpClient: cannot read the request body: ") + t->body->errorString());
        return size_t(n);
    } catch (...) {
        t->error = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int THttpClient::Transfer::OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 moved = qint64(dlnow) + qint64(ulnow);
    if (moved != t->lastMoved) {
        t->lastMoved = moved;
        t->lastMoveMs = t->clock.elapsed();
    } else if (t->clock.elapsed() - t->lastMoveMs >= kQuietCancelCheckMs) {
        // libcurl calls this about once a second even while nothing moves:
        // a task cancelled while the server stays silent (the kiosk closing
        // during an upload to a lab that stopped answering) ends now, not
        // after the idle time. A transfer that moves is stopped where its
        // data is read or written.
        try {
            ThreadCancel::Check();
        } catch (...) {
            t->error = std::current_exception();
            return 1; // ends the transfer
        }
    }
    if (t->clock.elapsed() <= t->client->AllowedMs(moved))
        return 0;
    t->deadlinePassed = true;
    return 1; // ends the transfer
}

int THttpClient::Transfer::OnSeek(void* user, curl_off_t offset, int origin)
{
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return t->body->seek(t->bodyStart + offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

qint64 THttpClient::BoundMs() const
{
    return qint64(std::max(fRequestMaxSec, 1)) * 1000;
}

qint64 THttpClient::AllowedMs(qint64 moved) const
{
    const qint64 baseMs = qint64(fRequestDeadlineSec) * 1000;
    return std::min(baseMs + moved * 1000 / DeadlineBytesPerSec, BoundMs());
}

THttpClient::THttpClient()
{
    const TKioskCurlApi& api = Curl();
    CURL* c = api.easy_init();
    if (!c)
        throw Exception(QStringLiteral("THttpClient: cannot create the HTTP client"));
    fCurl = c;
    // Options that hold for every request of this client. The handle is
    // never reset, so its cookie store (in memory) and its open connections
    // live as long as the client.
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    api.easy_setopt(c, CURLOPT_COOKIEFILE, "");
    api.easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    api.easy_setopt(c, CURLOPT_READFUNCTION, &Transfer::OnRead);
    api.easy_setopt(c, CURLOPT_SEEKFUNCTION, &Transfer::OnSeek);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

void THttpClient::LoadAhead()
{
    QThreadPool::globalInstance()->start([] { CurlApiIfAny(); });
}

THttpClient::~THttpClient()
{
    // A client exists only when the module was loaded.
    Curl().easy_cleanup(static_cast<CURL*>(fCurl));
}

THttpResponsePtr THttpClient::Get(const QString& url, const THttpHeaderList& headers, QIODevice* sink)
{
    Transfer t;
    t.method = "GET";
    t.url = url;
    t.headers = headers;
    t.sink = sink;
    return Perform(t);
}

THttpResponsePtr THttpClient::Post(const QString& url, const THttpHeaderList& headers, QIODevice* body, QIODevice* sink)
{
    Transfer t;
    t.method = "POST";
    t.url = url;
    t.headers = headers;
    t.body = body;
    t.bodyStart = body ? body->pos() : 0;
    t.sink = sink;
    return Perform(t);
}

THttpResponsePtr THttpClient::Post(const QString& url, const THttpHeaderList& headers, const THttpMultipart& form, QIODevice* sink)
{
    Transfer t;
    t.method = "POST";
    t.url = url;
    t.headers = headers;
    t.form = &form;
    t.sink = sink;
    return Perform(t);
}

THttpResponsePtr THttpClient::Perform(Transfer& t)
{
    // A file to upload that cannot be read is a local failure, told as such
    // before anything is sent.
    if (t.form) {
        for (const auto& p : t.form->fParts) {
            if (p.filePath.isEmpty())
                continue;
            QFile probe(p.filePath);
            if (!probe.open(QIODevice::ReadOnly))
                throw EFOpenError(QStringLiteral("THttpClient: cannot read %1: %2").arg(p.filePath, probe.errorString()));
        }
    }

    const TKioskCurlApi& api = Curl();
    CURL* c = static_cast<CURL*>(fCurl);
    t.client = this;
    t.curl = c;
    t.currentUrl = t.url;

    char errbuf[CURL_ERROR_SIZE];
    errbuf[0] = 0;
    const QByteArray url = t.url.toUtf8();
    const QByteArray agent = fUserAgent.toUtf8();
    api.easy_setopt(c, CURLOPT_URL, url.constData());
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // The bound holds from the first moment: a connection attempt gets no
    // more than it, and libcurl's own whole-request limit stands a little
    // after it, in case the progress calls that end a request at its bound
    // came too seldom.
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<qint64>(fConnectTimeoutMs, BoundMs())));
    api.easy_setopt(c, CURLOPT_TIMEOUT_MS, long(BoundMs() + kBoundBackstopMs));
    api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(fIdleTimeoutSec));
    api.easy_setopt(c, CURLOPT_USERAGENT, fUserAgent.isEmpty() ? nullptr : agent.constData());
    api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    api.easy_setopt(c, CURLOPT_READDATA, &t);
    api.easy_setopt(c, CURLOPT_SEEKDATA, &t);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    api.easy_setopt(c, CURLOPT_FRESH_CONNECT, fFreshConnection ? 1L : 0L);
    api.easy_setopt(c, CURLOPT_FORBID_REUSE, fFreshConnection ? 1L : 0L);

    // Headers in the caller's order. "Name;" is libcurl's way to send a
    // header with an empty value; "Name:" would remove it. Headers the
    // caller did not give are not sent at all.
    SList headers;
    bool hasAccept = false, hasContentType = false;
    for (const auto& h : t.headers) {
        if (h.first.compare(QLatin1String("Accept"), Qt::CaseInsensitive) == 0)
            hasAccept = true;
        if (h.first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            hasContentType = true;
        const QByteArray name = h.first.toUtf8();
        headers.Add(h.second.isEmpty() ? name + ';' : name + ": " + h.second.toUtf8());
    }
    if (!hasAccept)
        headers.Add("Accept:");
    if (t.method == "POST") {
        if (!hasContentType && !t.form)
            headers.Add("Content-Type:");
        headers.Add("Expect:");
    }
    api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);

    Mime mime;
    QBuffer emptyBody;
    if (t.form) {
        mime.mime = api.mime_init(c);
        for (const auto& p : t.form->fParts) {
            curl_mimepart* part = api.mime_addpart(mime.mime);
            api.mime_name(part, p.name.toUtf8().constData());
            if (p.filePath.isEmpty()) {
                api.mime_data(part, p.value.constData(), size_t(p.value.size()));
            } else {
                api.mime_filedata(part, QFile::encodeName(p.filePath).constData());
                api.mime_filename(part, QFileInfo(p.filePath).fileName().toUtf8().constData());
                if (!p.contentType.isEmpty())
                    api.mime_type(part, p.contentType.toUtf8().constData());
            }
        }
        api.easy_setopt(c, CURLOPT_MIMEPOST, mime.mime);
    } else if (t.method == "POST") {
        if (!t.body) {
            emptyBody.open(QIODevice::ReadOnly);
            t.body = &emptyBody;
            t.bodyStart = 0;
        }
        // The body is read from the device through the read callback.
        api.easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
        api.easy_setopt(c, CURLOPT_POST, 1L);
        api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(qMax<qint64>(0, t.body->size() - t.bodyStart)));
    } else {
        api.easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    t.clock.start();
    const CURLcode rc = api.easy_perform(c);
    // Drop every pointer into this frame before leaving it.
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    api.easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    api.easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
    api.easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    api.easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    api.easy_setopt(c, CURLOPT_READDATA, nullptr);
    api.easy_setopt(c, CURLOPT_SEEKDATA, nullptr);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    api.easy_setopt(c, CURLOPT_USERAGENT, nullptr);

    if (t.error)
        std::rethrow_exception(t.error);
    if (rc != CURLE_OK) {
        const QString detail = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(api.easy_strerror(rc));
        const QString where = QStringLiteral("THttpClient: %1 %2: ").arg(QString::fromLatin1(t.method), UrlForMessage(t.url));
        // A server that only trickles ends as one that sent nothing: both
        // are time-outs, told to the customer as a lost connection.
        const bool boundReached = rc == CURLE_OPERATION_TIMEDOUT && t.clock.elapsed() >= BoundMs();
        if ((rc == CURLE_ABORTED_BY_CALLBACK && t.deadlinePassed) || boundReached)
            throw ENetHttpClient(where
                    + QStringLiteral("time-out, the request did not end within its deadline (%1 s, at most %2 s, %3 s taken)")
                          .arg(std::min(fRequestDeadlineSec, std::max(fRequestMaxSec, 1)))
                          .arg(std::max(fRequestMaxSec, 1))
                          .arg(t.clock.elapsed() / 1000),
                int(rc), true);
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            const bool idle = detail.startsWith(QLatin1String("Operation too slow"));
            throw ENetHttpClient(where
                    + (idle ? QStringLiteral("time-out, the server sent nothing for %1 s").arg(fIdleTimeoutSec)
                            : QStringLiteral("time-out, no connection within %1 ms").arg(fConnectTimeoutMs))
                    + QStringLiteral(" (") + detail + QLatin1Char(')'),
                int(rc), true);
        }
        throw ENetHttpClient(where + detail, int(rc), false);
    }

    long code = 0;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    if (code <= 0)
        return nullptr;
    t.response->fStatusCode = int(code);
    if (!t.bodyStarted && code < 300) {
        // An empty body: the receive event still runs once.
        if (t.sink) {
            t.response->fStream = t.sink;
            t.response->fBodyStart = t.sink->pos();
        }
        curl_off_t cl = -1;
        api.easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
        if (fOnReceiveData)
            fOnReceiveData(cl, 0);
    }
    return t.response;
}
