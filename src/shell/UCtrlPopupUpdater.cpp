/*
 * Checks a server folder for a newer version of the application and, on request, downloads it into
 * the update folder. Opening the popup builds or takes the server client, hooks up the progress
 * callback and starts a check; the work itself is queued and runs away from the main thread. A
 * check leaves its findings in fUpdateNeeded, fNewVersionFound, fVersionEntry, fDirList and
 * fTotalBytesToTransfer. The download reads the last three, so it depends on an earlier check, and
 * waitHide picks the title and buttons from fUpdateNeeded. Cancelling works through an atomic flag
 * that the progress callback polls.
 */
#include "UCtrlPopupUpdater.h"

#include "UConfig.h"
#include "UDebug.h"
#include "UFileName.h"
#include "ULabPartyContracts.h"
#include "ULangTexts.h"
#include "UNetTransfer.h"
#include "UPopupPanel.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kUpdateServerFolder = QStringLiteral("ZebUpdate");

// The file-transfer client of the store's server.
class TNetTransferUpdateServer : public IUpdateServer {
public:
    // The protocol is trimmed and put in upper case for VerifiedTls, so " https " and "HTTPS"
    // count the same. The transfer client receives the text as it was given.
    TNetTransferUpdateServer(const QString& proto, const QString& srv, const QString& login, const QString& pwd)
        : fProto(proto.trimmed().toUpper())
        , fNet(proto, srv, login, pwd)
    {
    }
    // A listing without a value becomes an empty list, which detectNewVersion then reports as a
    // missing version file.
    QStringList List(const QString& folder) override { return fNet.DirectoryList(folder, true).value_or(QStringList()); }
    qint64 FileSize(const QString& path) override { return fNet.FileSize(path, true); }
    QByteArray DownloadBytes(const QString& path) override { return fNet.DownloadBytes(path); }
    void Download(const QString& localPath, const QString& path) override { fNet.DownloadFile(localPath, path); }
    // The HTTP client verifies the peer's certificate and host name on
    // every HTTPS request.
    bool VerifiedTls() const override { return fProto == QLatin1String("HTTPS"); }
    void MeasureStart() override { fNet.DnUpProgressMeasureStart(); }
    void SetProgress(TProgress progress) override
    {
        // An empty function detaches the callback; wrapping it instead would make the next block
        // received call an empty std::function, which throws.
        if (!progress) {
            fNet.SetProgressEvent(nullptr);
            return;
        }
        fNet.SetProgressEvent([progress](TNetTransfer& n) {
            // Both counters are added because the interface promises one running total since
            // MeasureStart.
            progress(n.TotalBytesTransfered() + n.BytesTransfered(), n.DnUpByteTransfertPerSec(), n.DnUpByteRealPerSec());
        });
    }

private:
    QString fProto;
    TNetTransfer fNet;
};

// "ZebUpdate/x/V2.1.ver" gives "V2.1.ver"; a path without a slash comes back whole.
QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

QLabel* label(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

// The popup's controls on its panel, built once.
void buildUpdaterForm(TPopupPanel* bg)
{
    // The controls belong to the panel and outlive a popup controller, so a second popup on the
    // same panel finds them here and reuses them.
    if (bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupUpdater")))
        return;
    auto* box = new QGroupBox(bg);
    box->setObjectName(QStringLiteral("GroupBoxPopupUpdater"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(24, 40, 24, 16);
    lay->setSpacing(12);
    QLabel* title = label(QStringLiteral("LabelPopupUpdaterTitle"), box);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    KioskSetStyleLookup(title, QStringLiteral("textTitle"));
    lay->addWidget(title, 1);
    QLabel* status = label(QStringLiteral("LabelPopupUpdaterStatus"), box);
    lay->addWidget(status);
    auto* bar = new QProgressBar(box);
    bar->setObjectName(QStringLiteral("ProgressBarPopupUpdater"));
    bar->setRange(0, 100);
    lay->addWidget(bar);
    QLabel* rate = label(QStringLiteral("LabelPopupUpdaterTransferRate"), box);
    KioskSetStyleLookup(rate, QStringLiteral("textRate"));
    lay->addWidget(rate);
    auto* btnBar = new QWidget(box);
    btnBar->setObjectName(QStringLiteral("LayoutPopupUpdaterBtnBar"));
    auto* btnLay = new QHBoxLayout(btnBar);
    btnLay->setContentsMargins(0, 0, 0, 0);
    // This text is just the initial one: waitHide changes it to Update or Retry according to the
    // last result.
    auto* ok = new QPushButton(LangTexts::Shell::Update.Text(), btnBar);
    ok->setObjectName(QStringLiteral("ButtonPopupUpdaterOK"));
    KioskSetStyleLookup(ok, QStringLiteral("BackBtnPrevious"));
    auto* cancel = new QPushButton(LangTexts::Shell::Cancel.Text(), btnBar);
    cancel->setObjectName(QStringLiteral("ButtonPopupUpdaterCancel"));
    KioskSetStyleLookup(cancel, QStringLiteral("BackBtnNext"));
    btnLay->addWidget(ok);
    btnLay->addStretch(1);
    btnLay->addWidget(cancel);
    lay->addWidget(btnBar);
}

} // namespace

// The comma expression builds the form before the base constructor runs, so the controls already
// exist on the panel when the base receives it. fServerGiven tests the member and not the
// parameter, which is empty once it has been moved from; this relies on fServer being declared
// before fServerGiven.
TCtrlPopupUpdater::TCtrlPopupUpdater(IMainFrame* main, TPopupPanel* bg, TCtrlPopupUpdaterMode mode, IUpdateServerRef server)
    : TCtrlPopupHard((buildUpdaterForm(bg), main), bg)
    , fMode(mode)
    , fServer(std::move(server))
    , fServerGiven(fServer != nullptr)
{
    fOriginalWidth = 654;
    fOriginalHeight = 354;
}

TCtrlPopupUpdater::~TCtrlPopupUpdater()
{
    // The server object is shared and may outlive the popup, so the callback that captures this is
    // taken off it.
    if (fServer)
        fServer->SetProgress(nullptr);
}

IUpdateServerRef TCtrlPopupUpdater::ServerFromPhotographer(Photographe2* ph)
{
    // The update server has priority, and protocol, login and password come from the same group of
    // settings as the server name. A null record or two empty server names end in the exception
    // below.
    if (ph && !ph->ServeurFtpForUpdate().isEmpty())
        return std::make_shared<TNetTransferUpdateServer>(ph->ProtoFtpForUpdate(), ph->ServeurFtpForUpdate(),
                                                          ph->LoginFtpForUpdate(), ph->PasswordFtpForUpdate());
    if (ph && !ph->ServeurFtpOrHttp().isEmpty())
        return std::make_shared<TNetTransferUpdateServer>(ph->ProtoFtp(), ph->ServeurFtpOrHttp(), ph->LoginFtp(),
                                                          ph->PasswordFtp());
    throw EUser(LangTexts::Shell::ConnectionServerFailed.Text());
}

void TCtrlPopupUpdater::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    GroupBoxPopupUpdater->setTitle(LangTexts::Shell::UpdateApp.Text());
    // A client handed to the constructor is kept, while one built here is built again at each
    // opening, so that it follows the current photographer record.
    if (!fServerGiven)
        fServer = ServerFromPhotographer(main->GetWebSvcPhotographer());
    fPathSource = kUpdateServerFolder + QLatin1Char('/') + QString::fromLatin1(TConfig::kUpdatePlatformName);
    buttonsConnect(false);
    ButtonPopupUpdaterOK->hide();
    ButtonPopupUpdaterOK->setEnabled(true);
    LabelPopupUpdaterStatus->hide();
    LabelPopupUpdaterTransferRate->hide();
    ProgressBarPopupUpdater->hide();
    // The popup owns the server and the server owns this callback, so a shared pointer in the
    // capture would form a cycle that keeps both alive. The lock also holds the popup for the
    // length of one call.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    fServer->SetProgress([this, weak](qint64 bytes, double rate, double avgRate) {
        if (auto self = weak.lock())
            onTransferProgress(bytes, rate, avgRate);
    });
    // This comes last because the queued work uses fServer and fPathSource, and because it sets
    // the buttons for waiting, which replaces the connections made above.
    StartUpdateCheck();
}

void TCtrlPopupUpdater::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fServer)
        fServer->SetProgress(nullptr);
    // The connections have the group box as their context, and it stays on the panel after this
    // controller is gone. Their handlers capture this, so they have to be cut by hand.
    QObject::disconnect(fOkConn);
    QObject::disconnect(fCancelConn);
}

// Gives Cancel its current meaning: stop the running work while waiting, close the popup
// otherwise. The old connections are cut first, or one click would run the handlers of several
// rounds.
void TCtrlPopupUpdater::buttonsConnect(bool waiting)
{
    QObject::disconnect(fOkConn);
    QObject::disconnect(fCancelConn);
    fOkConn = QObject::connect(ButtonPopupUpdaterOK.get(), &QPushButton::clicked, GroupBoxPopupUpdater.get(), [this] {
        // okClick can throw, since StartUpdateCheck passes on a failure to queue the work. The
        // exception is shown here because it must not travel through Qt's signal delivery.
        try {
            okClick();
        } catch (const std::exception& e) {
            MainFrame()->ShowEx(e, nullptr);
        }
    });
    // The flag is captured by value, so a change between waiting and idle needs a new call of
    // buttonsConnect.
    fCancelConn = QObject::connect(ButtonPopupUpdaterCancel.get(), &QPushButton::clicked, GroupBoxPopupUpdater.get(),
                                   [this, waiting] {
                                       if (waiting)
                                           cancelClick();
                                       else
                                           Close();
                                   });
}

// Shows the wait state, then queues either the check or the download. fMode is read when the
// queued call runs, and also by waitShow for the title, so it has to be set before this call.
void TCtrlPopupUpdater::StartUpdateCheck()
{
    waitStart();
    status(LangTexts::Shell::Connecting.Text());
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    try {
        MainFrame()->WebSvcAddCall([this, weak] {
            // The popup may be gone when its turn comes, and then nothing is done. Otherwise the
            // lock keeps it alive until the work ends.
            auto self = weak.lock();
            if (!self)
                return;
            try {
                if (fMode == TCtrlPopupUpdaterMode::updaterUpdate)
                    downloadNewVersion();
                else
                    detectNewVersion();
            } catch (const std::exception& e) {
                // Failures of the work itself end here. On success the two methods end the wait
                // themselves through the GUI queue.
                waitEndEx(e, nullptr);
            }
        });
    } catch (...) {
        // Reached when the call could not be queued: no worker will end the wait, so it is ended
        // here before the caller gets the exception.
        status(QString());
        waitEnd();
        throw;
    }
}

void TCtrlPopupUpdater::okClick()
{
    // Follows the last result: 1 starts the download, while 0 and -1 repeat the check. This
    // matches the Update or Retry text that waitHide gave the button.
    fMode = fUpdateNeeded > 0 ? TCtrlPopupUpdaterMode::updaterUpdate : TCtrlPopupUpdaterMode::updaterCheckManual;
    StartUpdateCheck();
}

void TCtrlPopupUpdater::cancelClick()
{
    // Just raises the flag; the transfer stops when onTransferProgress next runs and throws. The
    // button stays disabled until waitHide enables it again.
    fNetTransferCancel = true;
    ButtonPopupUpdaterCancel->setEnabled(false);
}

void TCtrlPopupUpdater::statusShow(const QString& text)
{
    LabelPopupUpdaterStatus->setText(text);
}

void TCtrlPopupUpdater::waitShow()
{
    ButtonPopupUpdaterOK->setEnabled(false);
    LabelPopupUpdaterStatus->setText(QStringLiteral("..."));
    LabelPopupUpdaterStatus->show();
    LabelPopupUpdaterTransferRate->clear();
    LabelPopupUpdaterTransferRate->show();
    ProgressBarPopupUpdater->setRange(0, 100);
    ProgressBarPopupUpdater->setValue(0);
    ProgressBarPopupUpdater->show();
    LabelPopupUpdaterTitle->setText(fMode == TCtrlPopupUpdaterMode::updaterUpdate
                                        ? LangTexts::Shell::DownloadingNewVersionPleaseWait.Text()
                                        : LangTexts::Shell::SearchingUpdatePleaseWait.Text());
    buttonsConnect(true);
    // Clears an earlier cancel, which would otherwise stop the new transfer at its first block.
    fNetTransferCancel = false;
}

void TCtrlPopupUpdater::waitHide()
{
    ButtonPopupUpdaterOK->setEnabled(true);
    LabelPopupUpdaterTransferRate->hide();
    LabelPopupUpdaterStatus->hide();
    ProgressBarPopupUpdater->hide();
    const QString running = TAppTools::GetAppVersionStr();
    // fUpdateNeeded is 1 for a newer version, -1 when the server has nothing newer and 0 when the
    // check failed. A failed download leaves it at 1, so Update is offered again.
    if (fUpdateNeeded >= 1) {
        LabelPopupUpdaterTitle->setText(LangTexts::Shell::NewVersionAppAvailableClick.Text({ fNewVersionFound, running }));
        ButtonPopupUpdaterOK->setText(LangTexts::Shell::Update.Text());
        ButtonPopupUpdaterOK->show();
    } else if (fUpdateNeeded < 0) {
        LabelPopupUpdaterTitle->setText(LangTexts::Shell::VersionAppUpDateVersion.Text({ fNewVersionFound, running }));
        ButtonPopupUpdaterOK->setText(LangTexts::Shell::Retry.Text());
        // With nothing newer on the server, repeating the check is offered in debug mode alone.
        ButtonPopupUpdaterOK->setVisible(MainFrame()->GetDebugMode());
    } else {
        LabelPopupUpdaterTitle->setText(LangTexts::Shell::UpdateProcessFailedClickRetry.Text());
        ButtonPopupUpdaterOK->setText(LangTexts::Shell::Retry.Text());
        ButtonPopupUpdaterOK->show();
    }
    buttonsConnect(false);
    // cancelClick may have disabled the button, and it is now needed to close the popup.
    ButtonPopupUpdaterCancel->setEnabled(true);
}

void TCtrlPopupUpdater::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
}

// Runs on the worker and hands the control changes to the main thread. The captures by reference
// rely on that call finishing before this method returns.
void TCtrlPopupUpdater::progress(qint64 count, qint64 total, const QString& message)
{
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
        if (!weak.lock() || !ProgressBarPopupUpdater.get())
            return;
        // Whole percent, rounded down: 3 of 8 gives 37. A total of zero or less shows 0 instead of
        // dividing by it.
        ProgressBarPopupUpdater->setValue(total > 0 ? int(count * 100 / total) : 0);
        if (!message.isEmpty())
            LabelPopupUpdaterStatus->setText(message);
    });
}

// The remaining time uses the average rate, which makes it steadier, and the displayed speed uses
// the other rate. With both at 0 the text is empty.
QString TCtrlPopupUpdater::RateText(qint64 total, qint64 done, double rate, double avgRate)
{
    QString text;
    if (avgRate != 0) {
        // A count above the total gives 0 seconds, not a negative time. With 10,000,000 bytes in
        // total, 4,000,000 done and 200,000 per second, 30 seconds remain.
        const double seconds = double(std::max<qint64>(0, total - done)) / avgRate;
        // The formatter is given the time as a fraction of a day, hence the division by 86400
        // seconds.
        text = LangTexts::Shell::RemainingTime.Text() + QStringLiteral(": ") + TNetTransfer::estimatedTimeToStr(seconds / 86400);
    }
    if (rate != 0) {
        if (!text.isEmpty())
            text += QStringLiteral(" / ");
        text += LangTexts::Shell::TransferRate.Text() + QStringLiteral(": ") + TNetTransfer::rateToStr(rate, rateBytePerSec);
    }
    return text;
}

void TCtrlPopupUpdater::onTransferProgress(qint64 bytes, double rate, double avgRate)
{
    // Throwing from inside the callback is how a cancel leaves the running transfer. The test
    // comes before the one on the total, so a cancel also works while the total is still unknown.
    if (fNetTransferCancel)
        throw ECancel(QString());
    // Read once, so that the bar and the remaining time use the same value. It is -1 while a check
    // has not yet added up the sizes, and then nothing is displayed.
    const qint64 total = fTotalBytesToTransfer;
    if (total < 0)
        return;
    progress(bytes, total, QString());
    // Without a rate the previous text stays, where RateText would give an empty one.
    if (rate == 0 && avgRate == 0)
        return;
    const QString text = RateText(total, bytes, rate, avgRate);
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
        if (weak.lock() && LabelPopupUpdaterTransferRate.get())
            LabelPopupUpdaterTransferRate->setText(text);
    });
}

QList<TUpdateFileEntry> TCtrlPopupUpdater::ParseUpdateDescription(const QByteArray& text)
{
    // A checksum of exactly 64 hex digits, a size and a name that may contain inner spaces.
    // Fifteen digits at most keep the size far below the limit of qint64, so its conversion cannot
    // overflow.
    static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]{64})\\s+([0-9]{1,15})\\s+(\\S(?:.*\\S)?)$"));
    QList<TUpdateFileEntry> entries;
    for (QByteArray raw : text.split('\n')) {
        // Trimming also removes the carriage return of a Windows line end, which would otherwise
        // become part of the match.
        const QString s = QString::fromUtf8(raw).trimmed();
        if (s.isEmpty() || s.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = line.match(s);
        // One malformed line rejects the whole description; skipping it would let an update
        // through with a file missing.
        if (!m.hasMatch())
            throw EUser(QStringLiteral("Update description invalid: \"%1\"").arg(s.left(80)));
        TUpdateFileEntry e;
        // The download compares this with the output of toHex, which is in lower case.
        e.sha256 = m.captured(1).toLower().toLatin1();
        e.size = m.captured(2).toLongLong();
        e.name = m.captured(3);
        // One plain file name: nothing may land outside the update folder.
        if (e.name.contains(QLatin1Char('/')) || e.name.contains(QLatin1Char('\\')) || e.name.startsWith(QLatin1Char('.'))
            || e.name != TFileName::SafeFileNamePart(e.name))
            throw EUser(QStringLiteral("Update description invalid: \"%1\"").arg(s.left(80)));
        entries << e;
    }
    // An empty list would let the download loop finish without having checked anything.
    if (entries.isEmpty())
        throw EUser(QStringLiteral("Update description invalid: no file"));
    return entries;
}

void TCtrlPopupUpdater::detectNewVersion()
{
    if (!fServer)
        throw EUser(LangTexts::Shell::ConnectionServerFailed.Text());
    // Resets the results before the server is asked. fUpdateNeeded at 0 means failure until a
    // version file is found, and a total of -1 keeps the transfer callback from moving the bar
    // during the listing.
    fServer->MeasureStart();
    fNetTransferCancel = false;
    fUpdateNeeded = 0;
    fTotalBytesToTransfer = -1;
    progress(0, 1, QStringLiteral("Browsing ") + fPathSource + QStringLiteral("..."));
    fDirList = fServer->List(fPathSource);
    // The first ".ver" entry in the listing decides, and later ones are not looked at.
    for (const QString& entry : fDirList) {
        if (!entry.endsWith(QLatin1String(".ver")))
            continue;
        // Just the last suffix is cut, so "V3.10.2.ver" gives "V3.10.2" and, without the V,
        // "3.10.2".
        QString name = QFileInfo(lastComponent(entry)).completeBaseName();
        if (name.startsWith(QLatin1Char('V')))
            name.remove(0, 1);
        fNewVersionFound = name;
        // The full server path is kept, because the download fetches this file as the description
        // and derives its folder from it.
        fVersionEntry = entry;
        // An equal version counts like an older one and gives -1, so the running version is not
        // offered again.
        fUpdateNeeded = TAppTools::VersionCompare(name, TAppTools::GetAppVersionStr()) < 1 ? -1 : 1;
        break;
    }
    qint64 total = 0;
    if (fUpdateNeeded == 1) {
        try {
            const qint64 n = fDirList.size();
            for (qint64 k = 1; k <= n; ++k) {
                const QString& entry = fDirList[int(k - 1)];
                // Dividing by n + 1 keeps the bar below its end while sizes are still being asked:
                // with 4 entries the last one shows 80.
                progress(k, n + 1, QStringLiteral("Checking ") + entry + QStringLiteral("..."));
                total += fServer->FileSize(entry);
            }
        } catch (...) {
            // Without the sizes the offer is withdrawn, so that waitHide shows the failure and
            // Retry.
            fUpdateNeeded = 0;
            throw;
        }
    }
    fTotalBytesToTransfer = total;
    if (fUpdateNeeded == 0)
        throw EUser(QStringLiteral("Version file not found on server !"));
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    // The wait ends on the GUI queue because this method runs on the worker and waitEnd changes
    // controls.
    MainFrame()->GuiQueueAddCall([weak] {
        if (auto self = weak.lock())
            self->waitEnd();
    }, true, nullptr);
}

void TCtrlPopupUpdater::downloadNewVersion()
{
    IMainFrame* main = MainFrame();
    // Files left by an earlier attempt must not mix with this one, since IsUpdateAvailable below
    // looks for the result in the update folder.
    main->PurgeUpdateFolder();
    fServer->MeasureStart();
    fNetTransferCancel = false;
    try {
        // Tested before anything is fetched: the checksums come over the same connection as the
        // files, so they prove nothing if that connection is not verified.
        if (!fServer->VerifiedTls())
            throw EUser(QStringLiteral("The update is refused: the server is not reached over a verified TLS connection."));
        // Uses the path found by detectNewVersion, as the loops below use its listing.
        const QList<TUpdateFileEntry> files = ParseUpdateDescription(fServer->DownloadBytes(fVersionEntry));
        const QString folder = TFileTools::MakeDirRec(main->GetFolderUpdatePathWithOs());
        QStringList listed;
        for (const QString& entry : fDirList)
            listed << lastComponent(entry);
        // Cuts the file name and keeps the slash: "ZebUpdate/x/V2.1.ver" loses its last 8
        // characters and gives "ZebUpdate/x/".
        const QString serverFolder = fVersionEntry.left(fVersionEntry.size() - lastComponent(fVersionEntry).size());
        for (const TUpdateFileEntry& f : files) {
            if (!listed.contains(f.name))
                throw EUser(QStringLiteral("Update file missing on server: ") + f.name);
            status(QStringLiteral("Downloading ") + f.name + QStringLiteral("..."));
            const QString local = QDir(folder).filePath(f.name);
            fServer->Download(local, serverFolder + f.name);
            // The file is read back from disk, so the check covers what was really written. The
            // size is compared first, which rejects a wrong length without hashing the content.
            QFile file(local);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (!file.open(QIODevice::ReadOnly) || file.size() != f.size || !hash.addData(&file)
                || hash.result().toHex() != f.sha256)
                throw EUser(QStringLiteral("Update file damaged: ") + f.name);
        }
        // Matching checksums do not show that the description named an executable, so this is
        // asked separately, still inside the try block so that a failure empties the folder.
        if (!main->IsUpdateAvailable())
            throw EUser(QStringLiteral("Executable not found in downloaded files !"));
    } catch (...) {
        // Nothing partial or altered stays where the next start would run it.
        main->PurgeUpdateFolder();
        throw;
    }
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    // The wait is ended first, if the popup still exists. The launch does not depend on the popup,
    // and the folder is checked again because the task runs later than the test above.
    main->GuiQueueAddCall([weak, main] {
        if (auto self = weak.lock())
            self->waitEnd();
        if (main->IsUpdateAvailable())
            main->LaunchUpdate();
        else
            main->PurgeUpdateFolder();
    }, true, nullptr);
}
