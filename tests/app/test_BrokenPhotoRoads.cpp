// A photo whose file is cut short, met in the running kiosk of a store over
// the lab simulator's demonstration shop: the customer's USB stick (a fake
// mount table) holds camera photos, one of them cut in half. The photos
// come in at their headers' word; the cut one shows the placeholder once
// drawn, a tap on it says why, and "Print All" orders every other photo and
// names the cut one in one message, all in the customer's language. The lab
// gets each good photo once.
#include "PrintListSupport.h"

#include "UCtrlSelectImagePrint.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UWidgetTexts.h"
#include "UWorkflowDataProductPrint.h"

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
