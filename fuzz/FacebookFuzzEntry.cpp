/*
 * Runs one fuzz input through the client's parsing and listing code and aborts when a result
 * breaks a rule. The first byte picks one of the routines here; the rest is cut into pages or
 * fields, or handed over whole. PagedGraph takes the network's place, so the album and photo
 * listings load from the input's pages and their requests are counted. An exception caught here is
 * an accepted answer to bad data, and what must still hold after one is checked where it is
 * caught.
 */
#include "FacebookFuzzEntry.h"

#include "UFacebookGraphPhoto.h"

#include <QSet>
#include <cstdlib>

namespace {

// Calls abort itself instead of using assert, so the checks also hold in builds with NDEBUG.
void facebookCheck(bool cond)
{
    if (!cond)
        std::abort();
}

// A client whose requests are answered by the fuzzer's pages, in order.
class PagedGraph : public TFacebookGraphPhoto {
public:
    explicit PagedGraph(QList<QByteArray> pages)
        : TFacebookGraphPhoto(QStringLiteral("token"))
        , fPages(std::move(pages))
    {
    }

    // The path and the parameters are ignored: replies come in input order, whatever is asked.
    // Once the pages run out, a further request gets an empty body and is still counted, so a
    // listing that goes on asking shows in fRequests.
    TFacebookJson GetObject(const QString&, TFacebookDico*) override
    {
        ++fRequests;
        const QByteArray body = fPages.isEmpty() ? QByteArray() : fPages.takeFirst();
        // A leading "!" stands for a refused HTTP status.
        const bool failed = body.startsWith('!');
        return ParseReply(failed ? body.mid(1) : body, failed);
    }
    bool RequestToFile(const QString&, const TFacebookDico*, const QString&) override { return false; }

    int fRequests = 0;

private:
    QList<QByteArray> fPages;
};

void checkPhoto(const IFacebookPhotoRef& photo)
{
    facebookCheck(FacebookIdIsSafe(photo->Id()));
    const QString ext = photo->SourceExt();
    // The dot counts among the six characters: ".jpeg" has five and passes.
    facebookCheck(ext.isEmpty() || (ext.startsWith(QLatin1Char('.')) && !ext.contains(QLatin1Char('/'))
                            && !ext.contains(QLatin1Char('\\')) && ext.size() <= 6));
    for (const IFacebookPhotoFileRef& f : photo->Children())
        facebookCheck(f->width() > 0 && f->height() > 0);
    // A photo with at least one size must answer all three calls without throwing; an exception is
    // accepted only when there are no children.
    try {
        const QSize max = photo->SizeMax();
        facebookCheck(max.width() > 0 && max.height() > 0);
        photo->FileWithSize(200, 200);
        // A negative and a zero bound: the answer is not looked at, only whether the call throws.
        photo->FileWithSize(-1, 0);
    } catch (const Exception&) {
        facebookCheck(photo->Children().empty());
    }
    (void)photo->Date();
    (void)photo->Name();
}

void albumList(const QList<QByteArray>& pages)
{
    auto graph = std::make_shared<PagedGraph>(pages);
    TFacebookAlbums albums(graph);
    try {
        albums.Load();
    } catch (const EFacebook&) {
        return;
    }
    // Reached only when Load did not throw.
    facebookCheck(graph->fRequests <= FacebookAlbumPagesMax);
    QSet<QString> ids;
    for (const IFacebookAlbumRef& a : albums.Children()) {
        facebookCheck(FacebookIdIsSafe(a->Id()));
        facebookCheck(!ids.contains(a->Id()));
        ids.insert(a->Id());
    }
}

void photoPages(const QList<QByteArray>& pages)
{
    auto graph = std::make_shared<PagedGraph>(pages);
    TFacebookAlbum album(graph, QStringLiteral("1"), QString());
    try {
        album.Load();
    } catch (const EFacebook&) {
        // An album whose load threw halfway must not pass for a loaded one.
        facebookCheck(!album.Loaded());
        return;
    }
    facebookCheck(graph->fRequests <= FacebookPhotoPagesMax);
    QSet<QString> ids;
    for (int i = 0; i < album.Count(); ++i) {
        IFacebookPhotoRef p = album.RetrievePhotoFromFileIndice(i);
        facebookCheck(p != nullptr);
        facebookCheck(!ids.contains(p->Id()));
        ids.insert(p->Id());
        checkPhoto(p);
    }
    // One past the last index has to give null, for an empty album too (index 0).
    facebookCheck(album.RetrievePhotoFromFileIndice(album.Count()) == nullptr);
}

void storedSizes(const QByteArray& body)
{
    // The last argument asks the parser not to throw on broken text, as nothing here would catch
    // it; the photo is then made from whatever comes back.
    const TFacebookJson images = TFacebookJson::parse(body.constBegin(), body.constEnd(), nullptr, false);
    auto photo = std::make_shared<TFacebookPhoto>(nullptr, QStringLiteral("1"), QString(), QDateTime(),
                                                  QStringLiteral("http://h/p.jpg"), images);
    checkPhoto(photo);
}

void creationTime(const QByteArray& body)
{
    try {
        const QDateTime dt = TFacebookGraph::facebookDateParse(QString::fromUtf8(body));
        // Text that is no date may throw, but a date that is returned has to be valid and in UTC.
        facebookCheck(dt.isValid() && dt.timeSpec() == Qt::UTC);
    } catch (const Exception&) {
    }
}

void resultPage(const QList<QByteArray>& fields)
{
    const QStringList ids = TWebBrowserFacebookHelper::ResultElementIds();
    auto graph = std::make_shared<PagedGraph>(QList<QByteArray> {});
    int events = 0;
    graph->SetLoginReady([&](const IFacebookGraphRef&) { ++events; });
    graph->SetLoginError([&](const IFacebookGraphRef&, const std::exception*, const QString&, const QString&,
                             const QString&) { ++events; });
    graph->SetLoginCancel([&](const IFacebookGraphRef&) { ++events; });
    TWebBrowserFacebookHelper helper(graph, QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("http://r/"));
    const QString own = graph->FacebookState();
    // Fields go to element ids by position: the second line is the value of the second id. An id
    // that is unknown or has no line gets a null string.
    auto value = [&](const QString& id) {
        const int i = int(ids.indexOf(id));
        if (i < 0 || i >= fields.size())
            return QString();
        const QString v = QString::fromUtf8(fields[i]);
        // "=" stands for this client's own state.
        return v == QStringLiteral("=") ? own : v;
    };
    try {
        const bool done = helper.ResponsePageScanOk(value);
        // The three handlers share one counter, so it does not matter which of them ran: a
        // finished page means exactly one event, an unfinished one or an exception means none.
        facebookCheck(done ? events == 1 : events == 0);
    } catch (const Exception&) {
        facebookCheck(events == 0);
    }
}

} // namespace

void FacebookFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> pages = rest.split('\0');
    // A first byte of 8 gives 8 % 6 = 2, the photo pages.
    switch (data[0] % 6) {
    case 0:
        try {
            facebookCheck(TFacebookGraph::ParseReply(rest, false).is_object());
        } catch (const EFacebook&) {
        }
        break;
    case 1:
        albumList(pages);
        break;
    case 2:
        photoPages(pages);
        break;
    case 3:
        storedSizes(rest);
        break;
    case 4:
        creationTime(rest);
        break;
    default:
        resultPage(rest.split('\n'));
        break;
    }
}
