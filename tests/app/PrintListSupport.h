#pragma once
// The print selection's list as a customer meets it: a photo's cell scrolled
// into view and tapped, the message boxes read and closed, the prints of a
// product counted by file, and the way from the cart to the lab.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UBrokenPhotosOut.h"
#include "UImageTirageData.h"
#include "UOrderImageFile.h"
#include "UPictureCheck.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UTirageProduct.h"
#include "UWorkflowDataSource.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace printlist {

// The file cut to its first half, as a copy broken off or a medium failing
// leaves it.
inline bool cutInHalf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.resize(f.size() / 2);
}

// A camera-like photo: noise over a gradient, so that its data runs
// through the whole file (a cut copy loses picture, not padding); each seed
// its own.
inline bool cameraPhoto(const QString& path, int seed)
{
    QImage img(900, 600, QImage::Format_RGB32);
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (int y = 0; y < img.height(); ++y)
        for (int c = 0; c < img.width(); ++c) {
            x = x * 1664525u + 1013904223u;
            img.setPixel(c, y, qRgb(int(x >> 24) / 2 + c / 8, int((x >> 16) & 0x7f) + y / 6, (c + y + seed * 40) & 0xff));
        }
    return img.save(path, "JPG", 90);
}

// The file a picture of the order reads; empty for one with no file.
inline QString fileOf(TOrderImageBase* img)
{
    auto* file = dynamic_cast<TOrderImageFile*>(img);
    return file ? QFileInfo(file->ImagePath()).canonicalFilePath() : QString();
}

// The product offers a picture of that file.
inline bool holds(TProduct* product, const QString& file)
{
    const IArcList<TOrderImageBase*> available = product->ImgsAvailableList();
    for (TOrderImageBase* img : *available)
        if (fileOf(img) == QFileInfo(file).canonicalFilePath())
            return true;
    return false;
}

// The list is fed and laid out, nothing left to size.
inline bool laidOut(TQzguiVarSizeListViewPrintImgSel& list)
{
    return list.RootFolder() && !list.isFeedInProgress() && !list.isLayoutPending()
        && !list.RootFolder()->isSizeToCalc();
}

// The cell of a photo's print of the product filled: the "00" cell of the
// photo's own folder in the print list.
inline TQzguiVarSizePrintImg* printCellOf(const TQzguiVarSizeListViewPrintImgSel& list, const TOrderImageBase* photo)
{
    IQzguiVarSizeItemBase element = list.elementByData(photo);
    if (auto* folder = dynamic_cast<TQzguiVarSizePrintFolder*>(element.get()))
        return folder->firstItem();
    return dynamic_cast<TQzguiVarSizePrintImg*>(element.get());
}

// The first cells of the list's photos ("00"), in list order.
inline std::vector<TQzguiVarSizePrintImg*> photoCells(const TQzguiVarSizeListViewPrintImgSel& list)
{
    std::vector<TQzguiVarSizePrintImg*> cells;
    std::function<void(const TQzguiVarSizeFolderBase&)> walk = [&](const TQzguiVarSizeFolderBase& f) {
        for (const IQzguiVarSizeItemBase& e : f.enumSnapshot()) {
            if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && c->IsFirst() && c->Image())
                cells.push_back(c);
            else if (auto* sub = dynamic_cast<TQzguiVarSizeFolderBase*>(e.get()))
                walk(*sub);
        }
    };
    if (list.RootFolder())
        walk(*list.RootFolder());
    return cells;
}

// The list's photo read from the file of that name (no folder, with its
// extension); null when the list has none.
inline TOrderImageBase* photoNamed(const TQzguiVarSizeListViewPrintImgSel& list, const QString& fileName)
{
    for (TQzguiVarSizePrintImg* c : photoCells(list))
        if (auto* f = dynamic_cast<TOrderImageFile*>(c->Image()); f && QFileInfo(f->ImagePath()).fileName() == fileName)
            return c->Image();
    return nullptr;
}

// Scrolls the list to where the photo's cell is now, as a customer scrolls
// to what is seen, and repaints it: true once the cell is laid out there
// and shown (its picture is then built and read).
inline bool scrolledTo(TQzguiVarSizeListViewPrintImgSel& list, const TOrderImageBase* photo)
{
    if (!laidOut(list))
        return false;
    TQzguiVarSizePrintImg* cell = printCellOf(list, photo);
    if (!cell || !cell->HasRects() || cell->FinalViewRect(vrt_Item).isEmpty())
        return false;
    const int top = int(cell->FinalViewRect(vrt_Item).top());
    if (list.verticalScrollBar()->value() != std::min(top, list.verticalScrollBar()->maximum()))
        list.verticalScrollBar()->setValue(top);
    list.viewport()->repaint();
    return true;
}

// One tap on the photo's cell, where it is drawn.
inline void tap(TMainNavi& w, QPointer<TQzguiVarSizeListViewPrintImgSel> list, const TOrderImageBase* photo)
{
    QPoint at;
    QPoint before(-1, -1);
    // The cell stays where it was at two looks in a row: a thumbnail drawn
    // meanwhile (the placeholder of a broken photo) lays the list out again
    // and moves the cells under the finger.
    ASSERT_TRUE(testsupport::waitFor([&] {
        if (!list || !scrolledTo(*list, photo) || list->parentScrollBoxScrolling() || !bookroad::settled(w))
            return false;
        TQzguiVarSizePrintImg* cell = printCellOf(*list, photo);
        at = list->contentToViewport(cell->FinalViewRect(vrt_Item)).center().toPoint();
        const bool still = at == before;
        before = at;
        return still && list->getThumbInfoByMousePos(at).item.get() == cell;
    })) << sendroads::shown(w);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The title of the message box on screen, empty without one.
inline QString boxTitle(TMainNavi& w)
{
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxTitle")))
        if (l->isVisible())
            return l->text();
    return QString();
}

// The text of the message box on screen, empty without one.
inline QString boxText(TMainNavi& w)
{
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            return l->text();
    return QString();
}

// Every message box that comes while the window settles, read and closed
// with its first button (screenshot: where the first one is saved, before
// it is closed); their texts in the order they came. A step's one-time
// advice that comes meanwhile is closed too, and is no message.
inline QStringList boxesRead(TMainNavi& w, const QString& screenshot = QString())
{
    QStringList texts;
    for (;;) {
        QPushButton* ok = nullptr;
        QPushButton* advice = nullptr;
        if (!testsupport::waitFor([&] {
                ok = MainNaviTest::visibleButton(&w, "ButtonMsgBox1");
                advice = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk");
                return ok || advice || (w.Popups().Count() == 0 && bookroad::settled(w));
            }))
            break;
        if (!ok && advice) {
            QTest::mouseClick(advice, Qt::LeftButton);
            continue;
        }
        if (!ok)
            break;
        if (texts.isEmpty() && !screenshot.isEmpty())
            w.grab().save(screenshot);
        texts << boxText(w);
        QPointer<QPushButton> clicked = ok;
        QTest::mouseClick(ok, Qt::LeftButton);
        if (!testsupport::waitFor([&] { return !clicked || !clicked->isVisible(); }))
            break;
    }
    return texts;
}

// The prints of the product, by file name (no folder, with its extension),
// quantities added up.
inline std::map<QString, int> printsByFile(TTirageProduct* product)
{
    std::map<QString, int> prints;
    const IArcList<TImageTirageData*> data = product->ImgsDataList();
    for (TImageTirageData* d : *data)
        if (auto* f = dynamic_cast<TOrderImageFile*>(d->Image()))
            prints[QFileInfo(f->ImagePath()).fileName()] += d->Quantity();
    return prints;
}

// The file label of each line of the lab's only order with its quantity.
inline std::map<QString, int> labLines(testsupport::LabSim& sim)
{
    std::map<QString, int> lines;
    const QJsonObject orders = sendroads::storedOrders(sim);
    EXPECT_EQ(orders.size(), 1);
    if (orders.isEmpty())
        return lines;
    for (const QJsonValue line : orders.begin()->toObject().value(QStringLiteral("lignes")).toArray())
        lines[line.toObject().value(QStringLiteral("NomFichier")).toString()]
            += line.toObject().value(QStringLiteral("Quantite")).toInt();
    return lines;
}

// The cart opened with the tool bar's cart button, as the customer does:
// answers the cart's order button once the cart shows it, null (a failure
// recorded) when it does not.
inline QPushButton* cartOpened(sendroads::SendNavi& w)
{
    using testsupport::waitFor;
    namespace S = WorkflowSteps;
    QAction* cart = w.Action(QStringLiteral("ActionCart"));
    EXPECT_NE(cart, nullptr);
    if (!cart)
        return nullptr;
    EXPECT_TRUE(waitFor([&] { return cart->isVisible() && cart->isEnabled() && bookroad::settled(w); }))
        << sendroads::shown(w);
    cart->trigger();
    QPushButton* order = nullptr;
    EXPECT_TRUE(waitFor([&] {
        return bookroad::tab(w) == S::TCtrlShoppingCart.TabName() && bookroad::settled(w)
            && (order = MainNaviTest::visibleButton(&w, "ButtonShoppingCartOrder")) != nullptr;
    }, 60000)) << sendroads::shown(w);
    return order;
}

// From the cart on, as the customer goes: the order button, the customer's
// details where the kiosk asks for them, and the recap's terms, accepted;
// the recap's Place Order is the next tap.
inline void cartToRecap(sendroads::SendNavi& w)
{
    using testsupport::waitFor;
    namespace S = WorkflowSteps;
    QPushButton* order = cartOpened(w);
    ASSERT_NE(order, nullptr);
    QTest::mouseClick(order, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return (bookroad::tab(w) == S::TCtrlCustomerDetails.TabName() || bookroad::tab(w) == S::TCtrlOrderRecap.TabName())
            && w.Popups().Count() == 0 && bookroad::settled(w);
    }, 60000)) << sendroads::shown(w);
    if (bookroad::tab(w) == S::TCtrlCustomerDetails.TabName()) {
        // The step may be shown before its bar is laid out (Next goes on
        // once the order's pictures are read).
        QPushButton* place = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (place = MainNaviTest::visibleButton(&w, "ButtonCustomerDetailsPlaceOrder")) != nullptr;
        })) << sendroads::shown(w);
        for (const auto& [field, text] : { std::pair { "EditCustomerDetailsName", "Martin" },
                                           std::pair { "EditCustomerDetailsPhone", "0612345678" } }) {
            auto* edit = w.findChild<QLineEdit*>(QString::fromLatin1(field));
            ASSERT_NE(edit, nullptr) << field;
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        QTest::mouseClick(place, Qt::LeftButton);
    }
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlOrderRecap, 60000)) << sendroads::shown(w);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << sendroads::shown(w);
    if (auto* terms = w.findChild<QCheckBox*>(QStringLiteral("checkBoxCguAccept")); terms && terms->isVisible()
        && !terms->isChecked())
        QTest::mouseClick(terms, Qt::LeftButton);
}

// From the cart on, as the customer goes, to the recap's Place Order; the
// order-sent popup is closed and the window is back home with its queues
// idle.
inline void cartToLab(sendroads::SendNavi& w)
{
    using testsupport::waitFor;
    namespace S = WorkflowSteps;
    ASSERT_NO_FATAL_FAILURE(cartToRecap(w));
    QPushButton* place = MainNaviTest::visibleButton(&w, "btnPanelBottomRecapNext");
    ASSERT_TRUE(place && place->isEnabled()) << sendroads::shown(w);
    QTest::mouseClick(place, Qt::LeftButton);
    QPushButton* sent = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sent = MainNaviTest::visibleButton(&w, "ButtonPopupOrderSent")) != nullptr; },
                        180000))
        << sendroads::shown(w);
    QTest::mouseClick(sent, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return bookroad::tab(w) == S::TCtrlTileChoiceHomeProducts.TabName() && !w.WebSvcQueue()->Busy()
            && !w.WebSvcQueue()->hasTasks() && bookroad::settled(w);
    }, 120000)) << sendroads::shown(w);
}

// From the cart's Next to where the kiosk goes on: the messages it shows
// meanwhile (every picture of the order is read first; the broken ones
// leave the order and are named, those no read could judge are asked
// about), read and answered with their first button (OK, or take the
// photos out). Returns their texts; the customer is still on the cart when
// there were any.
inline QStringList cartNextTold(sendroads::SendNavi& w)
{
    using testsupport::waitFor;
    namespace S = WorkflowSteps;
    QPushButton* order = cartOpened(w);
    if (!order)
        return {};
    QTest::mouseClick(order, Qt::LeftButton);
    // The kiosk either names what it found or goes on.
    EXPECT_TRUE(waitFor([&] {
        return MainNaviTest::visibleButton(&w, "ButtonMsgBox1") || bookroad::tab(w) != S::TCtrlShoppingCart.TabName();
    }, 120000)) << sendroads::shown(w);
    return boxesRead(w, QStringLiteral("/tmp/shots/app_cart_broken_photos.png"));
}

// The labels each named in one of the texts.
inline QStringList namedIn(const QStringList& texts, const QStringList& labels)
{
    QStringList named;
    for (const QString& l : labels)
        for (const QString& t : texts)
            if (t.contains(l)) {
                named << l;
                break;
            }
    return named;
}

// Once the check beside the customer has read every photo of the order and
// what it found broken has left the order, the boxes that name them, read
// and closed (screenshot: where the first one is saved).
inline QStringList checkedAndTold(sendroads::SendNavi& w, const QString& screenshot = QString())
{
    using testsupport::waitFor;
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&w);
    QStringList told;
    // A box that comes meanwhile is read at once: the photos it names have
    // left the order before it came.
    for (;;) {
        bool box = false;
        const bool over = waitFor([&] {
            box = MainNaviTest::visibleButton(&w, "ButtonMsgBox1") || MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk");
            return box || (check->AllKnown(false) && !out->Waiting() && !out->Box() && bookroad::settled(w));
        }, 120000);
        EXPECT_TRUE(over) << sendroads::shown(w);
        if (!over || !box)
            break;
        told << boxesRead(w, told.isEmpty() ? screenshot : QString());
    }
    return told;
}

// From "Print All" on, every cut photo named before the recap (by Print All,
// by the check beside the customer or by the cart's Next, as far as the
// reads beside the customer got; told holds what was said before), the good
// ones of names priced once each (what the recap prices), and one send
// takes them to the lab. A cut photo named before the cart has left the
// order by then (namedBeforeCart: which ones were). shot: where Print All's
// message is saved.
inline void printAllToLab(sendroads::SendNavi& w, testsupport::LabSim& sim, QPushButton* printAll,
                          TTirageProduct* prints, const QStringList& names, const QStringList& cut, QStringList told,
                          const QString& shot, QStringList* namedBeforeCart = nullptr)
{
    ASSERT_TRUE(printAll && printAll->isVisible());
    QTest::mouseClick(printAll, Qt::LeftButton);
    told << boxesRead(w, shot);
    told << checkedAndTold(w);
    const QStringList before = namedIn(told, cut);
    if (namedBeforeCart)
        *namedBeforeCart = before;
    std::map<QString, int> left;
    for (const QString& n : names)
        if (!before.contains(QFileInfo(n).completeBaseName()))
            left[n] = 1;
    EXPECT_EQ(printsByFile(prints), left) << "a photo named has left the order before the cart";
    told << cartNextTold(w);
    EXPECT_EQ(namedIn(told, cut), cut) << told.join(QStringLiteral(" | ")).toStdString();
    std::map<QString, int> expected;
    std::map<QString, int> atLab;
    for (const QString& n : names)
        if (!cut.contains(QFileInfo(n).completeBaseName())) {
            expected[n] = 1;
            atLab[QFileInfo(n).completeBaseName()] = 1;
        }
    EXPECT_EQ(printsByFile(prints), expected) << "what the recap prices";
    ASSERT_NO_FATAL_FAILURE(cartToLab(w));
    EXPECT_EQ(labLines(sim), atLab);
}

} // namespace printlist
