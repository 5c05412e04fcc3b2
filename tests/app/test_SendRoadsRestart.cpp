// The kiosk program killed (SIGKILL) in the middle of a send and started
// again: the order comes back from its backup once the kiosk is connected,
// the customer finds it in the cart, and the send resumes without posting
// anything twice. The
// program runs in a child process (this test program, filtered to the child
// test), against the lab simulator of the parent.
#include "BookRoadSupport.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"
#include "UCtrlDesignBase.h"
#include "UDebug.h"
#include "UOrderSend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

using namespace sendroads;
using testsupport::waitFor;

namespace {

const char* const kRootVar = "KIOSK_RESTART_ROOT";
const char* const kPhaseVar = "KIOSK_RESTART_PHASE";
// How many pictures of the folder the order prints (all three by default).
const char* const kPicturesVar = "KIOSK_RESTART_PICTURES";
// What the customer types in a card's new text frame before the kill.
const char* const kTyped = "Absturz 1";
// What the order holds: "lab" (lab prints, the default), "kiosk" (one print
// for the kiosk's printer alone) or "both".
const char* const kPrintsVar = "KIOSK_RESTART_PRINTS";
const char* const kHeldVar = "KIOSK_RESTART_HELD";
// The kiosk runs in a mode that prints at the kiosk (its kiosk printer
// "DNP DS620", on the parent's print service as every life's printers
// are); the staff types the operator code, in the "send" life once the
// file the variable names is there.
const char* const kCupsVar = "KIOSK_RESTART_CUPS";
const char* const kGoVar = "KIOSK_RESTART_GO";
// The killed life had ended its send before the parent could stop it: the
// next life finds no order left to send.
const char* const kSentVar = "KIOSK_RESTART_SENT";

// The names of n pictures IMG_0001.jpg, IMG_0002.jpg, ...
QStringList pictureNames(int n)
{
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

// The configuration folders of both lives of the program, below root.
TTestConfig::Places placesAt(const QString& root)
{
    TTestConfig::Places p;
    p.exe = root + QStringLiteral("/kiosk");
    p.user = root + QStringLiteral("/home/.config/XJQ/Brindlewick");
    p.cache = root + QStringLiteral("/home/.cache/XJQ/Brindlewick");
    p.temp = root + QStringLiteral("/tmp/XJQ/Brindlewick");
    p.siblingFixed = root + QStringLiteral("/opt/Tallowfern/Tallowfern.exe.config");
    QDir().mkpath(p.exe);
    return p;
}

// ------------------------------------------------------------ the child

// One life of the program on the configuration folder of the parent:
// "send" fills an order and sends it (the parent kills it on the way),
// "resume" loads the order kept from the killed life and sends it again.
TEST(SendRoadRestartChild, OneLifeOfTheProgram)
{
    const QString root = qEnvironmentVariable(kRootVar);
    const QString phase = qEnvironmentVariable(kPhaseVar);
    if (root.isEmpty() || phase.isEmpty())
        GTEST_SKIP() << "run by SendRoadRestart only";
    TTestConfig::Places places = placesAt(root + QStringLiteral("/config"));
    TTestConfig cfg(places);
    cfg.Init();
    // The log the entry routine opens, where the parent reads when the send
    // failed.
    TLogFile::GlobalOpen(root + QStringLiteral("/log"), ll_info, 0, QStringLiteral("kiosk"), false);
    auto volumes = std::make_shared<mediafakes::FakeVolumes>();
    const QString pcPictures = root + QStringLiteral("/pc-pictures");
    QDir().mkpath(pcPictures);
    // The demonstration photos a card is made of, where the kiosk finds them.
    const int demoFiles = phase == QLatin1String("type") ? bookroad::demoSetCopy(cfg) : 0;
    auto record = std::make_shared<testworld::Record>();
    const bool cups = qEnvironmentVariableIntValue(kCupsVar) > 0;
    SendNavi w(&cfg, testworld::World(volumes, record, QString(), pcPictures));
    // The customer's stick is still in the machine.
    if (phase != QLatin1String("send") && phase != QLatin1String("type") && phase != QLatin1String("typed"))
        w.stickPlug(root + QStringLiteral("/pictures"));
    windowStart(w);
    if (HasFatalFailure())
        return;
    if (phase == QLatin1String("type")) {
        // A card, its new text frame typed in; the parent kills the program
        // while the frame is still being typed in.
        w.GetOrder()->SetAcceptedCgv(true);
        TTemplateProduct* card = nullptr;
        ASSERT_NO_FATAL_FAILURE(bookroad::cardChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCards, card));
        ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, card, demoFiles));
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->autofillUserFramesToDo();
        w.orderChanged();
        QPushButton* next = nullptr;
        ASSERT_TRUE(waitFor([&] { return (next = MainNaviTest::visibleButton(&w, "btnSelectImageCommonPlaceOrder")) != nullptr; }));
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_TRUE(bookroad::waitTab(w, WorkflowSteps::TCtrlDesignCard)) << shown(w);
        auto* editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }));
        auto* text = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryText"));
        ASSERT_TRUE(text && text->isVisible()) << shown(w);
        QTest::mouseClick(text, Qt::LeftButton);
        QTextEdit* memo = nullptr;
        ASSERT_TRUE(waitFor([&] {
            memo = w.findChild<QTextEdit*>(QStringLiteral("MemoFrameText"));
            return memo && memo->isVisible();
        }));
        QTest::keyClicks(memo, QString::fromLatin1(kTyped));
        ASSERT_EQ(memo->toPlainText(), QString::fromLatin1(kTyped));
        LogInfo(QStringLiteral("road: typed, the frame still being typed in"));
        ASSERT_TRUE(waitFor([] { return false; }, 600000));
        return;
    }
    if (phase == QLatin1String("typed")) {
        // The card came back from the backup with the text typed, not the
        // new frame's placeholder, and goes to the lab as it stands.
        ASSERT_TRUE(waitFor([&] { return !w.GetOrder()->IsEmpty() && bookroad::settled(w); }, 60000)) << shown(w);
        QStringList texts;
        for (TTemplateProduct* p : w.GetOrder()->TemplatesProducts())
            for (int i = 0; p->GetPagesList() && i < p->GetPagesList()->GetCount(); ++i)
                for (TCustomizedFrame* f : p->GetPagesList()->GetItem(i)->CustomizedFrameList())
                    if (f->isText() && f->TextBloc())
                        texts << f->TextBloc()->Text();
        ASSERT_EQ(texts, QStringList { QString::fromLatin1(kTyped) });
        TPrintOrder* order = w.GetOrder();
        order->SetConsumerName(QStringLiteral("Martin"));
        order->SetDateOrder(QDateTime::currentDateTime());
        order->SetSendType(TSendType::stUpload);
        order->markAsUsed();
        sendRun(w);
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
            << shown(w);
        return;
    }
    if (phase == QLatin1String("send")) {
        const int pictures = qEnvironmentVariableIntValue(kPicturesVar);
        const QString prints = qEnvironmentVariable(kPrintsVar);
        if (prints != QLatin1String("kiosk")) {
            if (pictures > 0)
                orderFill(w, QDir(root + QStringLiteral("/pictures")), pictureNames(pictures));
            else
                orderFill(w, QDir(root + QStringLiteral("/pictures")));
        }
        if (prints == QLatin1String("kiosk") || prints == QLatin1String("both"))
            orderFill(w, QDir(root + QStringLiteral("/pictures")), { QStringLiteral("IMG_0001.jpg") }, PrintsAt::kioskPrinter);
        LogInfo(QStringLiteral("road: the order filled"));
        w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
        if (cups) {
            // The staff is asked for the code, and types it when the parent
            // says so.
            ASSERT_TRUE(waitFor([&] { return w.findChild<QLineEdit*>(QStringLiteral("EditPassWordImpBorne"))
                                          && w.findChild<QLineEdit*>(QStringLiteral("EditPassWordImpBorne"))->isVisible(); },
                                120000));
            LogInfo(QStringLiteral("road: operator code asked"));
            const QString go = qEnvironmentVariable(kGoVar);
            ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(go); }, 120000));
            ASSERT_TRUE(operatorCodeEnter(w, kOperatorCode));
        }
        // The parent kills the program while the send waits on the lab.
        ASSERT_TRUE(waitFor([] { return false; }, 600000));
        return;
    }
    if (qEnvironmentVariableIntValue(kSentVar) > 0) {
        EXPECT_TRUE(w.GetOrder()->IsEmpty()) << "an order sent whole is not sent again";
        return;
    }
    // The order of the killed life was reloaded once the kiosk was
    // connected: the customer finds it in the cart.
    ASSERT_FALSE(w.GetOrder()->IsEmpty()) << shown(w);
    EXPECT_EQ(w.GetOrder()->ImageUsedInvalidCount(), 0);
    QAction* cart = w.Action(QStringLiteral("ActionCart"));
    ASSERT_NE(cart, nullptr);
    ASSERT_TRUE(waitFor([&] { return cart->isVisible() && cart->isEnabled(); }, 30000));
    cart->trigger();
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlShoppingCart.TabName(); }, 30000))
        << shown(w);
    sendRun(w, cups ? kOperatorCode : QString());
    if (qEnvironmentVariableIntValue(kHeldVar) > 0) {
        // Not "sent": the customer is told his order is kept for the staff,
        // and it stays in the kiosk.
        QPushButton* ok = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")))
                if (b->isVisible())
                    ok = b;
            return ok != nullptr;
        })) << shown(w);
        QString said;
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                said = l->text();
        // The desktop program: the order stays on the computer, to be tried
        // again later; a kiosk that prints at the kiosk keeps it for its
        // staff.
        EXPECT_TRUE(said.contains(cups ? QStringLiteral("kept at the kiosk") : QStringLiteral("kept on this computer")))
            << said.toStdString();
        ok->click();
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(w);
        EXPECT_FALSE(w.GetOrder()->IsEmpty()) << "the order stays in the kiosk";
        EXPECT_TRUE(w.GetOrder()->SendProgress().AnyHeld());
        return;
    }
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
}

// ------------------------------------------------------------ the parent

class SendRoadRestart : public ::testing::Test {
protected:
    // Runs one life of the program; returns its process.
    std::unique_ptr<QProcess> life(const QString& phase, int pictures = 0, const QStringList& more = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = testsupport::childProcessEnvironment();
        env.insert(QString::fromLatin1(kRootVar), fRoot->path());
        env.insert(QString::fromLatin1(kPhaseVar), phase);
        if (pictures > 0)
            env.insert(QString::fromLatin1(kPicturesVar), QString::number(pictures));
        for (const QString& setting : more)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(fRoot->filePath(phase + QStringLiteral(".log")), QIODevice::Append);
        p->start(QCoreApplication::applicationFilePath(),
                 { QStringLiteral("--gtest_filter=SendRoadRestartChild.OneLifeOfTheProgram") });
        return p;
    }

    // The lab started, and the configuration that every life of the
    // program reads saved under fRoot: the desktop program, on line to it.
    void labAndConfigSetUp(testsupport::LabSim& sim)
    {
        ASSERT_TRUE(sim.start()) << sim.error().toStdString();
        TTestConfig cfg(placesAt(fRoot->filePath(QStringLiteral("config"))));
        cfg.Init();
        shopSetUp(sim, cfg, "N");
        cfg.Save();
    }

    QString lifeLog(const QString& phase)
    {
        QFile f(fRoot->filePath(phase + QStringLiteral(".log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(6000)) : QString();
    }

    // What the program logged in its lives so far.
    QString sendLog() const
    {
        QString all;
        const QDir dir(fRoot->filePath(QStringLiteral("log")));
        for (const QString& name : dir.entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name))
            all += QString::fromUtf8(testsupport::readAll(dir.filePath(name)));
        return all;
    }

    std::unique_ptr<QTemporaryDir> fRoot;
};

TEST_F(SendRoadRestart, KilledAtEachPointTheRetryPostsNothingTwice)
{
    struct Case {
        const char* name;
        const char* action;   // the transfer step the program is killed in
        const char* answer;   // or the lab service's answer to the post
        bool afterFailure;    // killed once the kiosk logged the failed send
        int ordersAtKill;     // orders the lab holds when it dies
        // The lab holds a post of the order's second unfiled that nothing
        // the program reads back tells from another computer's post of the
        // account: held, the customer told to try again later.
        bool held = false;
    } cases[] = {
        { "before the post: the upload folder is being made", "MKDIR", nullptr, false, 0 },
        { "during an upload", "PUT", nullptr, false, 0 },
        { "during the post, before the lab has it", nullptr, "hang", false, 0 },
        { "during the post, the lab holds it and has not answered", nullptr, "done_hang", false, 1, true },
        // The lab takes the post and closes without answering; the kiosk
        // says the send failed and dies at once (a power cut).
        { "just after a post the lab took without answering", nullptr, "silent", true, 1, true },
        { "right after the lab accepted the order", "RENAME", nullptr, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fRoot = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(QDir().mkpath(fRoot->filePath(QStringLiteral("pictures"))));
        picturesMake(QDir(fRoot->filePath(QStringLiteral("pictures"))));
        testsupport::LabSim sim;
        ASSERT_NO_FATAL_FAILURE(labAndConfigSetUp(sim));
        if (c.action)
            ASSERT_TRUE(sim.addFault({ { "kind", "hang" }, { "path", "/FileTransfer.aspx" },
                                       { "action", QString::fromLatin1(c.action) } }));
        else
            testsupport::labServiceControl(sim, { { "cmd", "answer" }, { "answer", c.answer },
                                                  { "operation", "PasserCommande" }, { "times", 1 } });

        std::unique_ptr<QProcess> first = life(QStringLiteral("send"));
        ASSERT_TRUE(first->waitForStarted(30000));
        const auto reached = [&] {
            if (c.afterFailure)
                return sendLog().contains(QStringLiteral("TCtrlImgSend: send failed"));
            for (const QJsonValue& e : sim.journal()) {
                const QJsonObject entry = e.toObject();
                if (c.action ? entry.value(QStringLiteral("fault")).toString() == QLatin1String("hang")
                             : entry.value(QStringLiteral("answer")).toString() == QLatin1String(c.answer))
                    return true;
            }
            return false;
        };
        const bool stuck = waitFor([&] { return reached() || first->state() == QProcess::NotRunning; }, 180000);
        ASSERT_TRUE(stuck && first->state() == QProcess::Running) << lifeLog(QStringLiteral("send")).toStdString();
        first->kill();
        ASSERT_TRUE(first->waitForFinished(30000));
        EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(storedOrders(sim).size(), c.ordersAtKill);

        ASSERT_TRUE(sim.clearFaults());
        testsupport::labServiceControl(sim, { { "cmd", "clear" } });
        std::unique_ptr<QProcess> second = life(
            QStringLiteral("resume"), 0, c.held ? QStringList { QString::fromLatin1(kHeldVar) + QStringLiteral("=1") } : QStringList {});
        ASSERT_TRUE(second->waitForStarted(30000));
        ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning; }, 300000));
        ASSERT_EQ(second->exitCode(), 0) << lifeLog(QStringLiteral("resume")).toStdString();

        const QJsonObject orders = storedOrders(sim);
        ASSERT_EQ(orders.size(), 1);
        const QJsonObject kept = orders.begin()->toObject();
        if (c.held) {
            // At the lab once, neither posted again nor confirmed.
            EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC" }));
            EXPECT_TRUE(sendLog().contains(QStringLiteral("held")));
            continue;
        }
        // One order at the lab, created and paid once, its folder named
        // after its number with the three pictures and the order file.
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
        EXPECT_EQ(kept.value(QStringLiteral("payment_status")).toString(), QStringLiteral("EUR"));
        const QString numero = kept.value(QStringLiteral("Numero")).toString();
        const QDir folder(sim.folder() + QLatin1Char('/') + numero);
        EXPECT_EQ(folder.entryList(QDir::Files).size(), 3) << numero.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
        // The pictures are in the numbered folder, not left behind in an
        // upload folder the resumed send no longer knew.
        EXPECT_TRUE(QDir(sim.folder()).entryList({ QStringLiteral("#*") }, QDir::Dirs).isEmpty())
            << QDir(sim.folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u' ').toStdString();
        // A post lost on its way counts for nothing: the lab never saw it.
        int posts = 0;
        for (const QJsonValue& e : sim.journal())
            if (e.toObject().value(QStringLiteral("soap_action")).toString().contains(QStringLiteral("PasserCommande"))
                && e.toObject().value(QStringLiteral("answer")).toString() != QLatin1String("hang"))
                ++posts;
        EXPECT_EQ(posts, 1) << "the order is posted once";
    }
}

// Where a kiosk that prints at the kiosk is stopped (SIGSTOP the moment the
// parent sees the step, then killed): the print job handed over to a print
// service that answers nothing; the job printed and its fate recorded;
// the order's output (local order folders, or archives) being written; the
// output written, before the send's end.
enum class KioskStop { handOver, printed, writing, written };

struct KioskKillCase {
    const char* name;
    const char* communication; // "L" local order folders, "O" off line (archives)
    const char* prints;        // "kiosk" (one print at the kiosk) or "both" (and lab prints)
    KioskStop stop;
    // Once the program is killed, the store takes the lab prints' order
    // folder as the kill left it: it renames it out of Ready (local mode).
    bool storeRenames = false;
};

void PrintTo(const KioskKillCase& c, std::ostream* os)
{
    *os << c.name;
}

// How many lab prints the orders of these roads hold, of pictures large
// enough that writing them takes a while.
constexpr int kKioskRoadLabPrints = 8;

// What the order's output holds after both lives: the folders (local mode)
// or archives (off line) of the lab prints, whole or not, and the order
// files of the kiosk prints kept for the store.
struct KioskRoadOutput {
    int labWhole = 0;
    QStringList labPartial;
    int kioskRecords = 0;
    int kioskCopies = 0;
};

KioskRoadOutput kioskRoadOutput(const QString& ordersRoot, const QString& offline)
{
    KioskRoadOutput out;
    const QDir ready(ordersRoot + QStringLiteral("/Ready"));
    for (const QString& n : ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir images(ready.filePath(n + QStringLiteral("/IMAGE")));
        const bool xml = QFileInfo::exists(ready.filePath(n + QStringLiteral("/DATA/order.xml")));
        const QStringList files = images.entryList(QDir::Files);
        if (files.isEmpty()) {
            out.kioskRecords += xml ? 1 : 0;
            continue;
        }
        bool whole = xml && files.size() == kKioskRoadLabPrints;
        for (const QString& f : files)
            whole = whole && !QImage(images.filePath(f)).isNull();
        if (whole)
            ++out.labWhole;
        else
            out.labPartial << QStringLiteral("Ready/") + n;
    }
    const QDir direct(ordersRoot + QStringLiteral("/Direct"));
    for (const QString& n : direct.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        out.kioskCopies += int(QDir(direct.filePath(n)).entryList(QDir::Files).size());
    const QDir archives(offline);
    for (const QString& name : archives.entryList({ QStringLiteral("*.qzz") }, QDir::Files)) {
        QProcess list;
        list.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), archives.filePath(name) });
        list.waitForFinished(60000);
        const QStringList entries = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QProcess test;
        test.start(QStringLiteral("unzip"), { QStringLiteral("-tqq"), archives.filePath(name) });
        test.waitForFinished(60000);
        const bool sound = test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0;
        const bool xml = entries.contains(QStringLiteral("DATA/order.xml"));
        const qsizetype images = entries.filter(QRegularExpression(QStringLiteral("^IMAGE/.+"))).size();
        if (images == 0 && xml && sound)
            ++out.kioskRecords;
        else if (images == kKioskRoadLabPrints && xml && sound)
            ++out.labWhole;
        else
            out.labPartial << name;
    }
    return out;
}

class SendRoadRestartKiosk : public SendRoadRestart, public ::testing::WithParamInterface<KioskKillCase> { };

// A kiosk that prints at the kiosk (local order folders, or archives off
// line), its order of prints at the kiosk alone or with lab prints, killed
// (SIGKILL) at a step of its send, through the parent's CUPS service and its
// kiosk printer. Started again, the order comes back and its send resumes:
// each photo comes out of the kiosk printer at most once (a job whose fate
// the kill left unknown is held for the staff, and the customer reads that
// his order is kept), the order's output holds each lab print once and
// whole, with no part of an earlier attempt beside it, and the kiosk prints'
// order file is kept once when they printed.
TEST_P(SendRoadRestartKiosk, KilledAtAStepEachPhotoPrintsOnceAndTheOutputHoldsEachPrintOnce)
{
    const KioskKillCase& c = GetParam();
    testsupport::ReceiptPrinter& printer = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(printer.ok()) << printer.error().toStdString();
    printer.clear();
    const bool lab = QString::fromLatin1(c.prints) == QLatin1String("both");
    const bool local = QString::fromLatin1(c.communication) == QLatin1String("L");
    fRoot = std::make_unique<QTemporaryDir>();
    const QDir pictures(fRoot->filePath(QStringLiteral("pictures")));
    ASSERT_TRUE(QDir().mkpath(pictures.path()));
    for (int i = 0; i < kKioskRoadLabPrints; ++i) {
        QImage img(2400, 1600, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 40) % 360, 200, 220));
        ASSERT_TRUE(img.save(pictures.filePath(pictureNames(kKioskRoadLabPrints).at(i)), "JPG", 95));
    }
    testsupport::LabSim sim;
    ASSERT_TRUE(sim.start()) << sim.error().toStdString();
    TTestConfig cfg(placesAt(fRoot->filePath(QStringLiteral("config"))));
    cfg.Init();
    shopSetUp(sim, cfg, c.communication);
    operatorCodeSet(sim);
    cfg.SetKioskOffLinePath(fRoot->filePath(QStringLiteral("offline")));
    QDir().mkpath(cfg.KioskOffLinePath());
    cfg.Save();
    const QString backup = cfg.GetFileOrderBackupPath();
    const QString ordersRoot = cfg.CalcLocalOrdersPath();
    const QString offline = cfg.KioskOffLinePath();
    const QString go = fRoot->filePath(QStringLiteral("go"));
    const QStringList settings { QString::fromLatin1(kPrintsVar) + QLatin1Char('=') + QString::fromLatin1(c.prints),
                                 QString::fromLatin1(kCupsVar) + QStringLiteral("=1") };

    std::unique_ptr<QProcess> first = life(QStringLiteral("send"), kKioskRoadLabPrints,
                                           settings + QStringList { QString::fromLatin1(kGoVar) + QLatin1Char('=') + go });
    ASSERT_TRUE(first->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return sendLog().contains(QStringLiteral("road: operator code asked"))
                                     || first->state() == QProcess::NotRunning; }, 180000));
    ASSERT_EQ(first->state(), QProcess::Running) << lifeLog(QStringLiteral("send")).toStdString();
    bool thawed = c.stop != KioskStop::handOver;
    const std::shared_ptr<void> thaw(nullptr, [&](void*) {
        if (!thawed)
            printer.setFrozen(false);
    });
    // Frozen from the staff's code on, the print service answers nothing:
    // the job the code lets go cannot be handed over whole before the kill.
    if (c.stop == KioskStop::handOver)
        ASSERT_TRUE(printer.setFrozen(true));

    // A local order folder whose order file is written: the lab prints'
    // (the one with pictures) or any.
    const auto readyXml = [&](bool withPictures) {
        const QDir ready(ordersRoot + QStringLiteral("/Ready"));
        for (const QString& n : ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(ready.filePath(n + QStringLiteral("/DATA/order.xml")))
                && (!withPictures || !QDir(ready.filePath(n + QStringLiteral("/IMAGE"))).isEmpty()))
                return true;
        return false;
    };
    const auto archives = [&](const QString& pattern) {
        return QDir(offline).entryList({ pattern }, QDir::Files).size();
    };
    const int subs = lab ? 2 : 1;
    // The whole output is there: a state that stays once reached.
    const auto outputDone = [&] {
        return local ? readyXml(lab) : archives(QStringLiteral("*.qzz")) == subs;
    };
    // The step, or a later one: a step that lasts less than the parent's
    // look (an archive written between two looks) is not waited for in vain.
    const auto reached = [&] {
        switch (c.stop) {
        case KioskStop::handOver:
            return testsupport::readAll(backup).contains("<SendProgressPrintJob.Started");
        case KioskStop::printed:
            return testsupport::readAll(backup).contains("<SendProgressPrintJob.Printed") || outputDone();
        case KioskStop::writing:
            if (local) {
                const QDir ready(ordersRoot + QStringLiteral("/Ready"));
                for (const QString& n : ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    if (!QDir(ready.filePath(n + QStringLiteral("/IMAGE"))).entryList(QDir::Files).isEmpty())
                        return true;
                return false;
            }
            return (archives(QStringLiteral("*.qzz")) == subs - 1 && archives(QStringLiteral("*.part*")) > 0)
                   || outputDone();
        case KioskStop::written:
            return outputDone();
        }
        return false;
    };
    ASSERT_TRUE(testsupport::writeAll(go, "go"));
    // The program is stopped the moment the step shows, and killed once
    // the parent has seen where it stands.
    const QElapsedTimer since = [] { QElapsedTimer t; t.start(); return t; }();
    bool stopped = false;
    while (!stopped && first->state() == QProcess::Running && since.elapsed() < 180000) {
        if (reached()) {
            ::kill(pid_t(first->processId()), SIGSTOP);
            stopped = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(stopped) << lifeLog(QStringLiteral("send")).toStdString();
    // The parent sees the step only once the program has taken it, and a
    // program that gets a core first may go on before the stop lands (on a
    // busy machine the last archive's rename can be followed by the send's
    // end at once). The kill then falls at a later point, and everything
    // checked below holds at any point; the next life is told when the send
    // had ended, as it then finds no order.
    const bool sendEnded = c.stop != KioskStop::handOver
                           && !testsupport::readAll(backup).contains("<SendProgressItem");
    const bool atStep = c.stop == KioskStop::writing ? !outputDone() : !sendEnded;
    if (!atStep)
        std::cout << "[ NOTE     ] the program went past the step before it was stopped"
                  << (sendEnded ? " (its send had ended)" : "") << std::endl;
    const qint64 pid = first->processId();
    first->kill();
    ASSERT_TRUE(first->waitForFinished(120000))
        << "killed, still there: " << testsupport::readAll(QStringLiteral("/proc/%1/stat").arg(pid)).toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    // What a folder holds, each file with its size.
    const auto listing = [](const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            out << QDir(folder).relativeFilePath(it.filePath()) + QLatin1Char(' ') + QString::number(it.fileInfo().size());
        }
        out.sort();
        return out;
    };
    const QDir ready(ordersRoot + QStringLiteral("/Ready"));
    QString taken;
    QStringList takenHeld;
    QStringList readyLeft;
    if (c.storeRenames) {
        for (const QString& n : ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QDir(ready.filePath(n + QStringLiteral("/IMAGE"))).entryList(QDir::Files).isEmpty()) {
                ASSERT_TRUE(QDir().mkpath(ordersRoot + QStringLiteral("/Taken")));
                taken = ordersRoot + QStringLiteral("/Taken/") + n;
                ASSERT_TRUE(QDir().rename(ready.filePath(n), taken));
                break;
            }
        ASSERT_FALSE(taken.isEmpty()) << "the lab prints' folder was made before the kill";
        takenHeld = listing(taken);
        readyLeft = ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    if (!thawed) {
        thawed = true;
        ASSERT_TRUE(printer.setFrozen(false));
    }
    EXPECT_TRUE(printer.waitForKioskPrints(c.stop == KioskStop::handOver ? 0 : 1));
    const qsizetype printedAtKill = printer.kioskPrints().size();
    EXPECT_EQ(printedAtKill, c.stop == KioskStop::handOver ? 0 : 1);

    const bool kioskHeld = c.stop == KioskStop::handOver;
    // The lab prints' folder the store took is held for the staff unless
    // the record said it was written whole before the kill.
    const bool renamedHeld = c.storeRenames && !sendEnded
                             && testsupport::readAll(backup).count("<SendProgressItem.Written") < subs;
    const bool held = kioskHeld || renamedHeld;
    QStringList again = settings;
    if (held)
        again << QString::fromLatin1(kHeldVar) + QStringLiteral("=1");
    if (sendEnded)
        again << QString::fromLatin1(kSentVar) + QStringLiteral("=1");
    std::unique_ptr<QProcess> second = life(QStringLiteral("resume"), 0, again);
    ASSERT_TRUE(second->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning; }, 300000));
    ASSERT_EQ(second->exitCode(), 0) << lifeLog(QStringLiteral("resume")).toStdString();

    // The photo printed at most once; a job of unknown fate is not printed
    // again without the staff, who are told.
    EXPECT_TRUE(printer.waitForKioskPrints(printedAtKill));
    EXPECT_EQ(printer.kioskPrints().size(), printedAtKill) << "not printed again";
    EXPECT_EQ(sendLog().contains(QStringLiteral("kept for the staff")), held);
    // Each lab print once in the output, whole; the kiosk prints' order file
    // once when they printed, none when they are held.
    const KioskRoadOutput out = kioskRoadOutput(ordersRoot, offline);
    EXPECT_EQ(out.labWhole, lab && !c.storeRenames ? 1 : 0);
    EXPECT_TRUE(out.labPartial.isEmpty()) << out.labPartial.join(u' ').toStdString();
    EXPECT_EQ(out.kioskRecords, kioskHeld ? 0 : 1);
    EXPECT_LE(out.kioskCopies, 1);
    EXPECT_EQ(archives(QStringLiteral("*.part*")), 0) << "nothing left of an archive the kill cut";
    EXPECT_TRUE(storedOrders(sim).isEmpty()) << "nothing posted to the lab in these modes";
    if (c.storeRenames) {
        // The resumed send wrote nothing: the folder the store took is as
        // the kill left it, and no folder of the order is made again.
        EXPECT_EQ(listing(taken), takenHeld);
        EXPECT_EQ(ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot), readyLeft);
        if (renamedHeld)
            EXPECT_TRUE(sendLog().contains(QStringLiteral("no longer finds with its mark")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SendRoadRestartKiosk,
    ::testing::Values(KioskKillCase { "LocalKioskHandedOver", "L", "kiosk", KioskStop::handOver },
                      KioskKillCase { "LocalBothHandedOver", "L", "both", KioskStop::handOver },
                      KioskKillCase { "OfflineKioskHandedOver", "O", "kiosk", KioskStop::handOver },
                      KioskKillCase { "OfflineBothHandedOver", "O", "both", KioskStop::handOver },
                      KioskKillCase { "LocalBothPrinted", "L", "both", KioskStop::printed },
                      KioskKillCase { "OfflineBothPrinted", "O", "both", KioskStop::printed },
                      KioskKillCase { "LocalBothWriting", "L", "both", KioskStop::writing },
                      KioskKillCase { "LocalBothWritingStoreRenames", "L", "both", KioskStop::writing, true },
                      KioskKillCase { "OfflineBothWriting", "O", "both", KioskStop::writing },
                      KioskKillCase { "LocalKioskWritten", "L", "kiosk", KioskStop::written },
                      KioskKillCase { "OfflineKioskWritten", "O", "kiosk", KioskStop::written },
                      KioskKillCase { "LocalBothWritten", "L", "both", KioskStop::written },
                      KioskKillCase { "OfflineBothWritten", "O", "both", KioskStop::written }),
    [](const ::testing::TestParamInfo<KioskKillCase>& info) { return std::string(info.param.name); });

// Killed while the 31st of 60 pictures goes up: the resumed send gives the
// lab only what it does not hold whole, the 30 pictures it never took (each
// of the 30 it took is known in the backup with its size and SHA-1, and the
// lab's size of it agrees), and the order reaches the lab once with its 60
// pictures.
TEST_F(SendRoadRestart, KilledAt30Of60UploadsTheResumeUploadsOnlyTheRest)
{
    constexpr int kPictures = 60;
    constexpr int kTaken = 30;
    fRoot = std::make_unique<QTemporaryDir>();
    const QDir pictures(fRoot->filePath(QStringLiteral("pictures")));
    ASSERT_TRUE(QDir().mkpath(pictures.path()));
    for (int i = 0; i < kPictures; ++i) {
        QImage img(480, 320, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 6) % 360, 200, 220));
        ASSERT_TRUE(img.save(pictures.filePath(pictureNames(kPictures).at(i)), "JPG", 90));
    }
    testsupport::LabSim sim;
    ASSERT_NO_FATAL_FAILURE(labAndConfigSetUp(sim));
    // The lab takes 30 pictures; the 31st never arrives.
    ASSERT_TRUE(sim.addFault({ { "kind", "hang" }, { "path", "/FileTransfer.aspx" }, { "action", "PUT" },
                               { "file", ".jpg" }, { "skip", kTaken } }));
    const auto picturePuts = [&] {
        int puts = 0;
        for (const QJsonValue& e : sim.journal()) {
            const QJsonObject entry = e.toObject();
            const QString file = entry.value(QStringLiteral("query")).toObject().value(QStringLiteral("file")).toString();
            if (entry.value(QStringLiteral("query")).toObject().value(QStringLiteral("action")).toString() == u"PUT"
                && file.endsWith(QStringLiteral(".jpg")) && entry.value(QStringLiteral("fault")).toString() != u"hang")
                ++puts;
        }
        return puts;
    };
    std::unique_ptr<QProcess> first = life(QStringLiteral("send"), kPictures);
    ASSERT_TRUE(first->waitForStarted(30000));
    const bool cut = waitFor(
        [&] {
            for (const QJsonValue& e : sim.journal())
                if (e.toObject().value(QStringLiteral("fault")).toString() == QLatin1String("hang"))
                    return true;
            return first->state() == QProcess::NotRunning;
        },
        300000);
    ASSERT_TRUE(cut && first->state() == QProcess::Running) << lifeLog(QStringLiteral("send")).toStdString();
    first->kill();
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_EQ(picturePuts(), kTaken);
    ASSERT_TRUE(storedOrders(sim).isEmpty());

    ASSERT_TRUE(sim.clearFaults());
    ASSERT_TRUE(sim.clearJournal());
    std::unique_ptr<QProcess> second = life(QStringLiteral("resume"));
    ASSERT_TRUE(second->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning; }, 300000));
    ASSERT_EQ(second->exitCode(), 0) << lifeLog(QStringLiteral("resume")).toStdString();

    EXPECT_EQ(picturePuts(), kPictures - kTaken) << "only the pictures the lab did not hold went up";
    const QJsonObject orders = storedOrders(sim);
    ASSERT_EQ(orders.size(), 1);
    const QJsonObject kept = orders.begin()->toObject();
    EXPECT_EQ(kept.value(QStringLiteral("lignes")).toArray().size(), kPictures);
    const QDir folder(sim.folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString());
    EXPECT_EQ(folder.entryList(QDir::Files).size(), kPictures);
    for (const QJsonValue& line : kept.value(QStringLiteral("lignes")).toArray())
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(line.toObject().value(QStringLiteral("Image")).toString())));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
}

// Killed (SIGKILL) while the customer types in a card's text frame, after
// the timed backup's period: the kiosk started again finds the card with
// the text typed, not the placeholder, and the lab gets it with its text
// frame.
TEST_F(SendRoadRestart, KilledWhileATextFrameIsTypedInTheTextComesBackAndReachesTheLab)
{
    fRoot = std::make_unique<QTemporaryDir>();
    testsupport::LabSim sim;
    ASSERT_TRUE(sim.start()) << sim.error().toStdString();
    TTestConfig cfg(placesAt(fRoot->filePath(QStringLiteral("config"))));
    cfg.Init();
    // A store's kiosk on line to its lab.
    shopSetUp(sim, cfg, "I");
    cfg.SetLanguage(QStringLiteral("de"));
    // The timed backup as a kiosk runs it, every second.
    cfg.SetBackupAutoDelayS(1);
    cfg.Save();
    const QString backup = cfg.GetFileOrderBackupPath();

    std::unique_ptr<QProcess> first = life(QStringLiteral("type"));
    ASSERT_TRUE(first->waitForStarted(30000));
    const bool typed = waitFor(
        [&] {
            return (sendLog().contains(QStringLiteral("road: typed"))
                    && testsupport::readAll(backup).contains(QByteArray(kTyped)))
                || first->state() == QProcess::NotRunning;
        },
        300000);
    ASSERT_TRUE(typed && first->state() == QProcess::Running) << lifeLog(QStringLiteral("type")).toStdString();
    first->kill();
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit) << lifeLog(QStringLiteral("type")).toStdString();

    std::unique_ptr<QProcess> second = life(QStringLiteral("typed"));
    ASSERT_TRUE(second->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning; }, 300000));
    ASSERT_EQ(second->exitCode(), 0) << lifeLog(QStringLiteral("typed")).toStdString();
    EXPECT_TRUE(lifeLog(QStringLiteral("typed")).contains(QStringLiteral("[  PASSED  ] 1 test")))
        << lifeLog(QStringLiteral("typed")).toStdString();

    // The card at the lab, with its text frame.
    const QJsonObject orders = storedOrders(sim);
    ASSERT_EQ(orders.size(), 1) << sendLog().right(6000).toStdString();
    const QJsonObject kept = orders.begin()->toObject();
    int textFrames = 0;
    for (const QJsonValue& f : kept.value(QStringLiteral("order")).toObject().value(QStringLiteral("TemplateCadres")).toArray())
        if (f.toObject().value(QStringLiteral("ZoneTexte")).toBool())
            ++textFrames;
    EXPECT_EQ(textFrames, 1) << QJsonDocument(kept).toJson().toStdString();
}

} // namespace
