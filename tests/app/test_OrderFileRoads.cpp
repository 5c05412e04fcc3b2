// Saved orders and the order backup in the running program (the desktop
// program at home, on line, over the lab simulator's demonstration shop):
// a damaged saved order chosen with "Load" is refused and the customer's
// order stays; a backup that cannot be read at start is put aside once and
// said once in the customer's language; a backup whose product left the
// catalogue is kept aside before the order without it replaces it; a saved
// order loaded again is a new order, without the record of an earlier send.
#include "LogCapture.h"
#include "SendRoadSupport.h"
#include "UOrderSend.h"
#include "UOrderingTexts.h"
#include "UXsdValues.h"

#include <QComboBox>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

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

    // The order of three prints in the backup, written as the program
    // writes it: its bytes.
    void backupMake(QByteArray& bytes)
    {
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(windowStart(w));
        ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictureFolder.path())));
        w.orderChanged();
        w.OnBackupAuto(true);
        bytes = fileBytes(fCfg->GetFileOrderBackupPath());
        ASSERT_FALSE(bytes.isEmpty());
    }
    // A start on a damaged backup: a new order starts, and the file leaves
    // the backup's place.
    void damagedStart(const QByteArray& bytes)
    {
        const QString backup = fCfg->GetFileOrderBackupPath();
        ASSERT_TRUE(testsupport::writeAll(backup, bytes));
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(windowStart(w));
        EXPECT_TRUE(w.GetOrder()->IsEmpty()) << "a new order starts";
        EXPECT_FALSE(QFileInfo::exists(backup)) << "the damaged file left the backup's place";
    }

    // `starts` starts, each on the sound backup damaged its own way (the
    // number first, first + 1, ... of eight digits written into its
    // middle); damages gets the damaged files in the order of the starts.
    void damagedStartsEach(const QByteArray& sound, int starts, int first, std::vector<QByteArray>& damages)
    {
        for (int start = 0; start < starts; ++start) {
            QByteArray damaged = sound;
            damaged.replace(damaged.size() / 2, 8, QByteArray::number(first + start));
            damages.push_back(damaged);
            ASSERT_NO_FATAL_FAILURE(damagedStart(damaged));
        }
    }

    QString setAsideFolder() const { return QDir(fCfg->CalcOrderBackupPath()).filePath(QStringLiteral("Set aside")); }

    LogCapture fLog;
    testsupport::LabSim fSim;
    QTemporaryDir fPictureFolder;
};

// An order file damaged as a full disk or a pulled stick leaves one: its
// end missing, or bytes in its middle overwritten.
struct DamagedCopy {
    const char* name;
    QByteArray bytes;
};

std::vector<DamagedCopy> damagedCopies(const QByteArray& sound)
{
    QByteArray changed = sound;
    changed.replace(changed.size() / 2, 6, "<&<&<&");
    return { { "cut in half", sound.left(sound.size() / 2) }, { "bytes changed", changed } };
}

// The order file with its print format as the catalogue no longer knows
// it; the file itself when it holds no print format.
QByteArray productGone(const QByteArray& order)
{
    QByteArray gone = order;
    const QRegularExpression formatId(QStringLiteral("(<Print\\.Id type=\"[^\"]*\">)(\\d+)<"));
    const QRegularExpressionMatch m = formatId.match(QString::fromUtf8(gone));
    if (m.hasMatch())
        gone.replace(m.captured(0).toUtf8(), (m.captured(1) + QStringLiteral("987654<")).toUtf8());
    return gone;
}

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

    std::vector<DamagedCopy> cases = damagedCopies(sound);
    cases.push_back({ "empty", QByteArray() });
    for (const DamagedCopy& c : cases)
        ASSERT_TRUE(testsupport::writeAll(QDir(folder).filePath(QString::fromLatin1(c.name) + QStringLiteral(".qzo")),
                                          c.bytes));
    const QStringList listed = orderFiles(folder);

    for (const DamagedCopy& c : cases) {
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

    // The sound copy replaces the order and the cart shows it. The order on
    // screen first gets one more print, so that the one loaded is told by
    // what it holds: a new order may well take the address the old one just
    // freed.
    const qint64 savedTotal = w.GetOrder()->totalPrice().price;
    const int savedProducts = w.GetOrder()->ProductUsedCount();
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictureFolder.path()), { QStringLiteral("IMG_0001.jpg") }));
    w.orderChanged();
    ASSERT_GT(w.GetOrder()->totalPrice().price, savedTotal);
    ASSERT_EQ(w.GetOrder()->ProductUsedCount(), savedProducts + 1);
    ASSERT_NO_FATAL_FAILURE(loadChosen(w, savedName));
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlShoppingCart.TabName() && w.Popups().Count() == 0; }))
        << shown(w);
    EXPECT_EQ(w.GetOrder()->ProductUsedCount(), savedProducts) << "the saved order replaced the one on screen";
    EXPECT_EQ(w.GetOrder()->ImageUsedCount(), 3);
    EXPECT_EQ(w.GetOrder()->totalPrice().price, savedTotal);
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("order reloaded from")));
    EXPECT_EQ(orderFiles(folder), listed);
}

// The order in progress kept by the automatic backup, then damaged while
// the program was stopped (a power cut while it was written, a bad disk):
// the next start puts the file aside once, into "Set aside" where "Load"
// never lists it, the customer reads so in his language (the parser's words
// are for the log), a new order starts; the start after is clean.
TEST_F(OrderFileRoadTest, ADamagedOrderInProgressIsPutAsideOnceAtTheStart)
{
    fCfg->SetLanguage(QStringLiteral("fr"));
    const QString backup = fCfg->GetFileOrderBackupPath();
    QByteArray sound;
    ASSERT_NO_FATAL_FAILURE(backupMake(sound));
    ASSERT_GT(sound.size(), 200);
    const std::vector<DamagedCopy> cases = damagedCopies(sound);
    const QString said = QStringLiteral(
        "La commande en cours n'a pas pu être lue. Elle a été mise de côté, et une nouvelle commande commence.");
    for (const DamagedCopy& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeAll(backup, c.bytes));
        const QStringList asideBefore = orderFiles(setAsideFolder());
        const QStringList listed = orderFiles(fCfg->CalcOrderBackupPath());
        const QString reason = QStringLiteral("the order backup cannot be read");
        const qsizetype reasons = fLog.Text().count(reason);
        {
            SendNavi w(fCfg.get(), World());
            QStringList boxes;
            ASSERT_NO_FATAL_FAILURE(windowStart(w, &boxes));
            EXPECT_EQ(boxes.count(said), 1) << "said once, in the customer's language: " << boxes.join(u'|').toStdString();
            EXPECT_TRUE(w.GetOrder()->IsEmpty()) << "a new order starts";
            EXPECT_FALSE(QFileInfo::exists(backup)) << "the damaged file left the backup's place";
            const QStringList aside = orderFiles(setAsideFolder());
            ASSERT_EQ(aside.size(), asideBefore.size() + 1) << aside.join(u' ').toStdString();
            QString added;
            for (const QString& name : aside)
                if (!asideBefore.contains(name))
                    added = name;
            EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(added)), c.bytes) << "kept as it was";
            EXPECT_EQ(orderFiles(fCfg->CalcOrderBackupPath()), listed) << "\"Load\" does not offer it";
            EXPECT_EQ(fLog.Text().count(reason), reasons + 1) << "the log keeps the reason";
        }
        // The next start finds nothing to read again and says nothing.
        SendNavi w(fCfg.get(), World());
        QStringList boxes;
        ASSERT_NO_FATAL_FAILURE(windowStart(w, &boxes));
        EXPECT_EQ(boxes.count(said), 0) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(w.GetOrder()->IsEmpty());
        EXPECT_EQ(orderFiles(setAsideFolder()).size(), asideBefore.size() + 1);
    }
}

// A backup whose product the shop no longer sells: the order comes back
// without it and says so, and the file as it was is kept aside before the
// next backup writes the order without the product.
TEST_F(OrderFileRoadTest, ABackupIsKeptAsideBeforeItsGoneProductIsDroppedFromIt)
{
    QByteArray original;
    ASSERT_NO_FATAL_FAILURE(backupMake(original));
    const QByteArray gone = productGone(original);
    ASSERT_NE(gone, original) << original.left(3000).toStdString();
    ASSERT_TRUE(testsupport::writeAll(fCfg->GetFileOrderBackupPath(), gone));

    SendNavi w(fCfg.get(), World());
    QStringList texts;
    ASSERT_NO_FATAL_FAILURE(windowStart(w, &texts));
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("not found, removed")))
        << texts.join(QLatin1Char('|')).toStdString();
    const QStringList aside = orderFiles(setAsideFolder());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(aside.first())), gone) << "the file as it was";
    EXPECT_TRUE(orderFiles(fCfg->CalcOrderBackupPath()).isEmpty()) << "not offered among the saved orders";
    w.OnBackupAuto(true);
    EXPECT_NE(fileBytes(fCfg->GetFileOrderBackupPath()), gone) << "the backup no longer holds the product";
    EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(aside.first())), gone) << "the copy aside stays";
}

// Damage that comes back at every start: the same damaged backup (a disk
// image restored each night), then a damage of its own each start. The
// same file is kept aside once; of files that differ, the newest ten stay;
// the file of each start is kept as it was; an order held for the staff,
// kept apart, stays. A backup whose product left the
// catalogue, back at each start, is kept aside once and stays in its place.
TEST_F(OrderFileRoadTest, DamageThatComesBackAtEachStartKeepsTheSetAsideFolderBounded)
{
    const QString backup = fCfg->GetFileOrderBackupPath();
    QByteArray sound;
    ASSERT_NO_FATAL_FAILURE(backupMake(sound));
    ASSERT_GT(sound.size(), 200);

    // An order held in part for the staff, kept apart: the rotation below
    // never reaches it, however old its name.
    const QString held = QDir(setAsideFolder()).filePath(QStringLiteral("Held/OrderBackup_20-01-01_00-00-00-000.qzo"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(held).path()));
    ASSERT_TRUE(testsupport::writeAll(held, sound));

    const QByteArray same = sound.left(sound.size() / 2);
    for (int start = 0; start < 4; ++start)
        ASSERT_NO_FATAL_FAILURE(damagedStart(same));
    QStringList aside = orderFiles(setAsideFolder());
    ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
    EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(aside.first())), same);

    // The kiosk keeps the newest ten.
    constexpr int kKept = 10;
    std::vector<QByteArray> damages;
    ASSERT_NO_FATAL_FAILURE(damagedStartsEach(sound, kKept + 3, 10000000, damages));
    aside = orderFiles(setAsideFolder());
    ASSERT_EQ(aside.size(), kKept) << aside.join(u' ').toStdString();
    for (int i = 0; i < kKept; ++i)
        EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(aside.at(i))), damages.at(damages.size() - kKept + i))
            << "kept aside, oldest first: " << aside.at(i).toStdString();

    // The print format of the order, as the catalogue no longer knows it,
    // back at each start before the order without it is saved.
    const QByteArray gone = productGone(sound);
    ASSERT_NE(gone, sound);
    for (int start = 0; start < 3; ++start) {
        ASSERT_TRUE(testsupport::writeAll(backup, gone));
        SendNavi w(fCfg.get(), World());
        QStringList texts;
        ASSERT_NO_FATAL_FAILURE(windowStart(w, &texts));
        EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("not found, removed")));
        EXPECT_TRUE(QFileInfo::exists(backup)) << "the backup stays in its place";
    }
    aside = orderFiles(setAsideFolder());
    ASSERT_EQ(aside.size(), kKept);
    EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(aside.last())), gone) << "kept once, the newest";
    EXPECT_EQ(fileBytes(QDir(setAsideFolder()).filePath(aside.at(kKept - 2))), damages.back());
    EXPECT_EQ(fileBytes(held), sound) << "the order held for the staff stays";
}

// A whole copy of a customer's order kept aside (its product had left the
// catalogue), then a damaged backup at each of many starts: the ten newest
// stay, and the whole copy beside them, however many came after it.
TEST_F(OrderFileRoadTest, TheNewestWholeCopyAsideStaysWhateverDamageFollows)
{
    const QString backup = fCfg->GetFileOrderBackupPath();
    QByteArray sound;
    ASSERT_NO_FATAL_FAILURE(backupMake(sound));
    ASSERT_GT(sound.size(), 200);
    const QByteArray gone = productGone(sound);
    ASSERT_NE(gone, sound);
    {
        ASSERT_TRUE(testsupport::writeAll(backup, gone));
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(windowStart(w));
    }
    ASSERT_EQ(orderFiles(setAsideFolder()).size(), 1);

    constexpr int kKept = 10;
    std::vector<QByteArray> damages;
    ASSERT_NO_FATAL_FAILURE(damagedStartsEach(sound, kKept + 2, 20000000, damages));
    const QStringList aside = orderFiles(setAsideFolder());
    ASSERT_EQ(aside.size(), kKept + 1) << aside.join(u' ').toStdString();
    QList<QByteArray> keptBytes;
    for (const QString& name : aside)
        keptBytes.append(fileBytes(QDir(setAsideFolder()).filePath(name)));
    EXPECT_EQ(keptBytes.count(gone), 1) << "the whole copy stays";
    for (int i = 0; i < kKept; ++i)
        EXPECT_EQ(keptBytes.count(damages.at(damages.size() - kKept + i)), 1) << "the newest damaged ones stay";
}

// An order saved with "Save" once its send ended holds the record of that
// send: the lab's number of its prints and its upload folder. Loaded again
// with "Load" it is a new order: the record goes (the log says so), the
// backup no longer holds it, and the next send would post the order as a
// new one instead of taking up the earlier send's number and folder.
TEST_F(OrderFileRoadTest, ASavedOrderLoadedAgainIsANewOrderWithoutItsEarlierSendRecord)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictureFolder.path())));
    TPrintOrder* sent = w.GetOrder();
    TOrderSendProgress::Item& item = sent->SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr });
    item.posted = item.filed = item.validated = item.paid = true;
    item.labId = 7001;
    item.numero = QStringLiteral("K-0012-007001");
    item.postDate = TXSDateTime(QDateTime::currentDateTime()).NativeToXS();
    item.uploadFolder = QStringLiteral("#4711_2026-12-15T08_40_00");
    item.UploadsName({ QStringLiteral("1_084001000.jpg") });
    sent->SetDirty();
    w.orderChanged();
    QAction* save = w.Action(QStringLiteral("ActionSaveOrder"));
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    ASSERT_TRUE(waitFor([&] { return !boxText(w).isEmpty(); })) << shown(w);
    ASSERT_NO_FATAL_FAILURE(boxClose(w));
    const QStringList saved = orderFiles(fCfg->CalcOrderBackupPath());
    ASSERT_EQ(saved.size(), 1);
    const QString savedFile = QDir(fCfg->CalcOrderBackupPath()).filePath(saved.first());
    ASSERT_TRUE(fileBytes(savedFile).contains("K-0012-007001")) << "the saved order holds the record";

    ASSERT_NO_FATAL_FAILURE(loadChosen(w, QFileInfo(savedFile).completeBaseName()));
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlShoppingCart.TabName() && w.Popups().Count() == 0; }))
        << shown(w);
    TPrintOrder* loaded = w.GetOrder();
    EXPECT_EQ(loaded->ImageUsedCount(), 3) << "the order itself came back whole";
    EXPECT_TRUE(loaded->SendProgress().IsEmpty());
    EXPECT_EQ(loaded->WebSvcOrderReceived(), nullptr);
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("the record of an earlier send of the order is dropped")));
    w.OnBackupAuto(true);
    const QByteArray backup = fileBytes(fCfg->GetFileOrderBackupPath());
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_FALSE(backup.contains("SendProgress")) << "the backup holds the new order only";
    EXPECT_TRUE(fileBytes(savedFile).contains("K-0012-007001")) << "the saved order itself stays as saved";
}

// An order whose send stopped midway (its prints posted and filed at the
// lab, their confirmation refused) is saved with "Save"; the store then
// takes 150 more orders, more than the lab's history of the account that
// the kiosk reads. Loaded again with "Load" and sent, it keeps the record
// of that send, which the lab confirms by the files it holds under the
// number: the prints are not posted again, they are confirmed once, and the
// lab holds the order once.
TEST_F(OrderFileRoadTest, AHalfSentOrderLoadedAfter150OrdersIsNotPostedTwice)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictureFolder.path())));
    testsupport::labServiceControl(fSim, { { "cmd", "answer" }, { "answer", "refused" },
                                           { "operation", "ModifyOrderStatus" }, { "times", 1 } });
    ASSERT_NO_FATAL_FAILURE(sendRun(w));
    ASSERT_TRUE(waitFor([&] { return !boxText(w).isEmpty(); })) << shown(w);
    ASSERT_NO_FATAL_FAILURE(boxClose(w));
    const QJsonObject atFirst = storedOrders(fSim);
    ASSERT_EQ(atFirst.size(), 1);
    const QJsonObject posted = atFirst.begin()->toObject();
    const QString numero = posted.value(QStringLiteral("Numero")).toString();
    ASSERT_EQ(posted.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC" }));
    ASSERT_TRUE(QFileInfo::exists(fSim.folder() + QLatin1Char('/') + numero + QStringLiteral("/DATA/order.xml")));

    w.orderChanged();
    QAction* save = w.Action(QStringLiteral("ActionSaveOrder"));
    ASSERT_TRUE(waitFor([&] { return save && save->isEnabled(); })) << shown(w);
    save->trigger();
    ASSERT_TRUE(waitFor([&] { return !boxText(w).isEmpty(); })) << shown(w);
    ASSERT_NO_FATAL_FAILURE(boxClose(w));
    const QStringList saved = orderFiles(fCfg->CalcOrderBackupPath());
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(fileBytes(QDir(fCfg->CalcOrderBackupPath()).filePath(saved.first())).contains(numero.toUtf8()));

    ASSERT_NO_FATAL_FAILURE(testsupport::otherOrdersPost(fSim, 150));
    ASSERT_NO_FATAL_FAILURE(loadChosen(w, QFileInfo(saved.first()).completeBaseName()));
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlShoppingCart.TabName() && w.Popups().Count() == 0; }))
        << shown(w);
    EXPECT_FALSE(w.GetOrder()->SendProgress().IsEmpty()) << "the record of the send is kept";
    ASSERT_NO_FATAL_FAILURE(sendRun(w));
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); })) << shown(w);

    const QJsonObject orders = storedOrders(fSim);
    EXPECT_EQ(orders.size(), 151) << "the 150 others and this order once";
    EXPECT_EQ(orders.value(posted.value(QStringLiteral("Id")).toVariant().toString()).toObject()
                  .value(QStringLiteral("status_history")).toArray(),
              QJsonArray({ "ECC", "CRE" }));
    const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QDir(fSim.folder()).entryList({ QStringLiteral("#*") }, QDir::Dirs).isEmpty());
}
