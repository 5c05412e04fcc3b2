// Saved orders in the running program (the desktop program at home, on
// line, over the lab simulator's demonstration shop): a damaged saved order
// chosen with "Load" is refused and the customer's order stays.
#include "LogCapture.h"
#include "SendRoadSupport.h"
#include "UOrderingTexts.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of the order files in a folder, sorted.
QStringList orderFiles(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.qzo") }, QDir::Files, QDir::Name);
}

class OrderFileRoadTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        shopSetUp(fSim, *fCfg, "N");
        ASSERT_TRUE(fPictureFolder.isValid());
        ASSERT_NO_FATAL_FAILURE(picturesMake(QDir(fPictureFolder.path())));
    }
    void TearDown() override
    {
        if (HasFailure())
            fLog.PrintErrors();
        MainNaviTest::TearDown();
    }

    // The text of the message box on screen, empty without one.
    static QString boxText(TMainNavi& w)
    {
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                return l->text();
        return {};
    }
    // The message box on screen closed with its button, as a customer does.
    static void boxClose(TMainNavi& w)
    {
        QPushButton* ok = visibleButton(&w, "ButtonMsgBox1");
        ASSERT_NE(ok, nullptr) << shown(w);
        QPointer<QPushButton> clicked = ok;
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !clicked || !clicked->isVisible(); })) << shown(w);
    }
    // "Load", the saved order of that name chosen and loaded.
    static void loadChosen(TMainNavi& w, const QString& name)
    {
        QAction* load = w.Action(QStringLiteral("ActionLoadOrder"));
        ASSERT_TRUE(load && load->isEnabled()) << "the load action is offered";
        load->trigger();
        QComboBox* combo = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* c : w.findChildren<QComboBox*>(QStringLiteral("ComboBoxPopupLoadOrderBackup")))
                if (c->isVisible())
                    combo = c;
            return combo != nullptr;
        })) << shown(w);
        const int index = combo->findData(name);
        ASSERT_GE(index, 0) << name.toStdString() << " is listed";
        combo->setCurrentIndex(index);
        QPushButton* button = visibleButton(&w, "ButtonPopupLoadOrderBackupLoad");
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The order of three prints, and its copy kept with "Save": the name of
    // the copy.
    void orderMakeAndSave(SendNavi& w, QString& savedName)
    {
        ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictureFolder.path())));
        w.orderChanged();
        QAction* save = w.Action(QStringLiteral("ActionSaveOrder"));
        ASSERT_TRUE(save && save->isEnabled());
        save->trigger();
        ASSERT_TRUE(waitFor([&] { return !boxText(w).isEmpty(); })) << shown(w);
        ASSERT_NO_FATAL_FAILURE(boxClose(w));
        const QStringList saved = orderFiles(fCfg->CalcOrderBackupPath());
        ASSERT_EQ(saved.size(), 1);
        savedName = QFileInfo(saved.first()).completeBaseName();
    }

    QString setAsideFolder() const { return QDir(fCfg->CalcOrderBackupPath()).filePath(QStringLiteral("Set aside")); }

    LogCapture fLog;
    testsupport::LabSim fSim;
    QTemporaryDir fPictureFolder;
};

} // namespace

// Each damaged copy chosen with "Load": a message in the customer's
// language names it, the order and its backup stay as they were, no copy
// joins the saved orders, and the log keeps the reason. A sound copy then
// loads and the cart shows it.
TEST_F(OrderFileRoadTest, ADamagedSavedOrderIsRefusedAndTheCurrentOrderStays)
{
    fCfg->SetLanguage(QStringLiteral("fr"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    QString savedName;
    ASSERT_NO_FATAL_FAILURE(orderMakeAndSave(w, savedName));
    const QString folder = fCfg->CalcOrderBackupPath();
    const QByteArray sound = fileBytes(QDir(folder).filePath(savedName + QStringLiteral(".qzo")));
    ASSERT_GT(sound.size(), 200);

    QByteArray changed = sound;
    changed.replace(changed.size() / 2, 6, "<&<&<&");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "cut in half", sound.left(sound.size() / 2) },
        { "bytes changed", changed },
        { "empty", QByteArray() },
    };
    for (const Case& c : cases)
        ASSERT_TRUE(testsupport::writeAll(QDir(folder).filePath(QString::fromLatin1(c.name) + QStringLiteral(".qzo")),
                                          c.bytes));
    const QStringList listed = orderFiles(folder);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        TPrintOrder* order = w.GetOrder();
        const qint64 total = order->totalPrice().price;
        ASSERT_GT(total, 0);
        w.OnBackupAuto(true);
        const QByteArray backup = fileBytes(fCfg->GetFileOrderBackupPath());
        ASSERT_FALSE(backup.isEmpty());

        ASSERT_NO_FATAL_FAILURE(loadChosen(w, name));
        ASSERT_TRUE(waitFor([&] { return !boxText(w).isEmpty(); })) << shown(w);
        EXPECT_EQ(boxText(w),
                  OrderingText("The saved order \"%s\" cannot be read. It was not loaded, and your current order is kept.")
                      .Text({ name }));
        EXPECT_TRUE(boxText(w).contains(QStringLiteral("illisible"))) << "in the customer's language";
        if (QString::fromLatin1(c.name) == QLatin1String("cut in half"))
            w.grab().save(QStringLiteral("/tmp/shots/app_load_damaged_order_fr.png"));
        EXPECT_EQ(w.GetOrder(), order) << "the current order stays";
        EXPECT_FALSE(w.GetOrder()->IsEmpty());
        EXPECT_EQ(w.GetOrder()->totalPrice().price, total);
        EXPECT_EQ(fileBytes(fCfg->GetFileOrderBackupPath()), backup) << "the backup is untouched";
        EXPECT_EQ(orderFiles(folder), listed) << "no copy joins the saved orders";
        EXPECT_FALSE(QFileInfo::exists(setAsideFolder()));
        EXPECT_TRUE(fLog.Text().contains(QStringLiteral("TOrderFileLoad.Check: cannot load")));
        EXPECT_FALSE(fLog.Text().contains(QStringLiteral("order reloaded from"))) << "nothing was reloaded";
        ASSERT_NO_FATAL_FAILURE(boxClose(w));
        // The popup stays for another choice; the customer cancels it.
        QPushButton* cancel = visibleButton(&w, "ButtonPopupLoadOrderBackupCancel");
        ASSERT_NE(cancel, nullptr) << shown(w);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    }

    // The sound copy replaces the order and the cart shows it.
    TPrintOrder* before = w.GetOrder();
    ASSERT_NO_FATAL_FAILURE(loadChosen(w, savedName));
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlShoppingCart.TabName() && w.Popups().Count() == 0; }))
        << shown(w);
    EXPECT_NE(w.GetOrder(), before);
    EXPECT_FALSE(w.GetOrder()->IsEmpty());
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("order reloaded from")));
    EXPECT_EQ(orderFiles(folder), listed);
}
