// The social-network source in the running kiosk (under Xvfb: the log-in
// is a web page), over the lab simulator's shop and social network: a
// customer who orders prints taps the Facebook tile, logs in on the
// network's page, is moved on by himself, and finds his albums' photos in
// the print selection.
#include "BookRoadSupport.h"
#include "TestWebView.h"
#include "SendRoadSupport.h"

#include "LabServiceSim.h"
#include "UCtrlPopupWebBrowserFacebook.h"
#include "UCtrlSelectImagePrint.h"
#include "UQzFileSystemFacebook.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"

#include <QJsonArray>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class SocialRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        bookroad::DemoShopTest::SetUp();
        // The shop has its application on the social network, and offers it.
        testsupport::labServiceControl(
            fSim, { { "cmd", "set" }, { "record", "photographer" },
                    { "values", QJsonObject { { "FacebookAppID", QStringLiteral("4711") },
                                              { "FacebookAppSecret", QStringLiteral("simsecret") },
                                              { "ZebfeaturesDisabled", QJsonArray() } } } });
        // The network's hosts are the simulator's.
        fCfg->SetFacebookGraphUrl(fSim.baseUrl() + QStringLiteral("/graph"));
        fCfg->SetFacebookDialogUrl(fSim.baseUrl());
    }

    static bool title(TCtrlPopupWebBrowserFacebook& p, const QString& t)
    {
        return waitFor([&] { return p.Browser() && WebView(p)->title() == t; }, 60000);
    }
    static void run(TCtrlPopupWebBrowserFacebook& p, const QString& js) { WebView(p)->page()->runJavaScript(js); }
};

TEST_F(SocialRoadTest, ACustomerLogsInAndHisPhotosAreInThePrintSelection)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->ButtonHomePrints, Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlTileChoiceSourceMedia)) << shown(w);

    auto* tile = w.TabControlMain()->currentWidget()->findChild<QAbstractButton*>(QStringLiteral("ButtonSourceMediaFacebook"));
    ASSERT_TRUE(waitFor([&] { return tile && tile->isVisible(); })) << "the shop offers the social network";
    QTest::mouseClick(tile, Qt::LeftButton);
    std::shared_ptr<TCtrlPopupWebBrowserFacebook> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupWebBrowserFacebook>(w.popupShownGet(0));
        return popup != nullptr;
    })) << shown(w);
    ASSERT_TRUE(title(*popup, QStringLiteral("Log in")));
    w.grab().save(QStringLiteral("/tmp/shots/app_social_login.png"));
    run(*popup, QStringLiteral("document.getElementById('email').value='alice';"
                               "document.getElementById('pass').value='wonderland';"
                               "document.getElementById('loginform').submit();"));
    ASSERT_TRUE(title(*popup, QStringLiteral("Permissions")));
    run(*popup, QStringLiteral("document.getElementById('allow').click();"));

    // The account is a source of the program's media root; no error box;
    // the customer is moved on by himself.
    ASSERT_TRUE(waitFor([&] { return !popup->Opened(); }, 60000)) << shown(w);
    EXPECT_EQ(w.popupShownGet(0), nullptr) << shown(w);
    auto top = std::dynamic_pointer_cast<IQzfsFacebookRoot>(w.RootFolder()->FolderFind(QStringLiteral("facebook:")));
    ASSERT_TRUE(top) << "the program's media root holds the social-network source";
    ASSERT_TRUE(top->FolderFind(QStringLiteral("153")));
    EXPECT_EQ(top->FolderFind(QStringLiteral("153"))->folderLabel(), QStringLiteral("Alice Example"));
    ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != S::TCtrlTileChoiceSourceMedia.TabName() && bookroad::settled(w); },
                        30000))
        << shown(w);

    // The print choices, the first of each, to the print selection.
    for (const TWorkflowStepClass* step :
         { &S::TCtrlProductChoicePrintGroup, &S::TCtrlProductChoicePrintSurface, &S::TCtrlProductSizePrint,
           &S::TCtrlProductChoicePrintFinish, &S::TCtrlProductChoicePrintBorder, &S::TCtrlProductChoicePrintFront }) {
        if (bookroad::tab(w) == step->TabName()) {
            ASSERT_NO_FATAL_FAILURE(bookroad::chooseFirst(w, *step));
        }
    }
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    if (QPushButton* ok = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
    ASSERT_NE(step, nullptr);
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    // Alice's four photos, from her two albums, fed to the list.
    ASSERT_TRUE(waitFor([&] {
        int n = 0;
        for (const auto& rep : TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->Repositories())
            if (rep->Folder() && rep->Folder()->folderId().startsWith(QStringLiteral("facebook:")))
                n += rep->GetImageCount();
        return n == 4 && list && list->RootFolder()->GetCount() > 0 && !list->isFeedInProgress()
            && !list->isLayoutPending() && bookroad::settled(w);
    }, 60000)) << shown(w);
    // The customer sees them: those on screen (one date each, the screen
    // shows two) drawn with their thumbnails, no waiting wheel over the
    // list.
    ASSERT_TRUE(waitFor([&] {
        return bookroad::picturesDrawn(list) >= 2 && list->missingThumbnails() == 0 && bookroad::settled(w)
            && !w.LayoutWaiting()->isVisible();
    }, 60000)) << bookroad::picturesDrawn(list) << " drawn, " << list->missingThumbnails() << " without thumbnail";
    w.grab().save(QStringLiteral("/tmp/shots/app_social_print_selection.png"));
}

} // namespace
