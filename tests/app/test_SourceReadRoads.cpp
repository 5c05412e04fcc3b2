// The print selection of the running kiosk while the demonstration photos are
// still being read: the customer switches the language (the screen is built
// again), leaves the selection and comes back to it, or starts again from
// home. Whatever the screen
// went through, its list ends with every photo of the set, and the read ends
// without an error.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "ULanguages.h"
#include "UCtrlSelectImagePrint.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"

#include <QDirIterator>
#include <QLocale>
#include <QPointer>

#include <unistd.h>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

// The photos a list holds, in all its folders.
int photosListed(const TQzguiVarSizeFolderBase& folder)
{
    int n = 0;
    for (int i = 0; i < folder.GetCount(); ++i) {
        IQzguiVarSizeItemBase item = folder.GetItem(i);
        if (auto* sub = dynamic_cast<const TQzguiVarSizeFolderBase*>(item.get()))
            n += photosListed(*sub);
        else if (auto* img = dynamic_cast<const TQzguiVarSizeImgBase*>(item.get()); img && img->Image())
            ++n;
    }
    return n;
}

// Prints from home, on the demonstration photos, up to their selection, its
// advice closed.
void printSelectionOpen(SendNavi& w)
{
    ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    ASSERT_TRUE(waitFor([&] {
        if (QPushButton* ok = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"))
            QTest::mouseClick(ok, Qt::LeftButton);
        return w.Popups().Count() == 0 && bookroad::settled(w);
    })) << shown(w);
}

// What the customer does while the photos are read.
struct DuringRead {
    const char* name;
    void (*act)(SendNavi& w);
};

class SourceReadRoadTest : public bookroad::DemoShopTest, public ::testing::WithParamInterface<DuringRead> {
protected:
    // The texts and number formats of the process go back to English for
    // the tests that follow in it.
    void TearDown() override
    {
        TLangSwitch::Restore({});
        QLocale::setDefault(fLocaleBefore);
        bookroad::DemoShopTest::TearDown();
    }

    // The print selection opened on the demonstration photos, their read
    // held by the source's queue until the test lets it go.
    void printSelectionOpenReadsHeld(SendNavi& w, TThreadTaskQueue* reads)
    {
        reads->SetQueuePaused(true);
        ASSERT_NO_FATAL_FAILURE(printSelectionOpen(w));
    }

    // The selection on screen ends with every photo listed, and the read of
    // a repository ends without an error. `context` goes with a failure.
    void everyPhotoListed(SendNavi& w, TWorkflowDataSource* src, int photos, int timeoutMs, const std::string& context)
    {
        auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
        int listed = 0;
        const bool all = waitFor([&] {
            listed = list && list->RootFolder() ? photosListed(*list->RootFolder()) : 0;
            return listed == photos && !src->ImagesLoading() && !list->isFeedInProgress();
        }, timeoutMs);
        EXPECT_TRUE(all) << listed << " of the " << photos << " photos listed" << context << "; " << shown(w);
        // And the customer sees them: the list draws photos, not its "No
        // image found".
        int drawn = 0;
        EXPECT_TRUE(waitFor([&] { return list && (drawn = bookroad::picturesDrawn(list)) > 0; }, timeoutMs))
            << "no photo drawn" << context << "; " << shown(w);
        for (const QString& line : fLog.Text().split(QLatin1Char('\n')))
            if ((line.contains(QStringLiteral("ERROR")) || line.contains(QStringLiteral("FATAL")))
                && line.contains(QStringLiteral("TDataSourceImgRepository")))
                ADD_FAILURE() << "logged: " << line.toStdString();
    }

    const QLocale fLocaleBefore;
};

TEST_P(SourceReadRoadTest, ThePrintSelectionListsEveryPhotoOnceTheReadIsOver)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    // The source's queue holds the read of the photos until the customer has
    // acted: the screen changes while the read is still to come, whatever
    // the machine's load.
    TThreadTaskQueue* reads = src->repositoryTaskQueue();
    ASSERT_NO_FATAL_FAILURE(printSelectionOpenReadsHeld(w, reads));

    ASSERT_NO_FATAL_FAILURE(GetParam().act(w));
    ASSERT_EQ(bookroad::tab(w), S::TCtrlSelectImagePrint.TabName());
    reads->SetQueuePaused(false);

    ASSERT_NO_FATAL_FAILURE(everyPhotoListed(w, src.get(), fDemoFiles, 60000, {}));
    w.grab().save(QStringLiteral("/tmp/shots/app_source_read_%1.png").arg(QLatin1String(GetParam().name)));
}

// The same, with the customer acting while the read is under way: the
// read the screen change stops is a cancellation, not an error, and the
// list the screen gets back is fed to the end. The set is made ten times as
// large (the same photos under more names) so that the read lasts longer
// than the customer's act takes to begin.
TEST_P(SourceReadRoadTest, ThePrintSelectionListsEveryPhotoWhenTheScreenChangesDuringTheRead)
{
    const QDir demo(fCfg->CalcDemoImagePath());
    QStringList originals;
    QDirIterator it(demo.path(), { QStringLiteral("*.jpg") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        originals << it.next();
    ASSERT_EQ(originals.size(), fDemoFiles);
    for (int copy = 1; copy < 10; ++copy) {
        const QString folder = demo.filePath(QStringLiteral("More %1").arg(copy));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < originals.size(); ++i) {
            const QString name = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
            ASSERT_EQ(::link(QFile::encodeName(originals[i]).constData(), QFile::encodeName(name).constData()), 0)
                << name.toStdString();
        }
    }
    const int photos = fDemoFiles * 10;

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    TThreadTaskQueue* reads = src->repositoryTaskQueue();
    ASSERT_NO_FATAL_FAILURE(printSelectionOpenReadsHeld(w, reads));

    // The read starts; the customer acts once the first photos are listed.
    auto* before = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
    ASSERT_NE(before, nullptr);
    QPointer<TQzguiVarSizeListViewPrintImgSel> first = before->List();
    reads->SetQueuePaused(false);
    int listedBefore = 0;
    ASSERT_TRUE(waitFor([&] {
        listedBefore = first && first->RootFolder() ? photosListed(*first->RootFolder()) : 0;
        return listedBefore > 0;
    }, 60000)) << shown(w);
    ASSERT_TRUE(src->ImagesLoading()) << "the read was over before the customer acted";
    ASSERT_NO_FATAL_FAILURE(GetParam().act(w));
    ASSERT_EQ(bookroad::tab(w), S::TCtrlSelectImagePrint.TabName());

    ASSERT_NO_FATAL_FAILURE(everyPhotoListed(w, src.get(), photos, 120000,
                                             " (" + std::to_string(listedBefore) + " when the customer acted)"));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SourceReadRoadTest,
    ::testing::Values(
        // The language chosen as a customer chooses it: the screen is built
        // again in the new language.
        DuringRead { "LanguageSwitched",
                     [](SendNavi& w) { ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de"))); } },
        // The previous step, then the selection again from the breadcrumb.
        DuringRead { "SelectionLeftAndOpenedAgain",
                     [](SendNavi& w) {
                         QAction* back = w.ActionPreviousStep();
                         ASSERT_TRUE(back->isEnabled());
                         back->trigger();
                         ASSERT_TRUE(waitFor([&] {
                             return bookroad::tab(w) != S::TCtrlSelectImagePrint.TabName() && bookroad::settled(w);
                         })) << shown(w);
                         ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlSelectImagePrint));
                     } },
        // Home, the order given up, and the prints chosen again: the next
        // customer's photos are read afresh, and the read the kiosk drops
        // ends quietly.
        DuringRead { "StartedAgainFromHome",
                     [](SendNavi& w) {
                         w.Action(QStringLiteral("ActionStartAgain"))->trigger();
                         ASSERT_TRUE(waitFor([&] {
                             // "Abandon", then "Yes" to the question that follows.
                             for (const char* name : { "ButtonPopupBackHomeAbandon", "ButtonMsgBox1" })
                                 if (QPushButton* b = MainNaviTest::visibleButton(&w, name))
                                     QTest::mouseClick(b, Qt::LeftButton);
                             return bookroad::tab(w) == S::TCtrlTileChoiceHomeProducts.TabName()
                                 && w.Popups().Count() == 0 && bookroad::settled(w);
                         })) << shown(w);
                         w.GetOrder()->SetAcceptedCgv(true);
                         ASSERT_NO_FATAL_FAILURE(printSelectionOpen(w));
                     } }),
    [](const ::testing::TestParamInfo<DuringRead>& info) { return std::string(info.param.name); });

} // namespace
