// The connection step on the shell's window skeleton: the form, the
// endpoint choice, the automatic log-in against the simulator and the
// errors shown when it fails.
#include "ConnecWindow.h"

#include "LabServiceSim.h"
#include "LogCapture.h"
#include "UConnecBoxLayout.h"
#include "UConnecEndpoints.h"
#include "UCtrlConnec.h"
#include "UTools.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Runs the connection step in a real window against the simulator of the base class. Debug mode is
// on so that the endpoint choice and the address field are shown; automatic log-in is off, and a
// test that wants it sets the flag on its window.
class CtrlConnecTest : public CatalogueSimSuite {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the two settings below need the configuration to
        // exist.
        CatalogueSimSuite::SetUp();
        fCfg->SetDebugMode(true);
        fCfg->SetAutoLogin(false);
    }

    // Shows the window before the step opens, then creates the controller on the step's tab. The
    // window has to outlive the controller's use, and each test ends the step with OnClose.
    std::shared_ptr<TCtrlConnec> openStep(ConnecWindow& win)
    {
        win.show();
        auto ctrl = TCtrlCommonBase::Create<TCtrlConnec>(&win, win.StepTab());
        ctrl->OnOpen(&win);
        return ctrl;
    }

    // Looks through the whole window by object name and gives null when there is no such widget of
    // that type.
    template <class W>
    static W* child(ConnecWindow& win, const char* name)
    {
        return win.findChild<W*>(QString::fromLatin1(name));
    }
};

TEST_F(CtrlConnecTest, AutoLoginConnectsToTheSimulator)
{
    // Capture starts before the window is built, so the lines logged while the step opens are
    // included.
    LogCapture log;
    ConnecWindow win(fCfg.get());
    // The flag has to be set before openStep, as opening the step is what reads and clears it.
    win.SetAutoLogin(nullptr, true);
    auto ctrl = openStep(win);
    EXPECT_FALSE(win.AutoLogin(nullptr)) << "the flag is used once";
    ASSERT_TRUE(testsupport::waitFor([&] { return win.connected.load() == 1; }));
    auto* status = child<QLabel>(win, "lblConnecStatus");
    EXPECT_EQ(status->text(), QStringLiteral("Connected"));
    EXPECT_FALSE(child<QWidget>(win, "gbConnecSteps")->testAttribute(Qt::WA_ForceDisabled)) << "the wait ended";
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Connecting to webService: ") + sim->baseUrl()
                              + QStringLiteral("/LumLabService.svc")));
    // One connection logs this line four times; another count means that a stage was left out or
    // run twice.
    EXPECT_EQ(text.count(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : ")), 4);
    EXPECT_TRUE(win.Connection().IsOnline());
    EXPECT_EQ(win.QzConnectionMode(), 20);
    EXPECT_EQ(win.left.load(), 1) << "the window moves on to the home step";
    // The print-size line waits for the shop-wide part.
    EXPECT_EQ(win.statusTexts.last(), TAppTools::GetAppNameStr() + QStringLiteral(" is connected to the server."));
    // The catalogue then loads in the background.
    ASSERT_TRUE(testsupport::waitFor([&] { return win.getProductVisibility(pvt_all) == pvm_visible; }));
    EXPECT_EQ(win.getProductVisibility(pvt_common), pvm_visible);
    EXPECT_EQ(win.GetWebSvcPhotographer()->Id(), 12);
    // 8192 px at 300 dpi is 27.31 inches; times 25.4 this is 693.6 mm, shown rounded as 694.
    EXPECT_EQ(TWebSvcConnection::PrintSizeLimitInfo(win.ShopInfo(), 8192),
              QStringLiteral("\nPrint size limit: 694mm (8192px / 300dpi)"));
    // The kiosk design does not show the store's message at connection.
    EXPECT_EQ(win.Zebdesign(), zebd_kiosk);
    win.StepTab()->grab().save(QStringLiteral("/tmp/catalogue-connec-connected.png"));
    ctrl->OnClose();
}

// The list and the field follow each other in both directions. Row 0 stands for an address that is
// not in the list, and the other rows for known endpoints.
TEST_F(CtrlConnecTest, EndpointChoiceFollowsTheAddressField)
{
    ConnecWindow win(fCfg.get());
    auto ctrl = openStep(win);
    auto* list = child<QComboBox>(win, "cbConnecServer");
    auto* edit = child<QLineEdit>(win, "EditConnecServer");
    ASSERT_EQ(list->count(), 12);
    EXPECT_EQ(list->currentIndex(), 0) << "the simulator's address is a custom one";
    edit->setText(QStringLiteral("http://127.0.0.1:1362/LumServer/"));
    EXPECT_EQ(list->currentIndex(), 11);
    // Without the final slash the text no longer equals the address of row 11, so the choice falls
    // back to the custom row.
    edit->setText(QStringLiteral("http://127.0.0.1:1362/LumServer"));
    EXPECT_EQ(list->currentIndex(), 0);
    list->setCurrentIndex(1);
    EXPECT_EQ(edit->text(), QStringLiteral("https://jpn.lumlab.example/JPN/")) << "choosing a row overwrites the field";
    win.StepTab()->grab().save(QStringLiteral("/tmp/catalogue-connec-form.png"));
    ctrl->OnClose();
}

// Automatic log-in is asked for on purpose: an empty password must stop it, and a click on the
// button as well. The count of disconnections stays at 1 because only the opening of the step adds
// to it.
TEST_F(CtrlConnecTest, EmptyPasswordKeepsTheFormAndMarksTheField)
{
    fCfg->SetPassword(QString());
    ConnecWindow win(fCfg.get());
    win.SetAutoLogin(nullptr, true);
    auto ctrl = openStep(win);
    EXPECT_EQ(win.disconnected.load(), 1) << "opening drops the connected state; no connection starts";
    QTest::mouseClick(child<QPushButton>(win, "btnConnectStepNext"), Qt::LeftButton);
    EXPECT_EQ(win.disconnected.load(), 1) << "nothing is sent";
    // The mark is a style name set on the field; which one it is does not matter here, only that
    // it is no longer empty.
    EXPECT_EQ(child<QLineEdit>(win, "EditPassword")->property("styleLookup").toString().isEmpty(), false);
    ctrl->OnClose();
}

TEST_F(CtrlConnecTest, UnreachableLabWithoutCacheShowsTheErrorAndStays)
{
    // Nothing normally listens on port 1 of the local machine, so the attempt fails without a
    // server being needed.
    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:1/"));
    ConnecWindow win(fCfg.get());
    auto ctrl = openStep(win);
    QTest::mouseClick(child<QPushButton>(win, "btnConnectStepNext"), Qt::LeftButton);
    // The box itself is enabled again (the message box covers the step).
    ASSERT_TRUE(testsupport::waitFor([&] {
        // Both conditions are needed: the box must be usable again and the controller must hold no
        // more wait locks.
        return !child<QWidget>(win, "gbConnecSteps")->testAttribute(Qt::WA_ForceDisabled) && ctrl->WaitLockCount() == 0;
    }));
    EXPECT_EQ(win.connected.load(), 0);
    QLabel* shown = nullptr;
    // The text is looked for in every visible label of the window, as the message box has no fixed
    // name here. The assertion also guards the use of the pointer below.
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (QLabel* l : win.findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(QStringLiteral("server not available")))
                shown = l;
        return shown != nullptr;
    }));
    EXPECT_TRUE(shown->text().contains(TAppTools::GetAppNameStr()));
    win.grab().save(QStringLiteral("/tmp/catalogue-connec-offline-error.png"));
    ctrl->OnClose();
}

// Compares the real widgets with what TConnecBoxLayout computes for the same tab size. A slightly
// narrow window only makes the box narrower; below 450 in width, or with too little height, the
// box is scaled.
TEST_F(CtrlConnecTest, TheBoxFollowsTheWindowAndScalesOnSmallOnes)
{
    struct Case {
        const char* name;
        QSize window;
        bool phone;
        bool scaled;
    } cases[] = {
        { "desktop", QSize(1280, 800), false, false },   { "narrow", QSize(520, 800), false, false },
        { "narrower than 450", QSize(400, 800), false, true }, { "low", QSize(1024, 420), false, true },
        { "phone", QSize(390, 760), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The use mode is set before the window is built, so window and step both start with it.
        fCfg->SetQzuseMode(c.phone ? TQzUseMode::Mobile : TQzUseMode::Kiosk);
        ConnecWindow win(fCfg.get());
        win.resize(c.window);
        auto ctrl = openStep(win);
        QApplication::processEvents();
        QWidget* tabs = win.TabControlMain();
        ctrl->OnResize(tabs);
        QApplication::processEvents();
        auto* box = child<QGroupBox>(win, "gbConnecSteps");
        auto* area = child<QWidget>(win, "LayoutStepConnec");
        TConnecBoxLayout::TInput in;
        in.parentWidth = tabs->width();
        in.parentHeight = tabs->height();
        in.boxWidth = TConnecBoxLayout::DesignWidth;
        in.mobile = c.phone;
        // Width, scale and position are compared with the result; its height serves only as a
        // lower limit, so the rows need not match the real ones exactly.
        in.rows = { {}, {}, {}, {}, { 48, true, true } }; // debug mode: five rows
        const TConnecBoxLayout::TResult r = TConnecBoxLayout::compute(in);
        EXPECT_EQ(r.scale != 1, c.scaled);
        EXPECT_EQ(box->width(), qRound(r.width * r.scale));
        EXPECT_GE(box->height(), qRound(r.height * r.scale)) << "rows at least touch targets, taller when the style asks";
        EXPECT_EQ(!box->styleSheet().isEmpty(), c.scaled) << "a scaled box scales its texts too";
        // Nothing of the box leaves the window, and its fields lie inside it.
        EXPECT_LE(box->geometry().right(), area->width());
        for (const char* name : { "EditLogin", "EditPassword", "cbConnecServer", "EditConnecServer",
                                  "btnConnectStepNext" }) {
            SCOPED_TRACE(name);
            QWidget* w = child<QWidget>(win, name);
            // The field's position is converted to the coordinates of the box, since its direct
            // parent may be another widget.
            const QRect inBox(w->mapTo(box, QPoint(0, 0)), w->size());
            EXPECT_TRUE(box->rect().contains(inBox));
        }
        if (c.phone) {
            EXPECT_EQ(box->pos(), r.topLeft) << "the phone design puts the box at the top";
            // With a tab area 700 high, the scrolled area would end 350 below the box. The
            // tolerance of 2 takes up rounding.
            EXPECT_NEAR(area->height(), box->y() + box->height() + tabs->height() / 2.0, 2)
                << "room below the box for the keyboard";
        } else {
            EXPECT_NEAR(box->x() + box->width() / 2.0, area->width() / 2.0, 1) << "centred";
        }
        // Blanks in the case name become hyphens, so "narrower than 450" ends in
        // "narrower-than-450.png".
        win.grab().save(QStringLiteral("/tmp/catalogue-connec-box-%1.png")
                            .arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
        ctrl->OnClose();
    }
}
