#include "UOrderSend.h"
#include "UOrderSend_p.h"

#include "LumLabService.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UFileName.h"
#include "UFormat.h"
#include "UImageTransfer.h"
#include "UKioskHook.h"
#include "UNetTransfer.h"
#include "UAlbumProduct.h"
#include "UCustomizedPage.h"
#include "UPrintOrder.h"
#include "UPrintService.h"
#include "UTemplateProduct.h"
#include "UThreadCancel.h"
#include "UTools.h"
#include "ULabAlbumContracts.h"
#include "ULabHistoContracts.h"
#include "ULabTemplateContracts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

// ------------------------------------------------------------ shared by the send's units

namespace OrderSendShared {

// The lab service of the web-service queue's proxy; any other main frame
// has none, and the operation is refused with its own failure text.
ILumLabServiceRef labService(IMainFrame* main, const QString& failure)
{
    ILumLabServiceRef service = main->GetWebSvcLum();
    if (!service)
        throw EOrder(failure);
    return service;
}

// The pages whose frames go to the lab: every page of a template product,
// the customizable pages of a photo book; in page-list order.
std::vector<TCustomizedPageBase*> sentPages(TProduct* product, bool album)
{
    std::vector<TCustomizedPageBase*> out;
    IArcList<TCustomizedPageBase*> pages = product ? product->GetPagesList() : nullptr;
    if (!pages)
        return out;
    for (int i = 0; i < pages->GetCount(); ++i) {
        TCustomizedPageBase* page = pages->GetItem(i);
        if (page && (!album || page->IsCustomizable()))
            out.push_back(page);
    }
    return out;
}

} // namespace OrderSendShared

namespace {

TTemplateProduct* templateOf(const TSubOrder& sub)
{
    auto* product = dynamic_cast<TTemplateProduct*>(sub.product);
    if (!product)
        throw Exception(QStringLiteral("TOrderSend: the template sub-order has no template product"));
    return product;
}

TAlbumProduct* albumOf(const TSubOrder& sub)
{
    auto* product = dynamic_cast<TAlbumProduct*>(sub.product);
    if (!product)
        throw Exception(QStringLiteral("TOrderSend: the photo-book sub-order has no photo book"));
    return product;
}

// Every frame that goes to the lab, page by page, bottom first.
void forEachSentFrame(const TSubOrder& sub,
                      const std::function<void(TCustomizedPageBase*, TCustomizedFrame*)>& each)
{
    for (TCustomizedPageBase* page : OrderSendShared::sentPages(sub.product, sub.kind == TSubOrderKind::sokAlbum))
        for (TCustomizedFrame* frame : page->CustomizedFrameList())
            if (frame->isToSendToLumlab())
                each(page, frame);
}

// A print file, cropped; a picture not ready yet is asked again.
// A picture still being prepared is asked again, 100 ms apart, for at most
// a minute: a picture that never becomes ready fails the send with a message
// instead of holding it for ever.
constexpr int kTransferAttempts = 600;

QString transferWithRetry(IMainFrame* main, TImageToTransfer& item)
{
    for (int attempt = 1;; ++attempt) {
        ThreadCancel::Check();
        try {
            return item.ImageTransfo(main, true);
        } catch (const ETaskRetry&) {
            if (attempt >= kTransferAttempts)
                throw Exception(QStringLiteral("TOrderSend.DesignedFilesMake: the picture %1 is still not ready after %2 attempts")
                                    .arg(item.SourceFileName())
                                    .arg(attempt));
            LogDebug(QStringLiteral("TOrderSend.DesignedFilesMake: retry"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

// The lab order file a sub-order was posted with, kept until it is filed.
QString labOrderFileRead(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("TOrderSend.Run: cannot read ") + path);
    return QString::fromUtf8(f.readAll());
}

// Writes the kept lab order file back where the order writes it.
QString labOrderFileRestore(IMainFrame* main, const QString& xml)
{
    const QString path = QDir(main->Config()->CalcTempPath()).filePath(QStringLiteral("order.xml"));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0 || !f.commit())
        throw Exception(QStringLiteral("TOrderSend.Run: cannot write ") + path);
    return path;
}

// Some sub-order is held: the record naming it is in the backup, the store
// reads one log line naming what is held, and the send ends without "sent".
[[noreturn]] void heldRaise(TPrintOrder& order, IOrderSendSteps& steps)
{
    QStringList held;
    for (const TOrderSendProgress::Item* item : order.SendProgress().Items())
        if (item->held)
            held << (!item->posted && !item->postUnclear && !item->printStarted && !item->localNumber.isEmpty()
                         ? Format(QStringLiteral("%s (local order folder \"%s\")"), { item->sub.Label(), item->localNumber })
                     : item->postUnclear && !item->posted
                         ? Format(QStringLiteral("%s (posted %s, no answer read)"), { item->sub.Label(), item->postDate })
                         : Format(QStringLiteral("%s (\"%s\", id %d, posted %s%s)"),
                                  { item->sub.Label(), item->numero, item->labId, item->postDate,
                                    item->printStarted && !item->printed
                                        ? (item->printJobs.empty() ? QStringLiteral(", its print job's fate unknown")
                                                                   : QStringLiteral(", ") + item->PrintJobsSaid())
                                        : QString() }));
    order.SetDirty();
    steps.Keep(order);
    const QString message = QStringLiteral("TOrderSend.Run: the order is kept for the staff, held: ") + held.join(QStringLiteral(", "));
    LogWarn(message);
    throw EOrderHeld(message);
}

// A send that gave the lab's upload folder files before (a run cut by a
// restart of the kiosk) names the pictures of the sub-order that have no
// file yet as the lab may hold them: a picture whose file the lab holds as
// it is made again is not sent twice, any other is sent again under the
// same name instead of beside it.
void labNamesReuse(TPrintOrder& order, const TSubOrder& sub, const TOrderSendProgress::Item& item)
{
    if (item.uploads.empty())
        return;
    const std::vector<TImageToTransfer*> pictures = TOrderSend::TransferItems(order, sub);
    for (const auto& upload : item.uploads)
        if (upload->place >= 0 && size_t(upload->place) < pictures.size()
            && !pictures[size_t(upload->place)]->HasTransfoPath())
            pictures[size_t(upload->place)]->LabNameReuse(upload->name);
}

// The files the record gave the lab for a sub-order posted and not filed
// are all at the lab, each of the size it was taken at: in the order's
// upload folder, or in the folder of the number (renamed before a stop).
// True when there is nothing to look at (no file store, kiosk prints, a
// record of no file).
bool labFilesThere(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles, const TOrderSendProgress::Item& item)
{
    if (!labFiles || item.sub.kind == TSubOrderKind::sokDirectPrints || item.uploads.empty())
        return true;
    const auto whole = [&](const QString& folder) {
        const std::optional<QStringList> entries = labFiles->DirectoryList(folder, false);
        if (!entries)
            return false;
        const QStringList listed = OrderSendShared::listedNames(*entries);
        for (const auto& u : item.uploads)
            if (!u->confirmed || !listed.contains(u->name)
                || labFiles->FileSize(folder + QLatin1Char('/') + u->name, false) != u->size)
                return false;
        return true;
    };
    return whole(order.ftpPathGet(main)) || (OrderSendShared::labNumberFolder(item.numero) && whole(item.numero));
}

// The payment of a confirmed sub-order is recorded once.
void recordPayment(TPrintOrder& order, IOrderSendSteps& steps, const TSubOrder& sub, TOrderSendProgress::Item& item)
{
    if (item.paid)
        return;
    steps.RecordPayment(order, sub);
    item.paid = true;
    order.SetDirty();
}

} // namespace

// ------------------------------------------------------------ TOrderSend

std::vector<TSubOrder> TOrderSend::SubOrders(TPrintOrder& order)
{
    bool direct = false;
    bool lab = false;
    for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
        for (TImageTirageData* format : group->LstFormats())
            (format->IsDirectPrint() ? direct : lab) = true;
    std::vector<TSubOrder> subs;
    if (direct)
        subs.push_back({ TSubOrderKind::sokDirectPrints });
    if (lab)
        subs.push_back({ TSubOrderKind::sokLabPrints });
    for (TTemplateProduct* p : order.TemplatesProducts())
        subs.push_back({ TSubOrderKind::sokTemplate, p });
    for (TAlbumProduct* p : order.AlbumsProducts())
        subs.push_back({ TSubOrderKind::sokAlbum, p });
    return subs;
}

QString TOrderSend::FileSha1(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        throw Exception(QStringLiteral("TOrderSend.FileSha1: cannot read ") + path);
    return QString::fromLatin1(hash.result().toHex());
}

void TOrderSend::Build(TPrintOrder& order, IMainFrame* main, const TSubOrder& sub)
{
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: order.WebSvcInitOrderPrint(main, true); return;
    case TSubOrderKind::sokLabPrints: order.WebSvcInitOrderPrint(main, false); return;
    case TSubOrderKind::sokTemplate: order.WebSvcInitOrderTemplate(main, templateOf(sub)); return;
    case TSubOrderKind::sokAlbum: order.WebSvcInitOrderAlbum(main, albumOf(sub)); return;
    }
}

void TOrderSend::Post(TPrintOrder& order, IMainFrame* main, const TSubOrder& sub)
{
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: order.WebSvcSendOrder(main, true); return;
    case TSubOrderKind::sokLabPrints: order.WebSvcSendOrder(main, false); return;
    case TSubOrderKind::sokTemplate: order.WebSvcSendOrderTemplate(main, templateOf(sub)); return;
    case TSubOrderKind::sokAlbum: order.WebSvcSendOrderAlbum(main, albumOf(sub)); return;
    }
}

QStringList TOrderSend::DesignedFilesMake(IMainFrame* main, const TSubOrder& sub)
{
    QString empty;
    switch (sub.kind) {
    case TSubOrderKind::sokTemplate: empty = QStringLiteral("Template doesn't have Image to send"); break;
    case TSubOrderKind::sokAlbum: empty = QStringLiteral("Album doesn't have Image to send"); break;
    default: throw Exception(QStringLiteral("TOrderSend.DesignedFilesMake: a ") + sub.Label() + QStringLiteral(" has no pages"));
    }
    QStringList files;
    forEachSentFrame(sub, [&](TCustomizedPageBase*, TCustomizedFrame* frame) {
        files << transferWithRetry(main, *frame);
        if (frame->HasClipartFrame())
            files << transferWithRetry(main, *frame->FrameBorder());
    });
    if (files.isEmpty())
        throw Exception(empty);
    return files;
}

std::vector<TImageToTransfer*> TOrderSend::TransferItems(TPrintOrder& order, const TSubOrder& sub)
{
    std::vector<TImageToTransfer*> items;
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: break;
    case TSubOrderKind::sokLabPrints:
        for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
            for (TImageTirageData* format : group->LstFormats())
                if (!format->IsDirectPrint())
                    items.push_back(format);
        break;
    case TSubOrderKind::sokTemplate:
    case TSubOrderKind::sokAlbum:
        forEachSentFrame(sub, [&](TCustomizedPageBase*, TCustomizedFrame* frame) {
            items.push_back(frame);
            if (frame->HasClipartFrame())
                items.push_back(frame->FrameBorder());
        });
        break;
    }
    return items;
}

std::vector<TOrderImageBase*> TOrderSend::Photos(TPrintOrder& order, const TSubOrder& sub)
{
    std::vector<TOrderImageBase*> photos;
    const auto add = [&photos](TOrderImageBase* photo) {
        if (photo && std::find(photos.begin(), photos.end(), photo) == photos.end())
            photos.push_back(photo);
    };
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints:
    case TSubOrderKind::sokLabPrints: {
        const bool direct = sub.kind == TSubOrderKind::sokDirectPrints;
        for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
            for (TImageTirageData* format : group->LstFormats())
                if (format->IsDirectPrint() == direct)
                    add(group->Image());
        break;
    }
    case TSubOrderKind::sokTemplate:
    case TSubOrderKind::sokAlbum:
        forEachSentFrame(sub, [&](TCustomizedPageBase*, TCustomizedFrame* frame) {
            if (!frame->isText())
                add(frame->StoredImage());
        });
        break;
    }
    return photos;
}

void TOrderSend::Run(TPrintOrder& order, IMainFrame* main, IOrderSendSteps& steps, bool online)
{
    LogInfo(QStringLiteral("TOrderSend.Run: START"));
    const std::vector<TSubOrder> subs = SubOrders(order);
    TOrderSendProgress& progress = order.SendProgress();
    // Off line the record is not used (nothing of the lab is), and the run
    // ends by forgetting it.
    TNetTransfer* labFiles = steps.LabFiles();
    TLabHistoryReader history(OrderSendShared::labHistoryAsk(main));
    OrderSendShared::printJobsAsk(order, steps);
    if (online) {
        OrderSendShared::readBackCheck(order, main, labFiles, history);
    } else {
        // Off line nothing of the lab is looked at: kiosk prints whose job a
        // stop left with an unknown fate are held all the same. The other
        // sub-orders still go, as on line.
        for (TOrderSendProgress::Item* item : progress.Items()) {
            if (item->readBack && OrderSendShared::printInFlight(*item)) {
                item->held = true;
                LogWarnFmt(QStringLiteral("TOrderSend.Run: the %s went to the kiosk printer and the kiosk stopped "
                                          "before it printed them: held, not printed again"),
                           { item->sub.Label() });
            }
            item->readBack = false;
        }
    }
    if (!progress.AnyDone()) {
        progress.ClearButUploads();
        order.resetFirstCmdParams();
    } else {
        LogInfo(QStringLiteral("TOrderSend.Run: resuming a send that stopped midway"));
    }
    for (size_t i = 0; i < subs.size(); ++i) {
        ThreadCancel::Check();
        const TSubOrder& sub = subs[i];
        TOrderSendProgress::Item& item = progress.Get(sub);
        if (!online && !item.written && !item.held && !item.output.isEmpty() && steps.OutputWritten(item)) {
            // A stop came between the output's last write and the record of
            // it: it is there whole, and is not written a second time.
            item.written = true;
            order.SetDirty();
            steps.Keep(order);
            LogInfoFmt(QStringLiteral("TOrderSend.Run: the %s were written to %s before the stop: not written again"),
                       { sub.Label(), item.output });
        }
        if (!online && item.written) {
            LogDebugFmt(QStringLiteral("TOrderSend.Run: %s written already, left as they are"), { sub.Label() });
            continue;
        }
        if (item.held) {
            // Its claim could not be confirmed while it may be at the lab, or
            // its kiosk prints' job has an unknown fate: not posted again,
            // nothing filed under the number, not printed again (the store
            // was told when the record was checked).
            LogDebugFmt(QStringLiteral("TOrderSend.Run: %s held, left as it is"), { sub.Label() });
            continue;
        }
        if (online && item.validated) {
            // A send resumed from a reloaded order learns the first
            // sub-order's identity again from what it recorded.
            if (order.FirstCmdId() < 0)
                order.SetFirstCmd(item.labId, item.numero);
            if (!item.paid) {
                auto answer = std::make_unique<Commande2>();
                answer->setId(item.labId);
                answer->setNumero(item.numero);
                order.SetWebSvcOrderReceived(std::move(answer));
                recordPayment(order, steps, sub, item);
            }
            continue;
        }
        if (online && !item.posted && item.postUnclear) {
            // The post got no readable answer: the lab's history tells
            // whether it took it.
            QStringList numeros;
            OrderSendShared::labCheck(order, main, labFiles, history, item, numeros, QStringLiteral("TOrderSend.Run"));
            if (item.held)
                continue;
        }
        QString labOrderFile;
        const auto build = [&] {
            steps.StageReached(sub, TSendStage::sstRecordsBuild, QString());
            Build(order, main, sub);
            steps.StageReached(sub, TSendStage::sstLabFileMake, QString());
            labOrderFile = order.GenerateLabOrderFile(main, i == 0);
            steps.StageReached(sub, TSendStage::sstLabFileMade, labOrderFile);
        };
        if (!online || !item.posted) {
            if (online)
                labNamesReuse(order, sub, item);
            steps.PrepareFiles(order, sub);
            // A local order folder that is not this order's holds the
            // sub-order (the steps told the store why).
            if (item.held)
                continue;
            build();
        } else if (!item.filed) {
            // The lab has the records: their files stay as they were, and
            // the lab order file goes as it was posted. The print files of
            // an order reloaded after a crash cannot be named again, so the
            // records are not built anew.
            // A record without it (one of an older kind, or a post found in
            // the lab's history) builds them again from the files the
            // sub-order gave the lab, made again under the names the record
            // keeps.
            if (!item.labOrderXml.isEmpty()) {
                labOrderFile = labOrderFileRestore(main, item.labOrderXml);
                // The lab may have lost the upload folder since the post (a
                // store that clears what stays unfiled): the sub-order is
                // filed only with all its files, given again if need be.
                if (!labFilesThere(order, main, labFiles, item)) {
                    LogWarnFmt(QStringLiteral("TOrderSend.Run: the lab no longer holds every file of the %s "
                                              "posted as %s: they are given again before it is filed"),
                               { sub.Label(), item.numero });
                    labNamesReuse(order, sub, item);
                    steps.PrepareFiles(order, sub);
                    if (!labFilesThere(order, main, labFiles, item))
                        throw EOrder(QStringLiteral("WebService: the lab does not hold the files of the order !"));
                }
            } else {
                labNamesReuse(order, sub, item);
                steps.PrepareFiles(order, sub);
                build();
            }
        }
        if (!online) {
            OrderSendShared::printOnce(order, steps, sub, item);
            if (item.held)
                continue;
            // What the output's order file will hold, for a resumed send
            // that finds it written.
            item.labOrderDigest = FileSha1(labOrderFile);
            steps.FileSubOrder(order, sub, nullptr, labOrderFile);
            item.written = true;
            order.SetDirty();
            steps.Keep(order);
            steps.StageReached(sub, TSendStage::sstDone, labOrderFile);
            continue;
        }
        steps.StageReached(sub, TSendStage::sstOrderSend, labOrderFile);
        if (!item.posted) {
            // A delivery address new to the lab is registered first: the
            // backup below keeps its lab id with the rest.
            order.InsertPostalShipping(main);
            // From the moment the post leaves, the lab may hold the
            // sub-order until its answer is read: what finds it there, with
            // the lab order file it is posted with, is on disk before the
            // post, so that a kiosk stopped at any point of it (the answer
            // lost, or read and not saved yet) asks the lab's history
            // instead of posting again.
            const Commande2* records = order.WebSvcOrder();
            item.postUnclear = true;
            item.postDate = records && records->DateCommande() ? records->DateCommande()->NativeToXS() : QString();
            item.postReference = records ? records->Reference() : QString();
            item.labOrderXml = labOrderFileRead(labOrderFile);
            // The bytes the lab order file is filed with, should a stop
            // come between the filing and the next backup.
            item.labOrderDigest = FileSha1(labOrderFile);
            item.version = TOrderSendProgressItem::kRecordVersion;
            order.SetDirty();
            steps.Keep(order);
            try {
                Post(order, main, sub);
            } catch (const EOrderDeclined&) {
                // The lab said no in its answer: it holds nothing of this
                // post, which the next send makes again as a new one.
                LogWarnFmt(QStringLiteral("TOrderSend.Run: the lab declined the %s post: nothing of it is at the "
                                          "lab, it is posted again by the next send"),
                           { sub.Label() });
                OrderSendShared::labClaimsDrop(item);
                order.SetDirty();
                steps.Keep(order);
                throw;
            }
            item.labId = order.WebSvcOrderReceived()->Id();
            item.numero = order.WebSvcOrderReceived()->Numero();
            item.posted = true;
            item.postUnclear = false;
            // The backup must learn it before anything else can fail.
            order.SetDirty();
            LogInfoFmt(QStringLiteral("TOrderSend.Run: %s posted as %s (id %d)"),
                       { sub.Label(), item.numero, item.labId });
        } else {
            // The lab's identity of the sub-order is what the next steps
            // need.
            auto answer = std::make_unique<Commande2>();
            answer->setId(item.labId);
            answer->setNumero(item.numero);
            order.SetWebSvcOrderReceived(std::move(answer));
        }
        OrderSendShared::printOnce(order, steps, sub, item);
        if (item.held)
            continue;
        if (!item.filed) {
            steps.FileSubOrder(order, sub, order.WebSvcOrderReceived(), labOrderFile);
            item.filed = true;
            item.labOrderXml.clear();
            // What the numbered folder holds, for a record read back later:
            // the files given (kept) and the lab order file's digest.
            item.labOrderDigest = FileSha1(labOrderFile);
            // The folder carries the lab's number now: nothing is uploaded
            // into it again.
            item.uploadFolder.clear();
            order.SetDirty();
            // Filing is not made twice: the backup learns it before the lab
            // is asked anything more.
            steps.Keep(order);
        }
        // "order.xml" is in the lab's folder before the order is set to
        // "CRE": the lab never sees a created order without its file.
        order.WebSvcValidateOrder(main);
        item.validated = true;
        order.SetDirty();
        order.saveCmdParamsIfFirst();
        recordPayment(order, steps, sub, item);
        // Confirmed and paid: a resume asks the lab nothing more of it.
        steps.Keep(order);
        steps.StageReached(sub, TSendStage::sstDone, labOrderFile);
    }
    if (progress.AnyHeld())
        heldRaise(order, steps);
    // Off line nothing reached the lab: a later run starts afresh.
    if (!online) {
        progress.Clear();
        order.SetDirty();
    }
    LogInfo(QStringLiteral("TOrderSend.Run: END"));
}

std::mutex& TOrderSend::OrderHold()
{
    static std::mutex hold;
    return hold;
}
