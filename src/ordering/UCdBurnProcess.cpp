/*
 * Burns the selected pictures of an order to one or more discs from a worker thread, while the
 * operator follows and steers the job from the main thread. The worker loops disc by disc: it
 * waits for a usable disc, copies the pictures to a temporary folder on the first pass, then
 * burns, until the burner's list is empty or a stop is asked. Whatever touches the view or opens a
 * question is queued to the main thread through onMain. Answers and stop requests come back
 * through the shared fState, which the worker polls.
 */
#include "UCdBurnProcess.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UConfig.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UPrintOrder.h"
#include "UFileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <mutex>

QString CdBurnerLangText(const char16_t* english)
{
    return TLangText::Named(QString::fromUtf16(english)).Text();
}

namespace {

// The worker's polling step: while it waits for a disc or an answer, it looks again about ten
// times a second.
void waitAMoment()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A name that is safe as a single file name at the root of the disc (the
// picture's name comes from the medium or the phone).
QString safeName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("picture") : TFileName::SafeFileNamePart(name);
}

} // namespace

// Minutes are not split into hours: 125 gives "02:05" and 6000 gives "100:00".
QString TCdBurnerDisplay::minutesSeconds(int seconds)
{
    return QString::asprintf("%.2d:%.2d", seconds / 60, seconds % 60);
}

// Merges a partial update into what is displayed. An empty text or a negative number keeps the old
// value, while a progress value of 0 does reset the bar. A maximum of 0 keeps the old maximum, so
// a caller can move the bar without knowing its range. A text of one space is not empty, and so
// blanks the line.
void TCdBurnerDisplay::apply(const QString& Texte, const QString& Media, int RemainingTime, int elapsedTime,
                             int NbMedia, int PrgBarValue, int PrgBarMax)
{
    if (!Texte.isEmpty())
        text = Texte;
    if (!Media.isEmpty())
        media = Media;
    if (RemainingTime >= 0)
        timeLeft = minutesSeconds(RemainingTime);
    if (elapsedTime >= 0)
        timeElapsed = minutesSeconds(elapsedTime);
    if (NbMedia >= 0)
        nbMedia = QString::number(NbMedia);
    if (PrgBarValue >= 0)
        progressValue = PrgBarValue;
    if (PrgBarMax > 0)
        progressMax = PrgBarMax;
}

TCdBurnProcess::TCdBurnProcess(IMainFrame* main, ICDburnerRef burner, ICdBurnerView* view)
    : fMain(main)
    , fOrder(main->GetOrder())
    , fCdb(std::move(burner))
    , fView(view)
    , fContext(std::make_unique<QObject>())
    , fState(std::make_shared<TState>())
{
    fState->cdb = fCdb;
    fCdb->SetUpdateInterface([this](const QString& t, const QString& m, int r, int e, int n, int v, int x) {
        UpdateInterface(t, m, r, e, n, v, x);
    });
    fCdb->SetUpdate([this](ICDburner*, const TProgressData& progress) { update(progress); });
}

// The order matters: the stop comes first so that the join does not wait for the operator, and the
// callbacks, which capture this, are removed only once the worker can no longer be inside them.
// The burner is shared and may outlive this object.
TCdBurnProcess::~TCdBurnProcess()
{
    Stop();
    if (fThread.joinable())
        fThread.join();
    fCdb->SetUpdate(nullptr);
    fCdb->SetUpdateInterface(nullptr);
}

void TCdBurnProcess::Start()
{
    // A finished thread stays joinable until the destructor joins it, so an object runs one job at
    // most.
    if (fThread.joinable())
        return;
    // Set before the thread exists; set after, it could overwrite the false of a job that ended at
    // once.
    fRunning = true;
    fThread = std::thread([this] {
        try {
            BurnProcess();
        } catch (const std::exception& e) {
            // An exception leaving the thread function would terminate the program. BurnProcess
            // did not reach its own Close in this case, so the popup is closed here.
            LogError(QStringLiteral("TCdBurnProcess.BurnProcess"), e);
            Close();
        }
        fRunning = false;
    });
}

void TCdBurnProcess::Stop()
{
    fState->stop();
}

void TCdBurnProcess::ButtonCdBurnerCancelClick()
{
    if (fState->stopAsked)
        return;
    // The answer captures the shared state and not this, so it stays valid if this object is
    // destroyed while the question is open.
    fMain->ConfirmYesNo(CdBurnerLangText(u"Do you really want to cancel burning ?"), [state = fState] { state->stop(); },
                        [] { });
}

QString TCdBurnProcess::ActionName(TWriteAction action)
{
    // Indexed by the value of TWriteAction: both lists must keep the same order and length.
    static const char16_t* const names[] = { u"validating media", u"formatting media", u"initializing hardware",
                                             u"calibrating power", u"writing data",     u"finalization",
                                             u"Completed",         u"verifying data" };
    const int i = int(action);
    return i >= 0 && i < 8 ? CdBurnerLangText(names[i]) : QStringLiteral("??");
}

// Queues the call to the thread fContext lives in and returns at once. Calls still pending when
// fContext is destroyed are dropped by Qt.
void TCdBurnProcess::onMain(std::function<void()> call)
{
    QMetaObject::invokeMethod(fContext.get(), std::move(call), Qt::QueuedConnection);
}

void TCdBurnProcess::UpdateInterface(const QString& Texte, const QString& Media, int RemainingTime, int elapsedTime,
                                     int NbMedia, int PrgBarValue, int PrgBarMax)
{
    // The texts are captured by value, since the caller's strings may be gone when the call runs.
    onMain([=, view = fView] { view->UpdateInterface(Texte, Media, RemainingTime, elapsedTime, NbMedia, PrgBarValue, PrgBarMax); });
}

void TCdBurnProcess::SetButtonStartVisible(bool visible)
{
    onMain([=, view = fView] { view->SetButtonStartVisible(visible); });
}

void TCdBurnProcess::Close()
{
    onMain([view = fView] { view->Close(); });
}

void TCdBurnProcess::update(const TProgressData& progress)
{
    QString texte = progress.ftasktype == TaskType::imageCreation
        ? CdBurnerLangText(u"Please wait \r\nImage creation is in progress...")
        : CdBurnerLangText(u"Please wait \r\nBurn process is in progress...") + QStringLiteral(" ")
            + ActionName(progress.fwriteAction);
    // The bar counts seconds: 90 elapsed of 300 in total shows as 90 out of 300. An image creation
    // report carries no times, so it gives value 0 and leaves the maximum alone.
    UpdateInterface(texte, QString(), progress.fremainingTime, progress.felapsedTime, -1, progress.felapsedTime,
                    progress.ftotalTime);
    if (fState->stopAsked)
        fCdb->CancelWrite();
}

// Opens a question on the main thread and blocks the worker until it is answered or a stop is
// asked. errorBox is 1 while waiting, 2 for yes, 3 for no and 0 when idle. It must not be called
// on the main thread, which would then never run the queued question.
bool TCdBurnProcess::waitAnswer(std::function<void(IMainFrame*, std::shared_ptr<TState>)> open)
{
    // Set before the question is queued, or a quick answer would be overwritten and the wait would
    // go on.
    fState->errorBox = 1;
    onMain([main = fMain, state = fState, open = std::move(open)] { open(main, state); });
    while (fState->errorBox == 1 && !fState->stopAsked)
        waitAMoment();
    const bool yes = fState->errorBox == 2 && !fState->stopAsked;
    fState->errorBox = 0;
    return yes;
}

bool TCdBurnProcess::AskRetry(const QString& message)
{
    const QString text = CdBurnerLangText(u"An error occured during burn process") + QStringLiteral("\r\n") + message;
    const bool retry = waitAnswer([text](IMainFrame* main, std::shared_ptr<TState> state) {
        main->MessageDlgCusto(QStringLiteral("msgbox_error"), CdBurnerLangText(u"Error !"), text, CdBurnerLangText(u"Retry"),
                              [state] { state->errorBox = 2; }, CdBurnerLangText(u"Cancel"), [state] { state->errorBox = 3; },
                              true, nullptr);
    });
    // Anything but Retry stops the whole job, so callers only have to leave their loop.
    if (!retry)
        fState->stop();
    return retry;
}

bool TCdBurnProcess::AskOverwrite()
{
    return waitAnswer([](IMainFrame* main, std::shared_ptr<TState> state) {
        main->ConfirmYesNo(CdBurnerLangText(u"This disc already holds files.\r\nErase it and write the pictures of the order?"),
                           [state] { state->errorBox = 2; }, [state] { state->errorBox = 3; });
    });
}

bool TCdBurnProcess::CopyPictures(QTemporaryDir& folder)
{
    const auto& groups = fOrder->ImagesSelectionneesTirage();
    const int count = groups.Count();
    UpdateInterface(CdBurnerLangText(u"Please wait \r\nImage creation is in progress..."), QString(), -1, -1, -1, 0, count);
    QStringList used;
    for (int i = 0; i < count; ++i) {
        if (fState->stopAsked)
            return false;
        TOrderImageBase* image = groups[i]->Image();
        if (!image)
            continue;
        const QString label = safeName(image->ImageLabel());
        const QString id = image->ImageID();
        // A dot counts as the start of an extension only after the last separator: "a.b/c" has
        // none.
        const qsizetype sep = std::max(id.lastIndexOf(u'/'), id.lastIndexOf(u'\\'));
        const qsizetype dot = id.lastIndexOf(u'.');
        const QString ext = dot > sep ? safeName(id.mid(dot)) : QString();
        QString name = label + ext;
        // Names are compared without case, so that copies cannot collide where case is ignored.
        // Three pictures labelled Photo with extension .jpg become Photo.jpg, Photo(1).jpg and
        // Photo(2).jpg.
        for (int n = 1; used.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1(%2)%3").arg(label).arg(n).arg(ext);
        UpdateInterface(QString(), QString(), -1, -1, -1, i + 1, 0);
        const QString copy = folder.filePath(name);
        image->CopyToFile(copy);
        const QFileInfo info(copy);
        if (!info.isFile())
            throw Exception(QStringLiteral("TCtrlPopupCDBurner: the picture %1 could not be copied").arg(id));
        auto media = std::make_shared<TMediaFile>(copy, name, info.size());
        if (!fCdb->MediaAlreadyAdd(media))
            fCdb->MediaAdd(media);
        used << name;
    }
    return true;
}

void TCdBurnProcess::BurnProcess()
{
    // The copies live in a folder of their own under the temporary folder,
    // deleted with it whatever the end of the job.
    TConfigInfo* config = fMain->Config();
    const QString temp = config ? config->CalcTempPath() : QDir::tempPath();
    QDir().mkpath(temp);
    // Declared outside the loop because the burner's files point to these copies, which must last
    // until the final disc is written.
    QTemporaryDir folder(QDir(temp).filePath(QStringLiteral("cdburn-XXXXXX")));
    if (!folder.isValid())
        throw Exception(QStringLiteral("TCtrlPopupCDBurner: cannot create a folder in ") + temp);
    bool copied = false;
    for (;;) {
        SetButtonStartVisible(true);
        fburnWaitingMedia = true;
        // The single space clears the previous disc's description; an empty text would leave it
        // shown.
        UpdateInterface(CdBurnerLangText(u"Please insert a new CD/DVD.\r\nClick on \"Start burn\" when CD/DVD is ready"),
                        QStringLiteral(" "), 0, 0, 0, 0, 0);
        // A disc the operator refused to write over is not asked about again
        // while it stays in the drive (a drive that cannot eject it, or a
        // disc pushed back in): only once the drive is seen without it.
        bool refusedInDrive = false;
        while (fburnWaitingMedia && !fState->stopAsked) {
            try {
                if (fCdb->DetectMedia()) {
                    UpdateInterface(QString(), fCdb->GetmediaLabel(), -1, -1, -1, -1, 0);
                    fburnWaitingMedia = false;
                } else if (fCdb->OverwriteToConfirm() && !refusedInDrive) {
                    // A rewritable disc with somebody's files: the operator
                    // decides; a refused disc comes out for another one.
                    if (AskOverwrite()) {
                        // Nothing more to do here: the next turn calls DetectMedia again, which
                        // may now take the disc.
                        fCdb->ConfirmOverwrite(true);
                    } else if (!fState->stopAsked) {
                        refusedInDrive = true;
                        if (TDrive* drive = fCdb->GetActiveDrive())
                            drive->EjectMedia();
                        UpdateInterface(
                            CdBurnerLangText(u"Please insert a new CD/DVD.\r\nClick on \"Start burn\" when CD/DVD is ready"),
                            QStringLiteral(" "), 0, 0, 0, 0, 0);
                    }
                } else {
                    if (!fCdb->OverwriteToConfirm())
                        refusedInDrive = false;
                    waitAMoment();
                }
            } catch (const std::exception& e) {
                // The break leaves only the waiting loop; the stopAsked test after it ends the
                // job.
                if (!AskRetry(ExceptionMessage(e)))
                    break;
            }
        }
        fburnWaitingMedia = false;
        if (fState->stopAsked)
            break;
        SetButtonStartVisible(false);
        // Copied once per job: later discs and retries work from what is left in the burner's
        // list.
        if (!copied) {
            if (!CopyPictures(folder))
                break;
            copied = true;
            if (fCdb->MediaList().empty())
                break;
        }
        try {
            if (fCdb->Burn() == BurnRes::CanceledByUser)
                LogDebug(QStringLiteral("TCtrlPopupCDBurner: the write was cancelled"));
        } catch (const std::exception& e) {
            // The files stay in the burner's list: Retry writes them on a new disc.
            LogError(QStringLiteral("TCtrlPopupCDBurner: ") + CdBurnerLangText(u"An error occured during burn process"), e);
            if (!AskRetry(ExceptionMessage(e)))
                break;
        }
        SetButtonStartVisible(true);
        // Files that did not fit are still listed, so another pass asks for the next disc.
        if (fCdb->MediaList().empty() || fState->stopAsked)
            break;
    }
    Close();
}
