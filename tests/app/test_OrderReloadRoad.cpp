// A designed product (greeting card, designer print, monthly calendar, photo
// book) made in the running kiosk, backed up, and reloaded through the
// program's window: the order comes back whole, with each page's
// background, each month's picture and each photo, and no message.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDesignedProducts.h"
#include "UTemplateProduct.h"
#include "UWorkflowDataProductCard.h"

#include <QLabel>
#include <QRegularExpression>
#include <span>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

enum class Family { Card, DesignerPrint, Calendar, Book };

struct Case {
    const char* name;
    Family family;
    const char* language;
};

// What a designed product shows: per page, its backgrounds, its month
// picture and its photos, each as the picture's id ("" for none; "!" after
// the id of a picture that cannot be shown, such as the placeholder of an
// empty frame).
QStringList pagesShown(TProduct* product)
{
    QStringList out;
    IArcList<TCustomizedPageBase*> pages = product->GetPagesList();
    for (int i = 0; i < pages->GetCount(); ++i) {
        QStringList frames;
        for (TCustomizedFrame* f : pages->GetItem(i)->CustomizedFrameList()) {
            const bool shown = f->TypeFrame() == TTypeFrame::FrameBackground
                || f->TypeFrame() == TTypeFrame::FrameCalendarGrid || f->isImageCustomizable();
            if (!shown)
                continue;
            TOrderImageBase* img = f->Image();
            frames << (!img ? QString() : img->ImageID() + (img->IsImageValid() ? QString() : QStringLiteral("!")));
        }
        out << frames.join(QLatin1Char(','));
    }
    return out;
}

// The designed product of the order (the only one).
TProduct* designedProduct(TPrintOrder* order)
{
    if (order->AlbumsProducts().Count() == 1)
        return *order->AlbumsProducts().begin();
    if (order->TemplatesProducts().Count() == 1)
        return *order->TemplatesProducts().begin();
    return nullptr;
}

QString messageShown(TMainNavi& w)
{
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            return l->text();
    return {};
}

class OrderReloadTest : public bookroad::DemoShopTest {
protected:
    void roundTrip(const Case* cases, size_t count);

    // The family chosen on the home screen and filled with every
    // demonstration photo; its pages built.
    void make(SendNavi& w, Family family, TProduct*& product)
    {
        product = nullptr;
        switch (family) {
        case Family::Card:
        case Family::DesignerPrint: {
            THomeButton* TCtrlTileChoiceHomeProducts::*tile = family == Family::Card
                ? &TCtrlTileChoiceHomeProducts::ButtonHomeCards
                : &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints;
            ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(w, tile,
                                                           { { &S::TCtrlProductChoiceCardGroups, true },
                                                             { &S::TCtrlProductSizeCard, false },
                                                             { &S::TCtrlCardBackground, false } }));
            auto cards = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w);
            product = cards->currentCardProduct();
            ASSERT_NE(product, nullptr);
            ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImageCommon)) << shown(w);
            ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, product, fDemoFiles));
            cards->autofillUserFramesToDo();
            cards->autofillUserFramesToCheck();
            break;
        }
        case Family::Calendar: {
            ASSERT_TRUE(waitFor([&] { return w.LoadWebSvcTemplateVelmoraInfo(-2, -1, -1); }, 90000));
            TTemplateProduct* calendar = nullptr;
            ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(w, fDemoFiles, calendar));
            product = calendar;
            break;
        }
        case Family::Book: {
            TAlbumProduct* book = nullptr;
            ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
            product = book;
            break;
        }
        }
        // The overview builds and fills the pages of a book or calendar.
        if (family == Family::Book || family == Family::Calendar) {
            w.goWorkflowStep(family == Family::Book ? &S::TCtrlOverviewAlbum : &S::TCtrlOverviewCalendar, false, true);
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && product->GetPagesList()->GetCount() > 1; }, 60000))
                << shown(w);
            if (QPushButton* ok = visibleButton(&w, "ButtonPopupHelpInfoOk"))
                QTest::mouseClick(ok, Qt::LeftButton);
        }
        w.orderChanged();
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && w.Popups().Count() == 0; })) << shown(w);
    }
};

// The backup, then the reload of the program's window, of each case: the
// product comes back with the same pictures on the same pages.
void OrderReloadTest::roundTrip(const Case* cases, size_t count)
{
    for (const Case& c : std::span<const Case>(cases, count)) {
        SCOPED_TRACE(c.name);
        fCfg->SetLanguage(QString::fromLatin1(c.language));
        // Each case starts on an empty order: a kiosk that finds the last
        // case's backup reloads it at its start.
        QFile::remove(fCfg->GetFileOrderBackupPath());
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        TProduct* made = nullptr;
        ASSERT_NO_FATAL_FAILURE(make(w, c.family, made));
        // Every picture of the customer readable (they are read on workers).
        static const QRegularExpression customerPictureUnreadable(QStringLiteral("demo:[^,|]*!"));
        QStringList before;
        ASSERT_TRUE(waitFor([&] {
            before = pagesShown(made);
            return !before.isEmpty() && !before.join(QLatin1Char(',')).contains(customerPictureUnreadable);
        })) << before.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(designedProduct(w.GetOrder()), made) << "the order holds the product before its backup";
        // What the product is, as the customer reads it in the cart.
        const QString label = made->ProductCartLabel();
        const qint32 quantity = made->Quantity();
        const int pages = made->GetPagesList()->GetCount();

        // The automatic backup, then the reload of the program's window.
        w.OnBackupAuto(true);
        const QString backup = fCfg->GetFileOrderBackupPath();
        ASSERT_TRUE(QFileInfo::exists(backup));
        w.orderReload();
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); })) << shown(w);
        EXPECT_EQ(messageShown(w), QString()) << "the reload reports nothing";
        TProduct* reloaded = designedProduct(w.GetOrder());
        ASSERT_NE(reloaded, nullptr) << "the order came back with its product";
        // (a new object may take the place the freed one had: what it holds
        // tells what it is)
        EXPECT_EQ(reloaded->ProductCartLabel(), label);
        EXPECT_EQ(reloaded->Quantity(), quantity);
        EXPECT_EQ(reloaded->GetPagesList()->GetCount(), pages);
        EXPECT_EQ(pagesShown(reloaded), before);
        // The reloaded order is the one the next backup keeps.
        EXPECT_TRUE(QFileInfo::exists(backup));
        w.grab().save(QStringLiteral("/tmp/shots/app_reload_%1.png").arg(int(c.family)));
    }
}

} // namespace

TEST_F(OrderReloadTest, ABackedUpDesignedProductComesBackWholeThroughTheWindow)
{
    const Case cases[] = {
        { "greeting card (the demonstration shop's card is French)", Family::Card, "fr" },
        { "designer print", Family::DesignerPrint, "en" },
        { "monthly calendar", Family::Calendar, "en" },
        { "photo book", Family::Book, "en" },
    };
    roundTrip(cases, std::size(cases));
}
