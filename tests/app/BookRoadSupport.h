#pragma once
// Helpers of the roads that build a photo book or a calendar in the running
// kiosk: the demonstration set where the kiosk looks for it, the choice
// screens walked by their first tile, and the product given every
// demonstration photo.
#include "LabSim.h"
#include "LogCapture.h"
#include "MainForm.h"
#include "SendRoadSupport.h"
#include "TestSupport.h"
#include "UAlbumProduct.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UPrintOrder.h"
#include "UQzguiButton.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace bookroad {

inline QString tab(TMainNavi& w)
{
    return w.TabControlMain()->currentWidget()->objectName();
}

inline bool settled(TMainNavi& w)
{
    return !w.GuiTaskQueue()->hasTasks();
}

inline bool waitTab(TMainNavi& w, const TWorkflowStepClass& step, int ms = 30000)
{
    return testsupport::waitFor([&] { return tab(w) == step.TabName() && settled(w); }, ms);
}

// Copies the demonstration set the build drew to where the kiosk looks for
// it; the number of pictures copied.
inline int demoSetCopy(TConfig& cfg)
{
    const QString from = QStringLiteral(KIOSK_DEMO_SET_DIR);
    const QString to = cfg.CalcDemoImagePath();
    int files = 0;
    QDirIterator it(from, { QStringLiteral("*.jpg") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(file, target)) << target.toStdString();
        ++files;
    }
    EXPECT_GT(files, 0) << "no demonstration set in " << from.toStdString();
    return files;
}

// The first visible tile of the current step, in reading order.
inline TTileButton* firstTile(TMainNavi& w)
{
    QWidget* page = w.TabControlMain()->currentWidget();
    std::vector<TTileButton*> shown;
    for (TTileButton* b : page->findChildren<TTileButton*>())
        if (b->isVisible())
            shown.push_back(b);
    if (shown.empty())
        return nullptr;
    return *std::min_element(shown.begin(), shown.end(), [page](TTileButton* a, TTileButton* b) {
        const QPoint pa = a->mapTo(page, QPoint());
        const QPoint pb = b->mapTo(page, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
}

// Waits until the window has left the step and settled. The next step may
// open its one-time advice, which holds the window's tasks until the
// customer closes it: it is closed.
inline void movedOn(TMainNavi& w, const TWorkflowStepClass& step)
{
    QPushButton* advice = nullptr;
    auto adviceShown = [&] {
        advice = nullptr;
        for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("ButtonPopupHelpInfoOk")))
            if (b->isVisible())
                advice = b;
        return advice != nullptr;
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return tab(w) != step.TabName() && (settled(w) || adviceShown()); }))
        << step.TabId.toStdString() << " moves on";
    if (adviceShown()) {
        QTest::mouseClick(advice, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&] { return settled(w); })) << "after the advice of " << tab(w).toStdString();
    }
}

// Waits for the step and touches its first tile, or the tile of that name;
// onStep, when given, looks at the step first.
inline void chooseFirst(TMainNavi& w, const TWorkflowStepClass& step, const char* name = nullptr,
                        const std::function<void()>& onStep = {})
{
    ASSERT_TRUE(waitTab(w, step)) << "on " << tab(w).toStdString() << ", waiting for " << step.TabName().toStdString();
    TTileButton* tile = nullptr;
    auto find = [&] {
        if (!name)
            return firstTile(w);
        auto* named = w.TabControlMain()->currentWidget()->findChild<TTileButton*>(QString::fromLatin1(name));
        return named && named->isVisible() ? named : nullptr;
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return (tile = find()) != nullptr; })) << step.TabId.toStdString();
    if (onStep)
        onStep();
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(movedOn(w, step));
}

// One step of a product's choices: the step, whether the kiosk may skip it
// (a single kind, a single frame count), and the tile to touch (the first
// one when none is named).
struct ChoiceStep {
    const TWorkflowStepClass* step;
    bool optional;
    const char* tile = nullptr;
};

// From the home screen: the family's tile, the demonstration photos as the
// source, then the first tile of each choice step.
inline void familyChoose(TMainNavi& w, THomeButton* TCtrlTileChoiceHomeProducts::*family,
                         const std::vector<ChoiceStep>& steps, const std::function<void()>& onStep = {})
{
    namespace S = WorkflowSteps;
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->*family, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return tab(w) != S::TCtrlTileChoiceHomeProducts.TabName() && settled(w); }));
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    if (tab(w) == S::TCtrlTileChoiceSourceMedia.TabName()) {
        auto* demo = w.findChild<QAbstractButton*>(QStringLiteral("ButtonSourceMediaDemoImages"));
        ASSERT_NE(demo, nullptr);
        ASSERT_TRUE(testsupport::waitFor([&] { return demo->isVisible(); }));
        QTest::mouseClick(demo, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return tab(w) != S::TCtrlTileChoiceSourceMedia.TabName() && settled(w); }))
            << "the demonstration set leads on";
    } else {
        src->setPhotoSourceChoice(psc_demo);
    }
    ASSERT_EQ(src->photoSourceChoice(), psc_demo);
    const ChoiceStep first = *steps.begin();
    if (tab(w) != first.step->TabName()) {
        // The step a tile led to may come before the first choice (or the
        // source was already known): the first choice is opened directly.
        bool later = false;
        for (const ChoiceStep& c : steps)
            later = later || tab(w) == c.step->TabName();
        if (!later)
            w.goWorkflowStep(first.step, false, true);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return settled(w); }));
    for (const ChoiceStep& c : steps) {
        if (c.optional && tab(w) != c.step->TabName())
            continue;
        ASSERT_NO_FATAL_FAILURE(chooseFirst(w, *c.step, c.tile, onStep));
    }
}

// Every demonstration photo given to the product as the customer's pick
// (the repository stays alive as long as the product shows its pictures).
inline void demoPhotosPick(TMainNavi& w, TProduct* product, int demoFiles)
{
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    ASSERT_TRUE(testsupport::waitFor([&] {
        int n = 0;
        for (const auto& rep : src->Repositories())
            n += rep->GetImageCount();
        return n == demoFiles;
    }, 30000));
    int idx = 0;
    IDataSourceImgRepositoryRef rep;
    while (TOrderImageBase* img = src->imageLoaded(idx, rep)) {
        product->ImgsAvailableList()->Add(img);
        product->AddArcResource(rep);
    }
    ASSERT_EQ(product->ImgsAvailableList()->GetCount(), demoFiles);
}

// A photo book: the first kind, size, theme and photos per page, with every
// demonstration photo picked. `product` is the book in the order; onStep
// looks at each choice step before its tile is touched.
inline void bookChoose(TMainNavi& w, int demoFiles, TAlbumProduct*& product, const std::function<void()>& onStep = {})
{
    namespace S = WorkflowSteps;
    product = nullptr;
    ASSERT_NO_FATAL_FAILURE(familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks,
                                         { { &S::TCtrlTileChoiceAlbumTypes, true },
                                           { &S::TCtrlProductSizeAlbum, false },
                                           { &S::TCtrlAlbumTheme, false },
                                           { &S::TCtrlAlbumFramesPerPage, true } },
                                         onStep));
    TAlbumProduct* chosen = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w)->currentAlbumProduct();
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(w.GetOrder()->AlbumsProducts().Count(), 1);
    ASSERT_NO_FATAL_FAILURE(demoPhotosPick(w, chosen, demoFiles));
    product = chosen;
}

// A card or a designer print (the family's tile): its first group, size and
// background chosen, on to its photo selection. `product` is the product in
// the order.
inline void cardChoose(TMainNavi& w, THomeButton* TCtrlTileChoiceHomeProducts::*family, TTemplateProduct*& product)
{
    namespace S = WorkflowSteps;
    product = nullptr;
    ASSERT_NO_FATAL_FAILURE(familyChoose(w, family,
                                         { { &S::TCtrlProductChoiceCardGroups, true },
                                           { &S::TCtrlProductSizeCard, false },
                                           { &S::TCtrlCardBackground, false } }));
    TTemplateProduct* chosen = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->currentCardProduct();
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1);
    ASSERT_TRUE(waitTab(w, S::TCtrlSelectImageCommon)) << tab(w).toStdString();
    product = chosen;
}

// A monthly calendar of the first size, with every demonstration photo
// picked. `product` is the calendar in the order.
inline void calendarChoose(TMainNavi& w, int demoFiles, TTemplateProduct*& product)
{
    namespace S = WorkflowSteps;
    product = nullptr;
    ASSERT_NO_FATAL_FAILURE(familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars,
                                         { { &S::TCtrlTileChoiceCalendarTypes, true, "ButtonCalendarTypesMonth" },
                                           { &S::TCtrlProductSizeCalendar, false } }));
    TTemplateProduct* chosen =
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(&w)->currentCalendarProduct();
    ASSERT_NE(chosen, nullptr);
    ASSERT_NO_FATAL_FAILURE(demoPhotosPick(w, chosen, demoFiles));
    product = chosen;
}

// The demonstration shop on the lab simulator, its demonstration set where
// the kiosk looks for it; a failed test shows what the program logged as
// errors.
class DemoShopTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        sendroads::shopSetUp(fSim, *fCfg);
        fDemoFiles = demoSetCopy(*fCfg);
        ASSERT_GT(fDemoFiles, 0);
        QDir().mkpath(QStringLiteral("/tmp/shots"));
    }
    void TearDown() override
    {
        if (HasFailure()) {
            // Each error with the exception's line that follows it.
            const QStringList lines = fLog.Text().split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].contains(QStringLiteral("ERROR")) || lines[i].contains(QStringLiteral("FATAL")))
                    std::cerr << lines[i].toStdString() << ' '
                              << (i + 1 < lines.size() && lines[i + 1].startsWith(u'[') ? lines[i + 1].toStdString() : "")
                              << '\n';
        }
        MainNaviTest::TearDown();
    }

    // The kiosk on its home screen, the shop's conditions accepted (they
    // are another test's business).
    void startKiosk(sendroads::SendNavi& w)
    {
        ASSERT_NO_FATAL_FAILURE(sendroads::windowStart(w));
        w.GetOrder()->SetAcceptedCgv(true);
    }

    LogCapture fLog;
    testsupport::LabSim fSim;
    int fDemoFiles = 0;
};

} // namespace bookroad
