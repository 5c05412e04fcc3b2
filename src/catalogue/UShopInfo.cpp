/*
 * Keeps the root of the kiosk's catalogue and loads its parts in the background. The root holds
 * the consumer record and one stamp per part; a cached part is used while its stamp agrees with
 * the root's, otherwise it is fetched from the lab and saved again. One queued task loads the
 * common part first, because the others read it, then prints, books and templates, and the picture
 * caches last. Finished parts are swapped in on the main thread under fPartsSync and handed out as
 * shared references. Frame details, bitmap sizes and order folder names are handled here too.
 */
#include "UShopInfo.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UConfig.h"
#include "UKioskFileDialog.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UCtrlConnecNotif.h"
#include "ULangText.h"
#include "UTools.h"
#include "UVisualsInfos.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

// The cached root holds the consumer record and the four stamps. The parts are not in it: they
// have files of their own, and the stamps are what ties those files to this root.
KIOSK_SERIALIZABLE_DESCRIBE(
    TShopInfo, TXMLSerializable,
    ShopObjectProperty<Zebconsumer2>(b, "Consumer", &Self::fConsumer);
    b.Property<double>("TScommon", [](const Self& s) { return s.fTScommon; },
                       [](Self& s, double v) { s.fTScommon = v; }, nullptr);
    b.Property<double>("TSprodPrintInfo", [](const Self& s) { return s.fTSprodPrintInfo; },
                       [](Self& s, double v) { s.fTSprodPrintInfo = v; }, nullptr);
    b.Property<double>("TSprodTplInfo", [](const Self& s) { return s.fTSprodTplInfo; },
                       [](Self& s, double v) { s.fTSprodTplInfo = v; }, nullptr);
    b.Property<double>("TSprodBookInfo", [](const Self& s) { return s.fTSprodBookInfo; },
                       [](Self& s, double v) { s.fTSprodBookInfo = v; }, nullptr);)

namespace {

const QString kShopInfoClass = QStringLiteral("TShopInfo");

// Error kinds of the part loads.
enum { kKindCommon = 0, kKindPrint = 1, kKindTpl = 2, kKindBook = 5 };

// The observer event raised once the front-print pictures are on disk
// (moe_frontPrint of the main window's event list).
constexpr int kMoeFrontPrint = 12;
// moe_templateVelmoraInfoLoaded: frame details of a theme were installed.
constexpr int kMoeTemplateVelmoraInfoLoaded = 3;

// Rounds to the nearest integer, exact halves to the even neighbour.
int roundEven(double v)
{
    // nearbyint follows the current floating-point rounding mode; the even-neighbour rule (2.5
    // gives 2, 3.5 gives 4) holds as long as nobody changes the default mode.
    return int(std::nearbyint(v));
}

// The main frame to use on the web-service queue's worker: the queue's
// proxy there, the given one elsewhere.
IMainFrame* workerMain(IMainFrame* main)
{
    // The answer depends on the running thread, so the task lambdas call this inside the task and
    // not when they are queued.
    if (TThreadTaskWebSvcQueue* q = TThreadTaskWebSvcQueue::Current())
        return q;
    return main;
}

// Brings a picture-cache list in line with the lab's pictures (key -> MD5).
// cache names the cache in log lines ("Visuals", "Scrap"); fetch gives a
// picture's bytes (only called when downloading); every: the progress is
// shown for every that many entries; saveEvery: when downloading, the list
// is saved after each changed entry whose count is a multiple of it (0:
// never during the loop).
template <class L, class Fetch>
void refreshPictureCache(IMainFrame* main, IShopLoadCtrl* ctrl, const QString& cache,
                         const QMap<typename L::TKey, QString>& dict, L& list, Fetch fetch, int every, int saveEvery,
                         const TLangText& text)
{
    using Item = typename L::TItem;
    // Pictures are fetched in this loop in the init-data launch mode alone. In the other modes the
    // list takes over the lab's digests and outdated files are deleted, without downloading.
    const bool download = int(main->GetLaunchMode()) == kLaunchModeInitData;
    // With equal counts and each lab key found under the same digest, the list has nothing to add,
    // change or drop. Download mode skips this shortcut because it must also look for files
    // missing on disk.
    if (!download && dict.size() == list.List().Count()) {
        bool same = true;
        for (auto it = dict.cbegin(); same && it != dict.cend(); ++it) {
            const Item* e = list.findById(it.key());
            same = e && e->Md5() == it.value();
        }
        if (same)
            return;
    }
    // Entries the lab no longer lists go, with their pictures.
    for (int i = list.List().Count() - 1; i >= 0; --i) {
        // Walking from the last entry down keeps the indexes still to visit valid after a Delete.
        Item* e = list.List()[i];
        if (!dict.contains(e->Id())) {
            // The file path comes from the entry, so the file has to go before the entry leaves
            // the list.
            ShopInfoFiles::DeleteShopFile(QStringLiteral("load%1Clean").arg(cache), e->GetFilepath(main));
            list.List().Delete(i);
            list.SetDirty();
        }
    }
    const int count = int(dict.size());
    int i = 0;
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        ++i;
        // A cancel takes effect between two entries, so an entry and its file are not left half
        // changed; the callers save the list on the way out.
        TThreadTaskQueueWithoutThread::CheckCancel();
        Item* e = list.findById(it.key());
        // An entry counts as changed when it is new, when its digest differs, or, in download
        // mode, when its file is gone although the digest still matches.
        const bool changed = !e || e->Md5() != it.value()
            || (download && !QFileInfo::exists(e->GetFilepath(main)));
        if (changed) {
            QByteArray bytes;
            if (download) {
                // The bytes are fetched before the entry is touched: if fetch throws, the entry
                // keeps its old digest and the next refresh sees it as changed again.
                bytes = fetch(it.key());
                if (bytes.isEmpty()) {
                    // Listed but not delivered: an empty file under the
                    // lab's digest would pass for the current picture for
                    // ever. The entry goes, so the next refresh asks again.
                    LogWarn(QStringLiteral("TShopInfo.load%1Update: no picture delivered for %2")
                                .arg(cache, QVariant(it.key()).toString()));
                    if (e) {
                        ShopInfoFiles::DeleteShopFile(QStringLiteral("load%1Update").arg(cache),
                                                      e->GetFilepath(main));
                        list.List().Remove(e);
                        list.SetDirty();
                    }
                    // The continue below jumps over the progress update at the end of the loop, so
                    // the bar is moved here.
                    if (ctrl)
                        ctrl->updateProgressBar(i, count, text);
                    continue;
                }
            }
            if (e) {
                e->SetMd5(it.value());
            } else {
                e = new Item(it.key(), it.value());
                list.List().Add(e);
            }
            list.SetDirty();
            // Without a download the old picture must go, because the entry already carries the
            // new digest. Example: picture 7 goes from digest A to B; the entry now says B, the
            // file made under A is deleted, and the next refresh finds B equal to B and leaves the
            // entry alone.
            if (download)
                TAppTools::WriteByteArrayToFile(bytes, e->GetFilepath(main));
            else
                ShopInfoFiles::DeleteShopFile(QStringLiteral("load%1Update").arg(cache), e->GetFilepath(main));
            // Saving during the loop keeps the downloaded pictures listed even if the process ends
            // without reaching the callers' final save.
            if (download && saveEvery > 0 && i % saveEvery == 0)
                list.SaveToXmlFile(main);
        }
        if (ctrl && (download || i % every == 1 || i == count - 1))
            ctrl->updateProgressBar(i, count, text);
    }
    if (ctrl)
        ctrl->hideProgressBar();
}

} // namespace

TShopInfo::TShopInfo() = default;

// Both tasks hold a raw this, so they are cancelled in waiting mode before the members go.
// Exceptions are logged and held back, since one leaving a destructor would end the program.
TShopInfo::~TShopInfo()
{
    productInfoLoadCancel();
    if (fTplInfoTask) {
        try {
            fTplInfoTask->CancelAsk(ttwm_wait);
        } catch (const std::exception& e) {
            LogFatal(QStringLiteral("TShopInfo.Destroy / TplInfoTask.CancelAsk"), e);
        }
    }
}

// Shared by reading, saving and exporting, so the three work with the same class table. With
// scTonlyRegistered a further class stored in the root has to be registered here as well.
void TShopInfo::serializerPrepare(TXMLSerializer& ser)
{
    ser.ClassesOptions = scTonlyRegistered;
    ser.ClassRegister(TShopInfo::StaticClassInfo(), QStringLiteral("ShopBootInfo"));
    ser.ClassRegister(Zebconsumer2::StaticClassInfo(), QStringLiteral("Consumer"));
}

// Returns null when the cached file gives no root, and the caller then starts without a cache. A
// root just read equals its file, so fDirty is cleared and Save writes nothing until the root is
// marked as changed.
std::unique_ptr<TShopInfo> TShopInfo::TryLoadCreate(TConfigInfo* cfg)
{
    auto shop = std::make_unique<TShopInfo>();
    if (!ShopInfoFiles::ReadCrypted(kShopInfoClass, cfg->GetShopInfoBootPath(), &serializerPrepare, *shop))
        return nullptr;
    shop->fDirty = false;
    return shop;
}

// fDirty is cleared after the write has returned: if WriteCrypted throws, the root stays dirty and
// a later Save tries again.
void TShopInfo::Save(TConfigInfo* cfg)
{
    if (!fDirty)
        return;
    ShopInfoFiles::WriteCrypted(kShopInfoClass, cfg->GetShopInfoBootPath(), &serializerPrepare, *this);
    fDirty = false;
}

// Goes through the same serializer setup as Save but leaves fDirty alone, so an export does not
// count as saving the cache.
void TShopInfo::ExportShopInfoToXmlFile(const QString& path)
{
    LogDebug(QStringLiteral("TShopInfo.ExportShopInfoToXmlFile: path=") + path);
    ShopInfoFiles::WritePlain(path, &serializerPrepare, *this);
}

QString TShopInfo::ExportShopInfoToXmlFile(IMainFrame* main)
{
    // The dialog's filter in the toolkit's form: the XML files, then all.
    const TFileDialogAsk ask { QStringLiteral("Shop info export"), QStringLiteral("shop_info.xml"),
                               QStringLiteral(".xml"), QStringLiteral("Zeb XML shop info files (*.xml);;All files (*)") };
    const QString path = KioskSaveFileAsk(ask, QStringLiteral("Shop info export cancelled !"),
                                          QStringLiteral("Shop info export cancelled: invalid result for save dialog !"));
    ExportShopInfoToXmlFile(path);
    return path;
}

void TShopInfo::deleteShopFile(const QString& lbl, const QString& path)
{
    ShopInfoFiles::DeleteShopFile(lbl, path);
}

// Gives the local time as days since the base date, with the time of day as the fraction: two days
// after the base at 06:00 is 2 + 21600000 / 86400000 = 2.25. CommonLoadForce tests such a stamp
// for equality, so it serves as a mark of one load request and not as an age.
double TShopInfo::TSmake()
{
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date())) + double(now.time().msecsSinceStartOfDay()) / 86400000.0;
}

// ------------------------------------------------------------------- parts

std::shared_ptr<TShopCommonInfo> TShopInfo::CommonRef() const
{
    // The reference is copied under the lock, so the caller's part stays alive even if install
    // puts a new one in the slot meanwhile. A part not loaded yet raises ETaskNotReady, which
    // spares the callers a null check.
    std::lock_guard lk(fPartsSync);
    if (!fCommon)
        throw ETaskNotReady(QStringLiteral("Common shop info not ready"));
    return fCommon;
}

// Follows the same contract as CommonRef: a shared reference, or ETaskNotReady while the slot is
// empty.
std::shared_ptr<TShopProdPrintInfo> TShopInfo::ProdPrintRef() const
{
    std::lock_guard lk(fPartsSync);
    if (!fProdPrint)
        throw ETaskNotReady(QStringLiteral("Prints shop info not ready"));
    return fProdPrint;
}

// Cards, calendars and photo products share this one part, so they become ready together.
std::shared_ptr<TShopProdTplInfo> TShopInfo::ProdTplRef() const
{
    std::lock_guard lk(fPartsSync);
    if (!fProdTpl)
        throw ETaskNotReady(QStringLiteral("Cards/calendar/photo products shop info not ready"));
    return fProdTpl;
}

std::shared_ptr<TShopProdBookInfo> TShopInfo::ProdBookRef() const
{
    std::lock_guard lk(fPartsSync);
    if (!fProdBook)
        throw ETaskNotReady(QStringLiteral("Books shop info not ready"));
    return fProdBook;
}

// Tells the state of the slot at this moment. A caller that goes on to use the part should take it
// through CommonRef and handle ETaskNotReady, as for the other parts.
bool TShopInfo::CommonLoaded() const
{
    std::lock_guard lk(fPartsSync);
    return fCommon != nullptr;
}

bool TShopInfo::ProdPrintLoaded() const
{
    std::lock_guard lk(fPartsSync);
    return fProdPrint != nullptr;
}

bool TShopInfo::ProdTplLoaded() const
{
    std::lock_guard lk(fPartsSync);
    return fProdTpl != nullptr;
}

bool TShopInfo::ProdBookLoaded() const
{
    std::lock_guard lk(fPartsSync);
    return fProdBook != nullptr;
}

// A part that is not loaded counts as having no products, so false can also mean that the load is
// still under way. One lock covers the three tests, so no swap comes between them.
bool TShopInfo::hasProducts() const
{
    std::lock_guard lk(fPartsSync);
    return (fProdPrint && fProdPrint->hasPrints()) || (fProdBook && fProdBook->hasBooks())
        || (fProdTpl && fProdTpl->hasProducts());
}

// A new stamp is enough to ask for a reload: the cached file keeps its old stamp, and
// CommonLoadForce sees the difference. The file itself stays, unlike those of the other three
// parts.
void TShopInfo::CommonLoadAsk(IMainFrame*)
{
    fTScommon = TSmake();
}

// Besides the new stamp, the cached file is deleted, so the next ProdPrintLoadForce goes to the
// lab. The part in memory stays in use until install replaces it.
void TShopInfo::ProdPrintLoadAsk(IMainFrame* main)
{
    fTSprodPrintInfo = TSmake();
    deleteShopFile(QStringLiteral("ProdPrintLoadAsk"), main->Config()->GetShopInfoProdPrintPath());
}

// This stamp is also handed to the frame detail sets when they are looked up and made, so a new
// request for the templates concerns those sets too.
void TShopInfo::ProdTplLoadAsk(IMainFrame* main)
{
    fTSprodTplInfo = TSmake();
    deleteShopFile(QStringLiteral("ProdTplLoadAsk"), main->Config()->GetShopInfoProdTplPath());
}

void TShopInfo::ProdBookLoadAsk(IMainFrame* main)
{
    fTSprodBookInfo = TSmake();
    deleteShopFile(QStringLiteral("ProdBookLoadAsk"), main->Config()->GetShopInfoProdBookPath());
}

// Expects a part that is completely loaded, so that readers see either the whole old part or the
// whole new one. The lambda captures locals by reference, which relies on MainThreadSynchro
// running it before it returns.
template <class T>
void TShopInfo::install(std::shared_ptr<T>& slot, std::unique_ptr<T> part)
{
    std::shared_ptr<T> shared(std::move(part));
    // The previous part goes on the main thread with the swap; a worker
    // still holding it keeps its own reference.
    TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
        // Declared outside the lock's block, so the previous part is destroyed after fPartsSync is
        // released and its destructor does not hold up readers or lock the mutex a second time.
        std::shared_ptr<T> old;
        {
            std::lock_guard lk(fPartsSync);
            old = std::move(slot);
            slot = shared;
        }
    });
}

// Unlike the three product loads, a failure here is passed on after it has been shown, because the
// other parts cannot be fetched without the common one; productInfoLoadAsync then ends at this
// step.
void TShopInfo::CommonLoadForce(IMainFrame* main, IShopLoadCtrl* ctrl)
{
    const QString lbl = QStringLiteral("TShopInfo.Common");
    try {
        TConfigInfo* cfg = main->Config();
        std::unique_ptr<TShopCommonInfo> part = TShopCommonInfo::TryLoadCreate(cfg);
        bool fetch = !part;
        if (!part)
            part = std::make_unique<TShopCommonInfo>();
        else if (part->Stamp() != fTScommon) {
            // The comparison is exact: a stamp that differs at all means that CommonLoadAsk was
            // called after the file was written. The object already read is then filled again
            // instead of a new one.
            LogDebug(QStringLiteral("TShopInfo.CommonLoad: timestamp invalid -> to reload"));
            fetch = true;
        }
        if (fetch) {
            // The part takes the root's stamp before it is saved, so the next start finds the two
            // equal and does without the lab. If loadInfoFromWebSvc throws, Save is skipped, and
            // the file on disk keeps the old stamp that asks for a reload.
            part->SetStamp(fTScommon);
            part->loadInfoFromWebSvc(main, ctrl);
            part->SetDirty();
            part->Save(cfg);
        }
        install(fCommon, std::move(part));
        main->setProductVisibility(pvt_common, pvm_visible);
    } catch (const std::exception& e) {
        loadErrorProcess(main, lbl, kKindCommon, e);
        throw;
    }
}

// An ordinary failure ends here with the prints shown as failed, and the other families are still
// loaded. Cancel and retry are thrown on, because they concern the whole task.
void TShopInfo::ProdPrintLoadForce(IMainFrame* main, IShopLoadCtrl* ctrl)
{
    try {
        TConfigInfo* cfg = main->Config();
        std::unique_ptr<TShopProdPrintInfo> part = TShopProdPrintInfo::TryLoadCreate(cfg, fTSprodPrintInfo);
        if (!part) {
            part = std::make_unique<TShopProdPrintInfo>();
            part->SetStamp(fTSprodPrintInfo);
            // CommonRef raises when the common part is missing, which matters just for a fetch; a
            // cached print part installs without it. The temporary reference lives until the call
            // returns and keeps the common part alive during it.
            part->loadInfoFromWebSvc(main, *CommonRef(), ctrl);
            part->SetDirty();
            part->Save(cfg);
        }
        // Asked before install, which moves the part away and leaves the pointer null.
        const bool has = part->hasPrints();
        install(fProdPrint, std::move(part));
        main->setProductVisibility(pvt_print, has ? pvm_visible : pvm_hidden);
    } catch (const std::exception& e) {
        if (!loadErrorProcess(main, QStringLiteral("TShopInfo.ProdPrint"), kKindPrint, e))
            throw;
    }
}

// bLoadScrapData is raised here and not cleared, so it can gather the answers of several loads:
// one part with products is enough for the decorating pictures to be wanted.
void TShopInfo::ProdTplLoadForce(IMainFrame* main, IShopLoadCtrl* ctrl, bool& bLoadScrapData)
{
    try {
        TConfigInfo* cfg = main->Config();
        std::unique_ptr<TShopProdTplInfo> part = TShopProdTplInfo::TryLoadCreate(cfg, fTSprodTplInfo);
        if (!part) {
            part = std::make_unique<TShopProdTplInfo>();
            part->SetStamp(fTSprodTplInfo);
            part->loadInfoFromWebSvc(main, *CommonRef(), ctrl);
            part->SetDirty();
            part->Save(cfg);
        }
        if (part->hasProducts())
            bLoadScrapData = true;
        // The three answers are taken before the part is moved into its slot; one part decides the
        // visibility of three families.
        const bool cards = part->hasCards(), photo = part->hasPhotoprod(), cal = part->hasCalendars();
        install(fProdTpl, std::move(part));
        main->setProductVisibility(pvt_card, cards ? pvm_visible : pvm_hidden);
        main->setProductVisibility(pvt_photoprod, photo ? pvm_visible : pvm_hidden);
        main->setProductVisibility(pvt_calendar, cal ? pvm_visible : pvm_hidden);
    } catch (const std::exception& e) {
        if (!loadErrorProcess(main, QStringLiteral("TShopInfo.ProdTpl"), kKindTpl, e))
            throw;
    }
}

// Works like ProdTplLoadForce, but here the flag is also passed to loadInfoFromWebSvc during a
// fetch.
void TShopInfo::ProdBookLoadForce(IMainFrame* main, IShopLoadCtrl* ctrl, bool& bLoadScrapData)
{
    try {
        TConfigInfo* cfg = main->Config();
        std::unique_ptr<TShopProdBookInfo> part = TShopProdBookInfo::TryLoadCreate(cfg, fTSprodBookInfo);
        if (!part) {
            part = std::make_unique<TShopProdBookInfo>();
            part->SetStamp(fTSprodBookInfo);
            part->loadInfoFromWebSvc(main, *CommonRef(), ctrl, bLoadScrapData);
            part->SetDirty();
            part->Save(cfg);
        }
        const bool has = part->hasBooks();
        if (has)
            bLoadScrapData = true;
        install(fProdBook, std::move(part));
        main->setProductVisibility(pvt_book, has ? pvm_visible : pvm_hidden);
    } catch (const std::exception& e) {
        if (!loadErrorProcess(main, QStringLiteral("TShopInfo.ProdBook"), kKindBook, e))
            throw;
    }
}

// Tells the caller whether the failure is dealt with. False stands for cancel and retry: the
// visibilities stay as they are and the caller throws on. True means that the error is logged and
// the product families concerned were to be marked; CommonLoadForce ignores the answer and throws
// in both cases.
bool TShopInfo::loadErrorProcess(IMainFrame* main, const QString& lbl, int kind, const std::exception& ex)
{
    if (dynamic_cast<const ECancel*>(&ex)) {
        LogDebug(lbl + QStringLiteral(": load cancelled"));
        return false;
    }
    if (dynamic_cast<const ETaskRetry*>(&ex)) {
        LogError(lbl + QStringLiteral(": load to retry"));
        return false;
    }
    LogError(lbl + QStringLiteral(": load error"), ex);
    try {
        const Zebconsumer2* c = fConsumer.get();
        // A family the consumer does not have stays hidden; without this test it would turn up on
        // the screen as an error.
        auto fail = [&](TProductVisibilityType t, bool flag) {
            if (flag)
                main->setProductVisibility(t, pvm_error);
        };
        switch (kind) {
        case kKindCommon:
            // Each family needs the common part, so its failure marks those the consumer has, and
            // then the common entry itself.
            fail(pvt_print, c && c->HasPrint());
            fail(pvt_card, c && c->HasCard());
            fail(pvt_photoprod, c && c->HasPhotoProduct());
            fail(pvt_calendar, c && c->HasCalendar());
            fail(pvt_book, c && c->HasBook());
            main->setProductVisibility(pvt_common, pvm_error);
            break;
        case kKindTpl:
            fail(pvt_card, c && c->HasCard());
            fail(pvt_photoprod, c && c->HasPhotoProduct());
            fail(pvt_calendar, c && c->HasCalendar());
            break;
        // No consumer test is needed for a single family: productInfoLoadAsync asks for prints or
        // books when the consumer has them. The template part covers three families and so has to
        // test each.
        case kKindPrint:
            main->setProductVisibility(pvt_print, pvm_error);
            break;
        case kKindBook:
            main->setProductVisibility(pvt_book, pvm_error);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // A failure while showing the error is logged on its own and does not replace the first
        // one; the caller still gets true.
        LogError(lbl + QStringLiteral(": error on load error"), e);
    }
    return true;
}

// ---------------------------------------------------------- background load

void TShopInfo::productInfoLoad(IMainFrame* main)
{
    // The task reference is kept after the task has ended, so a second call does nothing. To load
    // again, productInfoLoadCancel has to be called first.
    if (fProdTask)
        return;
    const Zebconsumer2* c = fConsumer.get();
    auto family = [&](TProductVisibilityType t, bool flag) {
        main->setProductVisibility(t, flag ? pvm_loading : pvm_hidden);
    };
    // The loading states are set before the task is queued; set afterwards, they could overwrite a
    // result the worker has already reported.
    main->setProductVisibility(pvt_common, pvm_loading);
    family(pvt_print, c && c->HasPrint());
    family(pvt_card, c && c->HasCard());
    family(pvt_photoprod, c && c->HasPhotoProduct());
    family(pvt_calendar, c && c->HasCalendar());
    family(pvt_book, c && c->HasBook());
    main->setProductVisibility(pvt_all, pvm_loading);
    fProdTask = main->WebSvcAddCall([this, main] { productInfoLoadAsync(workerMain(main)); });
}

// Cancels in waiting mode, because the task works on this object. The reference is dropped even
// when the cancel fails, so that productInfoLoad can queue a new task.
void TShopInfo::productInfoLoadCancel()
{
    if (!fProdTask)
        return;
    try {
        fProdTask->CancelAsk(ttwm_wait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TShopInfo.productInfoLoadCancel"), e);
    }
    fProdTask.reset();
}

// Runs on the worker. Its order matters: the common part comes before the others, and the parts
// come before their pictures, because loadVisualsDatas collects its wanted list from the installed
// parts.
void TShopInfo::productInfoLoadAsync(IMainFrame* main)
{
    const Zebconsumer2* boot = fConsumer.get();
    if (!boot)
        throw Exception(QStringLiteral("TShopInfo.productInfoLoadAsync: no consumer"));
    bool loadScrap = false;
    CommonLoadForce(main, nullptr);
    if (boot->HasPrint()) {
        TThreadTaskQueueWithoutThread::CheckCancel();
        ProdPrintLoadForce(main, nullptr);
        TThreadTaskQueueWithoutThread::CheckCancel();
        // loadFrontPrint logs its own download errors; this catch covers what it raises before the
        // download starts. Missing front-print pictures do not stop the catalogue, but a cancel
        // does.
        try {
            loadFrontPrint(main);
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TShopInfo.productInfoLoadAsync / loadFrontPrint"), e);
        }
    }
    if (boot->HasBook()) {
        TThreadTaskQueueWithoutThread::CheckCancel();
        ProdBookLoadForce(main, nullptr, loadScrap);
    }
    // The three families come from one part, so having one of them is reason enough to load it.
    if (boot->HasCard() || boot->HasPhotoProduct() || boot->HasCalendar()) {
        TThreadTaskQueueWithoutThread::CheckCancel();
        ProdTplLoadForce(main, nullptr, loadScrap);
    }
    // With the pictures' lists already cached (a restart), the families are
    // whole as soon as they are in place and the home screen shows them;
    // the lists are refreshed afterwards on this worker, where the lab's
    // digests only tell which pictures changed. Without them (the first
    // start) the catalogue is whole once they are made.
    const bool listsCached = QFileInfo::exists(TVisualsInfosList::XmlPath(main))
        && (!loadScrap || QFileInfo::exists(TScrapInfosList::XmlPath(main)));
    // listsCached was worked out before the refresh, which writes the visuals list file itself;
    // asked afterwards, the test would no longer tell a first start from a restart.
    if (listsCached)
        main->setProductVisibility(pvt_all, pvm_visible);
    // Off-line the cached pictures are used as they are. On-line, a failed refresh is logged and
    // the families already installed remain usable.
    if (main->IsOnline()) {
        try {
            loadVisualsDatas(main, nullptr);
            if (loadScrap)
                loadScrapDatas(main, nullptr);
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TShopInfo.productInfoLoadAsync / load visuals"), e);
        }
    }
    // Also reached off-line and after a logged picture error, so the catalogue does not stay in
    // its loading state; a cancel leaves before this point.
    if (!listsCached)
        main->setProductVisibility(pvt_all, pvm_visible);
}

// Collects the id and digest of the pictures that the installed template and book parts use, and
// brings the cache in line with them. A picture not collected here is taken for one the lab has
// dropped and loses its file, so a new kind of picture in these parts has to be added below.
void TShopInfo::loadVisualsDatas(IMainFrame* main, IShopLoadCtrl* ctrl)
{
    static TLangText& txtLoading = TLangText::Create(QStringLiteral("Loading visuals images..."));
    static TLangText& txtUpdating = TLangText::Create(QStringLiteral("Updating visuals images : %0:d / %1:d"));
    if (ctrl)
        ctrl->status(txtLoading.Text());
    QMap<qint32, QString> dict;
    auto add = [&](qint32 id, const QString& md5) {
        // Ids of zero or less are skipped. For an id used twice the first digest wins: 7 with A
        // from a template and later 7 with B from a book stays A.
        if (id > 0 && !dict.contains(id))
            dict.insert(id, md5);
    };
    auto addPicture = [&](const Vignette2* v) {
        if (v)
            add(v->VignetteId(), v->MD5());
    };
    std::shared_ptr<TShopProdTplInfo> tpl;
    std::shared_ptr<TShopProdBookInfo> book;
    {
        // The references are copied under the lock and the lists walked without it, so a long walk
        // does not block readers, and a swap meanwhile does not free the parts.
        std::lock_guard lk(fPartsSync);
        tpl = fProdTpl;
        book = fProdBook;
    }
    if (tpl) {
        if (tpl->TemplatesVelmoraList())
            for (ZebtemplateVelmora2* t : *tpl->TemplatesVelmoraList()) {
                add(t->RectoSDid(), t->RectoSDmd5());
                add(t->VersoSDid(), t->VersoSDmd5());
            }
        if (tpl->CalendarList())
            for (TemplateCalendrier2* c : *tpl->CalendarList()) {
                for (const auto& img : c->Images())
                    if (img)
                        addPicture(img->PictIdSD().get());
                addPicture(c->VisuelImage().get());
            }
    }
    // The photo books' pictures live in the same cache: a background, cover
    // or material that the lab redraws under the same id must lose its file
    // too.
    if (book) {
        if (TAlbumSizeList* sizes = book->AlbumSizeList())
            for (TAlbumSize* size : *sizes)
                if (size)
                    for (FondAlbum2* bg : size->BackgroundList())
                        if (bg)
                            addPicture(bg->Image().get());
        if (TAlbumCoverList* covers = book->AlbumCoverList())
            for (Couverture2* c : *covers)
                if (c)
                    addPicture(c->Image().get());
        if (TMaterColorList* colours = book->MaterColorList())
            for (CouleurMatiere2* c : *colours)
                if (c)
                    addPicture(c->Image().get());
    }
    // Without a cached list an empty one is used, which makes each wanted picture count as new.
    std::unique_ptr<TVisualsInfosList> list = TVisualsInfosList::LoadFromXmlFile(main);
    if (!list)
        list = std::make_unique<TVisualsInfosList>();
    try {
        refreshPictureCache(
            main, ctrl, QStringLiteral("Visuals"), dict, *list,
            [&](qint32 id) {
                std::unique_ptr<Vignette2> v = main->GetWebSvcLum()->GetVignette(main->GetWebSvcAsker(), id);
                // An empty array stands for a picture that was not delivered; refreshPictureCache
                // then drops the entry instead of writing a file.
                return v ? v->Image() : QByteArray();
            },
            20, 20, txtUpdating);
    } catch (...) {
        // Saved on a cancel or an error as well, so the entries handled before the stop stay
        // recorded and the next refresh goes on from there.
        list->SaveToXmlFile(main);
        throw;
    }
    list->SaveToXmlFile(main);
}

// Differs from the visuals in its keys, which are names and not numbers, and in its digests, which
// the lab gives in one call instead of the catalogue parts.
void TShopInfo::loadScrapDatas(IMainFrame* main, IShopLoadCtrl* ctrl)
{
    static TLangText& txtLoading = TLangText::Create(QStringLiteral("Loading decorating images..."));
    static TLangText& txtUpdating = TLangText::Create(QStringLiteral("Updating decorating images : %0:d / %1:d"));
    if (ctrl)
        ctrl->status(txtLoading.Text());
    const ILumLabServiceRef lab = main->GetWebSvcLum();
    QMap<QString, QString> dict;
    // Empty pairs are skipped, and the first of two equal names wins.
    for (const auto& kv : lab->GetVignettesDecoMD5(main->GetWebSvcAsker(), QStringList()))
        if (kv && !dict.contains(kv->Key()))
            dict.insert(kv->Key(), kv->Value());
    // Read after the digests have arrived: if that call to the lab throws, the cached list and its
    // pictures have not been touched.
    std::unique_ptr<TScrapInfosList> list = TScrapInfosList::LoadFromXmlFile(main);
    if (!list)
        list = std::make_unique<TScrapInfosList>();
    try {
        refreshPictureCache(
            main, ctrl, QStringLiteral("Scrap"), dict, *list,
            [&](const QString& name) {
                std::unique_ptr<VignetteDeco2> v = lab->GetVignetteDeco(main->GetWebSvcAsker(), name);
                return v ? v->Image() : QByteArray();
            },
            10, 0, txtUpdating);
        // The frames have a try of their own, so a lab without this call does not spoil the
        // refreshed pictures. If it throws, SetBorderList is not reached and the list keeps the
        // borders it had.
        try {
            list->SetBorderList(ShopListFrom<TOwnerList<ScrapFrame2>>(lab->GetScrapFrames(main->GetWebSvcAsker())));
            list->SetDirty();
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("WebSvc ScrapFrames not supported"), e);
        }
    } catch (...) {
        list->SaveToXmlFile(main);
        throw;
    }
    list->SaveToXmlFile(main);
}

// Keeps three picture files on disk while front print is activated and removes them when it is
// not. It uses fConsumer without a test, so it relies on the check at the start of
// productInfoLoadAsync.
void TShopInfo::loadFrontPrint(IMainFrame* main)
{
    TConfigInfo* cfg = main->Config();
    const QString paths[] = { cfg->CalcFrontPrintImgWithDate(), cfg->CalcFrontPrintImgWithDateTime(),
                              cfg->CalcFrontPrintImgWithoutDate() };
    if (!main->GetWebSvcFrontPrintActivated()) {
        LogDebug(QStringLiteral("Front print: not activated - delete images if exists"));
        for (const QString& p : paths)
            deleteShopFile(QStringLiteral("loadFrontPrint"), p);
        return;
    }
    bool missing = false;
    // One missing file is enough to fetch the three pictures again; with all of them present the
    // lab is not asked.
    for (const QString& p : paths)
        missing = missing || !QFileInfo::exists(p);
    if (!missing)
        return;
    try {
        LogDebug(QStringLiteral("Front print: downloading images"));
        std::unique_ptr<FrontPrintDateTime2> fp
            = main->GetWebSvcLum()->GetPhotographerFrontPrint(main->GetWebSvcAsker(), fConsumer->PhotographeId());
        if (!fp)
            throw Exception(QStringLiteral("TShopInfo.loadFrontPrint: no front print pictures"));
        // The order must match that of paths, since the index pairs a picture with its file. The
        // pointers belong to fp and are valid as long as it lives.
        const Vignette2* pictures[] = { fp->ImgWithDate().get(), fp->ImgWithDateTime().get(),
                                        fp->ImgWithoutDate().get() };
        for (int i = 0; i < 3; ++i) {
            const QByteArray bytes = pictures[i] ? pictures[i]->Image() : QByteArray();
            if (bytes.isEmpty()) {
                // No file rather than an empty one: the next load asks for
                // the missing picture again.
                LogWarn(QStringLiteral("TShopInfo.loadFrontPrint: no picture delivered for ") + paths[i]);
                deleteShopFile(QStringLiteral("loadFrontPrint"), paths[i]);
                continue;
            }
            TAppTools::WriteByteArrayToFile(bytes, paths[i]);
        }
        LogDebug(QStringLiteral("Front print: download completed"));
        // Raised after the loop, also when a picture was skipped in it, so an observer cannot
        // count on finding all three files.
        main->EventObservedRaise(TMainObservedEvent(kMoeFrontPrint), nullptr);
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TShopInfo.loadFrontPrint"), e);
    }
}

// ------------------------------------------------------------ frame details

bool TShopInfo::LoadTemplateVelmoraInfo(int themeId, int tplWidth, int tplHeight, IMainFrame* main)
{
    // Sorting the sides gives 100 x 150 and 150 x 100 the same key. The method returns true when
    // the set is already in memory; otherwise it returns false, and the event raised by the task
    // tells when to ask again.
    const int sizeMin = std::min(tplWidth, tplHeight), sizeMax = std::max(tplWidth, tplHeight);
    if (fTplInfo && fTplInfo->HasKey(themeId, sizeMin, sizeMax))
        return true;
    // A request still waiting is kept when it is for the same key and cancelled when it is for
    // another one, so quick changes of theme do not pile up loads.
    if (fTplInfoTask && fTplInfoTask->IsWaitingForExec() && !fTplInfoTask->IsDone()) {
        if (fTplInfoThemeIdLoading == themeId && fTplInfoTplSizeMinLoading == sizeMin
            && fTplInfoTplSizeMaxLoading == sizeMax)
            return false;
        fTplInfoTask->CancelAsk(ttwm_wait);
        fTplInfoTask.reset();
    }
    // From here until the new set arrives GetTemplateVelmoraInfo answers null. Records it gave out
    // from the old set are gone with it, so callers must not keep them.
    fTplInfo.reset();
    fTplInfoThemeIdLoading = themeId;
    fTplInfoTplSizeMinLoading = sizeMin;
    fTplInfoTplSizeMaxLoading = sizeMax;
    // The key is captured by value, because the loading fields may already describe a later
    // request when the task runs.
    fTplInfoTask = main->WebSvcAddCall(
        [this, main, themeId, sizeMin, sizeMax] { loadTemplateVelmoraInfoAsync(workerMain(main), themeId, sizeMin, sizeMax); });
    return false;
}

// Takes the set from its cached file, or from the lab and saves it. Exceptions are logged and go
// no further; after a failure before the swap fTplInfo stays empty, so the next
// LoadTemplateVelmoraInfo can ask again.
void TShopInfo::loadTemplateVelmoraInfoAsync(IMainFrame* main, int themeId, int sizeMin, int sizeMax)
{
    // Remembers whether the lock was obtained, so that the unlock below runs after a failed load
    // too, but not after a failed lock.
    bool locked = false;
    try {
        main->GuiWaitLock();
        locked = true;
        TConfigInfo* cfg = main->Config();
        std::unique_ptr<TShopTplInfo> set = TShopTplInfo::TryLoadCreate(cfg, themeId, sizeMin, sizeMax, fTSprodTplInfo);
        if (!set) {
            set = std::make_unique<TShopTplInfo>(themeId, sizeMin, sizeMax, fTSprodTplInfo);
            set->SetZebtemplatesVelmoraString(
                main->GetWebSvcLum()->GetZebtemplatesVelmoraFrames(main->GetWebSvcAsker(), themeId, sizeMin, sizeMax));
            set->Save(cfg);
        }
        // fTplInfo has no mutex. It is replaced on the main thread, so the methods that read it
        // have to be called there. The event follows the swap, so observers find the new set in
        // place.
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { fTplInfo = std::move(set); });
        main->EventObservedRaise(TMainObservedEvent(kMoeTemplateVelmoraInfoLoaded), nullptr);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TShopInfo.loadTemplateVelmoraInfoAsync"), e);
    }
    if (locked) {
        try {
            main->GuiWaitUnlock();
        } catch (const std::exception& e) {
            LogFatal(QStringLiteral("TShopInfo.loadTemplateVelmoraInfoAsync"), e);
        }
    }
}

// Null means that the right set is not loaded; an empty record means that it is loaded and has no
// details for this template.
ZebtemplateVelmoraFrameInfo* TShopInfo::GetTemplateVelmoraInfo(const ZebtemplateVelmora2* tpl)
{
    if (!tpl || !fTplInfo)
        return nullptr;
    // A set answers only for its own theme and paper size: a template of
    // another size is "not ready" until its own set is loaded, never an
    // empty record that would lose its frames.
    const int sizeMin = std::min(tpl->LargeurPapier(), tpl->HauteurPapier());
    const int sizeMax = std::max(tpl->LargeurPapier(), tpl->HauteurPapier());
    const bool anySize = fTplInfo->TplSizeMin() <= 0 && fTplInfo->TplSizeMax() <= 0; // a set of every size
    // The set's own theme id is passed to HasKey because the theme has just been compared; what
    // remains to be tested is the size.
    if (fTplInfo->ThemeId() != TShopTplInfo::ThemeIdFrom(tpl)
        || (!anySize && !fTplInfo->HasKey(fTplInfo->ThemeId(), sizeMin, sizeMax)))
        return nullptr;
    if (ZebtemplateVelmoraFrameInfo* r = fTplInfo->findById(tpl->Id()))
        return r;
    // One empty record is shared by all templates without details, so callers must not write to
    // it.
    if (!fTplInfoEmpty)
        fTplInfoEmpty = std::make_unique<ZebtemplateVelmoraFrameInfo>();
    return fTplInfoEmpty.get();
}

// ------------------------------------------------------------- sizes, names

QSizeF TShopInfo::BitmapSizeMmToPixelCalc(int dpi, double rate, QSizeF sizeInMm, int* pdpi, bool bGpuLimit,
                                          quint32 maxSize)
{
    if (dpi <= 0)
        throw Exception(QStringLiteral("TShopInfo.BitmapSizeMmToPixel: invalid print resolution %1 dpi").arg(dpi));
    // There are 25.4 mm to the inch: 100 x 150 mm at 300 dpi gives about 1181.1 x 1771.7 pixels.
    float w = float(double(dpi) * sizeInMm.width() / 25.4);
    float h = float(double(dpi) * sizeInMm.height() / 25.4);
    int effDpi = dpi;
    // The rate scales the size and the resolution together, so the size in millimetres stays the
    // same: with 0.5 the example becomes about 590.6 x 885.8 pixels at 150 dpi.
    if (rate != 1.0) {
        const float r = float(rate);
        w *= r;
        h *= r;
        effDpi = roundEven(double(dpi) * r);
    }
    // Applies when both sides are too small. 2 x 4 mm at 300 dpi is 23.6 x 47.2 pixels; it grows
    // to 50 x 100, and the resolution to 300 * 50 / 23.62 = 635. A narrow strip with one side of
    // 50 or more is left alone.
    if (w < 50 && h < 50) {
        // The smallest size of the print's proportions that holds 50 x 50.
        float rw = 50, rh = 50;
        TImageTools::AspectRatioSizeCoerceMinF(rw, rh, float(sizeInMm.width()), float(sizeInMm.height()));
        // A width of zero would divide by zero, so the unscaled resolution is reported then.
        if (pdpi)
            *pdpi = w > 0 ? roundEven(double(effDpi) * rw / w) : effDpi;
        return QSizeF(rw, rh);
    }
    if (pdpi)
        *pdpi = effDpi;
    // 100 x 150 mm at 300 dpi with a limit of 1000 shrinks to about 666.7 x 1000 pixels, and the
    // resolution reported to 300 * 666.7 / 1181.1, rounded to 169.
    if (bGpuLimit && (w > float(maxSize) || h > float(maxSize))) {
        // The largest size of the print's proportions inside the limit.
        float rw = float(maxSize), rh = float(maxSize);
        TImageTools::AspectRatioSizeCoerceF(rw, rh, float(sizeInMm.width()), float(sizeInMm.height()));
        if (pdpi)
            *pdpi = roundEven(double(effDpi) * rw / w);
        return QSizeF(rw, rh);
    }
    return QSizeF(w, h);
}

QSizeF TShopInfo::BitmapSizeMmToPixel(IMainFrame* main, int channelId, QSizeF sizeInMm, int* pdpi, bool bGpuLimit)
{
    const Photographe2* phot = main->GetWebSvcPhotographer();
    if (!phot)
        throw ETaskNotReady(QStringLiteral("Common shop info not ready"));
    double rate = 1.0;
    // Channel 0 means no channel and leaves the rate at 1. For the others TauxReduction is a
    // percentage: 50 gives 0.5. An unknown channel raises instead of printing at full size.
    if (channelId != 0) {
        TChannelList* channels = main->GetWebSvcChannels();
        Channel2* ch = channels ? channels->byId(channelId) : nullptr;
        if (!ch)
            throw Exception(QStringLiteral("Channel not found"));
        rate = double(float(ch->TauxReduction() / 100.0));
    }
    // Without the limit maxSize is not read, so 0 is passed and the main window is not asked.
    return BitmapSizeMmToPixelCalc(phot->ResolutionDpi(), rate, sizeInMm, pdpi, bGpuLimit,
                                   bGpuLimit ? main->MaxBitmapSizeSupported() : 0);
}

// Apart from spaces around it, the whole text must be a number: " 7 " gives 7, while "7a" or an
// empty text raises.
int TShopInfo::kioskIdGet(const QString& prenom)
{
    bool ok = false;
    const int id = prenom.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Internal problem: Kiosk ID invalid %1").arg(prenom));
    return id;
}

QString TShopInfo::FormaterNomRepertoire(quint32 num, int naming, int kioskId, const QString& computerName,
                                         const QDate& date)
{
    // The low byte alone selects the naming, as in GetLastNextNumCmd; the two must agree, since
    // that method picks the number range by it.
    switch (naming & 0xFF) {
    case 0:
        // Number 42 on a computer called KIOSK-A gives 00042-KIOSK_A- and the day as yyMMdd.
        // Hyphens in the computer name become underscores, so the name splits into exactly three
        // parts at its hyphens.
        return QStringLiteral("%1-%2-%3")
            .arg(num, 5, 10, QLatin1Char('0'))
            .arg(QString(computerName).replace(QLatin1Char('-'), QLatin1Char('_')), date.toString(QStringLiteral("yyMMdd")));
    case 1:
        // A larger number would need a fourth digit and break the fixed layout of the name.
        if (num > 999)
            throw Exception(QStringLiteral("Internal problem: Order ID invalid %1").arg(num));
        // Kiosk 7 and order 42 give o0700042: 07, a fixed 00, then 042. There is no day in it, so
        // the number comes round again while older folders may still exist.
        return QStringLiteral("o%1%2%3")
            .arg(kioskId, 2, 10, QLatin1Char('0'))
            .arg(0, 2, 10, QLatin1Char('0'))
            .arg(num, 3, 10, QLatin1Char('0'));
    default:
        throw Exception(QStringLiteral("TShopInfo.FormaterNomRepertoire: unexpected case"));
    }
}

// Searches onward from the last number used, so a number just freed is not the first to be given
// out again. Nothing is created on disk here: the caller has to make the folder or list the name
// in reserved.
QString TShopInfo::GetLastNextNumCmd(IMainFrame* main, const QString& ordersRoot, const QSet<QString>& reserved)
{
    const Photographe2* phot = main->GetWebSvcPhotographer();
    if (!phot)
        throw ETaskNotReady(QStringLiteral("Common shop info not ready"));
    const int naming = phot->KioskOrderNaming() & 0xFF;
    // The kiosk id is read for naming 1 alone; kioskIdGet would raise on a consumer whose Prenom
    // is not a number although the other naming does not need it.
    const int kioskId = naming == 1 ? kioskIdGet(main->GetWebSvcConsumerFull()->Prenom()) : 0;
    const QString computer = naming == 0 ? TAppTools::ComputerName() : QString();
    const QString ready = QDir(ordersRoot).filePath(QStringLiteral("Ready"));
    const QString archive = QDir(ordersRoot).filePath(QStringLiteral("Archive"));
    const QString direct = QDir(ordersRoot).filePath(QStringLiteral("Direct"));
    const quint32 max = naming != 0 ? 999 : 99999;
    QString r, a, d;
    for (quint32 i = 0; i <= max; ++i) {
        ++fLastNumCmdUsed;
        // Keeps the number between 1 and max - 1: with 999, 998 is followed by 1. The loop has
        // more rounds than there are numbers, so each is tried before it gives up.
        if (fLastNumCmdUsed >= max)
            fLastNumCmdUsed = 1;
        const QString name = FormaterNomRepertoire(fLastNumCmdUsed, naming, kioskId, computer, QDate::currentDate());
        r = QDir(ready).filePath(name);
        a = QDir(archive).filePath(name);
        d = QDir(direct).filePath(name);
        // Anything of that name (a folder, a file, a link) takes the
        // number, and so does a kept order whose record names it (its
        // folder may not be made yet): it is never given to another order.
        const auto taken = [](const QString& path) {
            // exists follows a link and says false when its target is gone, so the link itself is
            // tested too.
            const QFileInfo fi(path);
            return fi.exists() || fi.isSymLink();
        };
        if (!taken(r) && !taken(a) && !taken(d) && !reserved.contains(name))
            return name;
    }
    // r, a and d hold the last name tried, which is why they are declared outside the loop.
    LogDebug(QStringLiteral("TShopInfo.GetLastNextNumCmd: ready=%1, archive=%2, direct=%3 -> r=%4, a=%5, d=%6")
                 .arg(ready, archive, direct, r, a, d));
    throw Exception(QStringLiteral("Too many orders stored in archive, direct and ready folders"));
}
