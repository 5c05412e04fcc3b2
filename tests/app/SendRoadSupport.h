#pragma once
// Helpers of the sending roads: the program's window on fake drives, a shop
// on the lab simulator whose transfer page is the simulator's, an order of
// lab prints made of generated pictures, and a send run to its end, waiting
// on the window's queues, never on time.
#include "AppTestSupport.h"
#include "DriveFakes.h"
#include "LabServiceSim.h"
#include "TestSupport.h"
#include "UAppStyle.h"
#include "UCatalogueLists.h"
#include "UCtrlImgSend.h"
#include "UOrderImageFile.h"
#include "UPrintOrder.h"
#include "UQzFileSystemRoot.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UTirageProduct.h"
#include "UTools.h"
#include "UWorkflowSteps.h"

#include <functional>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace sendroads {

// The program's window with the test's accessors; it overrides nothing.
class SendNavi : public TMainNavi {
public:
    SendNavi(TConfig* cfg, const TKioskWorld& world)
        : TMainNavi(cfg, world)
        , fVolumes(std::dynamic_pointer_cast<mediafakes::FakeVolumes>(world.volumes))
    {
    }
    QWidget* toolBar() const { return fTopToolBar; }
    // The folder as a USB stick plugged into the machine (once).
    void stickPlug(const QString& folder)
    {
        if (fSticks.contains(folder))
            return;
        fSticks << folder;
        fVolumes->plug(folder, QStringLiteral("/dev/sdc%1").arg(fSticks.size()),
                       mediafakes::FakeVolumes::stick(QStringLiteral("ABCD-%1").arg(fSticks.size(), 4, 10, QLatin1Char('0'))));
    }
    // The customer leaves with the sticks plugged for this window. A kiosk
    // started afterwards with one still in hides it from its customers (a
    // stick left in the kiosk is not offered to the next customer), so a
    // test that builds the window again pulls them first.
    void sticksPull()
    {
        for (const QString& folder : std::as_const(fSticks))
            fVolumes->pull(folder);
        fSticks.clear();
    }

private:
    std::shared_ptr<mediafakes::FakeVolumes> fVolumes;
    QStringList fSticks;
};

inline QString currentTab(TMainNavi& w)
{
    return w.TabControlMain()->currentWidget()->objectName();
}

// What the window shows: its tab and the texts of its visible labels and
// group boxes (a failure's message box among them).
inline std::string shown(TMainNavi& w)
{
    QStringList texts { currentTab(w) };
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            texts << l->text();
    for (QGroupBox* b : w.findChildren<QGroupBox*>())
        if (b->isVisible() && !b->title().isEmpty())
            texts << b->title();
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// The demonstration shop (its transfer page is the simulator's own), local
// orders named by number, computer and date; the configuration points at it. The
// account is a kiosk's ("L": local kiosk), or, with "N", a customer's at
// home (the desktop program, on line).
inline void shopSetUp(testsupport::LabSim& sim, TConfig& cfg, const char* communication = "L")
{
    cfg.SetServerUrl(sim.baseUrl() + QLatin1Char('/'));
    cfg.SetLogin(QStringLiteral("kiosk-demo"));
    cfg.SetPassword(QStringLiteral("secret"));
    cfg.SetBluetoothMode(TBluetoothMode::BluetoothDisabled);
    // The customer accepted the shop's current privacy policy before (its
    // question at the log-in is another road's).
    testsupport::labServiceControl(sim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                          { "values", QJsonObject { { "BorneModeCommunication", communication },
                                                                    { "PrivacyPolicyConsumerDate", "2023-11-20T08:00:00" } } } });
    testsupport::labServiceControl(
        sim, { { "cmd", "set" }, { "record", "photographer" },
               { "values", QJsonObject { { "KioskOrderNaming", 0 } } } });
}

// The store's operator code for prints at the kiosk, as the lab gives it to
// the kiosk (shopSetUp leaves the demonstration shop's, "*": none asked).
inline const QString kOperatorCode = QStringLiteral("1234");
inline void operatorCodeSet(testsupport::LabSim& sim)
{
    testsupport::labServiceControl(sim, { { "cmd", "set" }, { "record", "photographer" },
                                          { "values", QJsonObject { { "PasswordForImprimanteBorne", kOperatorCode } } } });
}

// Three pictures of a camera, IMG_0001.jpg to IMG_0003.jpg.
inline void picturesMake(const QDir& dir)
{
    for (int i = 1; i <= 3; ++i) {
        QImage img(1200, 800, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 90, 200, 220));
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("IMG_000%1.jpg").arg(i)), "JPG", 90));
    }
}

// The window shown, styled as the program styles it, on its home screen
// with the shop's catalogue; the texts of the message boxes read on the way
// go to boxTexts when given. With stayUp, the start ends as soon as it holds:
// the box it waits for stays on screen, unanswered.
inline void windowStart(SendNavi& w, QStringList* boxTexts = nullptr, const std::function<bool()>& stayUp = {})
{
    w.setStyleSheet(TAppStyle::StyleSheet());
    w.resize(1280, 800);
    w.show();
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    // The desktop program shows the shop's message once connected: read
    // and closed as a customer would.
    for (int boxes = 0; boxes < 3; ++boxes) {
        QPushButton* ok = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")))
                if (b->isVisible())
                    ok = b;
            return (stayUp && stayUp()) || ok || (w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks());
        })) << shown(w);
        if (stayUp && stayUp())
            return;
        if (!ok)
            break;
        if (boxTexts)
            for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
                if (l->isVisible())
                    *boxTexts << l->text();
        QPointer<QPushButton> clicked = ok;
        ok->click();
        ASSERT_TRUE(testsupport::waitFor([&] { return !clicked || !clicked->isVisible(); })) << shown(w);
    }
    // The language check of a kiosk that came on line may rebuild the step
    // on screen: the customer's walk starts once it is over.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return (stayUp && stayUp())
            || (w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks() && !w.languageTasksPending());
    })) << shown(w);
    ASSERT_NE(w.GetOrder(), nullptr);
}

// Where the prints of orderFill are made.
enum class PrintsAt { lab, kioskPrinter };

// Prints of the first lab format (or of the first format the kiosk's own
// printer makes, or of the format of that id): the pictures of the folder
// (the three of picturesMake unless named), found on the USB stick the
// folder is plugged as, through the window's photo sources as the
// customer's screens find them (a saved order finds its pictures again the
// same way).
inline void orderFill(SendNavi& w, const QDir& pictures,
                      const QStringList& names = { QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"),
                                                   QStringLiteral("IMG_0003.jpg") },
                      PrintsAt at = PrintsAt::lab, qint32 formatId = 0)
{
    TPrintOrder* order = w.GetOrder();
    Tirage2* format = nullptr;
    for (Tirage2* t : *w.GetWebSvcPrintProducts()) {
        const bool kiosk = !t->ImprimanteBorneNomWindows().isEmpty();
        const bool wanted = formatId ? t->Id() == formatId
                                     : (at == PrintsAt::kioskPrinter ? kiosk : t->Channel() != 0 && !kiosk);
        if (!format && wanted)
            format = t;
    }
    ASSERT_NE(format, nullptr);
    w.stickPlug(pictures.path());
    std::shared_ptr<IQzfsRoot> root = w.RootFolder();
    ASSERT_TRUE(root);
    IQzfsFolderRef drives = root->DrivesRoot();
    ASSERT_TRUE(drives);
    drives->refreshNow();
    IQzfsFolderRef stick;
    for (IQzfsFolderEnumRef e = drives->Folders(); !stick && e->MoveNext();)
        if (IQzfsFolderRef drive = e->GetCurrentGen(); drive->ImageFind(names.first(), {}, {}))
            stick = drive;
    ASSERT_TRUE(stick) << "the stick is among the drives";
    TTirageProduct* product = order->TirageProductAdd(format, 1);
    for (const QString& name : names) {
        const QString id = stick->folderId() + QLatin1Char('\\') + name;
        TOrderImageBase* img = root->ImageGet(id).release();
        TOrderImageBase* own = product->ImageUsedAdd(img);
        if (own != img)
            delete img;
    }
    order->SetConsumerName(QStringLiteral("Martin"));
    order->SetDateOrder(QDateTime::currentDateTime());
    order->SetSendType(TSendType::stUpload);
    order->markAsUsed();
}

// Back on the recap after a failed send, the customer ticks the shop's terms
// again when the recap asks for them.
inline void termsAcceptIfAsked(TMainNavi& w)
{
    auto* terms = w.findChild<QCheckBox*>(QStringLiteral("checkBoxCguAccept"));
    if (terms && terms->isVisible() && !terms->isChecked())
        QTest::mouseClick(terms, Qt::LeftButton);
}

// The store's operator code, typed into the popup that asks for it and
// passed (its OK shows once the code is right); false while no such popup
// is up.
inline bool operatorCodeEnter(SendNavi& w, const QString& code)
{
    QLineEdit* edit = nullptr;
    for (auto* e : w.findChildren<QLineEdit*>(QStringLiteral("EditPassWordImpBorne")))
        if (e->isVisible())
            edit = e;
    if (!edit)
        return false;
    edit->clear();
    QTest::keyClicks(edit, code);
    for (auto* ok : w.findChildren<QPushButton*>(QStringLiteral("ButtonPopupPwdImPBorneOK")))
        if (ok->isVisible()) {
            QTest::mouseClick(ok, Qt::LeftButton);
            return true;
        }
    return false;
}

// Opens the sending step; the run goes until the window is back on home
// with a new order, or back on the recap after a failure. With an operator
// code, the staff passes the popup that asks for it.
inline void sendRun(SendNavi& w, const QString& operatorCode = QString())
{
    using testsupport::waitFor;
    // A send that fails at once (a print that cannot be made) may show its
    // step and leave it between two looks: the change of tab is seen as it
    // happens. A photo the program found broken since the last look is told
    // in a message instead, and the step is not opened.
    bool entered = false;
    const QMetaObject::Connection seen
        = QObject::connect(w.TabControlMain(), &QStackedWidget::currentChanged, w.TabControlMain(), [&] {
              entered = entered || currentTab(w) == WorkflowSteps::TCtrlImgSend.TabName();
          });
    w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
    const bool opened
        = waitFor([&] {
              if (entered || currentTab(w) == WorkflowSteps::TCtrlImgSend.TabName())
                  return true;
              for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")))
                  if (b->isVisible())
                      return true;
              return false;
          }, 30000);
    QObject::disconnect(seen);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(waitFor(
        [&] {
            if (!operatorCode.isEmpty())
                operatorCodeEnter(w, operatorCode);
            auto* step = dynamic_cast<TCtrlImgSend*>(w.ActiveStep().get());
            return (!step || step->State() == TImgSendState::issEnded || step->State() == TImgSendState::issFailed)
                && !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
        },
        120000));
    ASSERT_TRUE(waitFor([&] { return w.toolBar()->isEnabled(); }, 30000)) << "the tool bar is back";
}

// A print file as the lab holds it: plain, or scrambled as the kiosk
// sends it on line.
inline QImage labPicture(const QString& path)
{
    QByteArray bytes = testsupport::readAll(path);
    if (!bytes.startsWith("\xFF\xD8"))
        bytes = TAppTools::LoadByteArrayFromCryptedFile(path);
    return QImage::fromData(bytes);
}

// The orders the lab holds, by id.
inline QJsonObject storedOrders(testsupport::LabSim& sim)
{
    return testsupport::labServiceControl(sim, { { "cmd", "data" } })
        .value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("shop"))
        .toObject()
        .value(QStringLiteral("orders"))
        .toObject();
}

} // namespace sendroads
