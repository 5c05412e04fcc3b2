// A photo whose file is cut short, met in the running kiosk of a store over
// the lab simulator's demonstration shop: the customer's USB stick (a fake
// mount table) holds camera photos, one of them cut in half. The photos
// come in at their headers' word; the cut one shows the placeholder once
// drawn, a tap on it says why, and "Print All" orders every other photo and
// names the cut one in one message, all in the customer's language. The lab
// gets each good photo once. A calendar's photo cut on disk is named at the
// cart, its frame emptied, and the lab never gets it.
#include "PrintListSupport.h"

#include "UCtrlDesignCalendar.h"
#include "UCtrlSelectImagePrint.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UShoppingCartLines.h"
#include "UTemplateProduct.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UWidgetTexts.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductPrint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTemporaryDir>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class BrokenPhotoRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        bookroad::DemoShopTest::SetUp();
        // A store's kiosk that sends its orders to the lab on line.
        sendroads::shopSetUp(fSim, *fCfg, "I");
    }

    // From home to the print selection over the customer's stick: Prints,
    // the USB source, the stick plugged in (the guidance moves on by
    // itself), the print choices.
    void toPrintStepFromStick(SendNavi& w, const QString& stick)
    {
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        ASSERT_NE(home, nullptr);
        QTest::mouseClick(home->ButtonHomePrints, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(bookroad::chooseFirst(w, S::TCtrlTileChoiceSourceMedia, "ButtonSourceMediaUSB"));
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == S::TCtrlMediaGuidanceUsb.TabName(); })) << shown(w);
        w.stickPlug(stick);
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != S::TCtrlMediaGuidanceUsb.TabName() && bookroad::settled(w); },
                            30000))
            << shown(w);
        ASSERT_NO_FATAL_FAILURE(bookroad::choicesWalk(w, bookroad::printChoices()));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint, 60000)) << shown(w);
    }

    // The print selection (step), its list and its print product, once the
    // list holds the stick's `photos` photos, laid out.
    void printStepListing(SendNavi& w, int photos, TCtrlSelectImagePrint*& step,
                          QPointer<TQzguiVarSizeListViewPrintImgSel>& list, TTirageProduct*& prints)
    {
        step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        list = step->List();
        ASSERT_TRUE(list);
        prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
        ASSERT_NE(prints, nullptr);
        ASSERT_TRUE(waitFor([&] {
            return list && printlist::photoCells(*list).size() == size_t(photos) && printlist::laidOut(*list);
        }, 60000)) << shown(w);
    }
};

TEST_F(BrokenPhotoRoadTest, PrintAllOverAStickOrdersEveryGoodPhotoAndTellsTheCutOneOnce)
{
    // Fourteen camera photos, the eighth cut in half: its header is sound,
    // its picture is not.
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    QStringList names;
    for (int i = 1; i <= 14; ++i) {
        names << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QImage img(900, 600, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 25, 180, 210));
        ASSERT_TRUE(img.save(QDir(stick.path()).filePath(names.last()), "JPG", 90));
    }
    const QString cutName = names[7];
    ASSERT_TRUE(printlist::cutInHalf(QDir(stick.path()).filePath(cutName)));

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    // The customer reads German.
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    ASSERT_NO_FATAL_FAILURE(toPrintStepFromStick(w, stick.path()));
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty()) << "nothing but the step's one-time advice";
    // Every photo of the stick is in the list, the cut one too; drawn, it
    // is found broken and shows the placeholder.
    TCtrlSelectImagePrint* step = nullptr;
    QPointer<TQzguiVarSizeListViewPrintImgSel> list;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printStepListing(w, 14, step, list, prints));
    TOrderImageBase* cut = printlist::photoNamed(*list, cutName);
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return list && printlist::scrolledTo(*list, cut) && !cut->IsImageValid() && bookroad::settled(w);
    }, 60000)) << "the cut photo is found broken where it is drawn; " << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_stick_broken_tile_de.png"));

    // A tap on its tile says why, in German, and orders nothing.
    const QString why = WidgetTexts::PhotoCannotBePrinted().Text({ QStringLiteral("IMG_0008") });
    EXPECT_TRUE(why.startsWith(QStringLiteral("Das Foto „IMG_0008“"))) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(printlist::tap(w, list, cut));
    EXPECT_EQ(printlist::boxesRead(w, QStringLiteral("/tmp/shots/app_stick_broken_tap_de.png")), QStringList { why });
    EXPECT_TRUE(printlist::printsByFile(prints).empty()) << "the tap ordered nothing";

    // Print All: every good photo once, the cut one named in one message.
    ASSERT_TRUE(step->btnSelectImagePrintSelectAll && step->btnSelectImagePrintSelectAll->isVisible());
    QTest::mouseClick(step->btnSelectImagePrintSelectAll, Qt::LeftButton);
    const QString left = WidgetTexts::PhotosNotAddedBroken().Text({ QStringLiteral("IMG_0008") });
    EXPECT_TRUE(left.startsWith(QStringLiteral("Einige Fotos"))) << left.toStdString();
    EXPECT_EQ(printlist::boxesRead(w, QStringLiteral("/tmp/shots/app_stick_print_all_de.png")), QStringList { left });
    std::map<QString, int> expected;
    for (const QString& n : names)
        if (n != cutName)
            expected[n] = 1;
    EXPECT_EQ(printlist::printsByFile(prints), expected);

    // The order goes to the lab with the thirteen good photos.
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    std::map<QString, int> atLab;
    for (const auto& [file, n] : expected)
        atLab[QFileInfo(file).completeBaseName()] = n;
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

} // namespace

// Thirty camera photos on the customer's stick, two of them cut in half and
// never scrolled into view. "Print All", then straight to the cart and on:
// both are named before the recap (by Print All or by the cart's Next, as
// far as the reads beside the customer got), the recap prices the 28 good
// ones, one send takes them to the lab.
TEST_F(BrokenPhotoRoadTest, CutPhotosNeverShownOnAStickAreToldBeforeTheRecap)
{
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    QStringList names;
    for (int i = 1; i <= 30; ++i) {
        names << QStringLiteral("IMG_%1.jpg").arg(100 + i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(printlist::cameraPhoto(QDir(stick.path()).filePath(names.last()), i));
    }
    const QStringList cut { QStringLiteral("IMG_0120"), QStringLiteral("IMG_0128") };
    for (const QString& c : cut)
        ASSERT_TRUE(printlist::cutInHalf(QDir(stick.path()).filePath(c + QStringLiteral(".jpg"))));

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(toPrintStepFromStick(w, stick.path()));
    QStringList told = printlist::boxesRead(w);
    TCtrlSelectImagePrint* step = nullptr;
    QPointer<TQzguiVarSizeListViewPrintImgSel> list;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printStepListing(w, 30, step, list, prints));

    ASSERT_NO_FATAL_FAILURE(printlist::printAllToLab(w, fSim, step->btnSelectImagePrintSelectAll, prints, names, cut,
                                                      told,
                                                      QStringLiteral("/tmp/shots/app_stick_print_all_unseen_cut.png")));
}

// A monthly calendar of the demonstration photos in a store, its frames
// filled; the photo of a month's frame cut on disk once the calendar is in
// the order (the cart's line may draw its page again and find it, else the
// cart's Next reads it). The cart's Next names it once; taken out,
// its frame is empty (the calendar and its price stay); the editor's
// Autofill fills it from the other photos. Another photo cut once the recap
// priced the calendar is named by the send before its first upload, nothing
// posted. The send after that takes the calendar to the lab with no trace
// of either cut photo.
TEST_F(BrokenPhotoRoadTest, ADesignedProductsCutPhotoIsNamedItsFrameEmptiedAndTheLabNeverSeesIt)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* calendar = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(w, fDemoFiles, calendar));
    auto calendars = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(&w);
    calendars->autofillUserFrames(false);
    w.orderChanged();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && bookroad::photosPlaced(calendar) > 1; })) << shown(w);
    TCustomizedFrame* frame = nullptr;
    for (int p = 1; p < calendar->GetPagesList()->GetCount() && !frame; ++p)
        for (TCustomizedFrame* f : calendar->GetPagesList()->GetItem(p)->CustomizedFrameList())
            if (!frame && f->isToSendToLumlab() && f->StoredImage())
                frame = f;
    ASSERT_NE(frame, nullptr) << "a month's frame holds a photo";
    TOrderImageBase* placed = frame->Image();
    const QString label = placed->ImageLabel();
    const QString cutFile = printlist::fileOf(placed);
    ASSERT_FALSE(cutFile.isEmpty());
    const int placedBefore = bookroad::photosPlaced(calendar);

    // Cut on disk now: the cart's Next reads it and names it, once.
    ASSERT_TRUE(printlist::cutInHalf(cutFile));
    const QStringList told = printlist::cartNextTold(w);
    const double price = w.GetOrder()->totalPrice().price;
    EXPECT_EQ(printlist::namedIn(told, { label }), QStringList { label }) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(told.filter(label).size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(bookroad::tab(w), S::TCtrlShoppingCart.TabName()) << "the customer stays in the cart";
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1) << "the calendar stays in the order";
    EXPECT_NE(frame->Image(), placed) << "the frame let the cut photo go";
    EXPECT_EQ(frame->StoredImage(), nullptr) << "the frame is empty";
    EXPECT_EQ(bookroad::photosPlaced(calendar), placedBefore - 1);
    EXPECT_FALSE(printlist::holds(calendar, cutFile)) << "the calendar no longer offers the cut photo";
    // Its line draws the calendar's pages again, the emptied frame's page
    // with its empty frame. (The line's counts are those of its last paint:
    // it is painted here, as the screen would, before they are read.)
    TShoppingCartLineBase* line = nullptr;
    ASSERT_TRUE(waitFor([&] {
        line = nullptr;
        // (the line classes have no meta-object of their own)
        for (auto* f : w.TabControlMain()->currentWidget()->findChildren<QFrame*>())
            if (auto* l = dynamic_cast<TShoppingCartLineBase*>(f); l && l->isVisible() && l->product() == calendar)
                line = l;
        if (line)
            line->grab();
        return line && line->thumbnailsDrawn() > 0 && line->thumbnailsMissing() == 0 && bookroad::settled(w);
    }, 30000)) << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_cut_photo_cart.png"));

    // Next again: the empty frame's page is named, nothing goes on.
    QPushButton* order = visibleButton(&w, "ButtonShoppingCartOrder");
    ASSERT_NE(order, nullptr);
    QTest::mouseClick(order, Qt::LeftButton);
    const QStringList again = printlist::boxesRead(w);
    EXPECT_EQ(again.size(), 1) << again.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(again.filter(label).isEmpty()) << "the cut photo is not named twice";
    EXPECT_EQ(w.GetOrder()->totalPrice().price, price) << "a calendar with an empty frame keeps its price";

    // The editor's Autofill puts another photo in it.
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignCalendar));
    auto* editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->buttonAutofill(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && frame->StoredImage() != nullptr; })) << shown(w);
    EXPECT_NE(printlist::fileOf(frame->Image()), cutFile);

    // Another photo of the calendar cut once the recap priced it: the send
    // reads it before its first upload and names it; nothing is uploaded
    // nor posted, and the customer is back in the cart.
    TCustomizedFrame* second = nullptr;
    for (int p = 1; p < calendar->GetPagesList()->GetCount() && !second; ++p)
        for (TCustomizedFrame* f : calendar->GetPagesList()->GetItem(p)->CustomizedFrameList())
            if (!second && f != frame && f->isToSendToLumlab() && f->StoredImage())
                second = f;
    ASSERT_NE(second, nullptr);
    const QString secondLabel = second->Image()->ImageLabel();
    const QString secondFile = printlist::fileOf(second->Image());
    ASSERT_NO_FATAL_FAILURE(printlist::cartToRecap(w));
    ASSERT_TRUE(printlist::cutInHalf(secondFile));
    QPushButton* place = visibleButton(&w, "btnPanelBottomRecapNext");
    ASSERT_TRUE(place && place->isEnabled()) << shown(w);
    QTest::mouseClick(place, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") != nullptr; }, 120000)) << shown(w);
    const QStringList sendTold = printlist::boxesRead(w, QStringLiteral("/tmp/shots/app_calendar_cut_photo_send.png"));
    EXPECT_EQ(printlist::namedIn(sendTold, { secondLabel }), QStringList { secondLabel })
        << sendTold.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(waitFor([&] {
        return bookroad::tab(w) == S::TCtrlShoppingCart.TabName() && !w.WebSvcQueue()->Busy()
            && !w.WebSvcQueue()->hasTasks() && bookroad::settled(w);
    }, 60000)) << shown(w);
    EXPECT_TRUE(storedOrders(fSim).isEmpty()) << "nothing posted";
    for (const QString& upload : QDir(fSim.folder()).entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs))
        EXPECT_TRUE(QDir(fSim.folder() + QLatin1Char('/') + upload).entryList(QDir::Files).isEmpty())
            << "nothing uploaded before the cut photo was known: " << upload.toStdString();
    // It has left the calendar on the way back to the cart (its frame is
    // empty, the calendar keeps its price) and the one message named it;
    // Autofill fills its frame.
    EXPECT_EQ(sendTold.filter(secondLabel).size(), 1) << sendTold.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(second->StoredImage(), nullptr);
    EXPECT_FALSE(printlist::holds(calendar, secondFile)) << "the calendar no longer offers the cut photo";
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1) << "the calendar stays in the order";
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignCalendar));
    editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->buttonAutofill(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && second->StoredImage() != nullptr; })) << shown(w);

    // One send; the lab holds the calendar, and nothing of the cut photos.
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    const QJsonObject orders = storedOrders(fSim);
    ASSERT_EQ(orders.size(), 1);
    const QJsonObject kept = orders.begin()->toObject();
    EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QStringLiteral("AddOrderTemplate"));
    const QDir folder(fSim.folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString());
    QFile xml(folder.filePath(QStringLiteral("DATA/order.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly)) << folder.path().toStdString();
    const QByteArray orderXml = xml.readAll();
    const QStringList pictures = folder.entryList(QDir::Files);
    for (const QString& cut : { cutFile, secondFile }) {
        const QString cutName = QFileInfo(cut).completeBaseName();
        SCOPED_TRACE(cutName.toStdString());
        EXPECT_FALSE(orderXml.contains(cutName.toUtf8())) << orderXml.toStdString();
        EXPECT_FALSE(QJsonDocument(kept).toJson().contains(cutName.toUtf8()));
        EXPECT_TRUE(pictures.filter(cutName).isEmpty()) << pictures.join(' ').toStdString();
    }
    EXPECT_EQ(pictures.size(), kept.value(QStringLiteral("lignes")).toArray().size()) << pictures.join(' ').toStdString();
    for (const QString& p : pictures)
        EXPECT_FALSE(labPicture(folder.filePath(p)).isNull()) << p.toStdString() << " is a whole picture";
}

// A monthly calendar of the demonstration photos in a store, the customer in
// its design editor when the photo of a month's frame is cut on disk and the
// check beside the customer finds it broken (asked to look at the files
// again, as the cart's Next asks it). The editor shows and edits the frames:
// the photo stays in its frame, untold, while the customer is there. Once he
// goes to the cart, it leaves the calendar (its frame empty, the calendar and
// its price stay) and one box names it.
TEST_F(BrokenPhotoRoadTest, APhotoFoundBrokenInTheDesignEditorLeavesItsFrameOnceTheCustomerLeavesTheEditor)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* calendar = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(w, fDemoFiles, calendar));
    auto calendars = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(&w);
    calendars->autofillUserFrames(false);
    w.orderChanged();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && bookroad::photosPlaced(calendar) > 1; })) << shown(w);
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignCalendar));
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&w);
    ASSERT_TRUE(waitFor([&] { return check->AllKnown(false) && bookroad::settled(w); }, 60000)) << shown(w);
    TCustomizedFrame* frame = nullptr;
    for (int p = 1; p < calendar->GetPagesList()->GetCount() && !frame; ++p)
        for (TCustomizedFrame* f : calendar->GetPagesList()->GetItem(p)->CustomizedFrameList())
            if (!frame && f->isToSendToLumlab() && f->StoredImage())
                frame = f;
    ASSERT_NE(frame, nullptr) << "a month's frame holds a photo";
    TOrderImageBase* placed = frame->Image();
    const QString label = placed->ImageLabel();
    const int placedBefore = bookroad::photosPlaced(calendar);
    const double price = w.GetOrder()->totalPrice().price;

    ASSERT_TRUE(printlist::cutInHalf(printlist::fileOf(placed)));
    check->Start(true);
    ASSERT_TRUE(waitFor([&] {
        return !check->Busy() && TPictureCheck::StateOf(placed, false) == TPictureState::Broken && bookroad::settled(w);
    }, 60000)) << shown(w);
    // In the editor: still in its frame, nothing told.
    EXPECT_TRUE(out->Waiting());
    EXPECT_EQ(frame->Image(), placed);
    EXPECT_EQ(bookroad::tab(w), S::TCtrlDesignCalendar.TabName());
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr);
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_editor_photo_found_broken.png"));

    // At the cart: out of its frame, named once.
    ASSERT_NE(printlist::cartOpened(w), nullptr);
    ASSERT_TRUE(waitFor([&] { return out->Box() && visibleButton(&w, "ButtonMsgBox1") && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_EQ(frame->StoredImage(), nullptr) << "the frame is empty";
    EXPECT_EQ(bookroad::photosPlaced(calendar), placedBefore - 1);
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1) << "the calendar stays in the order";
    EXPECT_EQ(w.GetOrder()->totalPrice().price, price) << "a calendar with an empty frame keeps its price";
    EXPECT_EQ(printlist::boxesRead(w, QStringLiteral("/tmp/shots/app_calendar_editor_photo_told.png")),
              QStringList { label });
    EXPECT_TRUE(waitFor([&] { return !out->Waiting() && bookroad::settled(w); })) << shown(w);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty()) << "told once";
    EXPECT_EQ(bookroad::tab(w), S::TCtrlShoppingCart.TabName());
}
