/*
 * Connects the generic language loader to the running application. Lab calls go through labFrame,
 * which picks the frame that fits the calling thread, and the lab's objects are copied into the
 * loader's own plain types. The two methods that touch the screen, LanguageSet and ApplySwitch, go
 * through onMainThread, so the load itself may run on a worker.
 */
#include "UMainLangLoadHost.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UConfig.h"
#include "ULanguages.h"
#include "UMainObservers.h"
#include "UNetTransfer.h"
#include "UThreadTaskWebSvcQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QThread>

TMainLangLoadHost::TMainLangLoadHost(IMainFrame* main, std::function<void(const QString&, bool)> languageSet,
                                     std::function<void()> retranslate)
    : fMain(main)
    , fLanguageSet(std::move(languageSet))
    , fRetranslate(std::move(retranslate))
{
}

IMainFrame* TMainLangLoadHost::labFrame() const
{
    if (TThreadTaskWebSvcQueue* queue = TThreadTaskWebSvcQueue::Current())
        return queue;
    return fMain;
}

void TMainLangLoadHost::onMainThread(const std::function<void()>& proc)
{
    // On the main thread proc runs directly. Elsewhere MainThreadSynchro must finish it before
    // returning, because the lambdas passed in capture the caller's locals by reference.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        proc();
    else
        TThreadTaskQueue::MainThreadSynchro(proc);
}

QString TMainLangLoadHost::CacheFolder()
{
    TConfigInfo* cfg = fMain->Config();
    const QString folder = cfg ? cfg->CalcCachePath() : QDir::tempPath();
    QDir().mkpath(folder);
    // Callers get a folder that ends in a slash, so a file name can be appended directly: "/tmp"
    // becomes "/tmp/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool TMainLangLoadHost::IsOnline()
{
    return fMain->IsOnline();
}

std::vector<TLangChoice> TMainLangLoadHost::GetLangChoices()
{
    IMainFrame* lab = labFrame();
    std::vector<TLangChoice> out;
    // Null entries and choices without an ISO code are dropped, as the code is what a dictionary
    // is requested by.
    for (const auto& c : lab->GetWebSvcLum()->GetLangChoices(lab->GetWebSvcAsker(), TLangTools::KindApp))
        if (c && !c->IsoCode().isEmpty())
            out.push_back({ c->DisplayName(), c->IsoCode() });
    return out;
}

std::unique_ptr<TLangDico> TMainLangLoadHost::GetLangDico(int appId, const QString& iso,
                                                          const std::optional<QDateTime>& since)
{
    IMainFrame* lab = labFrame();
    std::optional<TXSDateTime> stamp;
    if (since)
        stamp = TXSDateTime(*since);
    auto d = lab->GetWebSvcLum()->GetLangDico(lab->GetWebSvcAsker(), appId, iso, stamp);
    if (!d)
        return nullptr;
    auto out = std::make_unique<TLangDico>();
    out->IsoCode = d->IsoCode();
    // Without a date from the lab, LastUpdate keeps its default value.
    if (d->LastUpdate())
        out->LastUpdate = d->LastUpdate()->AsDateTime();
    for (const auto& t : d->Translations())
        if (t)
            out->Translations.push_back({ t->InitialString(), t->TranslatedString() });
    return out;
}

bool TMainLangLoadHost::IsNetError(const std::exception& e)
{
    return TNetTransfer::isNetError(e);
}

void TMainLangLoadHost::LanguageSet(const QString& iso, bool save)
{
    onMainThread([&] {
        if (fLanguageSet)
            fLanguageSet(iso, save);
    });
}

void TMainLangLoadHost::ApplySwitch(const QString& isoCode)
{
    onMainThread([&] {
        // Texts rebuilt by the switch and after it (prices, dates, counts)
        // take the language's separators and names.
        QLocale::setDefault(TLangTools::LocaleOf(isoCode));
        TLangTools::QtTextsUse(isoCode);
        TLangSwitch::Apply(fRetranslate);
        // The event comes last, so its observers already find the new locale and texts in force.
        fMain->EventObservedRaise(moe_language, nullptr);
    });
}
