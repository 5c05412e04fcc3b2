// The README's demonstration, walked as a customer walks it: the run
// command's own set-up (scripts/demo-setup.sh: the kiosk's configuration, the
// demonstration set where the kiosk looks for it, the receipt printer of the
// system's print service) over the lab simulator's demonstration shop. A
// print order, a photo book, a calendar and a card of the demonstration
// pictures are each chosen, designed and sent by touching the screens; the
// lab holds each with its pictures and its "order.xml", each receipt is a
// PDF whose bar code reads the lab's order number under the store's logo,
// every screen's texts fit at 1280 x 800 and 1920 x 1080 and its choice
// tiles stand in its middle, and the log of the whole road holds no
// ERROR or FATAL line. The only fake is the outside world: no USB stick is
// plugged in.
#include "BookRoadSupport.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"
#include "TextFit.h"
#include "UAppStart.h"
#include "UAppStyle.h"
#include "UCtrlDesignCalendar.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UCtrlOverview.h"
#include "UCtrlPopupOrderSent.h"
#include "UCtrlProductSizeCalendar.h"
#include "UCtrlSelectImageCommon.h"
#include "UCtrlSelectImagePrint.h"
#include "UCtrlShoppingCart.h"
#include "UQzguiButton.h"
#include "UQzguiCustomizedPage.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UZebguiOverview.h"
#include "UShoppingCartLines.h"
#include "UVirtualKeyboard.h"
#include "UWorkflowDataProductCard.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <iostream>
#include <map>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

// Whether a widget shows anything over its background: a pixel of another
// colour than its corner's.
bool drawsMoreThanItsBackground(QWidget* widget)
{
    const QImage shown = widget->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != shown.pixel(0, 0))
                return true;
    return false;
}

// The run command's configuration, read from where its set-up wrote it, as
// the program reads it.
class TDemoConfig : public TConfig {
public:
    using TConfig::Init;
};

class DemoRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        ASSERT_TRUE(testworld::keyboardsFake(fKeyboards.path()));
        fDemo = fDir.filePath(QStringLiteral("demo"));
        fSim = std::make_unique<testsupport::LabSim>(fDemo + QStringLiteral("/labstore"));
        QDir().mkpath(fSim->folder());
        ASSERT_TRUE(fSim->start()) << fSim->error().toStdString();
        QString error;
        const QString cups = testsupport::demoSetupRun(
            { fDemo, fSim->baseUrl() + QLatin1Char('/'), QStringLiteral(KIOSK_DEMO_SET_DIR) }, &error);
        ASSERT_FALSE(cups.isEmpty()) << error.toStdString();
        // The folders the run command gives the kiosk (what the test
        // program had is put back at the end).
        for (const char* name : kEnvironment)
            fEnvironmentKept.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
        // A program speaks to one print service in its life (the system's
        // print client keeps the first it reached): the receipts go to this
        // test program's own, started by the same set-up script, and the
        // one the set-up started here stops.
        testsupport::demoSetupRun({ QStringLiteral("--stop"), fDemo }, nullptr);
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
        qputenv("XDG_CONFIG_HOME", (fDemo + QStringLiteral("/home/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (fDemo + QStringLiteral("/home/data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (fDemo + QStringLiteral("/home/cache")).toLocal8Bit());
        qputenv("TMPDIR", (fDemo + QStringLiteral("/tmp")).toLocal8Bit());
        fCfg = std::make_unique<TDemoConfig>();
        fCfg->Init();
        ASSERT_TRUE(QFileInfo::exists(fCfg->CalcDemoImagePath())) << fCfg->CalcDemoImagePath().toStdString();
        TLogFile::GlobalOpen(fCfg->CalcLogFilePath(), TLogLevel(fCfg->LogFileLevel()), fCfg->LogFileMax(),
                             QStringLiteral("demo"), fCfg->DebugMode());
        qInstallMessageHandler(RuntimeLogHook);
        // The on-screen keyboard service is one per process: as a fresh
        // program finds it, whatever windows of other tests set in it.
        TVirtualKeyboardService::Instance().setVirtualKeyboardToDefault();
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
        QDir().mkpath(kShots);
        // The program's look, as its start applies it to the application.
        fFont = QApplication::font();
        TAppStyle::Apply(*qApp);
    }
    void TearDown() override
    {
        // A failed road leaves the kiosk's whole log where it is asked for.
        if (HasFailure() && qEnvironmentVariableIsSet("KIOSK_ROAD_LOG")) {
            QFile f(qEnvironmentVariable("KIOSK_ROAD_LOG"));
            if (f.open(QIODevice::WriteOnly))
                f.write(logLines().join(u'\n').toUtf8());
        }
        qApp->setStyleSheet(QString());
        QApplication::setFont(fFont);
        qInstallMessageHandler(nullptr);
        TLogFile::GlobalClose();
        if (fSim)
            fSim->stop();
        testsupport::demoSetupRun({ QStringLiteral("--stop"), fDemo }, nullptr);
        for (const KeptVariable& kept : fEnvironmentKept) {
            if (kept.set)
                qputenv(kept.name, kept.value);
            else
                qunsetenv(kept.name);
        }
    }

    // Every line the kiosk logged.
    QStringList logLines() const
    {
        QStringList lines;
        for (const QString& f : QDir(fCfg->CalcLogFilePath()).entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name)) {
            QFile file(QDir(fCfg->CalcLogFilePath()).filePath(f));
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split(QRegularExpression(QStringLiteral("\r?\n")));
        }
        return lines;
    }

    // The ERROR and FATAL lines of the log, each with the exception's line
    // that follows it.
    QStringList logErrors() const
    {
        QStringList errors;
        const QStringList lines = logLines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].startsWith(QStringLiteral("ERROR ")) && !lines[i].startsWith(QStringLiteral("FATAL ")))
                continue;
            QString error = lines[i];
            if (i + 1 < lines.size() && lines[i + 1].startsWith(u'['))
                error += QLatin1Char(' ') + lines[i + 1];
            errors << error;
        }
        return errors;
    }

    // ---------------------------------------------------------------- screens

    static QString tab(TMainNavi& w) { return bookroad::tab(w); }

    // The visible, enabled button of that name.
    static QAbstractButton* button(TMainNavi& w, const QString& name)
    {
        for (auto* b : w.findChildren<QAbstractButton*>(name))
            if (b->isVisible() && b->isEnabled())
                return b;
        return nullptr;
    }

    // Touches the button of that name once it shows.
    static void touch(TMainNavi& w, const QString& name)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(waitFor([&] { return (b = button(w, name)) != nullptr; }, 60000))
            << "no button " << name.toStdString() << " on " << shown(w);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Waits until the window shows the step and has settled; the one-time
    // advice a step opens is read and closed.
    void arrive(TMainNavi& w, const TWorkflowStepClass& step, const char* shot = nullptr)
    {
        ASSERT_TRUE(waitFor([&] { return tab(w) == step.TabName(); }, 60000))
            << "waiting for " << step.TabName().toStdString() << ": " << shown(w);
        for (int advice = 0; advice < 3; ++advice) {
            QAbstractButton* ok = nullptr;
            ASSERT_TRUE(waitFor([&] {
                ok = button(w, QStringLiteral("ButtonPopupHelpInfoOk"));
                return ok || bookroad::settled(w);
            }, 60000)) << shown(w);
            if (!ok)
                break;
            screens(w, QStringLiteral("%1_advice").arg(QString::fromLatin1(shot ? shot : "step")));
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 60000)) << shown(w);
        if (shot)
            screens(w, QString::fromLatin1(shot));
    }

    // The screen as the customer sees it at 1280 x 800, saved, with its
    // texts checked there and at 1920 x 1080; what does not fit is kept for
    // the end of the road.
    void screens(TMainNavi& w, const QString& name)
    {
        // First as the step came up (a layout made only once is checked
        // too), then at each size.
        for (const QSize size : { w.size(), QSize(1920, 1080), QSize(1280, 800) }) {
            w.resize(size);
            QCoreApplication::processEvents();
            waitFor([&] { return bookroad::settled(w); }, 10000);
            QCoreApplication::processEvents();
            const QString where = QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height());
            const QSize need = w.minimumSizeHint();
            if (need.width() > size.width() || need.height() > size.height())
                fCut << QStringLiteral("%1: the window needs %2x%3").arg(where).arg(need.width()).arg(need.height());
            for (const QString& problem : testsupport::textFitProblems(&w))
                fCut << where + QStringLiteral(": ") + problem;
            for (const QString& problem : offCentreTiles(w))
                fCut << where + QStringLiteral(": ") + problem;
        }
        w.grab().save(kShots + QStringLiteral("/demo_road_%1.png").arg(name));
    }

    // The rows of a choice step's tiles that do not stand in the middle of
    // the part of the step the customer sees.
    static QStringList offCentreTiles(TMainNavi& w)
    {
        QStringList problems;
        for (auto* box : w.TabControlMain()->currentWidget()->findChildren<QScrollArea*>(QStringLiteral("VertScrollBoxTiles"))) {
            if (!box->isVisible() || !box->widget())
                continue;
            const int seen = box->viewport()->width();
            std::map<int, std::pair<int, int>> rows; // top -> leftmost left, rightmost right
            for (auto* tile : box->widget()->findChildren<TTileButton*>(Qt::FindDirectChildrenOnly)) {
                if (!tile->isVisible())
                    continue;
                const QRect g = tile->geometry();
                auto& span = rows.try_emplace(g.top(), g.left(), g.right() + 1).first->second;
                span.first = std::min(span.first, g.left());
                span.second = std::max(span.second, g.right() + 1);
            }
            for (const auto& [top, span] : rows)
                if (std::abs(span.first - (seen - span.second)) > 2)
                    problems << QStringLiteral("tiles at %1 off centre: %2 px on the left, %3 on the right")
                                    .arg(top).arg(span.first).arg(seen - span.second);
        }
        return problems;
    }

    // From the home screen: the family's tile, the shop's conditions agreed
    // once an order, and the demonstration pictures as the photo source.
    void productStart(TMainNavi& w, THomeButton* TCtrlTileChoiceHomeProducts::*family, const char* name)
    {
        arrive(w, S::TCtrlTileChoiceHomeProducts);
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        ASSERT_NE(home, nullptr);
        QTest::mouseClick(home->*family, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            return button(w, QStringLiteral("ButtonPopUpCondKioskUseAgree"))
                || tab(w) != S::TCtrlTileChoiceHomeProducts.TabName();
        }, 60000)) << shown(w);
        if (QAbstractButton* agree = button(w, QStringLiteral("ButtonPopUpCondKioskUseAgree"))) {
            screens(w, QStringLiteral("%1_conditions").arg(QString::fromLatin1(name)));
            QTest::mouseClick(agree, Qt::LeftButton);
        }
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlTileChoiceSourceMedia, "source"));
        touch(w, QStringLiteral("ButtonSourceMediaDemoImages"));
        ASSERT_TRUE(waitFor([&] { return tab(w) != S::TCtrlTileChoiceSourceMedia.TabName() && bookroad::settled(w); }, 60000))
            << shown(w);
    }

    // A choice step, when the kiosk shows it: its first tile.
    void choose(TMainNavi& w, const TWorkflowStepClass& step, const char* shot, const char* tile = nullptr)
    {
        if (tab(w) != step.TabName())
            return;
        ASSERT_NO_FATAL_FAILURE(arrive(w, step, shot));
        // Every tile offered says what it is (a card's designs show
        // themselves).
        for (TTileButton* t : w.TabControlMain()->currentWidget()->findChildren<TTileButton*>()) {
            if (!t->isVisible() || step.TabName() == S::TCtrlCardBackground.TabName())
                continue;
            bool named = false;
            for (QLabel* l : t->findChildren<QLabel*>())
                named = named || (l->isVisible() && !l->text().trimmed().isEmpty());
            EXPECT_TRUE(named) << step.TabName().toStdString() << ": a tile without its name";
        }
        ASSERT_NO_FATAL_FAILURE(bookroad::chooseFirst(w, step, tile));
    }

    // The common photo selection: every demonstration picture, then Next
    // (a photo book confirms it creates the book).
    void selectAll(TMainNavi& w, const char* shot)
    {
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlSelectImageCommon));
        // Select All takes the pictures the list shows, and the photo source
        // feeds the list in the background once the step is open.
        auto* step = dynamic_cast<TCtrlSelectImageCommon*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        QPointer<TQzguiVarSizeListViewSelectImageCommon> list = step->List();
        ASSERT_TRUE(waitFor([&] {
            return list && list->RootFolder() && list->RootFolder()->GetCount() > 0 && !list->isFeedInProgress()
                && bookroad::settled(w);
        }, 60000)) << shown(w);
        touch(w, QStringLiteral("btnSelectImageCommonSelectAll"));
        IArcList<TOrderImageBase*> chosen = step->currentProduct() ? step->currentProduct()->ImgsAvailableList() : nullptr;
        EXPECT_TRUE(chosen && chosen->GetCount() > 0) << "Select All chose no picture";
        // Enough pictures: the kiosk thanks the customer and asks for Next
        // in a popup that covers the step until it is closed.
        ASSERT_TRUE(waitFor([&] {
            return button(w, QStringLiteral("ButtonPopupHelpInfoOk"))
                || (button(w, QStringLiteral("btnSelectImageCommonPlaceOrder")) && bookroad::settled(w));
        }, 60000)) << shown(w);
        if (QAbstractButton* ok = button(w, QStringLiteral("ButtonPopupHelpInfoOk"))) {
            screens(w, QStringLiteral("%1_enough").arg(QString::fromLatin1(shot)));
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return button(w, QStringLiteral("btnSelectImageCommonPlaceOrder")) && bookroad::settled(w); }, 60000))
            << shown(w);
        screens(w, QString::fromLatin1(shot));
        touch(w, QStringLiteral("btnSelectImageCommonPlaceOrder"));
        ASSERT_TRUE(waitFor([&] {
            return button(w, QStringLiteral("ButtonPopupHelpInfoOk")) || tab(w) != S::TCtrlSelectImageCommon.TabName();
        }, 60000)) << shown(w);
        if (tab(w) == S::TCtrlSelectImageCommon.TabName()) {
            screens(w, QStringLiteral("%1_create").arg(QString::fromLatin1(shot)));
            touch(w, QStringLiteral("ButtonPopupHelpInfoOk"));
        }
    }

    // The cart: it holds the product; the designed products' copies change
    // the line's price and the total; then Next, the customer's details and
    // the recap's Place Order; the order goes to the lab, the customer reads
    // that it was sent and the kiosk is back home with a new order.
    QString cartToSent(TMainNavi& w, const char* name)
    {
        const QString prefix = QString::fromLatin1(name);
        arrive(w, S::TCtrlShoppingCart);
        if (HasFatalFailure())
            return {};
        auto* cart = dynamic_cast<TCtrlShoppingCart*>(w.ActiveStep().get());
        EXPECT_NE(cart, nullptr);
        if (!cart)
            return {};
        const std::vector<TShoppingCartLineBase*> lines = cart->Lines();
        EXPECT_EQ(lines.size(), 1u);
        if (lines.size() == 1 && lines[0]->buttonCopyAdd()->isVisible()) {
            TShoppingCartLineBase* line = lines[0];
            const QString one = line->totalPrice()->text();
            QLabel* subTotal = w.findChild<QLabel*>(QStringLiteral("TextShoppingCartSubTotal"));
            QTest::mouseClick(line->buttonCopyAdd(), Qt::LeftButton);
            EXPECT_EQ(line->editCopyCount()->text(), QStringLiteral("2"));
            EXPECT_NE(line->totalPrice()->text(), one) << "two copies cost more than one";
            EXPECT_TRUE(subTotal && subTotal->text().contains(line->totalPrice()->text())) << shown(w);
            screens(w, prefix + QStringLiteral("_cart_two_copies"));
            QTest::mouseClick(line->buttonCopySub(), Qt::LeftButton);
            EXPECT_EQ(line->totalPrice()->text(), one);
        }
        screens(w, prefix + QStringLiteral("_cart"));
        touch(w, QStringLiteral("ButtonShoppingCartOrder"));
        if (HasFatalFailure())
            return {};
        arrive(w, S::TCtrlCustomerDetails);
        if (HasFatalFailure())
            return {};
        for (const auto& [field, text] : { std::pair { "EditCustomerDetailsName", "Martin" },
                                           std::pair { "EditCustomerDetailsPhone", "0612345678" } }) {
            auto* edit = w.findChild<QLineEdit*>(QString::fromLatin1(field));
            EXPECT_NE(edit, nullptr) << field;
            if (!edit)
                return {};
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        screens(w, prefix + QStringLiteral("_details"));
        touch(w, QStringLiteral("ButtonCustomerDetailsPlaceOrder"));
        arrive(w, S::TCtrlOrderRecap);
        if (HasFatalFailure())
            return {};
        screens(w, prefix + QStringLiteral("_recap"));
        const int before = storedOrders(*fSim).size();
        touch(w, QStringLiteral("btnPanelBottomRecapNext"));
        // The order-sent popup tells the customer; the kiosk goes home.
        QAbstractButton* sent = nullptr;
        EXPECT_TRUE(waitFor([&] { return (sent = button(w, QStringLiteral("ButtonPopupOrderSent"))) != nullptr; }, 300000))
            << shown(w);
        if (sent) {
            w.grab().save(kShots + QStringLiteral("/demo_road_%1_sent.png").arg(prefix));
            QTest::mouseClick(sent, Qt::LeftButton);
        }
        EXPECT_TRUE(waitFor([&] {
            return tab(w) == S::TCtrlTileChoiceHomeProducts.TabName() && w.Popups().Count() == 0 && bookroad::settled(w)
                && !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks();
        }, 120000)) << shown(w);
        EXPECT_FALSE(w.GetOrder()->isUsed()) << "the next customer starts afresh";
        const QJsonObject orders = storedOrders(*fSim);
        EXPECT_EQ(orders.size(), before + 1);
        QString numero;
        int newest = -1;
        for (auto it = orders.begin(); it != orders.end(); ++it)
            if (it.key().toInt() > newest) {
                newest = it.key().toInt();
                numero = it.value().toObject().value(QStringLiteral("Numero")).toString();
            }
        return numero;
    }

    // What the lab holds of one sent order: its folder named after its
    // number with one picture per order line and the lab order file; the
    // receipt printed for it is a PDF whose bar code reads the number.
    // The product from its cart to the lab, the lab's record and the receipts
    // checked.
    void sentAndChecked(TMainNavi& w, const char* name, const QString& operation)
    {
        const QString numero = cartToSent(w, name);
        ASSERT_FALSE(HasFatalFailure());
        labAndReceiptChecked(numero, operation);
    }

    void labAndReceiptChecked(const QString& numero, const QString& operation)
    {
        ASSERT_FALSE(numero.isEmpty());
        QJsonObject kept;
        for (const QJsonValue& v : storedOrders(*fSim))
            if (v.toObject().value(QStringLiteral("Numero")).toString() == numero)
                kept = v.toObject();
        EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), operation);
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
        const QDir folder(fSim->folder() + QLatin1Char('/') + numero);
        EXPECT_TRUE(folder.exists(QStringLiteral("DATA/order.xml"))) << folder.path().toStdString();
        const int pictures = folder.entryList({ QStringLiteral("*.jpg"), QStringLiteral("*.png") }, QDir::Files).size();
        EXPECT_GE(pictures, 1);
        EXPECT_EQ(pictures, kept.value(QStringLiteral("lignes")).toArray().size())
            << folder.entryList(QDir::Files).join(u' ').toStdString();
        // The print service writes the receipt (one PDF a copy) once the
        // kiosk handed it over.
        const QDir receipts(fPrinter.folder());
        QStringList found;
        EXPECT_TRUE(waitFor([&] {
            found.clear();
            for (const QString& pdf : receipts.entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name))
                if (!fReceiptsRead.contains(pdf))
                    found << pdf;
            return !found.isEmpty() && int(found.size()) >= fCfg->GetKioskReceiptCopyNumber();
        }, 60000)) << "no receipt for " << numero.toStdString() << " in " << receipts.path().toStdString();
        // The store's logo the set-up installed heads every receipt.
        const QImage logo(fCfg->CalcFileReceiptLogoPath());
        EXPECT_FALSE(logo.isNull()) << "no receipt logo at " << fCfg->CalcFileReceiptLogoPath().toStdString();
        for (const QString& pdf : found) {
            fReceiptsRead << pdf;
            const QStringList codes = testsupport::ReceiptPrinter::barCodes(receipts.filePath(pdf));
            EXPECT_EQ(codes, QStringList { numero }) << pdf.toStdString();
            EXPECT_EQ(testsupport::ReceiptPrinter::pictures(receipts.filePath(pdf)), QList<QSize> { logo.size() })
                << pdf.toStdString();
        }
    }


    // From the calendar overview, the first month's page opens in the
    // editor; its photo frame tapped, then a picture of the strip tapped:
    // the frame shows that picture. Back to the overview.
    void calendarPhotoPlaced(TMainNavi& w, TTemplateProduct* calendar)
    {
        auto* overview = dynamic_cast<TCtrlOverviewCalendar*>(w.ActiveStep().get());
        ASSERT_NE(overview, nullptr);
        TZebguiOverviewCalendarList* list = overview->CalendarOverviewList();
        ASSERT_NE(list, nullptr);
        TCustomizedPageBase* month = calendar->GetPagesList()->GetItem(1);
        QRectF monthRect;
        ASSERT_TRUE(waitFor([&] {
            list->viewport()->repaint();
            for (const IQzguiVarSizeItemBase& e : list->paintedElements())
                if (auto* item = dynamic_cast<TZebguiOverviewBaseItem*>(e.get()); item && item->customizedPage() == month)
                    monthRect = list->contentToViewport(item->FinalViewRect(vrt_Item));
            return !monthRect.isEmpty() && !list->isLayoutPending();
        }, 60000));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, monthRect.center().toPoint());
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlDesignCalendar));
        auto* editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->CurrentPageIndex(), 1);
        TCustomizedFrame* frame = nullptr;
        for (TCustomizedFrame* f : month->CustomizedFrameList())
            if (!frame && f->isImageCustomizable())
                frame = f;
        ASSERT_NE(frame, nullptr);
        TZebguiCustomizedPage* canvas = editor->PanelPageFrame()->pageControlFromPage(month);
        ASSERT_NE(canvas, nullptr);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->FrameRectInPx(frame).center().toPoint());
        ASSERT_TRUE(waitFor([&] { return editor->frameSelected() == frame && bookroad::settled(w); })) << shown(w);
        // A picture of the strip other than the frame's.
        TQzguiVarSizeListViewImgForCtrlDesign* strip = editor->listViewImages();
        ASSERT_NE(strip, nullptr);
        const QString before = frame->Image() ? frame->Image()->ImageID() : QString();
        TOrderImageBase* other = nullptr;
        IArcList<TOrderImageBase*> pictures = calendar->ImgsAvailableList();
        for (int i = 0; i < pictures->GetCount() && !other; ++i)
            if (pictures->GetItem(i)->ImageID() != before)
                other = pictures->GetItem(i);
        ASSERT_NE(other, nullptr);
        QPoint at;
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            if (strip->isLayoutPending() || strip->RootFolder()->isSizeToCalc())
                return false;
            IQzguiVarSizeItemBase item = strip->elementByData(other);
            if (!item)
                return false;
            at = strip->contentToViewport(item->FinalViewRect(vrt_Item)).center().toPoint();
            if (!strip->viewport()->rect().contains(at)) {
                strip->SeekToImage(other);
                return false;
            }
            return true;
        }, 60000)) << other->ImageID().toStdString();
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        ASSERT_NE(frame->Image(), nullptr);
        EXPECT_EQ(frame->Image()->ImageID(), other->ImageID()) << "the tapped picture is in the tapped frame";
        screens(w, QStringLiteral("calendar_editor"));
        touch(w, QStringLiteral("ButtonCompleteProduct"));
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlOverviewCalendar));
    }

    // The machine as the run command finds it, with no USB stick plugged in,
    // no disc recorder and no arguments on the command line; everything else
    // is real but the on-screen keyboard program, which needs a display the
    // test's offscreen screen does not give it (it would end in error at a
    // moment that depends on the machine's load).
    TKioskWorld world() const
    {
        TKioskWorld w;
        w.volumes = fVolumes;
        w.discRecorderScan = [] { return false; };
        w.arguments = QStringList();
        w.keyboardFolder = fKeyboards.path();
        return w;
    }

    static constexpr const char* kEnvironment[] = { "CUPS_SERVER", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                     "TMPDIR" };
    struct KeptVariable {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<KeptVariable> fEnvironmentKept;
    testsupport::ReceiptPrinter& fPrinter = testsupport::ReceiptPrinter::Instance();
    static inline const QString kShots = QStringLiteral("/tmp/shots");
    QTemporaryDir fDir;
    QTemporaryDir fKeyboards;
    QString fDemo;
    std::unique_ptr<testsupport::LabSim> fSim;
    std::unique_ptr<TDemoConfig> fCfg;
    std::shared_ptr<mediafakes::FakeVolumes> fVolumes = std::make_shared<mediafakes::FakeVolumes>();
    QStringList fCut;
    QStringList fReceiptsRead;
    QFont fFont;
};

TEST_F(DemoRoad, EveryProductOfTheDemonstrationShopIsOrderedSentAndItsReceiptPrinted)
{
    // The run command's kiosk runs with a store's settings.
    EXPECT_FALSE(fCfg->DebugMode()) << "no debug figures in the top bar";
    SendNavi w(fCfg.get(), world());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(waitFor([&] { return tab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); }, 120000)) << shown(w);
    ASSERT_TRUE(waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 120000));
    ASSERT_TRUE(waitFor([&] {
        return w.Popups().Count() == 0 && bookroad::settled(w) && !w.languageTasksPending();
    }, 60000)) << shown(w);
    screens(w, QStringLiteral("home"));

    // Prints: the first format, finish and border; three pictures of the
    // first outing touched; their crop checked.
    {
        SCOPED_TRACE("prints");
        ASSERT_NO_FATAL_FAILURE(productStart(w, &TCtrlTileChoiceHomeProducts::ButtonHomePrints, "prints"));
        // The print choices, in the order the kiosk asks them (a choice
        // with one answer is not asked).
        const std::pair<const TWorkflowStepClass*, const char*> choices[] = {
            { &S::TCtrlProductChoicePrintGroup, "prints_groups" }, { &S::TCtrlProductChoicePrintSurface, "prints_surfaces" },
            { &S::TCtrlProductSizePrint, "prints_size" },           { &S::TCtrlProductChoicePrintFinish, "prints_finish" },
            { &S::TCtrlProductChoicePrintBorder, "prints_border" }, { &S::TCtrlProductChoicePrintFront, "prints_front" },
        };
        for (int asked = 0; asked < 6 && tab(w) != S::TCtrlSelectImagePrint.TabName(); ++asked) {
            const auto* choice = std::find_if(std::begin(choices), std::end(choices),
                                              [&](const auto& c) { return tab(w) == c.first->TabName(); });
            ASSERT_NE(choice, std::end(choices)) << "an unexpected step: " << shown(w);
            ASSERT_NO_FATAL_FAILURE(choose(w, *choice->first, choice->second));
        }
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlSelectImagePrint, "prints_selection_first"));
        auto* selection = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(selection, nullptr);
        TQzguiVarSizeListViewPrintImgSel* list = selection->List();
        for (int photo = 0; photo < 3; ++photo) {
            // The next picture without a print, as painted.
            TQzguiVarSizePrintImg* cell = nullptr;
            ASSERT_TRUE(waitFor([&] {
                cell = nullptr;
                list->viewport()->repaint();
                for (const IQzguiVarSizeItemBase& e : list->paintedElements())
                    if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && !cell && c->IsFirst() && !c->TirageData())
                        cell = c;
                return cell && !list->isLayoutPending();
            }, 60000));
            const QRectF r = list->contentToViewport(cell->FinalViewRect(vrt_Item));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center().toPoint());
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        }
        EXPECT_EQ(selection->TextSelectImagePrintCount->text(), QStringLiteral("3 prints"));
        screens(w, QStringLiteral("prints_selection"));
        // The current print's "show it large" button opens the image editor.
        {
            TQzguiVarSizePrintImg* current = nullptr;
            for (const IQzguiVarSizeItemBase& e : list->paintedElements())
                if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && c->GetCurrent())
                    current = c;
            ASSERT_NE(current, nullptr);
            auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(list->itemPainter().get());
            const QRectF button = TQzguiVarSizeListViewPrintCtrlImg::fullScreenRect(
                painter->contentRect(*list, *current, current->FinalViewRect(vrt_Item)));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->contentToViewport(button).center().toPoint());
            ASSERT_TRUE(waitFor([&] { return list->imageEditorOpened() && bookroad::settled(w); }, 60000)) << shown(w);
            screens(w, QStringLiteral("prints_image_editor"));
            touch(w, QStringLiteral("imageEditorBtnGoBack"));
            ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 60000)) << shown(w);
        }
        QTest::mouseClick(selection->btnSelectImagePrintPlaceOrder, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlPrintCropCheck, "prints_crop"));
        touch(w, QStringLiteral("btnPrintCropNext"));
        ASSERT_NO_FATAL_FAILURE(sentAndChecked(w, "prints", QStringLiteral("PasserCommande")));
    }

    // A photo book: the first size, theme and layout, every picture; the
    // overview builds it; Complete Book.
    {
        SCOPED_TRACE("photo book");
        ASSERT_NO_FATAL_FAILURE(productStart(w, &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks, "book"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlTileChoiceAlbumTypes, "book_types"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlProductSizeAlbum, "book_size"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlAlbumTheme, "book_theme"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlAlbumFramesPerPage, "book_layout"));
        ASSERT_NO_FATAL_FAILURE(selectAll(w, "book_selection"));
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlOverviewAlbum, "book_overview"));
        touch(w, QStringLiteral("ButtonComplete"));
        ASSERT_NO_FATAL_FAILURE(sentAndChecked(w, "book", QStringLiteral("AddOrderAlbum")));
    }

    // A monthly calendar: its size and start date, every picture; the
    // overview's Autofill puts a photo on every page; Complete Calendar.
    {
        SCOPED_TRACE("calendar");
        ASSERT_NO_FATAL_FAILURE(productStart(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars, "calendar"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlTileChoiceCalendarTypes, "calendar_types", "ButtonCalendarTypesMonth"));
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlProductSizeCalendar));
        // Each size shows the page of its calendar.
        for (TProductCalendarSizeButton* size : w.findChildren<TProductCalendarSizeButton*>())
            if (size->isVisible())
                EXPECT_TRUE(waitFor([&] { return drawsMoreThanItsBackground(size->previewPart()); }))
                    << "a calendar size without its page";
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlProductSizeCalendar, "calendar_size"));
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlStartDate, "calendar_start"));
        touch(w, QStringLiteral("ButtonStartDateContinue"));
        ASSERT_NO_FATAL_FAILURE(selectAll(w, "calendar_selection"));
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlOverviewCalendar, "calendar_overview_filled"));
        TTemplateProduct* calendar = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(&w)->currentCalendarProduct();
        ASSERT_NE(calendar, nullptr);
        touch(w, QStringLiteral("ButtonRemoveAll"));
        touch(w, QStringLiteral("ButtonMsgBox1"));
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);
        EXPECT_EQ(bookroad::photosPlaced(calendar), 0) << "Remove All Photos empties the calendar";
        touch(w, QStringLiteral("ButtonAutofill"));
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        EXPECT_EQ(bookroad::photosPlaced(calendar), calendar->GetPagesList()->GetCount()) << "a photo on every page";
        screens(w, QStringLiteral("calendar_overview"));
        ASSERT_NO_FATAL_FAILURE(calendarPhotoPlaced(w, calendar));
        touch(w, QStringLiteral("ButtonComplete"));
        ASSERT_NO_FATAL_FAILURE(sentAndChecked(w, "calendar", QStringLiteral("AddOrderTemplate")));
    }

    // A greeting card: its theme, size and background, every picture; the
    // editor shows it filled; Complete Card.
    {
        SCOPED_TRACE("card");
        ASSERT_NO_FATAL_FAILURE(productStart(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCards, "card"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlProductChoiceCardGroups, "card_groups"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlProductSizeCard, "card_size"));
        ASSERT_NO_FATAL_FAILURE(choose(w, S::TCtrlCardBackground, "card_background"));
        ASSERT_NO_FATAL_FAILURE(selectAll(w, "card_selection"));
        ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlDesignCard, "card_editor"));
        // The card holds a demonstration photo in its window.
        TTemplateProduct* card = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->currentCardProduct();
        ASSERT_NE(card, nullptr);
        EXPECT_GT(bookroad::photosPlaced(card), 0);
        touch(w, QStringLiteral("ButtonCompleteProduct"));
        ASSERT_NO_FATAL_FAILURE(sentAndChecked(w, "card", QStringLiteral("AddOrderTemplate")));
    }

    fCut.removeDuplicates();
    EXPECT_TRUE(fCut.isEmpty()) << fCut.join(u'\n').toStdString();
    EXPECT_TRUE(logErrors().isEmpty()) << logErrors().join(u'\n').toStdString();
}

// The kiosk stopped with an order in progress (a power cut, the command
// interrupted) and started again: once connected it reloads the order, and
// the customer finds it in the cart.
TEST_F(DemoRoad, AnOrderInProgressIsInTheCartAgainAfterARestart)
{
    auto start = [&](SendNavi& w) {
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(waitFor([&] { return tab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); }, 120000)) << shown(w);
        ASSERT_TRUE(waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 120000));
        ASSERT_TRUE(waitFor([&] {
            return w.Popups().Count() == 0 && bookroad::settled(w) && !w.languageTasksPending();
        }, 60000)) << shown(w);
    };
    QString picture;
    {
        SendNavi w(fCfg.get(), world());
        ASSERT_NO_FATAL_FAILURE(start(w));
        TPrintOrder* order = w.GetOrder();
        Tirage2* format = nullptr;
        for (Tirage2* t : *w.GetWebSvcPrintProducts())
            if (!format && t->Channel() != 0)
                format = t;
        ASSERT_NE(format, nullptr);
        TTirageProduct* prints = order->TirageProductAdd(format, 2);
        QDirIterator it(fCfg->CalcDemoImagePath(), { QStringLiteral("*.jpg") }, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(it.hasNext());
        picture = QStringLiteral("demo:\\") + QDir(fCfg->CalcDemoImagePath()).relativeFilePath(it.next()).replace(u'/', u'\\');
        TOrderImageBase* img = w.RootFolder()->ImageGet(picture).release();
        ASSERT_NE(img, nullptr) << picture.toStdString();
        if (prints->ImageUsedAdd(img) != img)
            delete img;
        order->markAsUsed();
        w.orderChanged();
        // The automatic backup writes the order in progress.
        w.OnBackupAuto(true);
        ASSERT_TRUE(QFileInfo::exists(fCfg->GetFileOrderBackupPath()));
    }
    SendNavi w(fCfg.get(), world());
    ASSERT_NO_FATAL_FAILURE(start(w));
    ASSERT_FALSE(w.GetOrder()->IsEmpty()) << "the order came back";
    ASSERT_EQ(w.GetOrder()->TirageProducts().Count(), 1);
    EXPECT_EQ(w.GetOrder()->ImageUsedInvalidCount(), 0);
    QAction* cart = w.Action(QStringLiteral("ActionCart"));
    ASSERT_NE(cart, nullptr);
    ASSERT_TRUE(waitFor([&] { return cart->isVisible() && cart->isEnabled(); }, 30000));
    cart->trigger();
    ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlShoppingCart, "restart_cart"));
    auto* step = dynamic_cast<TCtrlShoppingCart*>(w.ActiveStep().get());
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->Lines().size(), 1u);
    EXPECT_TRUE(step->Lines()[0]->description()->text().contains(QStringLiteral("(2 prints)")))
        << step->Lines()[0]->description()->text().toStdString();
    EXPECT_TRUE(logErrors().isEmpty()) << logErrors().join(u'\n').toStdString();
}

// The run command's kiosk started while its lab cannot be reached (the
// simulator stopped), on a machine whose touch screen is its only input: its
// use mode is not known (the run command's configuration holds none, and no
// lab has answered), and the connection page's Login and Password bring the
// keyboard with a tap. Once the lab is back, the technician's Next connects
// the kiosk and it goes on to its home screen, its keyboard the one the lab
// says.
TEST_F(DemoRoad, WithItsLabStoppedAtStartTheConnectionPageOfATouchScreenGetsTheKeyboard)
{
    const int port = fSim->port();
    fSim->stop();
    TKioskWorld machine = world();
    machine.inputDevices = [] { return testworld::kInputDevicesTouchOnly; };
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
    const QString started = fKeyboards.filePath(QStringLiteral("started.txt"));
    SendNavi w(fCfg.get(), machine);
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(waitFor([&] { return tab(w) == S::TCtrlConnec.TabName(); }, 60000)) << shown(w);
    // The kiosk says it cannot reach its lab; the technician closes that.
    touch(w, QStringLiteral("ButtonMsgBox1"));
    ASSERT_TRUE(waitFor([&] { return !button(w, QStringLiteral("ButtonMsgBox1")) && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_EQ(TVirtualKeyboardService::AutoShowMode(), TVKAutoShowMode::Always);
    for (const char* name : { "EditLogin", "EditPassword" }) {
        SCOPED_TRACE(name);
        auto* edit = w.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(edit && edit->isVisible() && edit->isEnabled()) << shown(w);
        vk.SessionEnd();
        QFile::remove(started);
        QTest::mouseClick(edit, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return vk.VirtualKeyboardState() == TvkbState::Shown; })) << shown(w);
        EXPECT_TRUE(waitFor([&] { return testsupport::readAll(started).contains("onboard"); }));
        // The field typed into and the page's Go stand clear of it.
        QAbstractButton* go = button(w, QStringLiteral("btnConnectStepNext"));
        ASSERT_NE(go, nullptr);
        const auto onScreen = [](QWidget* x) { return QRect(x->mapToGlobal(QPoint(0, 0)), x->size()); };
        EXPECT_TRUE(waitFor([&] {
            const QRect keyboard = vk.KeyboardOnScreen();
            return !keyboard.isEmpty() && !keyboard.intersects(onScreen(edit)) && !keyboard.intersects(onScreen(go));
        })) << "the keyboard at " << vk.KeyboardOnScreen().y() << ", Go at " << onScreen(go).y() << " to "
             << onScreen(go).bottom();
    }
    w.grab().save(kShots + QStringLiteral("/demo_connection_keyboard_1280.png"));
    vk.SessionEnd();

    // The lab back where the configuration says; the technician's Next.
    fSim->setArguments({ QStringLiteral("--port"), QString::number(port) });
    ASSERT_TRUE(fSim->start()) << fSim->error().toStdString();
    touch(w, QStringLiteral("btnConnectStepNext"));
    ASSERT_TRUE(waitFor([&] { return tab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); }, 120000)) << shown(w);
    EXPECT_TRUE(w.IsKiosk()) << "the lab's use";
    EXPECT_EQ(TVirtualKeyboardService::AutoShowMode(), TVKAutoShowMode::Always) << "the lab's keyboard";
    vk.SessionEnd();
}

} // namespace
