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
#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UPrintOrder.h"
#include "UQzguiButton.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"
#include "UZebguiViewOptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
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

inline void choicesWalk(TMainNavi& w, const std::vector<ChoiceStep>& steps,
                        const std::function<void()>& onStep = {});

// From the home screen: the family's tile, the demonstration photos as the
// source, then the first tile of each choice step.
inline void familyChoose(TMainNavi& w, THomeButton* TCtrlTileChoiceHomeProducts::*family,
                         const std::vector<ChoiceStep>& steps, const std::function<void()>& onStep = {})
{
    namespace S = WorkflowSteps;
    // The kiosk checks its language's texts with the lab once it is on line
    // and rebuilds the step on screen when they changed: the customer's walk
    // starts once that is over (a slow lab's answer would otherwise rebuild
    // a later step under the test's hands).
    ASSERT_TRUE(testsupport::waitFor([&] { return settled(w) && !w.languageTasksPending(); }, 60000))
        << "the language check of " << tab(w).toStdString();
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
    ASSERT_NO_FATAL_FAILURE(choicesWalk(w, steps, onStep));
}

// The family's choice steps once its photo source is known: the first tile
// of each (or the one named), the optional ones only where the kiosk shows
// them.
inline void choicesWalk(TMainNavi& w, const std::vector<ChoiceStep>& steps, const std::function<void()>& onStep)
{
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

// Every demonstration photo given to the product as the customer's pick:
// the order adopts each photo from its repository, as the selection list
// does, so that the order's backup names it.
inline void demoPhotosPick(TMainNavi& w, TProduct* product, int demoFiles)
{
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    int found = 0;
    ASSERT_TRUE(testsupport::waitFor([&] {
        found = 0;
        for (const auto& rep : src->Repositories())
            found += rep->GetImageCount();
        return found == demoFiles;
    }, 30000)) << found << " of the " << demoFiles << " demonstration photos read, in "
               << src->Repositories().size() << " repositories";
    int idx = 0;
    IDataSourceImgRepositoryRef rep;
    while (TOrderImageBase* img = src->imageLoaded(idx, rep)) {
        src->setImageOwnedByRepository(img, false);
        if (product->ImageUsedAdd(img) != img)
            src->setImageOwnedByRepository(img, true);
    }
    ASSERT_EQ(product->ImgsAvailableList()->GetCount(), demoFiles);
}

// The pictures placed in the product's photo frames.
inline int photosPlaced(TProduct* product)
{
    int n = 0;
    IArcList<TCustomizedPageBase*> pages = product->GetPagesList();
    for (int i = 0; i < pages->GetCount(); ++i)
        for (TCustomizedFrame* f : pages->GetItem(i)->CustomizedFrameList())
            n += f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid();
    return n;
}

// A photo book: the first kind, size, theme and photos per page. `product`
// is the book in the order; onStep looks at each choice step before its tile
// is touched.
inline void bookChoicesTake(TMainNavi& w, TAlbumProduct*& product, const std::function<void()>& onStep = {})
{
    namespace S = WorkflowSteps;
    product = nullptr;
    ASSERT_NO_FATAL_FAILURE(familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks,
                                         { { &S::TCtrlTileChoiceAlbumTypes, true },
                                           { &S::TCtrlProductSizeAlbum, false },
                                           { &S::TCtrlAlbumTheme, false },
                                           { &S::TCtrlAlbumFramesPerPage, true } },
                                         onStep));
    product = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w)->currentAlbumProduct();
    ASSERT_NE(product, nullptr);
}

// The same, with every demonstration photo picked; the order holds the book.
inline void bookChoose(TMainNavi& w, int demoFiles, TAlbumProduct*& product, const std::function<void()>& onStep = {})
{
    TAlbumProduct* chosen = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookChoicesTake(w, chosen, onStep));
    ASSERT_EQ(w.GetOrder()->AlbumsProducts().Count(), 1);
    ASSERT_NO_FATAL_FAILURE(demoPhotosPick(w, chosen, demoFiles));
    product = chosen;
}

// Prints from the home screen: the first tile of each print choice.
inline std::vector<ChoiceStep> printChoices()
{
    namespace S = WorkflowSteps;
    return { { &S::TCtrlProductChoicePrintGroup, true },  { &S::TCtrlProductChoicePrintSurface, true },
             { &S::TCtrlProductSizePrint, false },        { &S::TCtrlProductChoicePrintFinish, true },
             { &S::TCtrlProductChoicePrintBorder, true }, { &S::TCtrlProductChoicePrintFront, true } };
}
inline void printsChoose(TMainNavi& w)
{
    familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomePrints, printChoices());
}

// The item of a view-options button for that option, null when none.
inline TViewOptionsItemButton* viewOption(TViewOptionsButton* options, TViewOptionsItem which)
{
    for (TViewOptionsItemButton* b : options->Items())
        if (b->Option() == which)
            return b;
    return nullptr;
}

// The step opened as the breadcrumb opens it, a one-time advice closed.
inline void stepOpen(TMainNavi& w, const TWorkflowStepClass& step)
{
    w.goWorkflowStep(&step, true, true);
    ASSERT_TRUE(waitTab(w, step)) << tab(w).toStdString();
    for (auto* ok : w.findChildren<QPushButton*>(QStringLiteral("ButtonPopupHelpInfoOk")))
        if (ok->isVisible()) {
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        }
    ASSERT_TRUE(testsupport::waitFor([&] { return w.Popups().Count() == 0 && settled(w); }, 60000))
        << tab(w).toStdString();
}

// How many pictures a list draws on screen, repainted now (a picture is
// drawn once its size is known, which may come after the list's layout).
inline int picturesDrawn(TQzguiVarSizeListViewBase* list)
{
    list->viewport()->repaint();
    int n = 0;
    for (const auto& e : list->paintedElements())
        n += dynamic_cast<TQzguiVarSizeFolderBase*>(e.get()) == nullptr;
    return n;
}

// The "Go to Date:" popup just asked for over the list whose root is
// opener: it shows one row per date folder of the opener, and the oldest
// date it draws on screen (its list lays out only what it shows) is
// touched. date: the date touched; shot: where the popup's screenshot goes.
inline void goToDateTouchOldest(TMainNavi& w, const IQzguiVarSizeRoot& opener, const QString& shot,
                                TQzguiVarSizeImgFolderDate*& date)
{
    date = nullptr;
    TCtrlPopupImageGoToDate* popup = nullptr;
    std::vector<std::shared_ptr<TQzguiVarSizeImgFolderGoToDate>> dates;
    ASSERT_TRUE(testsupport::waitFor([&] {
        popup = dynamic_cast<TCtrlPopupImageGoToDate*>(w.popupShownGet(0).get());
        TQzguiVarSizeListViewImgDates* list = popup ? popup->CtrlLst() : nullptr;
        if (!list || !list->isVisible() || list->isLayoutPending() || list->paintedElements().empty())
            return false;
        dates = list->dateFolders();
        return !dates.empty();
    })) << tab(w).toStdString();
    size_t openerDates = 0;
    for (int i = 0; opener && i < opener->GetCount(); ++i) {
        auto folder = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(opener->GetItem(i));
        openerDates += folder && folder->DateData();
    }
    EXPECT_EQ(dates.size(), openerDates) << "one row per date of the list";
    w.grab().save(shot);
    std::shared_ptr<TQzguiVarSizeImgFolderGoToDate> oldest;
    for (auto it = dates.rbegin(); !oldest && it != dates.rend(); ++it)
        if ((*it)->isPainted())
            oldest = *it;
    ASSERT_TRUE(oldest && oldest->Date());
    date = oldest->Date();
    TQzguiVarSizeListViewImgDates* list = popup->CtrlLst();
    const QRectF r = list->contentToViewport(oldest->FinalViewRect(vrt_Item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center().toPoint());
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

// The language chosen as a customer chooses it: the tool bar's language
// button, then the language's own button (code as the kiosk offers it);
// returns once the screen shows the language and the window settled.
inline void languageChoose(sendroads::SendNavi& w, const QString& code)
{
    QAction* lang = w.Action(QStringLiteral("ActionLang"));
    ASSERT_TRUE(lang && lang->isEnabled());
    lang->trigger();
    QPushButton* button = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->isVisible() && b->objectName().compare(QStringLiteral("btnLang_") + code, Qt::CaseInsensitive) == 0)
                button = b;
        return button != nullptr;
    })) << "the kiosk offers " << code.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return w.Lang().compare(code, Qt::CaseInsensitive) == 0 && w.popupShownGet(0) == nullptr && settled(w)
            && !w.languageTasksPending();
    }, 60000)) << w.Lang().toStdString();
}

// The message box on the screen: its text ("" when none is shown).
inline QString boxShownText(TMainNavi& w)
{
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            return l->text();
    return {};
}

// The shop's customer pays by card (set before the kiosk starts).
inline void cardCustomerSet(testsupport::LabSim& sim)
{
    testsupport::labServiceControl(sim, { { "cmd", "set" }, { "record", "consumer" },
                                          { "values", QJsonObject { { "TypeTarif", "EurosCB" } } } });
}

// The customer orders prints and a photo book of the demonstration set.
// The lab takes the prints' post and its answer is lost; sent again, the
// lab holds an order of that second unfiled, which nothing the kiosk reads
// back tells from another kiosk's post: the prints are held, the book goes.
// Ends on the box that tells the customer so; left: the tab he was on when
// the first send failed.
inline void heldInPartSend(sendroads::SendNavi& w, testsupport::LabSim& sim, int demoFiles, const QDir& stick,
                           QString& left)
{
    using testsupport::waitFor;
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookChoose(w, demoFiles, book));
    // The overview lays the photos into the book.
    ASSERT_NO_FATAL_FAILURE(stepOpen(w, WorkflowSteps::TCtrlOverviewAlbum));
    ASSERT_NO_FATAL_FAILURE(sendroads::picturesMake(stick));
    ASSERT_NO_FATAL_FAILURE(sendroads::orderFill(w, stick));
    testsupport::labServiceControl(sim, { { "cmd", "answer" }, { "answer", "silent" },
                                          { "operation", "PasserCommande" }, { "times", 1 } });
    ASSERT_NO_FATAL_FAILURE(sendroads::sendRun(w));
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = MainNaviTest::visibleButton(&w, "ButtonMsgBox1")) != nullptr; }))
        << sendroads::shown(w);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(sendroads::storedOrders(sim).size(), 1) << "the lab took the prints' post";
    ASSERT_TRUE(waitFor([&] {
        return sendroads::currentTab(w) != WorkflowSteps::TCtrlImgSend.TabName() && w.toolBar()->isEnabled();
    })) << sendroads::shown(w);
    left = sendroads::currentTab(w);
    sendroads::termsAcceptIfAsked(w);

    w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
    ASSERT_TRUE(waitFor([&] { return MainNaviTest::visibleButton(&w, "ButtonMsgBox1") != nullptr; }, 120000))
        << sendroads::shown(w);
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
        if (HasFailure())
            fLog.PrintErrors();
        MainNaviTest::TearDown();
    }

    // The kiosk on its home screen, the shop's conditions accepted (they
    // are another test's business).
    void startKiosk(sendroads::SendNavi& w, const std::function<bool()>& stayUp = {})
    {
        ASSERT_NO_FATAL_FAILURE(sendroads::windowStart(w, nullptr, stayUp));
        w.GetOrder()->SetAcceptedCgv(true);
    }

    LogCapture fLog;
    testsupport::LabSim fSim;
    int fDemoFiles = 0;
};

} // namespace bookroad
