/*
 * Starts the catalogue at connection: reads the cached root, asks the lab what has changed, and
 * gives the result to the notifier on the main thread. AsyncConnect drives the sequence and falls
 * back to the cached root when the network fails. Decide compares the cached consumer with the
 * received one and chooses which parts to ask for. Ownership of the root passes through a
 * unique_ptr reference that the notifier must empty, and both hand-overs check this. In init-data
 * mode the remaining data, pictures and dictionaries are then loaded as well.
 */
#include "UShopConnect.h"

#include "LumLabService.h"
#include "UConfig.h"
#include "UCtrlConnecNotif.h"
#include "UCtrlScreenBase.h"
#include "UDebug.h"
#include "ULangLoad.h"
#include "UMainLangLoadHost.h"
#include "ULangText.h"
#include "ULangTexts.h"
#include "UNetTransfer.h"
#include "UShopInfo.h"
#include "UTemplatesInfo.h"
#include "UThreadTaskQueue.h"
#include "UThreadTaskWebSvcQueue.h"

#include <cstdlib>

namespace {

TLangText& txtLoadingShop()
{
    // The text is created at the first call and the same object serves later ones; both the cache
    // read and the offline path show it.
    static TLangText& t = TLangText::Create(QStringLiteral("Loading shop information..."));
    return t;
}

TLangText& txtConnecting()
{
    static TLangText& t = TLangText::Create(QStringLiteral("Connecting..."));
    return t;
}

QString ramLine(const QString& text)
{
    return text + QStringLiteral(" (ram: %1)").arg(ShopInfoFiles::RamText());
}

// The frame details of every template of the catalogue (init-data mode, on
// the worker): an off-line kiosk finds them in its cache.
void loadTemplatesFrames(IMainFrame* window, IMainFrame* worker, IShopLoadCtrl* ctrl, double tplStamp)
{
    const TLangText& txtFrames = LangTexts::Catalogue::LoadingTemplatesFrames;
    // The number of templates is not known yet, so the bar starts at 0 of 1 and gets its real
    // range once the list has been read.
    if (ctrl)
        ctrl->updateProgressBar(0, 1, txtFrames);
    // The customer's templates information lives on the main thread.
    std::vector<TTemplatesInfo::TplInfoRec> list;
    // The list is filled on the main thread, where its source lives, and the loop then works on
    // this local copy. The window is used for that read only; the loading itself goes through the
    // worker frame.
    TThreadTaskQueueWithoutThread::MainThreadSynchro(
        [&] { list = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(window)->getTplInfoList(); });
    const int n = int(list.size());
    if (ctrl)
        ctrl->updateProgressBar(0, n, txtFrames);
    for (int i = 0; i < n; ++i) {
        TTemplatesInfo::loadTplInfo(worker, list[size_t(i)], tplStamp);
        if (ctrl)
            ctrl->updateProgressBar(i + 1, n, txtFrames);
    }
    if (ctrl)
        ctrl->hideProgressBar();
}

// Every offered language's dictionaries (init-data mode, on the worker),
// without switching the screen; a failure ends the loop and the
// connection goes on.
void loadAllLanguages(IMainFrame* worker)
{
    try {
        // Both callbacks are empty, so LanguageSet on this host does nothing and the main window
        // does not react to the languages loaded here.
        TMainLangLoadHost host(worker, {}, {});
        TLanguages lg;
        const std::vector<TLangChoice> choices = lg.getLanguages();
        for (const TLangChoice& choice : choices)
            TLangLoad::LanguageLoad(host, lg, choice.IsoCode, false, true);
    } catch (const std::exception& e) {
        // A cancel also arrives as a std::exception, so it is picked out and rethrown; otherwise
        // it would be logged and the connection would go on.
        if (dynamic_cast<const ECancel*>(&e))
            throw;
        LogError(QStringLiteral("TCtrlConnec.loadAllLanguages"), e);
    }
}

// A date-time's wall-clock fields as milliseconds, without time-zone
// conversion.
qint64 wallClockMs(const TXSDateTime& v)
{
    const QDateTime& dt = v.AsDateTime();
    // The date and time fields are relabelled as UTC, not converted, so 10:00 gives the same
    // number whatever zone the value carries.
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch();
}

// The catalogue's boot object as its file holds it (before the file's
// scrambling): the same bytes mean the same file.
QByteArray bootBytes(TShopInfo& shop)
{
    // ShopInfoLoadOnLine compares two of these results, so the setup must match the one used for
    // the real file.
    TXMLSerializer ser;
    TShopInfo::serializerPrepare(ser);
    ser.SaveObject(&shop);
    return ser.SaveToBytes();
}

} // namespace

TShopConnect::TShopConnect(ICtrlConnecNotif* notif, IMainFrame* window, IShopLoadCtrl* ctrl, QObject* sender)
    : fNotif(notif)
    , fWindow(window)
    , fCtrl(ctrl)
    , fSender(sender)
{
}

IMainFrame* TShopConnect::main() const
{
    // On the queue's worker the queue itself is the frame for lab calls; elsewhere the window is.
    if (TThreadTaskWebSvcQueue* q = TThreadTaskWebSvcQueue::Current())
        return q;
    return fWindow;
}

void TShopConnect::status(const QString& text) const
{
    if (fCtrl)
        fCtrl->status(text);
}

void TShopConnect::AsyncConnect()
{
    std::unique_ptr<TShopInfo> shopInfo = ShopInfoLoad();
    try {
        ShopInfoLoadOnLine(shopInfo);
    } catch (const std::exception& e) {
        // Only network errors lead to offline mode. Any other exception leaves this method, and
        // kioskInit is then not called.
        if (!TNetTransfer::isNetError(e))
            throw;
        LogWarn(QStringLiteral("AsyncConnect: Webservice not available"), e);
        // shopInfo is still the cached root as read from disk: the on-line
        // part changes it only once the lab has answered.
        ShopInfoSetOffLine(shopInfo);
    }
    fNotif->kioskInit();
}

std::unique_ptr<TShopInfo> TShopConnect::ShopInfoLoad()
{
    status(txtLoadingShop().Text());
    std::unique_ptr<TShopInfo> shopInfo;
    try {
        shopInfo = TShopInfo::TryLoadCreate(fNotif->ConfigObj());
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TCtrlConnec.ShopInfoLoad"), e);
        // An unreadable cache is treated like a missing one: the error is logged and the start
        // goes on without it.
        shopInfo.reset();
    }
    status(txtConnecting().Text());
    // A cached root without a consumer is useless: Decide would have nothing to compare and
    // offline mode would refuse it, so it is dropped here.
    if (shopInfo && !shopInfo->Consumer())
        shopInfo.reset();
    return shopInfo;
}

bool TShopConnect::StampUnchanged(const std::optional<TXSDateTime>& a, const std::optional<TXSDateTime>& b)
{
    // A missing or invalid stamp on either side counts as changed, even when both are missing. In
    // doubt the data is asked for again.
    if (!a || !b || !a->AsDateTime().isValid() || !b->AsDateTime().isValid())
        return false;
    // A difference of 1 ms is accepted: 10:00:00.000 and 10:00:00.001 are equal, while
    // 10:00:00.002 differs from the first.
    return std::llabs(wallClockMs(*a) - wallClockMs(*b)) <= 1;
}

QString TShopConnect::XSDateTimeToLogText(const std::optional<TXSDateTime>& value)
{
    if (!value)
        return QStringLiteral("nil");
    const QDateTime& dt = value->AsDateTime();
    // Shows the stamp in its XS form, then its date and time fields as they stand, so the log
    // matches what StampUnchanged compares.
    return value->NativeToXS() + QStringLiteral(" >> ")
        + QDateTime(dt.date(), dt.time()).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

TShopConnect::TUpdateDecision TShopConnect::Decide(const Zebconsumer2* cached, const Zebconsumer2& received)
{
    TUpdateDecision d;
    // Stamps can only be compared within the same consumer and the same store. Otherwise the
    // change flags keep the defaults of TUpdateDecision and the received message is taken as new.
    if (cached && cached->Id() == received.Id() && cached->PhotographeId() == received.PhotographeId()) {
        d.full = false;
        d.consumerChanged = !StampUnchanged(received.LastUpdateConsumer(), cached->LastUpdateConsumer());
        d.booksChanged = !StampUnchanged(received.LastUpdateBook(), cached->LastUpdateBook());
        d.templatesChanged = !StampUnchanged(received.LastUpdateTemplate(), cached->LastUpdateTemplate());
        d.calendarsChanged = !StampUnchanged(received.LastUpdateCalendar(), cached->LastUpdateCalendar());
        QString now = received.Message_(), before = cached->Message_();
        // Carriage returns are ignored, so the same message stored with other line ends is not
        // shown again. The message passed on is the received text, unaltered.
        now.remove(QLatin1Char('\r'));
        before.remove(QLatin1Char('\r'));
        if (now != before)
            d.message = received.Message_();
    } else {
        d.message = received.Message_();
    }
    // A changed consumer stamp asks for all four parts. A part is also asked for when its own
    // stamp moved or the consumer no longer has that product family. If only the calendars stamp
    // changed and all families are present, just askTpl is set, since templates and calendars
    // share that part.
    d.askCommon = d.consumerChanged;
    d.askPrint = d.consumerChanged || !received.HasPrint();
    d.askTpl = d.consumerChanged || d.templatesChanged || d.calendarsChanged
        || (!received.HasCard() && !received.HasPhotoProduct() && !received.HasCalendar());
    d.askBook = d.consumerChanged || d.booksChanged || !received.HasBook();
    return d;
}

void TShopConnect::ShopInfoLoadOnLine(std::unique_ptr<TShopInfo>& cachedRoot)
{
    static TLangText& txtLoginInvalid = TLangText::Create(QStringLiteral("Login is invalid"));
    static TLangText& txtConnected = TLangText::Create(QStringLiteral("Connected"));
    static TLangText& txtFrontPrint = TLangText::Create(QStringLiteral("Loading front print images..."));

    IMainFrame* m = main();
    LogDebug(ramLine(QStringLiteral("Connection: Loading consumer(boot)")));
    std::unique_ptr<Zebconsumer2> consumer
        = m->GetWebSvcLum()->GetZebconsumerByLogin(m->GetWebSvcAsker(), m->GetWebSvcAskerClearLogin());
    // Thrown before the cached root is touched, so a refused login leaves it as it was read.
    if (!consumer)
        throw EUser(txtLoginInvalid);

    // Only now, with the lab's answer in hand, is the root changed; until
    // the hand-over a root of our own is freed on failure and a cached one
    // stays the caller's.
    std::unique_ptr<TShopInfo> created;
    TShopInfo* shop = cachedRoot.get();
    if (!shop) {
        created = std::make_unique<TShopInfo>();
        shop = created.get();
    }

    const TUpdateDecision d = Decide(shop->Consumer(), *consumer);
    const Zebconsumer2* old = shop->Consumer();
    // The boot file as the cache holds it: a start that changes nothing in
    // it leaves the file as it is.
    const QByteArray cachedBytes = cachedRoot && !cachedRoot->Dirty() ? bootBytes(*cachedRoot) : QByteArray();
    if (d.full) {
        LogDebug(QStringLiteral("TCtrlConnec.ShopInfoLoadOnLine: shop info full update"));
    } else {
        LogDebug(QStringLiteral("TCtrlConnec.ShopInfoLoadOnLine: shop info partial update"));
        struct Line {
            const char* what;
            bool changed;
            const std::optional<TXSDateTime>& server;
            const std::optional<TXSDateTime>& svc;
        };
        // The lines hold references into both the received and the cached consumer, so they have
        // to be logged before SetConsumer replaces the cached one. The cached consumer is never
        // null here, because a partial update requires it.
        const Line lines[] = {
            { "consumer info", d.consumerChanged, consumer->LastUpdateConsumer(), old->LastUpdateConsumer() },
            { "books", d.booksChanged, consumer->LastUpdateBook(), old->LastUpdateBook() },
            { "templates", d.templatesChanged, consumer->LastUpdateTemplate(), old->LastUpdateTemplate() },
            { "calendars", d.calendarsChanged, consumer->LastUpdateCalendar(), old->LastUpdateCalendar() },
        };
        for (const Line& l : lines)
            LogDebug(QStringLiteral("      -> %1: %2 (server: %3) %4 (svc: %5)")
                         .arg(QLatin1String(l.what), l.changed ? QStringLiteral("to update") : QStringLiteral("no change"),
                              XSDateTimeToLogText(l.server), l.changed ? QStringLiteral("<>") : QStringLiteral("="),
                              XSDateTimeToLogText(l.svc)));
    }
    // The received consumer is given away here; from now on it is read through shop->Consumer().
    shop->SetConsumer(std::move(consumer));

    try {
        if (d.askCommon)
            shop->CommonLoadAsk(m);
        if (d.askPrint)
            shop->ProdPrintLoadAsk(m);
        if (d.askTpl)
            shop->ProdTplLoadAsk(m);
        if (d.askBook)
            shop->ProdBookLoadAsk(m);
    } catch (...) {
        // Without this stamp StampUnchanged answers false, so a later Decide for the same consumer
        // and store asks for all four parts again. Otherwise the new stamps would pass for data
        // that was never asked for.
        shop->Consumer()->setLastUpdateConsumer(std::nullopt);
        throw;
    }

    QString message = d.message;
    const bool initData = int(m->GetLaunchMode()) == kLaunchModeInitData;
    if (initData) {
        // Init-data mode shows no message and stores an empty one. At the next normal start the
        // lab's message then differs from the stored one and is shown.
        message.clear();
        shop->Consumer()->setMessage_(QString());
    }
    TConfig* cfg = fNotif->ConfigObj();
    // The file is written when there was no clean cached copy or when the consumer or the load
    // requests changed its bytes. SetDirty comes first to mark the root as needing the save.
    if (cachedBytes.isEmpty() || bootBytes(*shop) != cachedBytes) {
        shop->SetDirty();
        shop->Save(cfg);
    }
    cfg->Save();

    // Refers to whichever pointer owns the root, new or cached. SetWebSvcShopInfo must move it
    // out, which is checked just below. The raw pointer shop is still used afterwards, so the new
    // owner has to keep the object alive.
    std::unique_ptr<TShopInfo>& handed = created ? created : cachedRoot;
    TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { fNotif->SetWebSvcShopInfo(handed, true); });
    if (handed)
        throw Exception(QStringLiteral("TCtrlConnec.ShopInfoLoadOnLine: catalogue not taken over"));

    if (initData) {
        // Passed to the template and book loads; the decorations' pictures are loaded only if one
        // of them has turned it on.
        bool scrap = false;
        const Zebconsumer2* boot = shop->Consumer();
        shop->CommonLoadForce(m, fCtrl);
        if (boot->HasPrint())
            shop->ProdPrintLoadForce(m, fCtrl);
        // Cards, photo products and calendars share the template part, so having one of them is
        // enough, as it is for the template frames further down.
        if (boot->HasCard() || boot->HasPhotoProduct() || boot->HasCalendar())
            shop->ProdTplLoadForce(m, fCtrl, scrap);
        if (boot->HasBook())
            shop->ProdBookLoadForce(m, fCtrl, scrap);
        // The catalogue's and the decorations' pictures.
        shop->loadVisualsDatas(m, fCtrl);
        if (scrap)
            shop->loadScrapDatas(m, fCtrl);
        status(txtFrontPrint.Text());
        shop->loadFrontPrint(m);
        if (boot->HasCard() || boot->HasPhotoProduct() || boot->HasCalendar())
            loadTemplatesFrames(fWindow, m, fCtrl, shop->TSprodTplInfo());
        status(LangTexts::Catalogue::LoadingLanguages.Text());
        loadAllLanguages(m);
    }
    status(txtConnected.Text());
    // The message waits until the catalogue has been handed over and any init-data loading is
    // done. It is empty when Decide found nothing new.
    if (!message.isEmpty())
        TThreadTaskQueueWithoutThread::MainThreadSynchro(
            [&] { fNotif->showPhotographerMessage(fSender, message, true); });
    LogDebug(ramLine(QStringLiteral("Connection: all information loaded")));
}

void TShopConnect::ShopInfoSetOffLine(std::unique_ptr<TShopInfo>& shopInfo)
{
    static TLangText& txtOffline = TLangText::Create(QStringLiteral("Offline mode"));
    static TLangText& txtNotAvailable = TLangText::Create(
        QStringLiteral("Connection to {APP} server not available.\nPlease connect to internet."));
    status(txtLoadingShop().Text());
    // Offline mode depends entirely on the cache: without a cached consumer there is nothing to
    // sell from, and the user is asked to connect.
    if (!shopInfo || !shopInfo->Consumer())
        throw EUser(txtNotAvailable);
    // The same hand-over as on line, but with false as the second argument. The notifier must
    // empty the pointer here too.
    TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { fNotif->SetWebSvcShopInfo(shopInfo, false); });
    if (shopInfo)
        throw Exception(QStringLiteral("TCtrlConnec.ShopInfoSetOffLine: catalogue not taken over"));
    status(txtOffline.Text());
}
