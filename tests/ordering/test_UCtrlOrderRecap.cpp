// The order recap: its total against the order's priced total, the
// sub-steps of a narrow window, the terms of use that must be accepted
// (warning and blinking, the terms popup ticking the box), and the ways
// forward it stores in the order.
#include "OrderingWindow.h"
#include "TestSupport.h"
#include "UCtrlOrderRecap.h"
#include "UCtrlPopupCgu.h"
#include "ULanguages.h"
#include "UPopupPanel.h"
#include "UPrintOrderReceipt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// Base fixture of most recap tests. SetUp() prepares the window with one print format and its
// price. A test then sets what it needs on win (kiosk, terms, addresses), calls fill() to put
// prints in the order, and calls open() last, as the step is built from what the order and the
// window hold by then.
struct Recap : ::testing::Test {
    std::unique_ptr<OrderingWindow> win = std::make_unique<OrderingWindow>();
    // Null until fill() runs. It points to a product of the current window's order, so it is stale
    // once win is replaced and until fill() is called again.
    TTirageProduct* prints = nullptr;

    // Run by the test framework before each test, and also called by hand where a test replaces
    // win, since a new window has no format or price.
    void SetUp() override
    {
        WorkflowStepRegister<TCtrlOrderRecap>(S::TCtrlOrderRecap);
        win->addTirage(1, 10, 15);
        // The 0 in the upper bound leaves the tier open-ended, so the two prints of a default
        // fill() cost 2 x 0.25 = 0.50.
        win->addTier(1, 1, 0, 0.25);
        win->show();
    }
    // Needs the format added in SetUp(), since it reads win->prints[0]. The pictures are named p0,
    // p1 and so on, so that they stay distinct.
    void fill(int count = 2)
    {
        prints = win->order->TirageProductAdd(win->prints[0], 1);
        for (int i = 0; i < count; ++i)
            win->addPrint(prints, QStringLiteral("p%1").arg(i));
    }
    // Returns null when the step did not open. EXPECT only records the failure, because the ASSERT
    // macros return without a value and cannot be used in a function that returns one. A test that
    // goes on to use the pointer must check it itself.
    TCtrlOrderRecap* open()
    {
        win->Go(&S::TCtrlOrderRecap);
        auto* recap = win->Active<TCtrlOrderRecap>();
        EXPECT_NE(recap, nullptr);
        return recap;
    }
    // The window at width w: the recap is told as the main window tells it.
    void widthTo(TCtrlOrderRecap* recap, int w)
    {
        win->resize(w, 800);
        // Lets the layouts hand the new size down to the tab control before the recap is told to
        // lay itself out in it.
        QApplication::processEvents();
        recap->OnResize(win->TabControlMain());
    }
    // Searches the whole widget tree by object name. The result is null when the name is absent or
    // the widget is of another type, and the tests often dereference it directly.
    template <class W>
    W* find(const char* name)
    {
        return win->findChild<W*>(QString::fromLatin1(name));
    }
    // The same button serves every sub-step: it moves on to the next one, and places the order
    // from the summary or from the full view.
    void placeOrder() { QTest::mouseClick(find<QPushButton>("btnPanelBottomRecapNext"), Qt::LeftButton); }
};

} // namespace

// The order model's total with every fee the receipt shows.
static Currency orderTotal(TPrintOrder* order)
{
    // Four parts are summed: products, express, shipping and the FDPC fees. For two prints at 0.30
    // sent by post for 4.90, that is 0.60 + 4.90 = 5.50.
    return Money::Add(Money::Add(order->totalPrice().price, order->getExpressFees()),
                      Money::Add(order->getShippingFees(), order->getFDPCfees()));
}

// Checks the receipt's total twice: against the order model, which shows that both agree, and
// against an amount worked out by hand, which shows that they are not wrong together.
TEST(RecapTotals, EqualTheOrderModelsPricedTotal)
{
    // This test does not use the Recap fixture, so it has to register the step itself before Go()
    // can open it.
    WorkflowStepRegister<TCtrlOrderRecap>(S::TCtrlOrderRecap);
    struct Case {
        const char* name;
        // Fills a bare window with its own formats, prices and order. It runs before the step
        // opens, so the receipt sees the finished order.
        std::function<void(OrderingWindow&)> build;
        // A negative value means that no amount is given by hand and only the comparison with the
        // order model applies.
        double expected;
    } cases[] = {
        { "prints on the second tier",
          [](OrderingWindow& w) {
              w.addTirage(1, 10, 15);
              // The first tier covers 1 to 9 prints and the next one 10 and more. Twelve prints
              // are all charged at the second tier's price, 12 x 0.25 = 3.00, and not 9 x 0.40 + 3
              // x 0.25 = 4.35.
              w.addTier(1, 1, 9, 0.40);
              w.addTier(1, 10, 0, 0.25);
              TTirageProduct* p = w.order->TirageProductAdd(w.prints[0], 1);
              for (int i = 0; i < 12; ++i)
                  w.addPrint(p, QStringLiteral("t%1").arg(i));
          },
          12 * 0.25 },
        { "prints in packs",
          [](OrderingWindow& w) {
              // The customer's tariff type has to match the type of the tier added below. The case
              // ends with -1, so its total is compared with the order model alone.
              w.consumer.setTypeTarif(Tarif_TypeTarif::Packs);
              w.addTirage(1, 10, 15);
              w.addTier(1, 1, 0, 0, 2, Tarif_TypeTarif::Packs);
              TTirageProduct* p = w.order->TirageProductAdd(w.prints[0], 1);
              for (int i = 0; i < 3; ++i)
                  w.addPrint(p, QStringLiteral("k%1").arg(i));
          },
          -1 },
        { "calendar with prints, CD and index",
          [](OrderingWindow& w) {
              w.addTirage(1, 10, 15);
              w.addTier(1, 1, 0, 0.30);
              // CD and index are charged once each for the order: 0.30 for the print, 4 + 0.50 for
              // these two, and 2 x 12.50 for the calendars make 29.80.
              w.photographer.setPrixCd(4);
              w.photographer.setPrixIndex(0.5);
              w.order->SetCdWanted(true);
              w.order->SetIndexWanted(true);
              w.addPrint(w.order->TirageProductAdd(w.prints[0], 1), QStringLiteral("c0"));
              // The cast is unchecked: it relies on this order creating the test's own product
              // class, whose unit price can be set directly.
              auto* cal = static_cast<orderfakes::TestTemplateProduct*>(w.order->TemplateProductAdd(w.prints[0], 2));
              cal->unit = Money::FromDouble(12.5);
              auto* img = new orderfakes::TestImage(QStringLiteral("month"));
              // The call returns the image the order keeps. When that is another object, the new
              // one was not taken over and has to be deleted here.
              if (cal->ImageUsedAdd(img) != img)
                  delete img;
          },
          0.30 + 4 + 0.5 + 2 * 12.5 },
        { "photo book with extra pages, express",
          [](OrderingWindow& w) {
              w.addTirage(1, 10, 15);
              w.photographer.setPrixExpress(3);
              w.order->SetExpressOrder(true);
              auto album = std::make_unique<AlbumPhotographe2>();
              auto* book = static_cast<orderfakes::TestAlbumProduct*>(w.order->AlbumProductAdd(album.get(), 1));
              book->unit = Money::FromDouble(20);
              book->pageUnit = Money::FromDouble(0.5);
              // Extra pages are charged on top of the book: 20 + 4 x 0.50 = 22, and the express
              // fee of 3 brings the total to 25.
              book->extraPages = 4;
              // The product was made from a raw pointer to this album, so the window keeps the
              // album alive after the function ends. Moving the unique_ptr does not change the
              // object's address.
              w.albums.push_back(std::move(album));
              auto* img = new orderfakes::TestImage(QStringLiteral("b0"));
              if (w.order->GlobalImageUsedAdd(img) != img)
                  delete img;
          },
          20 + 4 * 0.5 + 3 },
        { "prints sent by post",
          [](OrderingWindow& w) {
              w.kiosk = false;
              w.addTirage(1, 10, 15);
              w.addTier(1, 1, 0, 0.30);
              w.photographer.setRetourDesCommandesParPoste(true);
              // Postage is added once for the order and not per print: 2 x 0.30 + 4.90 = 5.50.
              w.photographer.setFraisDePortEnPrix(4.9);
              w.order->SetPostalShipping(true);
              TTirageProduct* p = w.order->TirageProductAdd(w.prints[0], 1);
              for (int i = 0; i < 2; ++i)
                  w.addPrint(p, QStringLiteral("s%1").arg(i));
          },
          0.60 + 4.9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that no product, fee or price carries over from the case
        // before.
        OrderingWindow win;
        c.build(win);
        win.show();
        win.Go(&S::TCtrlOrderRecap);
        auto* recap = win.Active<TCtrlOrderRecap>();
        ASSERT_NE(recap, nullptr);
        ASSERT_NE(recap->Receipt(), nullptr);
        const TProductPrice total = recap->Receipt()->getTotalPrice();
        EXPECT_EQ(total.price, orderTotal(win.order.get()));
        if (c.expected >= 0)
            EXPECT_EQ(total.price, Money::FromDouble(c.expected));
        // The summary is painted with that total on its last line.
        EXPECT_TRUE(testsupport::waitFor([&] {
            // Grabbing the widget forces it to paint. It is repeated on each poll until the
            // summary has a height, for ten seconds at most.
            win.TabControlMain()->grab();
            return recap->SummaryHeight() > 0;
        }, 10000));
    }
}

// One recap goes through all the sizes in turn. Coming back to the first size proves that the
// scale is taken off again and does not add up from one resize to the next.
TEST_F(Recap, TheTopAreaShrinksWithASmallWindow)
{
    win->kiosk = false;
    fill();
    auto* recap = open();
    ASSERT_NE(recap, nullptr);
    auto* top = find<QWidget>("LayoutTopRecapOrder");
    auto* comment = find<QWidget>("memoPanelOrderRecapConsComment");
    struct Case {
        const char* name;
        QSize window;
    } cases[] = {
        { "large: design size", QSize(1400, 900) },
        { "below 1150 x 700: scaled", QSize(1000, 640) },
        { "narrow sub-step below 400: scaled", QSize(360, 700) },
        { "large again: back to the design size", QSize(1400, 900) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->resize(c.window);
        QApplication::processEvents();
        QWidget* tabs = win->TabControlMain();
        recap->OnResize(tabs);
        // The expected scale comes from the layout's own function, fed with the real size of the
        // tab control. The test thus checks that the scale is applied to the widgets, not which
        // scale is chosen.
        const float s = TOrderRecapLayout::topScale(recap->SubStep(), float(tabs->width()), float(tabs->height()));
        // A style sheet is set exactly when the scale differs from 1; at the design size it must
        // be empty again.
        EXPECT_EQ(!top->styleSheet().isEmpty(), s != 1) << "texts and fields follow the scale";
        // The comment field is 80 pixels high at the design size; a scale of 0.75, for example,
        // would make it 60.
        EXPECT_EQ(comment->height(), qRound(80 * s));
        // Applies to the full view only, as a narrow sub-step does not show the two forms side by
        // side.
        if (recap->SubStep() == corss_full && s != 1) {
            // The two forms fit side by side in the window.
            EXPECT_LE(top->minimumSizeHint().width(), tabs->width());
        }
        // A picture for the eye only: the result of saving is not checked, so a missing folder
        // does not fail the test.
        win->grab().save(QStringLiteral("/tmp/ordering-recap-top-%1.png").arg(c.window.width()));
    }
}

// At home the order details ask for a withdrawal date, a reference and a
// comment: every caption of that area is in the customer's language. The
// area is built in English first, then in each language; a caption that
// reads the same in both is a text the dictionaries lack.
TEST_F(Recap, AtHomeTheOrderDetailsSpeakTheCustomersLanguage)
{
    // Builds a whole window and returns its captions by object name, so that two languages can be
    // compared widget by widget. The map is empty when the step or the area is not found.
    auto captions = [&] {
        // A window of its own, built as the customer opens it.
        win.reset();
        win = std::make_unique<OrderingWindow>();
        // The framework prepared only the first window; this one needs its format, price and step
        // again before fill() can work.
        SetUp();
        win->kiosk = false;
        fill();
        QMap<QString, QString> out;
        if (!open())
            return out;
        auto* area = find<QWidget>("GroupBoxTopLeftRecapOrder");
        if (!area)
            return out;
        out.insert(area->objectName(), static_cast<QGroupBox*>(area)->title());
        // Unnamed labels have no key to compare by, and a caption without text has nothing to
        // translate.
        for (QLabel* l : area->findChildren<QLabel*>())
            if (!l->objectName().isEmpty() && !l->text().isEmpty())
                out.insert(l->objectName(), l->text());
        for (QAbstractButton* b : area->findChildren<QAbstractButton*>())
            if (!b->objectName().isEmpty() && !b->text().isEmpty())
                out.insert(b->objectName(), b->text());
        return out;
    };
    const QMap<QString, QString> english = captions();
    // Without these two checks an empty map would let the comparison below pass without having
    // compared anything.
    ASSERT_TRUE(english.contains(QStringLiteral("lblPanelOrderRecapConsDate")));
    ASSERT_TRUE(english.contains(QStringLiteral("lblPanelOrderRecapConsComment")));
    // An empty folder of the test's own, so that no language file found there can influence the
    // texts.
    QTemporaryDir noLabCopy;
    const QString folder = noLabCopy.path() + QLatin1Char('/');
    for (const char* code : { "de", "ES", "fr", "JA", "RU" }) {
        SCOPED_TRACE(code);
        auto app = TLangTools::LoadLangFromXmlFile(folder, QString::fromLatin1(code), 4);
        auto com = TLangTools::LoadLangFromXmlFile(folder, QString::fromLatin1(code), 0);
        // The two loaded dictionaries are merged into one, set as pending, applied, and then
        // cleared from the pending place. The window is rebuilt only after that, so its captions
        // are made in the new language.
        TLangSwitch::SetPending(TLangTools::PrepareLangDico(app.get(), com.get()));
        TLangSwitch::Apply({});
        TLangSwitch::ClearPending();
        const QMap<QString, QString> shown = captions();
        for (auto it = english.begin(); it != english.end(); ++it)
            EXPECT_NE(shown.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString() << " left in English";
    }
    // The language is shared by the whole process. Without this, later tests that compare English
    // captions such as "Place Order" would fail.
    TLangSwitch::Restore({});
}

TEST_F(Recap, NarrowWindowWalksThroughSubSteps)
{
    win->kiosk = false;
    fill();
    TCtrlOrderRecap* recap = open();
    // The widths straddle the limit: 801 still shows everything, 800 already splits the page. The
    // last entry leaves the window at 700, which the checks after the loop depend on.
    struct Case {
        int width;
        TCtrlOrderRecapSubStep view;
    } widths[] = { { 1280, corss_full }, { 801, corss_full }, { 800, corss_orderInfo }, { 700, corss_orderInfo } };
    for (const Case& c : widths) {
        SCOPED_TRACE(c.width);
        widthTo(recap, c.width);
        EXPECT_EQ(recap->SubStep(), c.view);
    }
    EXPECT_EQ(recap->topBarTitle(), QStringLiteral("Checkout - Information"));
    EXPECT_TRUE(recap->hasActionPrevious());
    EXPECT_EQ(find<QPushButton>("btnPanelBottomRecapNext")->text(), QStringLiteral("Next"));
    EXPECT_TRUE(find<QWidget>("LayoutBottomRecapOrder")->isHidden()) << "no summary while filling in";
    shot(win.get(), QStringLiteral("recap-compact-info"));

    // An empty withdrawal date keeps the customer on the sub-step.
    find<QLineEdit>("editPanelOrderRecapConsDate")->clear();
    placeOrder();
    EXPECT_EQ(recap->SubStep(), corss_orderInfo);
    // The field takes dates in ISO form, and today is the earliest date that is kept.
    find<QLineEdit>("editPanelOrderRecapConsDate")->setText(QDate::currentDate().toString(Qt::ISODate));
    placeOrder();
    EXPECT_EQ(recap->SubStep(), corss_orderDelivery);
    EXPECT_EQ(recap->topBarTitle(), QStringLiteral("Checkout - Delivery"));
    // Postal delivery is not chosen in this test, so the delivery sub-step lets the customer on
    // without an address.
    placeOrder();
    EXPECT_EQ(recap->SubStep(), corss_orderRecap);
    EXPECT_EQ(find<QPushButton>("btnPanelBottomRecapNext")->text(), QStringLiteral("Place Order"));
    EXPECT_FALSE(find<QWidget>("LayoutBottomRecapOrder")->isHidden());
    shot(win.get(), QStringLiteral("recap-compact-summary"));

    // Previous walks back through the sub-steps before leaving the step.
    EXPECT_TRUE(recap->onActionPreviousClick(nullptr));
    EXPECT_EQ(recap->SubStep(), corss_orderDelivery);
    EXPECT_TRUE(recap->onActionPreviousClick(nullptr));
    EXPECT_EQ(recap->SubStep(), corss_orderInfo);
    // False means that the recap has no earlier sub-step to show, which leaves it to the caller to
    // go back a step.
    EXPECT_FALSE(recap->onActionPreviousClick(nullptr));
    // Wide again: everything at once.
    widthTo(recap, 1280);
    EXPECT_EQ(recap->SubStep(), corss_full);
    EXPECT_EQ(recap->topBarTitle(), QStringLiteral("Checkout"));
}

struct RecapMobile : Recap {
    // The base class has already made a default window. Replacing it in the constructor comes
    // before SetUp(), which therefore prepares the mobile one.
    RecapMobile() { win = std::make_unique<OrderingWindow>(zebd_mobile); }
};

// On the phone-sized design the form sub-steps leave half a screen below
// their fields, to scroll them above an on-screen keyboard; the summary
// takes only its own height.
TEST_F(RecapMobile, FormSubStepsLeaveRoomForTheKeyboard)
{
    win->kiosk = false;
    fill();
    TCtrlOrderRecap* recap = open();
    // Under the 800 limit, so the page is split into sub-steps and starts on the information form.
    widthTo(recap, 600);
    auto* box = find<QScrollArea>("VertScrollBoxRecapOrderContainer");
    auto* container = find<QWidget>("LayoutRecapOrderContainer");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(container, nullptr);
    // Read once and used for both forms, as the window is not resized in between.
    const int h = box->viewport()->height();
    shot(win.get(), QStringLiteral("recap-mobile-info"));
    for (TCtrlOrderRecapSubStep formStep : { corss_orderInfo, corss_orderDelivery }) {
        SCOPED_TRACE(int(formStep));
        ASSERT_EQ(recap->SubStep(), formStep);
        // One and a half viewports with whole-number division: a viewport of 601 gives 601 + 300 =
        // 901.
        EXPECT_EQ(container->minimumHeight(), h + h / 2);
        // Each form must start at its top, although there is now room to scroll.
        EXPECT_EQ(box->verticalScrollBar()->value(), 0);
        placeOrder();
    }
    ASSERT_EQ(recap->SubStep(), corss_orderRecap);
    EXPECT_EQ(container->minimumHeight(), 0);
}

// The window is left in its default kiosk mode. At 700 wide the recap would otherwise begin on the
// information form, but an order made only of direct prints goes straight to the summary.
TEST_F(Recap, KioskOrderOfDirectPrintsOnlyStartsOnTheSummary)
{
    // The printer is set on the format before fill(), so that the prints added afterwards count as
    // direct prints.
    win->prints[0]->setImprimanteBorneNomWindows(QStringLiteral("Kiosk-DNP"));
    fill();
    ASSERT_TRUE(win->order->HasOnlyDirectPrint());
    TCtrlOrderRecap* recap = open();
    widthTo(recap, 700);
    EXPECT_EQ(recap->SubStep(), corss_orderRecap);
}

TEST_F(Recap, UnacceptedTermsRaiseTheWarningAndBlink)
{
    win->kiosk = false;
    win->cgu = QStringLiteral("1. The shop keeps your pictures for 30 days.");
    fill();
    TCtrlOrderRecap* recap = open();
    widthTo(recap, 1280);
    ASSERT_TRUE(recap->CguToAccept());
    auto* box = find<QCheckBox>("checkBoxCguAccept");
    auto* label = find<QLabel>("labelCguAccept");
    EXPECT_FALSE(box->isHidden());
    EXPECT_FALSE(box->isChecked());
    shot(win.get(), QStringLiteral("recap"));

    placeOrder();
    // Stops the test here if the list is empty, because last() must not be called on an empty
    // list.
    ASSERT_FALSE(win->errors.isEmpty());
    EXPECT_EQ(win->errors.last(), QStringLiteral("You must accept the Terms and Conditions"));
    EXPECT_EQ(win->ActiveTabName(), QStringLiteral("TabItem_z300recapOrder"));
    // The refusal must leave the order's send type untouched, and the customer on the recap.
    EXPECT_EQ(win->order->sendType(), TSendType::stUpload);
    EXPECT_EQ(recap->BlinkCount(), 7);
    EXPECT_TRUE(recap->TimerGuiEffect()->isActive());
    EXPECT_EQ(label->property("cguColour").toString(), QStringLiteral("orange"));
    // Save on a media is refused the same way.
    QTest::mouseClick(find<QPushButton>("btnSaveOnMedia"), Qt::LeftButton);
    EXPECT_EQ(win->errors.last(), QStringLiteral("You must accept the Terms and Conditions"));
    EXPECT_EQ(win->Popups().Count(), 0) << "no save popup before the terms are accepted";

    // Seven ticks alternate the colours and end black.
    QStringList colours;
    // The ticks are called directly, so the test does not wait for the timer, and no events run in
    // between that could add one. The label starts orange, so with alternating colours an odd
    // number of ticks comes out black.
    for (int i = 0; i < 7; ++i) {
        recap->timerGuiEffectTick();
        colours << label->property("cguColour").toString();
    }
    EXPECT_EQ(colours.last(), QStringLiteral("black"));
    EXPECT_EQ(box->property("cguColour").toString(), QStringLiteral("black"));
    EXPECT_FALSE(recap->TimerGuiEffect()->isActive());
    EXPECT_TRUE(colours.contains(QStringLiteral("orange")));

    // The terms popup: Disagree leaves the box unticked, Agree ticks it.
    QTest::mouseClick(label, Qt::LeftButton);
    auto* disagree = find<QPushButton>("ButtonPopUpCguDisagree");
    ASSERT_NE(disagree, nullptr);
    EXPECT_FALSE(disagree->isHidden());
    shot(win.get(), QStringLiteral("recap-terms-popup"));
    QTest::mouseClick(disagree, Qt::LeftButton);
    // Runs what the click left in the window's queue, so that the popup's answer has been dealt
    // with before the box is read.
    win->RunQueue();
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("ButtonPopUpCguAgree"), Qt::LeftButton);
    win->RunQueue();
    EXPECT_TRUE(box->isChecked());

    // The list still holds the earlier refusals, so the test compares its length instead of
    // expecting it to be empty.
    const int before = win->errors.size();
    placeOrder();
    win->RunQueue();
    EXPECT_EQ(win->errors.size(), before);
    EXPECT_NE(win->ActiveTabName(), QStringLiteral("TabItem_z300recapOrder"));
    EXPECT_TRUE(win->order->DateOrder().isValid());
}

// Terms exist here too, but in kiosk mode they are not asked for, so the order goes through
// without a tick. The name and phone are set before the step opens, to be found in its fields.
TEST_F(Recap, KioskAsksNoTermsAndShowsTheCustomersDetails)
{
    win->cgu = QStringLiteral("terms");
    win->order->SetConsumerName(QStringLiteral("Ada"));
    win->order->SetConsumerPhone(QStringLiteral("0612"));
    fill();
    TCtrlOrderRecap* recap = open();
    EXPECT_FALSE(recap->CguToAccept());
    EXPECT_TRUE(find<QCheckBox>("checkBoxCguAccept")->isHidden());
    EXPECT_TRUE(find<QPushButton>("btnSaveOnMedia")->isHidden());
    EXPECT_EQ(find<QLineEdit>("editPanelOrderRecapKioskName")->text(), QStringLiteral("Ada"));
    placeOrder();
    win->RunQueue();
    EXPECT_TRUE(win->errors.isEmpty()) << win->errors.join(u'|').toStdString();
    EXPECT_EQ(win->order->ConsumerPhone(), QStringLiteral("0612"));
}

// Opens the popup on its own, without the recap. There is nothing to accept then: Disagree is
// hidden and the Agree button only closes.
TEST_F(Recap, TermsActionOpensThePopupForReadingOnly)
{
    win->cgu = QStringLiteral("Read me");
    // The test keeps its own shared pointer, so the popup can still be asked whether it is open
    // after it has closed.
    auto popup = TCtrlCommonBase::Create<TCtrlPopupCgu>(win.get(), win->PopupPanel(QStringLiteral("PanelPopUpCgu")));
    win->popupAdd(popup);
    EXPECT_TRUE(popup->ButtonPopUpCguDisagree->isHidden());
    EXPECT_EQ(popup->ButtonPopUpCguAgree->text(), QStringLiteral("Close"));
    popup->OnBackgroundClick();
    EXPECT_TRUE(popup->Opened());
    QTest::mouseClick(popup->ButtonPopUpCguAgree, Qt::LeftButton);
    win->RunQueue();
    EXPECT_FALSE(popup->Opened());
}

TEST_F(Recap, PostDeliveryToANewAddressIsChecked)
{
    win->kiosk = false;
    // The checkbox for postal delivery is visible only when the shop offers it, so this has to be
    // set before open().
    win->photographer.setRetourDesCommandesParPoste(true);
    win->photographer.setFraisDePortEnPrix(5);
    win->home = std::make_unique<Adresse2>();
    win->home->setId(7);
    win->home->setIdentite(QStringLiteral("Ada Lovelace"));
    win->home->setRue(QStringLiteral("1 Analytical Road"));
    win->home->setCodePostal(QStringLiteral("1815"));
    win->home->setVille(QStringLiteral("London"));
    win->home->setPays(QStringLiteral("UK"));
    fill();
    TCtrlOrderRecap* recap = open();
    auto* post = find<QCheckBox>("chkPanelOrderRecapConsPostDelivery");
    auto* list = find<QComboBox>("CbOrderRecapAddressChoose");
    ASSERT_FALSE(post->isHidden());
    // Taken before the box is ticked: two prints at 0.25 make 0.50, and the postage of 5 must
    // bring the receipt to 5.50 at once.
    const Currency before = recap->Receipt()->getTotalPrice().price;
    post->setChecked(true);
    EXPECT_TRUE(win->order->PostalShipping());
    EXPECT_EQ(recap->Receipt()->getTotalPrice().price, Money::Add(before, Money::FromDouble(5)));
    // The known address fills the form read-only.
    ASSERT_EQ(list->count(), 2);
    // The list holds "New" at index 0 and the known address, which is preselected; its id 7 is the
    // entry's data.
    EXPECT_EQ(list->currentData().toInt(), 7);
    EXPECT_EQ(find<QLineEdit>("editLayoutRecapOrderAddressCity")->text(), QStringLiteral("London"));
    EXPECT_TRUE(find<QLineEdit>("editLayoutRecapOrderAddressCity")->isReadOnly());
    shot(win.get(), QStringLiteral("recap-post"));
    // "New" empties and unlocks it; without a city the customer stays.
    list->setCurrentIndex(0);
    auto* city = find<QLineEdit>("editLayoutRecapOrderAddressCity");
    EXPECT_TRUE(city->text().isEmpty());
    EXPECT_FALSE(city->isReadOnly());
    // Fills the four other fields, so that the empty city alone can be the reason for the refusal.
    for (const char* name : { "editLayoutRecapOrderAddressName", "editLayoutRecapOrderAddressAdr1",
                              "editLayoutRecapOrderAddressPostcode", "editLayoutRecapOrderAddressCountry" })
        find<QLineEdit>(name)->setText(QStringLiteral("x"));
    placeOrder();
    EXPECT_EQ(win->ActiveTabName(), QStringLiteral("TabItem_z300recapOrder"));
    // The refused field is marked through its style property, which shows the customer where to
    // look.
    EXPECT_EQ(city->property("styleLookup").toString(), QStringLiteral("editFieldRequiredStyle"));
    city->setText(QStringLiteral("Paris"));
    placeOrder();
    win->RunQueue();
    EXPECT_NE(win->ActiveTabName(), QStringLiteral("TabItem_z300recapOrder"));
    ASSERT_NE(win->order->PostalAddress(), nullptr);
    EXPECT_EQ(win->order->PostalAddress()->Ville(), QStringLiteral("Paris"));
    // An id of -1 and not 7 proves that the order holds the typed address and not the known one.
    EXPECT_EQ(win->order->PostalAddress()->Id(), -1);
}

TEST_F(Recap, WithdrawalDateInThePastBecomesToday)
{
    win->kiosk = false;
    fill();
    // Set after fill() and before open(), because opening the step is what replaces the past date.
    win->order->SetDateWithdrawal(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    open();
    EXPECT_EQ(win->order->DateWithdrawal().date(), QDate::currentDate());
    auto* edit = find<QLineEdit>("editPanelOrderRecapConsDate");
    edit->setText(QStringLiteral("2002-02-02"));
    // Setting the text from code does not emit this signal, so the test sends it to have the date
    // read.
    emit edit->editingFinished();
    EXPECT_EQ(win->order->DateWithdrawal().date(), QDate::currentDate());
    // A future date must be kept as it is; otherwise a recap that always stored today would pass.
    const QDate later = QDate::currentDate().addDays(3);
    edit->setText(later.toString(Qt::ISODate));
    emit edit->editingFinished();
    EXPECT_EQ(win->order->DateWithdrawal().date(), later);
}

TEST_F(Recap, OfflineKioskWithoutFolderOpensTheSavePopup)
{
    win->kiosk = false;
    win->connectionMode = 22;
    fill();
    open();
    placeOrder();
    ASSERT_EQ(win->Popups().Count(), 1);
    EXPECT_NE(find<QComboBox>("ComboBoxPopupSaveOnDisk"), nullptr);
    // Closes the first popup, so that the second attempt starts with none open.
    win->popupCloseAll();
    // With a folder configured the popup is not the answer; a folder that does not exist is
    // reported by its path.
    win->offlinePath = QStringLiteral("/nonexistent/offline");
    placeOrder();
    ASSERT_FALSE(win->errors.isEmpty());
    EXPECT_EQ(win->errors.last(), QStringLiteral("Directory /nonexistent/offline not found"));
}
