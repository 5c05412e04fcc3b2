/*
 * Gives screen controllers their components from the main window, a counted wait state and checks
 * of entered text. A published field adds itself to its owner's list when constructed, and
 * initFromMain later looks each one up by name and binds it. Waits nest: the first waitStart shows
 * the wait, the matching last end hides it, and each start holds a reference to the controller
 * meanwhile. Status texts and the ends of waits may come from another thread and are then passed
 * to the main thread.
 */
#include "UCtrlCommonBase.h"

#include "UDebug.h"

#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

QString KioskClassName(const std::type_info& type)
{
    return TypeDisplayName(type);
}

void KioskSetStyleLookup(QWidget* w, const QString& lookup)
{
    if (!w || w->property("styleLookup").toString() == lookup)
        return;
    // The style sheet evaluates property selectors when a widget is polished, so a new value shows
    // only after the unpolish and polish below.
    w->setProperty("styleLookup", lookup);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

TPublishedField::TPublishedField(TCtrlCommonBase* owner, const char* name)
    : fName(name)
{
    // The owner keeps the bare address: the field must neither move nor die before initFromMain
    // has walked the list.
    owner->fPublished.push_back(this);
}

void TPublishedField::unbound() const
{
    throw Exception(QStringLiteral("TCtrlCommonBase: component %1 is not bound (build controllers with Create)")
                        .arg(QString::fromLatin1(fName)));
}

TCtrlCommonBase::TCtrlCommonBase(IMainFrame* main, QObject* parent)
    : TCtrlScreenBase(main, parent)
{
}

TCtrlCommonBase::~TCtrlCommonBase()
{
    // The name is set by initFromMain, so a controller that never got there logs no stop. The
    // stored name is needed here, as typeid in this destructor would give the base class.
    if (!fClassName.isEmpty())
        LogInfoFmt(QStringLiteral("Step stopping : %s %s"), { fClassName, AppMemoryUsageStr() });
}

QString TCtrlCommonBase::ClassName() const
{
    return fClassName.isEmpty() ? KioskClassName(typeid(*this)) : fClassName;
}

QString TCtrlCommonBase::AppMemoryUsageStr() const
{
    return fMain ? fMain->AppMemoryUsageStr() : QString();
}

void TCtrlCommonBase::initFromMain(IMainFrame* main)
{
    fClassName = KioskClassName(typeid(*this));
    LogInfoFmt(QStringLiteral("Step starting : %s %s"), { fClassName, AppMemoryUsageStr() });
    // The first failure raises and leaves the later fields unbound. A null main raises only when
    // there is a field to bind.
    for (TPublishedField* field : fPublished) {
        const QString name = QString::fromLatin1(field->Name());
        QVariant val;
        if (!main || !main->GetFieldValueByName(name, val))
            throw Exception(QStringLiteral("TCtrlCommonBase.initFromMain / property ") + name + QStringLiteral(" of ")
                            + fClassName + QStringLiteral(" not found in main frame"));
        QObject* obj = val.value<QObject*>();
        if (!obj)
            throw Exception(QStringLiteral("TCtrlCommonBase.initFromMain / property ") + name + QStringLiteral(" of ")
                            + fClassName + QStringLiteral(" found in main frame but empty"));
        if (!field->Bind(obj))
            throw Exception(QStringLiteral("TCtrlCommonBase.initFromMain / property ") + name + QStringLiteral(" of ")
                            + fClassName + QStringLiteral(" found in main frame with another type (")
                            + QString::fromLatin1(obj->metaObject()->className()) + QLatin1Char(')'));
    }
}

void TCtrlCommonBase::OnOpen(IMainFrame* main)
{
    if (fMain)
        fMain->MemCheckAll(ClassName() + QStringLiteral(".OnOpen"));
}

void TCtrlCommonBase::OnClose()
{
    if (fMain)
        fMain->MemCheckAll(ClassName() + QStringLiteral(".OnClose"));
}

void TCtrlCommonBase::status(const QString& text)
{
    if (isMainThread()) {
        statusShow(text);
        return;
    }
    TThreadTaskQueueWithoutThread::CheckCancel();
    // The lambda refers to the caller's text, so it must have run before this call returns.
    TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { statusShow(text); });
}

void TCtrlCommonBase::waitStart()
{
    mainThreadCheck();
    // Shown before the count goes up: if waitShow raises, no wait is recorded and no waitEnd is
    // owed.
    if (fWaitLck == 0)
        waitShow();
    ++fWaitLck;
    fWaitRefs.push_back(shared_from_this());
}

void TCtrlCommonBase::waitEndMain()
{
    // The reference of the matching waitStart goes last, after waitHide,
    // also when waitHide raises; it may be the controller's last one.
    std::shared_ptr<TCtrlCommonBase> self;
    if (!fWaitRefs.empty()) {
        self = std::move(fWaitRefs.back());
        fWaitRefs.pop_back();
    }
    // A surplus end is ignored. After two starts, the first end takes the count from 2 to 1 and
    // the wait stays; the second hides it.
    if (fWaitLck <= 0)
        return;
    --fWaitLck;
    if (fWaitLck == 0)
        waitHide();
}

void TCtrlCommonBase::waitEnd()
{
    if (isMainThread())
        waitEndMain();
    else
        TThreadTaskQueueWithoutThread::MainThreadSynchro([this] { waitEndMain(); });
}

void TCtrlCommonBase::waitEndError(const QString& text, QWidget* ctrlToFocus)
{
    auto run = [&] {
        // waitEndMain may drop the last reference to this controller, which the lines after it
        // still use.
        auto keep = shared_from_this();
        waitEndMain();
        if (ctrlToFocus)
            ctrlToFocus->setFocus();
        if (!text.isEmpty() && fMain)
            fMain->ShowError(text, nullptr);
        status(QString());
    };
    if (isMainThread())
        run();
    else
        TThreadTaskQueueWithoutThread::MainThreadSynchro(run);
}

// Runs like waitEndError, but a failing setFocus is swallowed so that it cannot replace the error
// to be shown.
void TCtrlCommonBase::waitEndEx(const std::exception& ex, QWidget* ctrlToFocus)
{
    auto run = [&] {
        auto keep = shared_from_this();
        waitEndMain();
        if (ctrlToFocus) {
            try {
                ctrlToFocus->setFocus();
            } catch (...) {
                // The error is shown all the same.
            }
        }
        if (fMain)
            fMain->ShowEx(ex, nullptr);
        status(QString());
    };
    if (isMainThread())
        run();
    else
        TThreadTaskQueueWithoutThread::MainThreadSynchro(run);
}

// Lengths count the untrimmed text, and a maxLen of 0 or less sets no upper limit.
bool TCtrlCommonBase::fieldValueValid(const QString& text, int maxLen, int minLen, const QString& format)
{
    if (text.size() < minLen)
        return false;
    if (maxLen > 0 && text.size() > maxLen)
        return false;
    if (format.isEmpty())
        return true;
    if (format == QLatin1String("date")) {
        const QString t = text.trimmed();
        return QLocale().toDate(t, QLocale::ShortFormat).isValid() || QDate::fromString(t, Qt::ISODate).isValid();
    }
    // The pattern may match anywhere unless it is anchored: "[0-9]{4}" accepts "ab12345". An
    // invalid pattern refuses every text.
    const QRegularExpression re(format, QRegularExpression::CaseInsensitiveOption);
    return re.isValid() && re.match(text).hasMatch();
}

bool TCtrlCommonBase::fieldCheck(QWidget* label, QLineEdit* edit, int maxLen, int minLen, const QString& format,
                                 bool setFocus)
{
    const bool ok = edit && fieldValueValid(edit->text(), maxLen, minLen, format);
    KioskSetStyleLookup(label, ok ? QStringLiteral("lblFieldStyle") : QStringLiteral("lblFieldRequiredStyle"));
    KioskSetStyleLookup(edit, ok ? QStringLiteral("editFieldStyle") : QStringLiteral("editFieldRequiredStyle"));
    if (!ok) {
        // Only the first failing field of a round takes the focus: if the second and third fail,
        // the second gets it. The flag is only cleared here, so it must be true again before the
        // next round.
        if (fFieldCheckOk && setFocus && edit)
            edit->setFocus();
        fFieldCheckOk = false;
    }
    return ok;
}
