#pragma once
// TImgSendOutput: where the files of each sub-order of a send go, by
// connection mode, and the steps of the order's send engine that belong to
// the sending step.
//
//   modes 10, 20  the lab's transfer page: print files into the order's
//                 upload folder, which takes the lab's number once the lab
//                 accepted the sub-order, the lab order file in its "DATA"
//   mode 21       the kiosk's local order folders: Ready/<n>/IMAGE and
//                 Ready/<n>/DATA/order.xml, kiosk print copies in Direct/<n>
//   mode 22, or an order saved on a drive
//                 one archive per sub-order ("Order<date>.qzz"), kiosk print
//                 copies (mode 22) in Direct/<n>
//
// Everything here runs on the web-service queue's worker, with the queue's
// main-frame proxy; progress and printing reach the main thread through the
// context's callbacks.
#include "UOrderSend.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IMainFrame;
class TImageToTransfer;
class TNetTransfer;
class TOrderArchive;
class TPrintOrder;
class TReceipt;
class TReceiptOrder;
enum class TSendType : int;

// The progress display of the sending step.
class IImgSendProgress {
public:
    virtual ~IImgSendProgress() = default;
    // The title of the stage; "Order i/n :" goes before it when the send has
    // several sub-orders.
    virtual void ProgressTitleSet(const QString& title) = 0;
    virtual void ProgressMaxSet(int cnt) = 0;
    virtual void ProgressSet(int cnt) = 0;
    virtual void ProgressLabelSet(const QString& lbl) = 0;
    // A status line (logged); a cancellation point.
    virtual void SendStatus(const QString& text) = 0;
    // Index (from 0) of the sub-order being sent and their number.
    virtual void SubOrderSet(int no, int count) = 0;
};

struct TImgSendContext {
    IMainFrame* main = nullptr;
    TPrintOrder* order = nullptr;
    quint8 mode = 20;
    TSendType sendType {};
    // The transfer page client (modes 10, 11 and 20), not owned.
    TNetTransfer* transfer = nullptr;
    IImgSendProgress* progress = nullptr;
    // The receipt of the order (may be null).
    TReceipt* receipt = nullptr;
    // The next free local order folder name.
    std::function<QString()> localNumberNext;
    // Writes the order's backup (the engine recorded what must survive a
    // stop of the kiosk: a post about to go, a post accepted).
    std::function<void()> backup;
    // Appends a line to the uploads' journal beside the order's backup
    // (TOrderSendJournal), on the send's own thread; without it each
    // upload's record is kept by a backup.
    std::function<void(const QByteArray& line)> journal;
    // Prints one kiosk print job, keeping a copy of its picture in the
    // folder: hands it over (main thread), then asks the print service what
    // became of it.
    std::function<TPrintJobOutcome(const QString& directFolder, const TDirectPrintJob& job,
                                   const std::function<void(const TPrintJobTicket&)>& created)>
        printJob;
};

class TImgSendOutput : public IOrderSendSteps {
public:
    // Tries to make a print file before the send gives up on a picture that
    // is still being prepared.
    static constexpr int kImageTransfoAttempts = 600;

    explicit TImgSendOutput(TImgSendContext ctx);
    ~TImgSendOutput() override;

    // IOrderSendSteps.
    void PrepareFiles(TPrintOrder& order, const TSubOrder& sub) override;
    TPrintJobOutcome PrintJob(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job) override;
    TPrintJobOutcome PrintJobHandOver(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job,
                                      const std::function<void(const TPrintJobTicket&)>& created) override;
    void FileSubOrder(TPrintOrder& order, const TSubOrder& sub, const Commande2* answer,
                      const QString& labOrderFile) override;
    void RecordPayment(TPrintOrder& order, const TSubOrder& sub) override;
    void StageReached(const TSubOrder& sub, TSendStage stage, const QString& labOrderFile) override;
    void Keep(TPrintOrder& order) override;
    bool OutputWritten(const TOrderSendProgressItem& item) override;
    TNetTransfer* LabFiles() override;

    // Delivers the print files of the current sub-order.
    void ImageSend(const QStringList& files);
    // Makes ready where the files of the current sub-order go (the lab's
    // upload folder is tested; a missing one is made with the first file),
    // then delivers them one by one.
    void ImageSendBegin();
    void ImageSendFile(const QString& file);
    // Delivers the lab order file of the current sub-order (and completes
    // its archive).
    void OrderAsXmlSend(const QString& orderFile);
    // The open archive, created on first use.
    TOrderArchive& OrderZipFile();
    QString LocalOrderNumberNext();
    QString LocalOrderNumberNew(bool direct);
    void LocalOrderFoldersSet(bool direct, const QString& n);
    // The folders a sub-order of that number makes: Ready/<n> in local
    // mode, Direct/<n> for the kiosk prints.
    QStringList LocalOrderFolders(bool direct, const QString& n) const;
    // The sub-order's folders are made this order's (each with its mark),
    // or found so; false when the number is not of the kiosk's form, a
    // folder is not this order's (a link, another order's) or the order
    // folder it made is gone (moved or renamed by the store): the sub-order
    // is then held for the staff, nothing written, and the store told.
    bool LocalOrderFoldersClaim(TPrintOrder& order, TOrderSendProgress::Item& item, bool direct,
                                const QString& number);
    // The upload folder of the sub-order takes the lab's number; without
    // files (kiosk prints) the numbered folder is made.
    void UploadFolderRename(bool withFiles);
    // The print files of one kind of print, rendered (several photos at
    // once). With deliver, each file is delivered as soon as it is made
    // (after ImageSendBegin), while the next ones are rendered.
    QStringList PrintFilesMake(bool direct, bool deliver = false);
    // The photos that cannot be printed: the broken ones (their file is
    // there and does not decode), and the labels of those and of the ones
    // no read could judge.
    struct TPicturesBroken {
        std::vector<TOrderImageBase*> broken;
        QStringList labels;
        bool IsEmpty() const { return labels.isEmpty(); }
        void Add(TOrderImageBase* photo, bool isBroken, const QString& label);
    };
    // The photos of the sub-order (its prints, or its designed product's
    // frames) that cannot be decoded, each read whole unless it was since
    // its file last changed.
    TPicturesBroken PicturesBroken(const TSubOrder& sub);
    // The same for every sub-order of the order the lab has not taken yet,
    // each photo named once.
    TPicturesBroken PicturesBrokenOfOrder();
    // Broken photos: EPhotosBroken (they leave the order and are told once
    // the send is left); only photos no read could judge: EUser naming them.
    [[noreturn]] static void BrokenPicturesRaise(const TPicturesBroken& broken);
    // One print file; a picture not ready yet is asked again, a bounded
    // number of times. Runs on the threads that render the print files.
    QString ImageTransfo(TImageToTransfer& item, bool forceCrop);
    // A send that failed: an archive left open is removed.
    void Discard();

    // The receipt block of a sub-order (null without receipt).
    TReceiptOrder* ReceiptOrderOf(const TSubOrder& sub) const;
    // "Connection to {APP} server not available.\nPlease connect to internet."
    static QString ConnectionMessage();
    // The label of a sub-order's product in log and status lines.
    static QString productLabel(const TSubOrder& sub);

    const QString& PathOrdersReadyForImg() const { return pathOrdersReadyForImg; }
    const QString& PathOrdersReadyForXml() const { return pathOrdersReadyForXml; }
    const QString& PathOrdersReadyForImgDirect() const { return pathOrdersReadyForImgDirect; }
    // Every archive completed by this send, in order.
    const QStringList& Archives() const { return fArchives; }

private:
    // The current sub-order's output is written as that order file or
    // archive: in its record (and backup) before it is written.
    void outputName(const QString& path);
    QString localOrdersPath() const;
    // The lab's upload folder of the order's sub-orders: always the one the
    // kiosk names for this order. A send record read back names no other
    // (TOrderSend::Run drops one that does), so nothing of the lab but the
    // order's own folder is ever uploaded into or renamed.
    QString uploadFolder();
    // The files of the current sub-order are named and in the order's
    // backup before the first of them goes to the lab.
    void uploadsKeep();
    // The names of the files of the current sub-order made so far go into
    // the record (those made since the last call join it).
    void uploadsName();
    // One file of the current sub-order into the upload folder, unless the
    // lab holds it as it was sent already. Its name is in the backup's
    // journal before it goes, and that the lab took it whole (its size and
    // SHA-1) as soon as it did: a send resumed after a stop of the kiosk
    // gives the lab only what it does not hold whole.
    void uploadOne(const QString& file);
    // The upload's record reaches the disk: a journal line (a backup when
    // there is no journal).
    void uploadKeep(const TOrderSendProgressItem& item, const TOrderSendUpload& upload);
    // The archive folder: the off-line folder in mode 22, else the drive
    // chosen for saving.
    QString archiveFolder() const;

    TImgSendContext fCtx;
    std::unique_ptr<TOrderArchive> fZipFile;
    QString pathOrdersReadyForImg;
    QString pathOrdersReadyForXml;
    QString pathOrdersReadyForImgDirect;
    QStringList fArchives;
    // The kiosk print copies of jobs printed in this send.
    QSet<QString> fCopiesPrinted;
    // Where ImageSendBegin found the files of the sub-order go, whether the
    // lab's upload folder was there already, and whether it is there now
    // (made just before the first file goes, so that a send that fails
    // before any file was delivered leaves no empty folder at the lab).
    QString fUploadFolder;
    bool fUploadFolderExisted = false;
    bool fUploadFolderReady = false;
    // The sub-order whose files are being made (PrepareFiles), and whether
    // their names are kept for this delivery yet.
    TSubOrder fSub;
    bool fUploadsKept = false;
    // The pictures of the order were looked at before the first file of
    // this send.
    bool fPicturesLooked = false;
    int fLumorderNo = 0;
    int fLumorderCount = 0;
};
