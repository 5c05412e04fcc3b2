/*
 * Packs logs, configuration and cached files into a zip archive and puts it on a removable drive
 * or a server, beside some service buttons and switches. OnOpen connects the form and shows the
 * rows that the drives and server settings allow; OnClose undoes the connections. StartZipToKey
 * and StartZipToHttp call waitStart and queue a worker call, which builds the archive with
 * makeZipFile, delivers it and returns to the main thread for the message. Each waitStart needs
 * its waitEnd, on success and on failure. An empty status text shows the resource line.
 */
#include "UCtrlPopupHiddenBck.h"

#include "UAniIndicator.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UFileName.h"
#include "ULabPartyContracts.h"
#include "UMainObservers.h"
#include "UNetTransfer.h"
#include "UOrderBitmapCache.h"
#include "UPopupPanel.h"
#include "UTools.h"
#include "UVirtualKeyboard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

namespace {

const QString kServerZipFolder = QStringLiteral("Zeb zips/");
// Pause in milliseconds between two looks at the drive list.
constexpr int kDriveWatchMs = 300;

QPushButton* button(const QString& name, const QString& text, QWidget* parent, const QString& style = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!style.isEmpty())
        KioskSetStyleLookup(b, style);
    return b;
}

// The popup's controls on its panel, built once.
void buildHiddenBckForm(TPopupPanel* bg)
{
    // The object names below must match the published fields, since Create binds by name. If the
    // group box exists already, an earlier popup built the form on this panel and it is reused.
    if (bg->findChild<QGroupBox*>(QStringLiteral("gbPopUpHiddenBck")))
        return;
    auto* box = new QGroupBox(QStringLiteral("Backup"), bg);
    box->setObjectName(QStringLiteral("gbPopUpHiddenBck"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(20, 40, 20, 12);

    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("LayoutPopUpHiddenBckContent"));
    auto* cLay = new QVBoxLayout(content);
    cLay->setContentsMargins(0, 0, 0, 0);
    cLay->setSpacing(10);

    auto* toKey = new QWidget(content);
    toKey->setObjectName(QStringLiteral("FlowLayoutHiddenBckContentToKey"));
    // The request above the drive box: the box has the row's width for a
    // drive's name beside its Backup button.
    auto* kLay = new QGridLayout(toKey);
    kLay->setContentsMargins(0, 0, 0, 0);
    auto* kLabel = new QLabel(QStringLiteral("Please insert a media and select it to backup"), toKey);
    kLabel->setWordWrap(true);
    auto* drives = new QComboBox(toKey);
    drives->setObjectName(QStringLiteral("cbPopUpHiddenBckSelectDrive"));
    drives->setMinimumWidth(160);
    kLay->addWidget(kLabel, 0, 0, 1, 2);
    kLay->addWidget(drives, 1, 0);
    kLay->addWidget(button(QStringLiteral("SpeedButtonPopUpHiddenBckBackup"), QStringLiteral("Backup"), toKey), 1, 1);
    kLay->setColumnStretch(0, 1);
    cLay->addWidget(toKey);

    auto* toHttp = new QWidget(content);
    toHttp->setObjectName(QStringLiteral("FlowLayoutHiddenBckContentToHttp"));
    auto* hLay = new QHBoxLayout(toHttp);
    hLay->setContentsMargins(0, 0, 0, 0);
    hLay->addWidget(new QLabel(QStringLiteral("Transfer backup to server"), toHttp), 1);
    hLay->addWidget(button(QStringLiteral("ButtonPopUpHiddenBckHttpTransfer"), QStringLiteral("Transfer"), toHttp));
    cLay->addWidget(toHttp);

    auto* actions = new QWidget(content);
    actions->setObjectName(QStringLiteral("LayoutPopUpHiddenBckActions"));
    auto* aLay = new QGridLayout(actions);
    aLay->setContentsMargins(0, 0, 0, 0);
    aLay->addWidget(button(QStringLiteral("SpeedButtonPopUpHiddenBckExit"), QStringLiteral("Exit application"), actions), 0, 0);
    aLay->addWidget(button(QStringLiteral("SpeedButtonPopUpHiddenBckDisconnect"), QStringLiteral("Disconnect"), actions), 0, 1);
    aLay->addWidget(button(QStringLiteral("SpeedButtonPopUpHiddenBckClearCache"), QStringLiteral("Clear Cache"), actions), 1, 0);
    aLay->addWidget(button(QStringLiteral("SpeedButtonPopUpHiddenBckLangKiosk"), QStringLiteral("Language"), actions), 1, 1);
    cLay->addWidget(actions);

    auto* debug = new QCheckBox(QStringLiteral("Debug mode activated"), content);
    debug->setObjectName(QStringLiteral("cbPopupHiddenBckDebugMode"));
    auto* autoHide = new QCheckBox(QStringLiteral("Auto hide keyboard"), content);
    autoHide->setObjectName(QStringLiteral("cbPopupHiddenBckAutoHideKeyboard"));
    cLay->addWidget(debug);
    cLay->addWidget(autoHide);
    cLay->addStretch(1);
    lay->addWidget(content, 1);

    auto* bar = new QWidget(box);
    bar->setObjectName(QStringLiteral("LayoutPopUpHiddenBckButton"));
    bar->setMinimumHeight(57);
    auto* bLay = new QHBoxLayout(bar);
    bLay->setContentsMargins(0, 0, 0, 0);
    auto* ani = new TAniIndicator(bar);
    // waitShow and waitHide cast the widget of this name to TAniIndicator without a check, so it
    // must stay of that type.
    ani->setObjectName(QStringLiteral("AniIndicatorPopUpHiddenBckStatus"));
    ani->setFixedSize(32, 32);
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("LabelPopUpHiddenBckStatus"));
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    KioskSetStyleLookup(status, QStringLiteral("lblStatusStyle"));
    auto* progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("ProgressBarPopUpHiddenBckStatus"));
    progress->setRange(0, 100);
    progress->hide();
    bLay->addWidget(ani);
    bLay->addWidget(status, 1);
    bLay->addWidget(progress);
    bLay->addWidget(button(QStringLiteral("ButtonPopUpHiddenBckClose"), QStringLiteral("Close"), bar, QStringLiteral("BackBtnNext")));
    lay->addWidget(bar);
}

// Adds one file to the archive under the entry name (deflate); a missing
// source is skipped.
void zipAddFile(zip_t* za, const QString& entry, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    const QByteArray p = QFile::encodeName(path);
    // Start 0 and length 0 take the whole file. libzip reads it only during zip_close, so the file
    // has to stay in place until then.
    zip_source_t* src = zip_source_file(za, p.constData(), 0, 0);
    if (!src)
        throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: %1").arg(QString::fromUtf8(zip_strerror(za))));
    // A successful add hands src over to the archive; after a failed one it still belongs to this
    // function and has to be freed. ZIP_FL_OVERWRITE makes the later file win when an entry name
    // is used twice.
    const zip_int64_t idx = zip_file_add(za, entry.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: %1").arg(QString::fromUtf8(zip_strerror(za))));
    }
    zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
}

void zipAddBytes(zip_t* za, const QString& entry, const QByteArray& bytes)
{
    // libzip copies the buffer only when asked to free it: a copy it owns.
    void* copy = malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
    // At least one byte is requested, because malloc(0) may return null and would look like a lack
    // of memory here.
    if (!copy)
        throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: out of memory"));
    memcpy(copy, bytes.constData(), size_t(bytes.size()));
    // The last argument makes libzip release the buffer with free() together with the source,
    // which is why it comes from malloc.
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), 1);
    // Without a source nothing else owns the buffer, so it is freed here. Further down
    // zip_source_free releases both.
    if (!src) {
        free(copy);
        throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: %1").arg(QString::fromUtf8(zip_strerror(za))));
    }
    const zip_int64_t idx = zip_file_add(za, entry.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: %1").arg(QString::fromUtf8(zip_strerror(za))));
    }
    zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
}

} // namespace

// The form is built inside the base's argument, so the widgets exist before Create looks for them.
// bg must not be null, since the builder dereferences it at once.
TCtrlPopupHiddenBck::TCtrlPopupHiddenBck(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard((buildHiddenBckForm(bg), main), bg)
{
    // The timer fires once and DriveListWatch starts it again, so a slow drive refresh delays the
    // next look instead of letting calls pile up.
    fTimer.setSingleShot(true);
    fTimer.setInterval(kDriveWatchMs);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { DriveListWatch(); });
    // Replaces the base's design size, which PopupBoxSizeCalc compares with the room on the panel;
    // only the height differs from the base's 434.
    fOriginalWidth = 654;
    fOriginalHeight = 460;
}

// The connections hang on widgets of the panel, which can outlive this controller, and their
// lambdas hold this. They have to be cut here too, in case the popup is destroyed without OnClose.
TCtrlPopupHiddenBck::~TCtrlPopupHiddenBck()
{
    fTimer.stop();
    for (const auto& c : fConns)
        QObject::disconnect(c);
}

// The name starts with two digits each for year, month, day, hour, minute and second, so names
// from one machine sort by time. A call at 14:15:30 on a machine named KIOSK1 ends in
// 141530-KIOSK1.zip. Two archives made within the same second get the same name.
QString TCtrlPopupHiddenBck::ZipFileName(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyMMddhhmmss")) + QLatin1Char('-')
        + TFileName::SafeFileNamePart(TAppTools::ComputerName()) + QStringLiteral(".zip");
}

// Copies the XML token by token and leaves out the text inside elements whose name contains
// password or pwd, in any letter case. An element FtpPassword holding abc comes out empty: its
// start raises secretDepth to 1, the text is skipped, and its end brings the depth back to 0.
QByteArray TCtrlPopupHiddenBck::ConfigWithoutPasswords(const QByteArray& xml)
{
    QXmlStreamReader in(xml);
    QByteArray out;
    QXmlStreamWriter w(&out);
    int secretDepth = 0;
    while (!in.atEnd()) {
        in.readNext();
        switch (in.tokenType()) {
        case QXmlStreamReader::StartDocument:
            // The output gets an XML declaration only when the source has one.
            if (!in.documentVersion().isEmpty())
                w.writeStartDocument(in.documentVersion().toString());
            break;
        case QXmlStreamReader::StartElement: {
            const QString name = in.name().toString().toLower();
            // Elements nested in a hidden one are counted as well, so text stays hidden until the
            // outer one ends. Pwd with a child Value runs through the depths 1, 2, 1 and 0.
            if (secretDepth > 0 || name.contains(QLatin1String("password")) || name.contains(QLatin1String("pwd")))
                ++secretDepth;
            w.writeStartElement(in.qualifiedName().toString());
            w.writeAttributes(in.attributes());
            break;
        }
        case QXmlStreamReader::EndElement:
            w.writeEndElement();
            if (secretDepth > 0)
                --secretDepth;
            break;
        case QXmlStreamReader::Characters:
            if (secretDepth == 0)
                w.writeCharacters(in.text().toString());
            break;
        case QXmlStreamReader::Comment:
            w.writeComment(in.text().toString());
            break;
        case QXmlStreamReader::EndDocument:
            w.writeEndDocument();
            break;
        // A DTD or a processing instruction lands here and is not copied.
        default:
            break;
        }
    }
    // After a parse error the half-copied output is dropped; makeZipFile takes the empty array as
    // the sign to leave the configuration out.
    if (in.hasError())
        return QByteArray();
    return out;
}

// Builds the archive in the temporary folder and returns its path; the caller has to delete the
// file. Missing files are skipped and an unreadable configuration is only logged, while a libzip
// error throws after the unfinished archive has been discarded.
QString TCtrlPopupHiddenBck::makeZipFile(TConfig& cfg)
{
    const QString path = QDir(cfg.CalcTempPath()).filePath(ZipFileName(QDateTime::currentDateTime()));
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        // There is no archive to ask when zip_open fails, so the text is made from the error code
        // it returned.
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString text = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: %1").arg(text));
    }
    try {
        for (const QString& log : TFileTools::GetFiles(cfg.CalcLogFilePath(), { QStringLiteral("*.log") }))
            zipAddFile(za, QStringLiteral("Logs/") + QFileInfo(log).fileName(), log);
        // The configuration travels without its passwords.
        if (QFileInfo(cfg.FilePath()).isFile()) {
            const QByteArray clean = ConfigWithoutPasswords(TAppTools::LoadByteArrayFromFile(cfg.FilePath()));
            if (!clean.isEmpty())
                zipAddBytes(za, QFileInfo(cfg.FilePath()).fileName(), clean);
            else
                LogError(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: configuration file unreadable, left out"));
        }
        QStringList cache = { cfg.GetFileOrderBackupPath(),   cfg.GetShopInfoBootPath(),     cfg.GetShopInfoCommonPath(),
                              cfg.GetShopInfoProdPrintPath(), cfg.GetShopInfoProdTplPath(), cfg.GetShopInfoProdBookPath() };
        cache << cfg.GetShopTplInfoFiles() << cfg.CalcStyleInfoPath();
        // Folders are dropped from the entry name: a file shop/info.xml becomes Cache/info.xml.
        for (const QString& f : cache)
            zipAddFile(za, QStringLiteral("Cache/") + QFileInfo(f).fileName(), f);
        for (const QString& f : { cfg.CalcFrontPrintImgWithDate(), cfg.CalcFrontPrintImgWithDateTime(),
                                  cfg.CalcFrontPrintImgWithoutDate() })
            zipAddFile(za, QStringLiteral("internalRes/") + QFileInfo(f).fileName(), f);
        // libzip writes a temporary file and renames it into place here.
        if (zip_close(za) != 0)
            throw ESystem(QStringLiteral("TCtrlPopupHiddenBck.makeZipFile: %1").arg(QString::fromUtf8(zip_strerror(za))));
        // A successful zip_close has freed the archive, so the pointer must not be used again.
        // After a failed close it is still valid, and the handler below discards it.
        za = nullptr;
    } catch (...) {
        if (za)
            zip_discard(za);
        QFile::remove(path);
        throw;
    }
    if (!QFileInfo::exists(path)) {
        // An archive without entries is not written at all.
        throw ESystem(QStringLiteral("Zip not created or invalid. Please retry!"));
    }
    return path;
}

// The base runs first, so the panel is shown and Opened() is already true for driveListFill.
// OnResize comes last, because the height of the box depends on which rows were shown before it.
void TCtrlPopupHiddenBck::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    // The earlier visibility is kept for OnClose. Both actions are then enabled, because the
    // popup's buttons work through trigger(), which does nothing on a disabled action.
    fActionExitActive = ActionExitApp->isVisible();
    ActionExitApp->setVisible(true);
    ActionExitApp->setEnabled(true);
    fActionDisconnectActive = ActionDisconnect->isVisible();
    ActionDisconnect->setVisible(true);
    ActionDisconnect->setEnabled(true);
    // Null when the main window does not implement this interface; the drive row is then hidden
    // and the cache counts as empty.
    fNotif = dynamic_cast<ICtrlPopupHiddenBckNotif*>(main);

    // StartZipToKey and StartZipToHttp rethrow after ending their wait. This wrapper shows the
    // error, since an exception must not leave a Qt slot.
    auto guarded = [this](std::function<void()> f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                MainFrame()->ShowEx(e, nullptr);
            }
        };
    };
    QObject* ctx = gbPopUpHiddenBck.get();
    fConns << QObject::connect(ButtonPopUpHiddenBckClose.get(), &QPushButton::clicked, ctx, [this] { Close(); });
    fConns << QObject::connect(SpeedButtonPopUpHiddenBckBackup.get(), &QPushButton::clicked, ctx,
                               guarded([this] { StartZipToKey(); }));
    fConns << QObject::connect(ButtonPopUpHiddenBckHttpTransfer.get(), &QPushButton::clicked, ctx,
                               guarded([this] { StartZipToHttp(); }));
    fConns << QObject::connect(SpeedButtonPopUpHiddenBckExit.get(), &QPushButton::clicked, ctx,
                               [this] { ActionExitApp->trigger(); });
    fConns << QObject::connect(SpeedButtonPopUpHiddenBckDisconnect.get(), &QPushButton::clicked, ctx,
                               [this] { ActionDisconnect->trigger(); });
    fConns << QObject::connect(SpeedButtonPopUpHiddenBckClearCache.get(), &QPushButton::clicked, ctx,
                               [this] { clearCacheClick(); });
    // Looked up by name here rather than bound as a published field, because a field without a
    // match makes Create fail. If the action is missing, the language button just stays
    // unconnected.
    QVariant langKiosk;
    if (main->GetFieldValueByName(QStringLiteral("ActionLangKiosk"), langKiosk))
        if (auto* a = qobject_cast<QAction*>(langKiosk.value<QObject*>()))
            if (auto* b = gbPopUpHiddenBck->findChild<QPushButton*>(QStringLiteral("SpeedButtonPopUpHiddenBckLangKiosk")))
                fConns << QObject::connect(b, &QPushButton::clicked, ctx, [a] { a->trigger(); });

    // Without a drive list the whole row is hidden and the timer is not started.
    fDrives = fNotif ? fNotif->RemovableDrives() : nullptr;
    FlowLayoutHiddenBckContentToKey->setVisible(fDrives != nullptr);
    if (fDrives) {
        driveListFill();
        fTimer.start();
    }

    // Only a server the store configured receives the archive.
    fNetTransfer.reset();
    Photographe2* ph = nullptr;
    try {
        ph = main->GetWebSvcPhotographer();
    } catch (const EToDo&) {
        // No catalogue side in this window.
    }
    // The update server comes first, and the other one is used only when the update server's name
    // is empty. With neither, fNetTransfer stays null and the transfer row is hidden.
    if (ph && !ph->ServeurFtpForUpdate().isEmpty())
        fNetTransfer = std::make_unique<TNetTransfer>(ph->ProtoFtpForUpdate(), ph->ServeurFtpForUpdate(),
                                                      ph->LoginFtpForUpdate(), ph->PasswordFtpForUpdate());
    else if (ph && !ph->ServeurFtpOrHttp().isEmpty())
        fNetTransfer = std::make_unique<TNetTransfer>(ph->ProtoFtp(), ph->ServeurFtpOrHttp(), ph->LoginFtp(), ph->PasswordFtp());
    // The archive's upload is a lab request like any other: bounded by the
    // store's setting.
    if (fNetTransfer)
        if (TConfigInfo* cfg = main->Config()) {
            fNetTransfer->SetIdleTimeoutSec(cfg->GetLabIdleTimeoutS());
            fNetTransfer->SetRequestMaxSec(cfg->GetLabRequestMaxS());
        }
    FlowLayoutHiddenBckContentToHttp->setVisible(fNetTransfer != nullptr);

    // The state is set before the handler is connected, so opening the popup does not write the
    // setting back. The keyboard box below follows the same order.
    cbPopupHiddenBckDebugMode->setChecked(main->GetDebugMode());
    fConns << QObject::connect(cbPopupHiddenBckDebugMode.get(), &QCheckBox::toggled, ctx, [this](bool on) {
        if (auto* cfg = dynamic_cast<TConfig*>(MainFrame()->Config()))
            cfg->SetDebugMode(on);
        MainFrame()->EventObservedRaise(moe_debugMode, nullptr);
    });
    auto* cfg = dynamic_cast<TConfig*>(main->Config());
    // A configuration that is not a TConfig shows the box ticked.
    cbPopupHiddenBckAutoHideKeyboard->setChecked(cfg ? cfg->AutoHideKeyboard() : true);
    cbPopupHiddenBckAutoHideKeyboard->setVisible(TVirtualKeyboardService::AutoShowMode() != TVKAutoShowMode::Never);
    fConns << QObject::connect(cbPopupHiddenBckAutoHideKeyboard.get(), &QCheckBox::toggled, ctx, [this](bool on) {
        if (auto* c = dynamic_cast<TConfig*>(MainFrame()->Config()))
            c->SetAutoHideKeyboard(on);
        TVirtualKeyboardService::Instance().setAutoHideKeyboard(on);
    });
    // The widgets stay on the panel between openings, so the idle look and the resource line are
    // put in place anew each time.
    waitHide();
    status(QString());
    if (fbg)
        OnResize(fbg);
}

void TCtrlPopupHiddenBck::OnClose()
{
    TCtrlPopupHard::OnClose();
    // Ends the drive watch, which would otherwise keep starting itself again while the popup is
    // closed.
    fTimer.stop();
    for (const auto& c : fConns)
        QObject::disconnect(c);
    // OnOpen adds a full set of connections each time; without the cut above, a second opening
    // would run each click twice.
    fConns.clear();
    ActionExitApp->setVisible(fActionExitActive);
    ActionExitApp->setEnabled(fActionExitActive);
    ActionDisconnect->setVisible(fActionDisconnectActive);
    ActionDisconnect->setEnabled(fActionDisconnectActive);
}

void TCtrlPopupHiddenBck::OnResize(QWidget* parent)
{
    // The base can set the box back to its design height of 460, and boxHeightFitLayout then
    // raises it again, so this order has to be kept.
    TCtrlPopupHard::OnResize(parent);
    // The backup rows, shown as the machine offers them, come on top of the
    // buttons and switches: the box grows to hold them all.
    boxHeightFitLayout();
}

void TCtrlPopupHiddenBck::driveListFill()
{
    // Remembers which state of the drives the list shows; DriveListWatch refills the list when the
    // counter has moved on.
    fTickChange = fDrives->RefreshCounter();
    QComboBox* list = cbPopUpHiddenBckSelectDrive;
    list->clear();
    // Only removable drives that can be written are offered. The label is what the user sees, and
    // the path goes along as item data, which StartZipToKey reads.
    for (const TRemovableDrive& d : fDrives->Drives())
        if (d.removable && !d.readOnly)
            list->addItem(d.label, d.path);
    SpeedButtonPopUpHiddenBckBackup->setVisible(list->count() > 0);
    if (list->count() > 0)
        list->setCurrentIndex(0);
    // The Backup button may just have appeared or gone, which can change the height the box needs.
    if (fbg && Opened())
        OnResize(fbg);
}

void TCtrlPopupHiddenBck::DriveListWatch()
{
    if (!fDrives)
        return;
    fTimer.stop();
    fDrives->Refresh();
    // An unchanged counter leaves the list alone, because driveListFill would put the selection
    // back to the first drive.
    if (fDrives->RefreshCounter() != fTickChange)
        driveListFill();
    // The timer fires only once per start, so the watch goes on only through this line.
    fTimer.start();
}

void TCtrlPopupHiddenBck::statusShow(const QString& text)
{
    LabelPopUpHiddenBckStatus->setText(text.isEmpty() ? ResourceStatus() : text);
}

QString TCtrlPopupHiddenBck::ResourceStatus()
{
    double sizeMb = 0;
    uint items = 0;
    if (TOrderBitmapCache* cache = fNotif ? fNotif->BitmapCacheObj() : nullptr) {
        // Converts bytes to megabytes of 1024 times 1024: 5242880 bytes appear as 5.0MB.
        sizeMb = double(cache->CacheSizeActual()) / 1048576.0;
        items = uint(cache->ItemCountActual());
    }
    return QStringLiteral("DL: %1, ram: %2, cache: %3MB (%4)")
        .arg(TAppTools::getDeviceLanguageRaw(), TAppTools::AppMemoryUsageStr())
        .arg(sizeMb, 0, 'f', 1)
        .arg(items);
}

// Disabling the group box disables the controls inside it, so no second backup can be started from
// its buttons while one is running. waitHide enables them again.
void TCtrlPopupHiddenBck::waitShow()
{
    gbPopUpHiddenBck->setEnabled(false);
    AniIndicatorPopUpHiddenBckStatus->show();
    static_cast<TAniIndicator*>(AniIndicatorPopUpHiddenBckStatus.get())->setEnabled(true);
    ProgressBarPopUpHiddenBckStatus->hide();
}

void TCtrlPopupHiddenBck::waitHide()
{
    gbPopUpHiddenBck->setEnabled(true);
    AniIndicatorPopUpHiddenBckStatus->hide();
    static_cast<TAniIndicator*>(AniIndicatorPopUpHiddenBckStatus.get())->setEnabled(false);
    ProgressBarPopUpHiddenBckStatus->hide();
}

void TCtrlPopupHiddenBck::clearCacheClick()
{
    ActionClearCache->trigger();
    // The empty text makes statusShow build the resource line again, now with the cache figures
    // after the action.
    status(QString());
}

// Reads the chosen drive on the main thread and passes only its path on, so the worker does not
// touch the list. From waitStart on, a failure here ends the wait in the handler; once the call is
// queued, asyncZipToKey has to end it.
void TCtrlPopupHiddenBck::StartZipToKey()
{
    waitStart();
    try {
        const QString drive = cbPopUpHiddenBckSelectDrive->currentData().toString();
        if (cbPopUpHiddenBckSelectDrive->currentIndex() < 0 || drive.isEmpty())
            throw EUser(QStringLiteral("Please select a drive"));
        status(QStringLiteral("Starting zip backup to key..."));
        // The queued call does nothing if the controller no longer exists when it runs. Otherwise
        // self keeps the controller alive until the work is finished.
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        MainFrame()->WebSvcAddCall([this, weak, drive] {
            if (auto self = weak.lock())
                asyncZipToKey(drive);
        });
    } catch (...) {
        status(QString());
        waitEnd();
        // This comes after waitEnd because waitShow disabled the group box, and a disabled list
        // cannot take the focus.
        if (!cbPopUpHiddenBckSelectDrive->currentData().isValid())
            cbPopUpHiddenBckSelectDrive->setFocus();
        throw;
    }
}

// Worker half of the backup to a drive: builds the archive, copies it and queues the success
// message for the main thread. Errors do not leave the method as exceptions; waitEndEx shows them
// and ends the wait.
void TCtrlPopupHiddenBck::asyncZipToKey(const QString& drivePath)
{
    try {
        if (drivePath.isEmpty())
            throw EUser(QStringLiteral("Please select a drive"));
        auto* cfg = dynamic_cast<TConfig*>(MainFrame()->Config());
        if (!cfg)
            throw ESystem(QStringLiteral("Zip not created or invalid. Please retry!"));
        status(QStringLiteral("Generating zip file..."));
        const QString zip = makeZipFile(*cfg);
        // For the drive E:/ and an archive a.zip, the copy is written as E:/a.zip.part and then
        // renamed to E:/a.zip.
        const QString target = QDir(drivePath).filePath(QFileInfo(zip).fileName());
        status(QStringLiteral("Copying zip file to key..."));
        try {
            // Through a temporary name, renamed only when complete; an
            // existing archive of that name is never replaced.
            const QString part = target + QStringLiteral(".part");
            // QFile::copy refuses a destination that exists, so the remains of an interrupted copy
            // have to go first.
            QFile::remove(part);
            if (QFileInfo::exists(target))
                throw EOSError(QStringLiteral("Cannot copy \"%1\": the file exists").arg(target));
            if (!QFile::copy(zip, part))
                throw EOSError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(zip, part));
            if (!QFile::rename(part, target)) {
                QFile::remove(part);
                throw EOSError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(zip, target));
            }
        } catch (...) {
            QFile::remove(zip);
            // The user reads this short text, while the real cause travels along as the inner
            // exception.
            EUser e(QStringLiteral("The ZIP creation has failed on your media"));
            e.SetInnerException(std::current_exception());
            throw e;
        }
        QFile::remove(zip);
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        // Message box and status belong to the main thread, hence the queue. waitEnd stands last
        // because it gives up the reference taken by waitStart, possibly the last one, after which
        // the controller must not be used.
        MainFrame()->GuiQueueAddCall([this, weak, target] {
            if (!weak.lock())
                return;
            MainFrame()->ShowInfo(QStringLiteral("A zip backup was successfully created at path : \n") + target, nullptr);
            status(QString());
            waitEnd();
        }, true, nullptr);
    } catch (const std::exception& e) {
        waitEndEx(e, nullptr);
    }
}

// Follows the same pattern as StartZipToKey: an error before the call is queued ends the wait
// here, and afterwards asyncZipToHttp is responsible for it.
void TCtrlPopupHiddenBck::StartZipToHttp()
{
    waitStart();
    try {
        // OnOpen hides the transfer row when there is no server, so this check covers a call that
        // arrives all the same.
        if (!fNetTransfer)
            throw EUser(QStringLiteral("The ZIP transfer has failed on server  : \n%1").arg(QString()));
        status(QStringLiteral("Starting zip backup to server..."));
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        MainFrame()->WebSvcAddCall([this, weak] {
            if (auto self = weak.lock())
                asyncZipToHttp();
        });
    } catch (...) {
        status(QString());
        waitEnd();
        throw;
    }
}

void TCtrlPopupHiddenBck::asyncZipToHttp()
{
    try {
        auto* cfg = dynamic_cast<TConfig*>(MainFrame()->Config());
        if (!cfg)
            throw ESystem(QStringLiteral("Zip not created or invalid. Please retry!"));
        status(QStringLiteral("Generating zip file..."));
        const QString zip = makeZipFile(*cfg);
        const QString name = QFileInfo(zip).fileName();
        status(QStringLiteral("Transfering zip file to server..."));
        // Declared outside the try block so that the handler can name the server; it stays empty
        // when ServerInfoStr itself throws.
        QString server;
        try {
            server = fNetTransfer->ServerInfoStr();
            // An archive a.zip is stored on the server as Zeb zips/a.zip.
            fNetTransfer->UploadFile(zip, kServerZipFolder + name, false);
        } catch (...) {
            QFile::remove(zip);
            EUser e(QStringLiteral("The ZIP transfer has failed on server  : \n%1").arg(server));
            e.SetInnerException(std::current_exception());
            throw e;
        }
        // The local archive has served its purpose once the upload returns; the handler above
        // removes it when the upload throws.
        QFile::remove(zip);
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        // The server text and the file name are captured by value, so the queued call does not
        // depend on this method's local variables.
        MainFrame()->GuiQueueAddCall([this, weak, server, name] {
            if (!weak.lock())
                return;
            MainFrame()->ShowInfo(QStringLiteral("A zip backup was successfully transfered on server : \n") + server
                                      + QStringLiteral("\nFile name: ") + name,
                                  nullptr);
            status(QString());
            waitEnd();
        }, true, nullptr);
    } catch (const std::exception& e) {
        waitEndEx(e, nullptr);
    }
}
