#include "UImgSendOutput.h"

#include "UMediaEjected.h"

#include "IMainFrame.h"
#include "UBrokenPhotosOut.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UImageTirageData.h"
#include "UImgSendMachine.h"
#include "ULocalOrderFolder.h"
#include "ULangTexts.h"
#include "UMediaEjected.h"
#include "UOrderImageFile.h"
#include "UNetTransfer.h"
#include "UOrderArchive.h"
#include "UOrderingTexts.h"
#include "UPayment.h"
#include "UPictureCheck.h"
#include "UPrintFileBatch.h"
#include "UPrintOrder.h"
#include "UPrintOrderReceipt.h"
#include "UThreadCancel.h"
#include "UTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <chrono>
#include <thread>

namespace {

QString joinPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

TImgSendOutput::TImgSendOutput(TImgSendContext ctx)
    : fCtx(std::move(ctx))
{
    if (!fCtx.main || !fCtx.order || !fCtx.progress)
        throw Exception(QStringLiteral("TImgSendOutput: unexpected context"));
}

TImgSendOutput::~TImgSendOutput()
{
    Discard();
}

QString TImgSendOutput::ConnectionMessage()
{
    return EUser(OrderingText("Connection to {APP} server not available.\nPlease connect to internet.")).Message();
}

TReceiptOrder* TImgSendOutput::ReceiptOrderOf(const TSubOrder& sub) const
{
    if (!fCtx.receipt)
        return nullptr;
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: return fCtx.receipt->getDirectPrintOrder();
    case TSubOrderKind::sokLabPrints: return fCtx.receipt->getPrintOrder();
    case TSubOrderKind::sokTemplate: return fCtx.receipt->getTemplateOrderByTemplate(sub.product);
    case TSubOrderKind::sokAlbum: return fCtx.receipt->getAlbumOrderByAlbum(sub.product);
    }
    return nullptr;
}

// ------------------------------------------------------------ engine steps

void TImgSendOutput::PrepareFiles(TPrintOrder& order, const TSubOrder& sub)
{
    // Every picture of what this send still gives the lab is known before
    // its first file goes, prints and designed products alike: one not read
    // yet, or whose file changed since it was, is read now, and the broken
    // ones are all named at once (nothing is uploaded nor posted).
    if (!fPicturesLooked) {
        fPicturesLooked = true;
        if (const TPicturesBroken broken = PicturesBrokenOfOrder(); !broken.IsEmpty())
            BrokenPicturesRaise(broken);
    }
    const std::vector<TSubOrder> subs = TOrderSend::SubOrders(order);
    fSub = sub;
    fLumorderCount = int(subs.size());
    fLumorderNo = 0;
    for (size_t i = 0; i < subs.size(); ++i)
        if (subs[i] == sub)
            fLumorderNo = int(i);
    fCtx.progress->SubOrderSet(fLumorderNo, fLumorderCount);
    const bool prints = sub.kind == TSubOrderKind::sokDirectPrints || sub.kind == TSubOrderKind::sokLabPrints;
    // The print sub-orders come first.
    if (prints && fLumorderNo == 0)
        LogInfo(QStringLiteral("TCtrlImgSend: Sending All Prints : BEGIN"));
    else if (!prints)
        LogInfoFmt(QStringLiteral("TCtrlImgSend: Sending product = %s"), { productLabel(sub) });

    const bool direct = sub.kind == TSubOrderKind::sokDirectPrints;
    // Local order folders: every sub-order of a kiosk in local mode, and the
    // kiosk print copies of an off-line kiosk (kept in Direct/<n>).
    const bool local = fCtx.mode == TImgSendMachine::kModeKioskLocal && fCtx.sendType == TSendType::stUpload;
    const bool offlineDirect = direct && fCtx.mode == TImgSendMachine::kModeKioskOffline;
    if (local || offlineDirect) {
        // The folder of a send resumed after a stop is the one its record
        // names: written again in place, never a second one beside it.
        TOrderSendProgress::Item& item = order.SendProgress().Get(sub);
        TReceiptOrder* block = ReceiptOrderOf(sub);
        QString number = item.localNumber;
        if (number.isEmpty() && block)
            number = block->number();
        if (number.isEmpty())
            number = LocalOrderNumberNext();
        // The folders are this order's only if it made them: a number read
        // back that is not of the kiosk's own form, or whose folder another
        // order (or the store) made, holds the sub-order for the staff.
        if (!LocalOrderFoldersClaim(order, item, direct, number))
            return;
        LocalOrderFoldersSet(direct, number);
        // The folder is this order's alone: what it holds was written by an
        // attempt a stop or a failure cut, under names this one may not
        // give again. The folder is written afresh, its order file last.
        // (The copies of the kiosk prints stay: they tell the store what
        // the kiosk printer printed.)
        if (!direct)
            for (const QString& folder : { pathOrdersReadyForImg, pathOrdersReadyForXml })
                for (const QFileInfo& left : QDir(folder).entryInfoList(QDir::Files)) {
                    LogInfo(QStringLiteral("TCtrlImgSend: an earlier attempt's file goes: ") + left.filePath());
                    QFile::remove(left.filePath());
                }
        if (block)
            block->setNumber(number);
        order.SetNumCommande(number);
        if (item.localNumber != number) {
            item.localNumber = number;
            order.SetDirty();
            if (fCtx.backup)
                fCtx.backup();
        }
    } else {
        pathOrdersReadyForImg.clear();
        pathOrdersReadyForXml.clear();
        pathOrdersReadyForImgDirect.clear();
    }

    QStringList files;
    if (sub.kind == TSubOrderKind::sokDirectPrints || sub.kind == TSubOrderKind::sokLabPrints) {
        fCtx.progress->SendStatus(OrderingText("Processing print images...").Text());
        // Kiosk prints are printed, not delivered.
        if (direct) {
            PrintFilesMake(direct);
            return;
        }
        // Each print file is delivered as soon as it is made, while the
        // next ones are rendered: the lab's folder is ready before the
        // first render (a lab out of reach is found before any work).
        ThreadCancel::Check();
        ImageSendBegin();
        PrintFilesMake(direct, true);
        return;
    } else {
        const bool album = sub.kind == TSubOrderKind::sokAlbum;
        fCtx.progress->SendStatus(album ? OrderingText("Processing Albums...").Text()
                                        : OrderingText("Processing images templates...").Text());
        fCtx.progress->ProgressTitleSet(OrderingText("Processing Photos...").Text());
        try {
            files = TOrderSend::DesignedFilesMake(fCtx.main, sub);
        } catch (const ECancel&) {
            throw;
        } catch (const EUser&) {
            throw;
        } catch (const std::exception& e) {
            // A picture that changed since the look before the first file
            // (cut, rewritten, its medium gone) fails its frame: the store's
            // log keeps why, the customer reads every broken picture of the
            // order in one message.
            LogError(QStringLiteral("TCtrlImgSend: a designed product's file cannot be made"), e);
            if (const TPicturesBroken broken = PicturesBrokenOfOrder(); !broken.IsEmpty())
                BrokenPicturesRaise(broken);
            throw;
        }
        fCtx.progress->SendStatus(album ? OrderingText("Posting Albums...").Text()
                                        : OrderingText("Posting Templates...").Text());
    }
    ImageSend(files);
}

TPrintJobOutcome TImgSendOutput::PrintJob(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job)
{
    return PrintJobHandOver(order, sub, job, {});
}

TPrintJobOutcome TImgSendOutput::PrintJobHandOver(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job,
                                                  const std::function<void(const TPrintJobTicket&)>& created)
{
    if (!fCtx.printJob)
        throw Exception(QStringLiteral("TCtrlImgSend.PrintJob: no kiosk printer"));
    QString copy;
    if (!pathOrdersReadyForImgDirect.isEmpty()) {
        TFileTools::MakeDirRec(pathOrdersReadyForImgDirect);
        copy = QDir(pathOrdersReadyForImgDirect).filePath(TPrintOrder::DirectPrintCopyName(job));
    }
    // The copies kept tell the store what the kiosk printer printed: the
    // copy of a job that surely printed nothing goes (unless a job of the
    // same photo printed).
    const auto copyDrop = [&] {
        if (!copy.isEmpty() && !fCopiesPrinted.contains(copy))
            QFile::remove(copy);
    };
    TPrintJobOutcome outcome;
    try {
        outcome = fCtx.printJob(pathOrdersReadyForImgDirect, job, created);
    } catch (const ECancel&) {
        throw;
    } catch (...) {
        copyDrop();
        throw;
    }
    if (outcome.fate == TPrintJobFate::pjfPrinted)
        fCopiesPrinted.insert(copy);
    else if (outcome.fate == TPrintJobFate::pjfNotPrinted)
        copyDrop();
    return outcome;
}

void TImgSendOutput::FileSubOrder(TPrintOrder& order, const TSubOrder& sub, const Commande2* answer,
                                  const QString& labOrderFile)
{
    if (answer && fCtx.backup)
        fCtx.backup();
    if (answer) {
        UploadFolderRename(sub.kind != TSubOrderKind::sokDirectPrints);
        if (TReceiptOrder* block = ReceiptOrderOf(sub))
            block->setNumber(answer->Numero());
    }
    if (sub.kind == TSubOrderKind::sokAlbum)
        fCtx.progress->SendStatus(OrderingText("Sending order xml file %s ...").Text({ labOrderFile }));
    OrderAsXmlSend(labOrderFile);
    if (sub.kind == TSubOrderKind::sokDirectPrints)
        LogInfo(QStringLiteral("TCtrlImgSend: Sending Prints : ENDING Direct Prints"));
    else if (sub.kind == TSubOrderKind::sokLabPrints)
        LogInfo(QStringLiteral("TCtrlImgSend: Sending Prints : ENDING Normal Prints"));
}

void TImgSendOutput::Keep(TPrintOrder& order)
{
    if (!fCtx.backup)
        throw Exception(QStringLiteral("TCtrlImgSend.Keep: no order backup"));
    fCtx.backup();
}

bool TImgSendOutput::OutputWritten(const TOrderSendProgressItem& item)
{
    if (item.output.isEmpty() || item.labOrderDigest.isEmpty())
        return false;
    // An archive is there only whole (renamed into place once written); an
    // order folder is whole once its order file, written last, is.
    const QByteArray xml = item.output.endsWith(QStringLiteral(".qzz"), Qt::CaseInsensitive)
        ? TOrderArchive::EntryRead(item.output, QStringLiteral("DATA/order.xml"))
        : TAppTools::LoadByteArrayFromFile(item.output);
    return !xml.isEmpty()
        && QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha1).toHex()) == item.labOrderDigest;
}

TNetTransfer* TImgSendOutput::LabFiles()
{
    return fCtx.transfer;
}

void TImgSendOutput::StageReached(const TSubOrder& sub, TSendStage stage, const QString& labOrderFile)
{
    // The pictures are up: what the customer waits for from now on (the
    // lab's answer to the order above all) is the order, not the photos.
    if (stage == TSendStage::sstOrderSend) {
        fCtx.progress->ProgressTitleSet(OrderingText("Sending your order...").Text());
        return;
    }
    // A photo book tells each of its steps: it is the longest sub-order.
    if (sub.kind != TSubOrderKind::sokAlbum)
        return;
    switch (stage) {
    case TSendStage::sstRecordsBuild:
        fCtx.progress->SendStatus(OrderingText("Generating album %s order...").Text({ productLabel(sub) }));
        break;
    case TSendStage::sstLabFileMake:
        fCtx.progress->SendStatus(OrderingText("Generating order xml file for %s...").Text({ productLabel(sub) }));
        break;
    case TSendStage::sstLabFileMade:
        fCtx.progress->SendStatus(OrderingText("Order xml file %s generated...").Text({ labOrderFile }));
        break;
    case TSendStage::sstDone:
        fCtx.progress->SendStatus(OrderingText("Album order sent !").Text());
        break;
    case TSendStage::sstOrderSend:
        break;
    }
}

QString TImgSendOutput::productLabel(const TSubOrder& sub)
{
    return sub.product ? sub.product->DebugLabel() : sub.Label();
}

void TImgSendOutput::RecordPayment(TPrintOrder& order, const TSubOrder& sub)
{
    // Kiosk prints alone are paid at the kiosk printer.
    if (sub.kind == TSubOrderKind::sokDirectPrints)
        return;
    ThreadCancel::Check();
    fCtx.progress->SendStatus(OrderingText("Order payment...").Text());
    TPayment payment(fCtx.main, &order);
    payment.makePaymentPer2ndThread();
}

// ------------------------------------------------------------ files

QString TImgSendOutput::ImageTransfo(TImageToTransfer& item, bool forceCrop)
{
    for (int attempt = 1;; ++attempt) {
        ThreadCancel::Check();
        try {
            return item.ImageTransfo(fCtx.main, forceCrop);
        } catch (const ETaskRetry&) {
            if (attempt >= kImageTransfoAttempts)
                throw Exception(QStringLiteral("TCtrlImgSend.ImageTransfo: the picture %1 is still not ready after %2 attempts")
                                    .arg(item.SourceFileName())
                                    .arg(attempt));
            LogDebug(QStringLiteral("TCtrlImgSend.ImageTransfo: retry"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void TImgSendOutput::TPicturesBroken::Add(TOrderImageBase* photo, bool isBroken, const QString& label)
{
    if (isBroken && photo && std::find(broken.begin(), broken.end(), photo) == broken.end())
        broken.push_back(photo);
    if (!labels.contains(label))
        labels << label;
}

TImgSendOutput::TPicturesBroken TImgSendOutput::PicturesBroken(const TSubOrder& sub)
{
    TPicturesBroken broken;
    for (TOrderImageBase* photo : TOrderSend::Photos(*fCtx.order, sub)) {
        ThreadCancel::Check();
        // The rule of the whole ordering: a picture read elsewhere at this
        // moment is waited for within its bound, and one no read could
        // judge cannot be read (never sound by default).
        switch (TPictureCheck::Judge(fCtx.main, photo, true)) {
        case TPictureState::Sound:
            break;
        case TPictureState::Away: {
            // Its medium is out: the customer is asked to put it back, as
            // the kiosk asks for any medium it still needs.
            EMediaEjected err(TMediumAsk::For(photo->Medium(), 1, fCtx.main->IsKiosk()),
                              QStringLiteral("TImgSendOutput.PicturesBroken: the file of %1 cannot be read now")
                                  .arg(photo->ImageLabel()));
            throw err;
        }
        case TPictureState::Broken:
            broken.Add(photo, true, photo->ImageLabel());
            break;
        case TPictureState::Unknown:
            broken.Add(photo, false, photo->ImageLabel());
            break;
        }
    }
    return broken;
}

TImgSendOutput::TPicturesBroken TImgSendOutput::PicturesBrokenOfOrder()
{
    TPicturesBroken broken;
    for (const TSubOrder& sub : TOrderSend::SubOrders(*fCtx.order)) {
        // What the lab took already goes as it was given: its pictures are
        // not read again.
        if (const TOrderSendProgress::Item* item = fCtx.order->SendProgress().Find(sub); item && item->posted)
            continue;
        const TPicturesBroken found = PicturesBroken(sub);
        for (TOrderImageBase* photo : found.broken)
            broken.Add(photo, true, photo->ImageLabel());
        for (const QString& label : found.labels)
            broken.Add(nullptr, false, label);
    }
    return broken;
}

void TImgSendOutput::BrokenPicturesRaise(const TPicturesBroken& broken)
{
    // Nothing is posted. The broken photos leave the order on the main
    // thread once the send is left (the customer is back at the cart and
    // told which ones); the others stay, asked about at the cart's Next.
    if (!broken.broken.empty())
        throw EPhotosBroken(broken.broken, BrokenPhotosText(broken.labels));
    throw EUser(BrokenPhotosText(broken.labels));
}

QStringList TImgSendOutput::PrintFilesMake(bool direct, bool deliver)
{
    // Every picture of these prints is known before the first file goes: one
    // not read yet, or whose file changed since it was (a stick pulled, a
    // file rewritten), is read now; broken ones are all named at once.
    if (const TPicturesBroken broken = PicturesBroken({ direct ? TSubOrderKind::sokDirectPrints : TSubOrderKind::sokLabPrints });
        !broken.IsEmpty())
        BrokenPicturesRaise(broken);
    fCtx.progress->ProgressTitleSet(OrderingText("Processing Photos...").Text());
    int count = 0;
    for (TImageTirageGroupData* group : fCtx.order->ImagesSelectionneesTirage())
        for (TImageTirageData* format : group->LstFormats())
            if (format->IsDirectPrint() == direct)
                ++count;
    fCtx.progress->ProgressMaxSet(count);
    // Several photos are rendered at once; the groups, the progress and the
    // files still come in the order of the prints.
    TPrintFileBatch::TPrintFileSteps steps;
    steps.groupReached = [this](TImageTirageGroupData& group) { fCtx.progress->ProgressLabelSet(group.ImageLabel()); };
    steps.make = [this, direct](TImageTirageData& format) {
        try {
            return ImageTransfo(format, direct);
        } catch (const EImgNotSupported& e) {
            // A picture that cannot be read (damaged, cut short): the store's
            // log keeps why, the customer reads which print holds it.
            LogError(QStringLiteral("TCtrlImgSend: a print cannot be made"), e);
            // The photo is known broken from now on: it shows the
            // placeholder, and the cart offers to take it out. It changed
            // since the look before the first file: the others are looked
            // at again, and every broken one is named in one message.
            TOrderImageBase* photo = format.ImageSource();
            if (photo)
                photo->onBitmapLoadError(fCtx.main, e);
            TPicturesBroken broken;
            const QString picture = format.Group() ? format.Group()->ImageLabel() : QString();
            if (!picture.isEmpty())
                broken.Add(photo, photo && !photo->IsImageValid(), picture);
            const TPicturesBroken others = PicturesBrokenOfOrder();
            for (TOrderImageBase* other : others.broken)
                broken.Add(other, true, other->ImageLabel());
            for (const QString& label : others.labels)
                broken.Add(nullptr, false, label);
            BrokenPicturesRaise(broken);
        }
    };
    steps.fileMade = [this, deliver](const QString& file, int done) {
        if (deliver) {
            // One bar for the whole sub-order: it counts the files made and
            // delivered, and its title tells the uploads once the first
            // one starts (the bar has not moved before it).
            if (done == 1) {
                fCtx.progress->SendStatus(OrderingText("Posting print images...").Text());
                fCtx.progress->ProgressTitleSet(OrderingText("Uploading Photos...").Text());
            }
            ThreadCancel::Check();
            ImageSendFile(file);
        }
        fCtx.progress->ProgressSet(done);
    };
    return TPrintFileBatch::OrderPrintFiles(fCtx.main, *fCtx.order, direct, steps);
}

QString TImgSendOutput::uploadFolder()
{
    return fCtx.order->ftpPathGet(fCtx.main);
}

void TImgSendOutput::uploadsName()
{
    TOrderSendProgress::Item& item = fCtx.order->SendProgress().Get(fSub);
    QStringList names;
    for (TImageToTransfer* picture : TOrderSend::TransferItems(*fCtx.order, fSub))
        names << (picture->HasTransfoPath() ? picture->FTPFilename() : QString());
    item.uploadFolder = fUploadFolder;
    item.UploadsName(names);
    fCtx.order->SetDirty();
}

void TImgSendOutput::uploadsKeep()
{
    uploadsName();
    if (fCtx.backup)
        fCtx.backup();
    fUploadsKept = true;
}

void TImgSendOutput::uploadOne(const QString& file)
{
    const QFileInfo info(file);
    const QString target = fUploadFolder + QLatin1Char('/') + info.fileName();
    TOrderSendProgress::Item& item = fCtx.order->SendProgress().Get(fSub);
    TOrderSendUpload* upload = item.UploadNamed(info.fileName());
    if (!upload) {
        // Made since the names were kept: named on disk before it goes.
        uploadsName();
        upload = item.UploadNamed(info.fileName());
        if (upload)
            uploadKeep(item, *upload);
    }
    if (!upload) {
        // A folder that was there already may hold pictures of an
        // earlier attempt: those of the same size are not sent again.
        fCtx.transfer->UploadFile(file, target, fUploadFolderExisted);
        return;
    }
    const qint64 size = info.size();
    const QString digest = TOrderSend::FileSha1(file);
    // Sent before as it is now: not sent again while the lab still gives
    // it its size. Anything else goes again under the same name, replacing
    // what the lab may hold of it.
    const bool sentAsItIs = upload->confirmed && upload->size == size && upload->digest == digest;
    upload->confirmed = false;
    fCtx.transfer->UploadFile(file, target, sentAsItIs);
    upload->size = size;
    upload->digest = digest;
    upload->confirmed = true;
    fCtx.order->SetDirty();
    // The lab holds it whole: the disk learns it now.
    if (!sentAsItIs)
        uploadKeep(item, *upload);
}

void TImgSendOutput::uploadKeep(const TOrderSendProgressItem& item, const TOrderSendUpload& upload)
{
    if (fCtx.journal)
        fCtx.journal(TOrderSendJournal::Line(*fCtx.order, item, upload));
    else if (fCtx.backup)
        fCtx.backup();
}

QString TImgSendOutput::localOrdersPath() const
{
    TConfigInfo* cfg = fCtx.main->Config();
    if (!cfg)
        throw Exception(QStringLiteral("TCtrlImgSend: no configuration"));
    return cfg->CalcLocalOrdersPath();
}

QString TImgSendOutput::archiveFolder() const
{
    const QString offline = fCtx.main->KioskOfflinePath().trimmed();
    if (!offline.isEmpty() && fCtx.mode == TImgSendMachine::kModeKioskOffline && fCtx.sendType != TSendType::stSave)
        return offline;
    return fCtx.order->SendSavePath();
}

void TImgSendOutput::ImageSend(const QStringList& files)
{
    ThreadCancel::Check();
    fCtx.progress->ProgressTitleSet(OrderingText("Uploading Photos...").Text());
    fCtx.progress->ProgressMaxSet(int(files.size()));
    ImageSendBegin();
    int done = 0;
    for (const QString& file : files) {
        ThreadCancel::Check();
        ImageSendFile(file);
        fCtx.progress->ProgressSet(++done);
    }
}

void TImgSendOutput::ImageSendBegin()
{
    const quint8 mode = fCtx.mode;
    const bool save = fCtx.sendType == TSendType::stSave;
    fUploadFolder = uploadFolder();
    fUploadFolderExisted = false;
    fUploadFolderReady = false;
    fUploadsKept = false;
    if (!save && (mode == TImgSendMachine::kModeUserOnline || mode == TImgSendMachine::kModeKioskOnline)) {
        if (!fCtx.transfer)
            throw Exception(QStringLiteral("TCtrlImgSend.ImageSend: no transfer"));
        const QString& folder = fUploadFolder;
        LogDebugFmt(QStringLiteral("TCtrlImgSend.ImageSend: test: ftp path=%s"), { folder });
        fUploadFolderExisted = fCtx.transfer->DirectoryExists(folder);
        fUploadFolderReady = fUploadFolderExisted;
        if (fUploadFolderExisted)
            LogDebugFmt(QStringLiteral("TCtrlImgSend.ImageSend: ftp path=%s, dir exists"), { folder });
    }
}

void TImgSendOutput::ImageSendFile(const QString& file)
{
    const quint8 mode = fCtx.mode;
    const bool save = fCtx.sendType == TSendType::stSave;
    const QFileInfo info(file);
    fCtx.progress->ProgressLabelSet(info.completeBaseName());
    if (save || mode == TImgSendMachine::kModeKioskOffline) {
        OrderZipFile().AddFile(QStringLiteral("IMAGE/") + info.fileName(), file);
    } else if (mode == TImgSendMachine::kModeUserOnline || mode == TImgSendMachine::kModeKioskOnline) {
        // The folder is made with the first file it receives: a send that
        // fails before (a print that cannot be made) leaves nothing at the
        // lab, and the next send finds the folder as this one left it.
        // What the folder will hold is known on disk before the lab is
        // asked to make it or take a file: a kiosk stopped on the way gives
        // the same folder the same files again.
        if (!fUploadsKept)
            uploadsKeep();
        if (!fUploadFolderReady) {
            LogDebugFmt(QStringLiteral("TCtrlImgSend.ImageSend: ftp path=%s, dir does not exist, create"), { fUploadFolder });
            fCtx.transfer->DirectoryCreate(fUploadFolder);
            fUploadFolderReady = true;
        }
        uploadOne(file);
    } else if (mode == TImgSendMachine::kModeUserOffline) {
        throw EUser(OrderingText("Connection to {APP} server not available.\nPlease connect to internet."));
    } else if (mode == TImgSendMachine::kModeKioskLocal) {
        TAppTools::WriteByteArrayToFile(TAppTools::LoadByteArrayFromFile(file),
                                        joinPath(pathOrdersReadyForImg, info.fileName()));
    } else {
        throw Exception(QStringLiteral("TCtrlImgSend.ImageSend: ConnectionMode not supported"));
    }
}

void TImgSendOutput::OrderAsXmlSend(const QString& orderFile)
{
    ThreadCancel::Check();
    fCtx.progress->SendStatus(OrderingText("Posting xml...").Text());
    const quint8 mode = fCtx.mode;
    auto zipIt = [&](const QString& logText) {
        OrderZipFile().AddFile(QStringLiteral("DATA/order.xml"), orderFile);
        outputName(fZipFile->FinalPath());
        fZipFile->Commit();
        outputName(fZipFile->FinalPath());
        fArchives << fZipFile->FinalPath();
        fZipFile.reset();
        LogInfo(logText);
    };
    if (fCtx.sendType == TSendType::stSave) {
        zipIt(QStringLiteral("TCtrlImgSend: Order sent: xml zipped (stSave)"));
        return;
    }
    switch (mode) {
    case TImgSendMachine::kModeUserOnline:
    case TImgSendMachine::kModeKioskOnline: {
        const Commande2* received = fCtx.order->WebSvcOrderReceived();
        if (!received || received->Numero().isEmpty())
            throw Exception(QStringLiteral("TCtrlImgSend.OrderAsXmlSend: no lab order number"));
        const QString folder = received->Numero() + QStringLiteral("/DATA/");
        if (!fCtx.transfer->DirectoryExists(received->Numero() + QStringLiteral("/DATA")))
            fCtx.transfer->DirectoryCreate(received->Numero() + QStringLiteral("/DATA"));
        const QString name = QFileInfo(orderFile).fileName();
        LogInfo(QStringLiteral("TCtrlImgSend: Order sent: xml uploaded to ") + folder + name
                + QStringLiteral(" (UserOnline, KioskOnline)"));
        fCtx.transfer->UploadFile(orderFile, folder + name, false);
        return;
    }
    case TImgSendMachine::kModeUserOffline:
        throw EUser(OrderingText("Connection to {APP} server not available.\nPlease connect to internet."));
    case TImgSendMachine::kModeKioskLocal: {
        const QString target = joinPath(pathOrdersReadyForXml, QStringLiteral("order.xml"));
        LogInfo(QStringLiteral("TCtrlImgSend: Order sent: xml saved to ") + target + QStringLiteral(" (KioskLocal)"));
        outputName(target);
        // Copied byte for byte: the lab reads the encoding the file declares.
        TAppTools::WriteByteArrayToFile(TAppTools::LoadByteArrayFromFile(orderFile), target);
        return;
    }
    case TImgSendMachine::kModeKioskOffline:
        zipIt(QStringLiteral("TCtrlImgSend: Order sent: xml zipped (KioskOffline)"));
        return;
    default:
        break;
    }
    throw Exception(QStringLiteral("TCtrlImgSend.OrderAsXmlSend: ConnectionMode not supported"));
}

void TImgSendOutput::outputName(const QString& path)
{
    // A save at home is no send to resume: nothing of it is recorded.
    if (fCtx.sendType == TSendType::stSave)
        return;
    TOrderSendProgress::Item& item = fCtx.order->SendProgress().Get(fSub);
    if (item.output == path)
        return;
    item.output = path;
    fCtx.order->SetDirty();
    if (fCtx.backup)
        fCtx.backup();
}

TOrderArchive& TImgSendOutput::OrderZipFile()
{
    if (!fZipFile) {
        const QString folder = archiveFolder();
        if (folder.isEmpty())
            throw Exception(QStringLiteral("TCtrlImgSend.OrderZipFile: no folder for the order archive"));
        fZipFile = std::make_unique<TOrderArchive>(folder, QDate::currentDate());
    }
    return *fZipFile;
}

void TImgSendOutput::Discard()
{
    if (fZipFile) {
        fZipFile->Discard();
        fZipFile.reset();
    }
}

QString TImgSendOutput::LocalOrderNumberNext()
{
    if (!fCtx.localNumberNext)
        throw Exception(QStringLiteral("TCtrlImgSend.LocalOrderNumberNext: no shop information"));
    return fCtx.localNumberNext();
}

QString TImgSendOutput::LocalOrderNumberNew(bool direct)
{
    const QString n = LocalOrderNumberNext();
    LocalOrderFoldersSet(direct, n);
    return n;
}

QStringList TImgSendOutput::LocalOrderFolders(bool direct, const QString& n) const
{
    const QDir root(localOrdersPath());
    QStringList folders;
    if (fCtx.mode == TImgSendMachine::kModeKioskLocal)
        folders << root.filePath(QStringLiteral("Ready/") + n);
    if (direct)
        folders << root.filePath(QStringLiteral("Direct/") + n);
    return folders;
}

bool TImgSendOutput::LocalOrderFoldersClaim(TPrintOrder& order, TOrderSendProgress::Item& item, bool direct,
                                            const QString& number)
{
    const QString label = item.sub.Label();
    const auto hold = [&](const QString& what, const QString& why) {
        item.localNumber = number;
        item.held = true;
        order.SetDirty();
        if (fCtx.backup)
            fCtx.backup();
        LogWarnFmt(QStringLiteral("TCtrlImgSend: the %s record names the local order folder \"%s\", %s: held, "
                                  "nothing written there; the store must check it"),
                   { label, what, why });
        return false;
    };
    if (!TLocalOrderFolder::NameValid(number))
        return hold(number, QStringLiteral("which is no order folder name the kiosk gives"));
    // An order of that number the store took already is not written again.
    const QString archived = QDir(localOrdersPath()).filePath(QStringLiteral("Archive/") + number);
    if (QFileInfo(archived).exists() || QFileInfo(archived).isSymLink())
        return hold(archived, QStringLiteral("taken by the store already (in Archive)"));
    // The mark's token and the number are in the backup before a folder
    // is made: a stop in between finds the folder this order's.
    if (item.localMark.isEmpty() || item.localNumber != number) {
        if (item.localMark.isEmpty())
            item.localMark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        item.localNumber = number;
        item.localMade = false;
        order.SetDirty();
        if (fCtx.backup)
            fCtx.backup();
    }
    const QStringList folders = LocalOrderFolders(direct, number);
    const QString ready = QDir(localOrdersPath()).filePath(QStringLiteral("Ready/") + number);
    std::vector<TLocalOrderFolder::State> states;
    for (const QString& folder : folders) {
        const TLocalOrderFolder::State state = TLocalOrderFolder::StateOf(folder, item.localMark);
        const QString why = TLocalOrderFolder::StateSaid(state);
        if (!why.isEmpty())
            return hold(folder, why);
        // An order folder this send made and no longer finds with its mark
        // was moved or renamed (the store took the order as it was): making
        // it again would give the store the order a second time. (The
        // copies of the kiosk prints in Direct are no order: made again.)
        if (item.localMade && state != TLocalOrderFolder::State::sOwn && folder == ready)
            return hold(folder, QStringLiteral("which this send made and no longer finds with its mark (moved or "
                                               "renamed)"));
        states.push_back(state);
    }
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i] != TLocalOrderFolder::State::sOwn)
            TLocalOrderFolder::Make(folders[qsizetype(i)], item.localMark, number, label);
    if (!item.localMade) {
        item.localMade = true;
        order.SetDirty();
        if (fCtx.backup)
            fCtx.backup();
    }
    return true;
}

void TImgSendOutput::LocalOrderFoldersSet(bool direct, const QString& n)
{
    pathOrdersReadyForImg.clear();
    pathOrdersReadyForXml.clear();
    pathOrdersReadyForImgDirect.clear();
    const QDir root(localOrdersPath());
    if (direct) {
        // An off-line kiosk delivers no order folder: only the copies of
        // what the kiosk printer printed are kept.
        if (fCtx.mode == TImgSendMachine::kModeKioskLocal)
            pathOrdersReadyForXml = root.filePath(QStringLiteral("Ready/") + n + QStringLiteral("/DATA"));
        pathOrdersReadyForImgDirect = root.filePath(QStringLiteral("Direct/") + n);
        pathOrdersReadyForImg = pathOrdersReadyForImgDirect;
    } else if (fCtx.mode == TImgSendMachine::kModeKioskLocal) {
        pathOrdersReadyForXml = root.filePath(QStringLiteral("Ready/") + n + QStringLiteral("/DATA"));
        pathOrdersReadyForImg = root.filePath(QStringLiteral("Ready/") + n + QStringLiteral("/IMAGE"));
    }
    for (const QString& folder : { pathOrdersReadyForXml, pathOrdersReadyForImg, pathOrdersReadyForImgDirect })
        if (!folder.isEmpty())
            TFileTools::MakeDirRec(folder);
}

void TImgSendOutput::UploadFolderRename(bool withFiles)
{
    ThreadCancel::Check();
    const Commande2* received = fCtx.order->WebSvcOrderReceived();
    if (!fCtx.transfer || !received)
        throw Exception(QStringLiteral("TCtrlImgSend.UploadFolderRename: unexpected context"));
    const QString folder = uploadFolder();
    const QString numero = received->Numero();
    // Kiosk prints upload nothing, and a send resumed after a crash may find
    // the folder renamed already. A sub-order whose files are in neither
    // folder is not filed: an empty numbered folder would tell the lab it
    // is whole.
    if (fCtx.transfer->DirectoryExists(folder))
        fCtx.transfer->DirectoryOrFileRename(folder, numero);
    else if (fCtx.transfer->DirectoryExists(numero))
        return;
    else if (withFiles)
        throw EOrder(QStringLiteral("TCtrlImgSend.UploadFolderRename: the lab holds no folder of the order's files"));
    else
        fCtx.transfer->DirectoryCreate(numero);
}
