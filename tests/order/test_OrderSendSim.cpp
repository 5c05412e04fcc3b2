// A whole send against the lab simulator on 127.0.0.1: the records the lab
// keeps and the files on its transfer page are those of the order; a send
// cut midway and retried leaves every sub-order at the lab exactly once.
#include "SendFakes.h"

#include "LabServiceSim.h"
#include "ReceiptPrinter.h"
#include "LogCapture.h"
#include "UImageTransfer.h"
#include "UNetHttp.h"
#include "UNetTransfer.h"
#include "URttiCache.h"
#include "UXsdValues.h"

#include <QBuffer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <thread>

using namespace sendfakes;

namespace {

using testsupport::expectStored;

class OrderSendSim : public testsupport::LabServiceSimSuite {
protected:
    void SetUp() override
    {
        LabServiceSimSuite::SetUp();
        // The lab numbers its orders afresh after a reset: its transfer
        // page starts empty as well.
        QDir storage(sim->folder());
        for (const QFileInfo& entry : storage.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
            entry.isDir() ? (void)QDir(entry.filePath()).removeRecursively() : (void)QFile::remove(entry.filePath());
        labPrint = labPrint2 = kioskPrint = nullptr;
        env = std::make_unique<SendEnv>();
        SendMainFrame& m = env->main;
        m.service = GetILumLabService(serviceUrl());

        // The lab's consumer account and print formats.
        std::unique_ptr<Consommateur2> consumer = m.service->GetConsumerByLogin(&m.asker, QStringLiteral("kiosk-demo"));
        ASSERT_NE(consumer, nullptr);
        m.consumer.setId(consumer->Id());
        m.consumer.setAdresseCouranteId(consumer->AdresseCouranteId());
        m.consumer.setTypeTarif(consumer->TypeTarif());
        m.consumer.setSoldePacks(consumer->SoldePacks());
        m.consumer.setNom(consumer->Nom());
        Tirage2List prints = m.service->GetConsumerPrints(&m.asker, consumer->Id());
        ArrayOfint ids;
        for (auto& p : prints) {
            ids.push_back(p->Id());
            if (!p->ImprimanteBorneNomWindows().isEmpty()) {
                if (!kioskPrint)
                    kioskPrint = p.get();
            } else if (p->Channel() != 0) {
                if (!labPrint)
                    labPrint = p.get();
                else if (!labPrint2 && (p->Largeur() != labPrint->Largeur() || p->Longueur() != labPrint->Longueur()))
                    labPrint2 = p.get();
            }
        }
        ASSERT_TRUE(labPrint && labPrint2 && kioskPrint);
        for (auto& p : prints)
            m.prints.Add(p.release());
        for (auto& tier : m.service->GetPrintsTarifs(&m.asker, ids))
            m.prices.AddRow(tier.release(), true);

        // The lab's template formats, lab templates, calendars and photo
        // books.
        templateFormats = m.service->GetConsumerTemplates(&m.asker, consumer->Id());
        labTemplates = m.service->GetZebtemplatesVelmoraBase(&m.asker);
        calendars = m.service->GetTemplatesCalendrier(&m.asker);
        books = m.service->GetConsumerAlbums(&m.asker, consumer->Id());
        ArrayOfint templateIds;
        for (auto& t : templateFormats)
            templateIds.push_back(t->Id());
        for (auto& tier : m.service->GetPrintsTarifs(&m.asker, templateIds))
            m.tplPrices.AddRow(tier.release(), true);
        for (auto& price : m.service->GetPhotographerAlbumsTarifs(&m.asker, consumer->PhotographeId()))
            m.albumPrices.Add(price.release());

        // The kiosk prints go to the lab's kiosk printer, installed on the
        // tests' print service as a store installs it.
        ASSERT_TRUE(printService.ok()) << printService.error().toStdString();
        printService.clear();
        printedBefore = 0;
    }
    void TearDown() override { env.reset(); }

    // Prints in two lab formats (one photo in both) and one kiosk print.
    void fillOrder()
    {
        TPrintOrder& o = *env->order;
        o.SetConsumerName(QStringLiteral("Martin"));
        o.SetConsumerPhone(QStringLiteral("0601020304"));
        o.SetExpressOrder(true);
        TTirageProduct* p1 = o.TirageProductAdd(labPrint, 2);
        TTirageProduct* p2 = o.TirageProductAdd(labPrint2, 1);
        TTirageProduct* pk = o.TirageProductAdd(kioskPrint, 1);
        env->addPrint(p1, QStringLiteral("/media/usb/DCIM/IMG_0001.jpg"));
        env->addPrint(p1, QStringLiteral("/media/usb/DCIM/IMG_0002.jpg"));
        env->addPrint(p2, QStringLiteral("/media/usb/DCIM/IMG_0002.jpg"));
        env->addPrint(pk, QStringLiteral("/media/usb/DCIM/IMG_0003.jpg"));
        env->useTestFormats(3000, true);
    }

    // A new order in place of the current one (the order made at another
    // time), filled as fillOrder fills it.
    void anotherOrderFilled()
    {
        env->order = std::make_unique<TPrintOrder>(&env->main);
        env->main.order = env->order.get();
        fillOrder();
    }

    template <class List>
    static auto* byId(List& list, qint32 id)
    {
        for (auto& item : list)
            if (item->Id() == id)
                return item.get();
        throw Exception(QStringLiteral("no record %1 in the lab's catalogue").arg(id));
    }

    // A monthly calendar of two pages on the lab's A4 calendar format (one
    // photo with a clip-art border), and a photo book of the lab's landscape
    // model: its front cover, two designed pages (one empty) and a back
    // cover that is not printed. Either alone when the test says so.
    void fillDesigned(bool withCalendar = true, bool withBook = true)
    {
        env->useDesignedProducts();
        if (withCalendar)
            ASSERT_NO_FATAL_FAILURE(calendarAdd());
        if (withBook)
            ASSERT_NO_FATAL_FAILURE(bookAdd());
    }

    // The print file name of a designed frame: after the frame, or in the
    // form the kiosk gives its print files (a record read back keeps only
    // those) when the test reads records back.
    QString frameFileName(const QString& frame) const
    {
        return designedKioskNames ? QStringLiteral("1_%1").arg(qHash(frame) % 1000000000u, 9, 10, QLatin1Char('0')) : frame;
    }

    void calendarAdd()
    {
        TPrintOrder& o = *env->order;
        SendMainFrame& m = env->main;
        ZebtemplateVelmora2* tpl = byId(labTemplates, 900);
        auto* calendar = static_cast<TestDesignedTemplate*>(o.TemplateProductAdd(byId(templateFormats, 120), 2));
        calendar->SetTplCal(byId(calendars, 61));
        calendar->SetDateStart(TTemplateProductImpl::getDateAsInt(2026, 1));
        for (int n = 1; n <= 2; ++n) {
            TCustomizedPage* page = calendar->addPage(
                std::make_unique<TCustomizedPage>(calendar, &m, tpl, nullptr, nullptr, n, nullptr));
            auto* slot = calendar->addFrame(page, std::make_unique<TestFrame>(page, frameFileName(QStringLiteral("cal%1").arg(n)), 2600,
                                                                              TTypeFrame::FrameFixedUnderBg,
                                                                              QRectF(10, 10, 190, 140)));
            if (n == 1)
                slot->SetFrameBorder(std::make_unique<TestBorder>(slot, frameFileName(QStringLiteral("cal1-border")), 1300, 40, 40, 40, 40));
        }
    }

    void bookAdd()
    {
        TPrintOrder& o = *env->order;
        SendMainFrame& m = env->main;
        AlbumPhotographe2* model = nullptr;
        for (auto& b : books)
            if (b->AlbumPhotographeId() == 55)
                model = b.get();
        ASSERT_NE(model, nullptr);
        background.setId(310);
        auto* book = static_cast<TestDesignedAlbum*>(o.AlbumProductAdd(model, 1));
        auto* cover = book->addPage(std::make_unique<TCustomizedAlbumCover>(book, &m, QStringLiteral("FFFFFF"), 1));
        book->addFrame(cover, std::make_unique<TestFrame>(cover, frameFileName(QStringLiteral("cover")), 3100, TTypeFrame::FrameUser,
                                                          QRectF(0, 0, 297, 210)));
        auto* inside = book->addPage(std::make_unique<TCustomizedAlbumPage>(book, &m, &background, nullptr, 3));
        book->addFrame(inside, std::make_unique<TestFrame>(inside, frameFileName(QStringLiteral("inside")), 2200, TTypeFrame::FrameUser,
                                                           QRectF(20, 20, 120, 80), 8));
        auto* text = book->addFrame(inside, std::make_unique<TestFrame>(inside, frameFileName(QStringLiteral("caption")), 1100,
                                                                        TTypeFrame::FrameUser, QRectF(20, 120, 120, 20)));
        text->SetTextBloc(std::make_unique<TTextBloc>());
        book->addPage(std::make_unique<TCustomizedAlbumPage>(book, &m, 4));
        book->addPage(std::make_unique<TCustomizedAlbumCover>(book, &m, QStringLiteral("FFFFFF"), 5));
    }

    // The order saved to a file of that name and read back in its place, as
    // the kiosk reads its backup after a restart.
    void orderReadBack(const QString& name)
    {
        const QString file = env->main.temp.filePath(name);
        env->order->SetDirty();
        env->order->Save(file);
        std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, file);
        ASSERT_NE(reloaded, nullptr);
        env->order = std::move(reloaded);
        env->main.order = env->order.get();
        env->useTestFormats(3000, true);
    }

    std::unique_ptr<SendEnv> env;
    // The kiosk prints the kiosk printer received (each a job of its
    // queue), once the print service holds no job; printedBefore counts
    // those a point of the test taken up again says were printed before.
    int kioskPrinted() const
    {
        EXPECT_TRUE(printService.waitForKioskPrints(0)) << "a job left on the print service";
        return printedBefore + int(printService.kioskPrints().size());
    }

    // The one kiosk print the kiosk printer received.
    QString kioskPrintDocument() const
    {
        EXPECT_EQ(kioskPrinted(), 1);
        return printService.kioskPrints().value(0);
    }

    testsupport::ReceiptPrinter& printService = testsupport::ReceiptPrinter::Instance();
    int printedBefore = 0;
    Tirage2List templateFormats;
    ZebtemplateVelmora2List labTemplates;
    TemplateCalendrier2List calendars;
    AlbumPhotographe2List books;
    FondAlbum2 background;
    bool designedKioskNames = false;
    Tirage2* labPrint = nullptr;
    Tirage2* labPrint2 = nullptr;
    Tirage2* kioskPrint = nullptr;
};

// The sending step of a transfer-page kiosk: print files uploaded into the
// order's upload folder, which takes the lab's number once the lab has the
// sub-order, with the lab order file in its "DATA" folder. Each step can be
// made to fail once.
class SimSteps : public IOrderSendSteps {
public:
    SimSteps(SendEnv& env, testsupport::LabSim& sim)
        : fEnv(env)
        , fSim(sim)
        , fTransfer("http", QStringLiteral("127.0.0.1:%1").arg(sim.port()), QString(), QString())
    {
    }

    void PrepareFiles(TPrintOrder& order, const TSubOrder& sub) override
    {
        ++prepares;
        if (beforePrepare)
            beforePrepare(sub);
        // The kiosk prints have no files to upload.
        if (sub.kind == TSubOrderKind::sokDirectPrints)
            return;
        QStringList files;
        if (sub.kind == TSubOrderKind::sokLabPrints) {
            fEnv.renderLabFiles();
            for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
                for (TImageTirageData* f : group->LstFormats())
                    if (!f->IsDirectPrint())
                        files << f->FTPFilepath();
        } else {
            files = TOrderSend::DesignedFilesMake(&fEnv.main, sub);
        }
        const QString folder = order.ftpPathGet(&fEnv.main);
        if (!fTransfer.DirectoryExists(folder))
            fTransfer.DirectoryCreate(folder);
        // The record keeps each file given to the lab, as the sending step's
        // does: its name, and its size and SHA-1 once the lab took it.
        TOrderSendProgress::Item& item = order.SendProgress().Get(sub);
        QStringList names;
        for (TImageToTransfer* picture : TOrderSend::TransferItems(order, sub))
            names << (picture->HasTransfoPath() ? picture->FTPFilename() : QString());
        item.uploadFolder = folder;
        item.UploadsName(names);
        for (const QString& file : files) {
            fTransfer.UploadFile(file, folder + QLatin1Char('/') + QFileInfo(file).fileName(), false);
            ++uploads;
            if (TOrderSendUpload* u = item.UploadNamed(QFileInfo(file).fileName())) {
                u->size = QFileInfo(file).size();
                u->digest = TOrderSend::FileSha1(file);
                u->confirmed = true;
            }
            ticked();
        }
    }

    TNetTransfer* LabFiles() override { return &fTransfer; }

    void Keep(TPrintOrder& order) override
    {
        ++keeps;
        ticked();
        if (keep)
            keep(order);
        ticked();
    }

    TPrintJobOutcome PrintJob(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job) override
    {
        const TPrintJobOutcome outcome = TPrintService::Print(order.SendDirectPrint(job, fEnv.main.temp.path()));
        ++directPrints;
        ticked();
        if (afterPrint)
            afterPrint(sub);
        return outcome;
    }

    // The payment at the lab, as the sending step records it for a store
    // paid at its counter (kiosk prints are paid at the kiosk printer);
    // only when the test asks for it.
    void RecordPayment(TPrintOrder& order, const TSubOrder& sub) override
    {
        if (!recordsPayment)
            return;
        // The lab confirmed the sub-order just before.
        ticked();
        if (sub.kind != TSubOrderKind::sokDirectPrints) {
            order.WebSvcOrderPayment(&fEnv.main, QStringLiteral("EUR"));
            ticked();
        }
    }

    void FileSubOrder(TPrintOrder& order, const TSubOrder& sub, const Commande2* answer,
                      const QString& labOrderFile) override
    {
        ++files;
        // The lab answered the post just before.
        ticked();
        // As the sending step does: the backup learns the post before the
        // folder takes its number.
        if (keepsBeforeFiling && answer && keep) {
            keep(order);
            ticked();
        }
        if (failFile) {
            failFile = false;
            throw Exception(QStringLiteral("SimSteps: transfer page unreachable"));
        }
        ASSERT_NE(answer, nullptr);
        const QString numero = answer->Numero();
        const QString folder = order.ftpPathGet(&fEnv.main);
        if (fTransfer.DirectoryExists(folder))
            fTransfer.DirectoryOrFileRename(folder, numero);
        else if (!fTransfer.DirectoryExists(numero) && sub.kind != TSubOrderKind::sokDirectPrints)
            throw Exception(QStringLiteral("SimSteps: the lab holds no folder of the order's files"));
        else if (!fTransfer.DirectoryExists(numero))
            fTransfer.DirectoryCreate(numero);
        ticked();
        if (!fTransfer.DirectoryExists(numero + QStringLiteral("/DATA")))
            fTransfer.DirectoryCreate(numero + QStringLiteral("/DATA"));
        fTransfer.UploadFile(labOrderFile, numero + QStringLiteral("/DATA/order.xml"), false);
        ticked();
        EXPECT_EQ(testsupport::readAll(fSim.folder() + QLatin1Char('/') + numero + QStringLiteral("/DATA/order.xml")),
                  testsupport::readAll(labOrderFile));
        sent.push_back({ sub, answer->Id(), numero });
        if (afterFile)
            afterFile(sub);
    }

    struct Sent {
        TSubOrder sub;
        qint32 id;
        QString numero;
    };

    // Each point where the lab or the backup just changed (after a file,
    // a folder renamed, the lab order file, a print, a payment, before and
    // after each backup; a post and a confirmation come just before the
    // next point): where a stop of the kiosk may fall.
    void ticked()
    {
        if (tick)
            tick();
    }

    SendEnv& fEnv;
    testsupport::LabSim& fSim;
    TNetTransfer fTransfer;
    std::function<void()> tick;
    bool recordsPayment = false;
    bool keepsBeforeFiling = false;
    std::function<void(const TSubOrder&)> beforePrepare;
    std::function<void(const TSubOrder&)> afterFile;
    std::function<void(const TSubOrder&)> afterPrint;
    // What keeps the order on disk, when the test wants it kept.
    std::function<void(TPrintOrder&)> keep;
    int keeps = 0;
    bool failFile = false;
    int prepares = 0;
    int uploads = 0;
    int files = 0;
    int directPrints = 0;
    std::vector<Sent> sent;
};

// The lab's record of the sub-order just posted (out of all it stored),
// after checking that its header and lines are what the order built.
QJsonObject expectHeaderAndLinesStored(TPrintOrder& o, const QJsonObject& stored)
{
    const QJsonObject kept = stored.value(QString::number(o.WebSvcOrderReceived()->Id())).toObject();
    expectStored(*o.WebSvcOrder(), kept.value(QStringLiteral("order")), QStringLiteral("order"));
    const QJsonArray lines = kept.value(QStringLiteral("lignes")).toArray();
    EXPECT_EQ(lines.size(), o.WebSvcOrderLines().Count());
    for (int i = 0; i < std::min<int>(lines.size(), o.WebSvcOrderLines().Count()); ++i)
        expectStored(*o.WebSvcOrderLines()[i], lines.at(i), QStringLiteral("lignes[%1]").arg(i));
    return kept;
}

// The lab's folder named after the sub-order's number (under labFolder)
// holds exactly the files of its lines, byte for byte as made, each of the
// size its line gives.
void expectLineFilesUploaded(TPrintOrder& o, const QString& labFolder)
{
    const QString folder = labFolder + QLatin1Char('/') + o.WebSvcOrderReceived()->Numero();
    QStringList names;
    for (LigneDeCommande2* l : o.WebSvcOrderLines()) {
        names << l->Image();
        const QFileInfo uploaded(folder + QLatin1Char('/') + l->Image());
        EXPECT_EQ(uploaded.size() / 1024, l->TailleImage()) << l->Image().toStdString();
        EXPECT_EQ(testsupport::readAll(uploaded.filePath()),
                  testsupport::readAll(QDir(o.tempFolderGet()).filePath(l->Image())));
    }
    names.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), names);
}

} // namespace

TEST_F(OrderSendSim, WholeOrderReachesTheLab)
{
    fillOrder();
    TPrintOrder& o = *env->order;
    SimSteps steps(*env, *sim);
    // What the lab keeps of each sub-order is what the order built.
    steps.afterFile = [&](const TSubOrder& sub) {
        const QJsonObject kept = expectHeaderAndLinesStored(o, storedOrders());
        if (sub.kind == TSubOrderKind::sokLabPrints) {
            // The print files sit in the folder named after the lab's number.
            expectLineFilesUploaded(o, sim->folder());
        }
    };
    TOrderSend::Run(o, &env->main, steps, true);

    ASSERT_EQ(steps.sent.size(), 2u);
    EXPECT_EQ(steps.sent[0].sub.kind, TSubOrderKind::sokDirectPrints);
    EXPECT_EQ(steps.sent[1].sub.kind, TSubOrderKind::sokLabPrints);
    EXPECT_EQ(steps.directPrints, 1);
    EXPECT_EQ(o.FirstCmdId(), steps.sent[0].id);
    EXPECT_EQ(o.FirstCmdNum(), steps.sent[0].numero);

    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 2);
    const QJsonObject first = orders.value(QString::number(steps.sent[0].id)).toObject();
    const QJsonObject second = orders.value(QString::number(steps.sent[1].id)).toObject();
    for (const QJsonObject& kept : { first, second }) {
        EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QStringLiteral("PasserCommande"));
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
    }
    const QJsonObject h1 = first.value(QStringLiteral("order")).toObject();
    const QJsonObject h2 = second.value(QStringLiteral("order")).toObject();
    EXPECT_TRUE(h1.value(QStringLiteral("CmdForImprimanteBorne")).toBool());
    EXPECT_FALSE(h2.value(QStringLiteral("CmdForImprimanteBorne")).toBool());
    // The later sub-order points at the first, and the fees travel once.
    EXPECT_FALSE(h1.contains(QStringLiteral("CmdMainId")));
    EXPECT_EQ(h2.value(QStringLiteral("CmdMainId")).toInt(), steps.sent[0].id);
    EXPECT_GT(h1.value(QStringLiteral("CmdExpressFrais")).toDouble(), 0.0);
    EXPECT_EQ(h2.value(QStringLiteral("CmdExpressFrais")).toDouble(), 0.0);
    EXPECT_EQ(second.value(QStringLiteral("lignes")).toArray().size(), 3);
    EXPECT_EQ(first.value(QStringLiteral("lignes")).toArray().size(), 1);
    EXPECT_TRUE(testsupport::readAll(kioskPrintDocument()).startsWith("%PDF"));
}

// A send cut after its first sub-order and run again: whatever the lab
// already has is not posted again, and each sub-order ends confirmed once.
TEST_F(OrderSendSim, RetriedSendPostsEachSubOrderOnce)
{
    const QJsonObject labFault { { "kind", "reply" }, { "status", 500 }, { "path", "/LumLabService.svc" }, { "times", 1 } };
    struct Case {
        const char* name;
        // Arms the failure while the second sub-order is sent.
        std::function<void(SimSteps&)> arm;
        bool secondPostedBeforeTheCut;
    } cases[] = {
        { "the lab refuses the second post",
          [&](SimSteps& s) {
              s.beforePrepare = [&](const TSubOrder& sub) {
                  if (sub.kind == TSubOrderKind::sokLabPrints)
                      ASSERT_TRUE(sim->addFault(labFault));
              };
          },
          false },
        { "the confirmation of the second is lost",
          [&](SimSteps& s) {
              s.afterFile = [&](const TSubOrder& sub) {
                  if (sub.kind == TSubOrderKind::sokLabPrints)
                      ASSERT_TRUE(sim->addFault(labFault));
              };
          },
          true },
        { "the transfer page fails after the second post",
          [&](SimSteps& s) {
              s.beforePrepare = [&s](const TSubOrder& sub) {
                  if (sub.kind == TSubOrderKind::sokLabPrints)
                      s.failFile = true;
              };
          },
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillOrder();
        TPrintOrder& o = *env->order;
        SimSteps steps(*env, *sim);
        c.arm(steps);
        EXPECT_THROW(TOrderSend::Run(o, &env->main, steps, true), std::exception);
        EXPECT_EQ(storedOrders().size(), c.secondPostedBeforeTheCut ? 2 : 1);
        const qint32 firstId = o.FirstCmdId();
        EXPECT_GT(firstId, 0);

        steps.beforePrepare = nullptr;
        steps.afterFile = nullptr;
        TOrderSend::Run(o, &env->main, steps, true);
        EXPECT_EQ(o.FirstCmdId(), firstId);
        EXPECT_TRUE(o.SendProgress().AllValidated());
        // The kiosk printer printed once; files of a posted sub-order were
        // not made again.
        EXPECT_EQ(steps.directPrints, 1);
        EXPECT_EQ(steps.prepares, c.secondPostedBeforeTheCut ? 2 : 3);

        const QJsonObject orders = storedOrders();
        ASSERT_EQ(orders.size(), 2);
        int kiosk = 0, lab = 0;
        for (const QJsonValue& v : orders) {
            const QJsonObject kept = v.toObject();
            const QJsonObject h = kept.value(QStringLiteral("order")).toObject();
            EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
            if (h.value(QStringLiteral("CmdForImprimanteBorne")).toBool()) {
                ++kiosk;
            } else {
                ++lab;
                EXPECT_EQ(h.value(QStringLiteral("CmdMainId")).toInt(), firstId);
                // Its folder holds its files and its lab order file.
                const QString folder = sim->folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString();
                EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
                EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/DATA/order.xml")));
            }
        }
        EXPECT_EQ(kiosk, 1);
        EXPECT_EQ(lab, 1);

        // A further run has nothing left to do.
        const int filesBefore = steps.files;
        TOrderSend::Run(o, &env->main, steps, true);
        EXPECT_EQ(steps.files, filesBefore);
        EXPECT_EQ(storedOrders().size(), 2);
    }
}

// Prints of two formats, a kiosk print, a calendar and a photo book: each
// sub-order reaches the lab in sending order with the records the order
// built (header, lines, pages and frames) and its print files, and the
// later ones point at the first.
TEST_F(OrderSendSim, WholeOrderWithDesignedProductsReachesTheLab)
{
    fillOrder();
    fillDesigned();
    TPrintOrder& o = *env->order;
    SimSteps steps(*env, *sim);
    steps.afterFile = [&](const TSubOrder& sub) {
        const QJsonObject kept = expectHeaderAndLinesStored(o, storedOrders());
        if (sub.kind == TSubOrderKind::sokAlbum) {
            const QJsonArray pages = kept.value(QStringLiteral("pages")).toArray();
            ASSERT_EQ(pages.size(), o.WebSvcOrderAlbumPages().Count());
            for (int i = 0; i < pages.size(); ++i)
                expectStored(*o.WebSvcOrderAlbumPages()[i], pages.at(i), QStringLiteral("pages[%1]").arg(i));
        }
        if (sub.kind == TSubOrderKind::sokDirectPrints)
            return;
        // The folder named after the lab's number holds exactly the files
        // of the sub-order's lines, as made.
        expectLineFilesUploaded(o, sim->folder());
    };
    TOrderSend::Run(o, &env->main, steps, true);

    const std::vector<TSubOrderKind> kinds { TSubOrderKind::sokDirectPrints, TSubOrderKind::sokLabPrints,
                                             TSubOrderKind::sokTemplate, TSubOrderKind::sokAlbum };
    const char* operations[] = { "PasserCommande", "PasserCommande", "AddOrderTemplate", "AddOrderAlbum" };
    const qsizetype lineCounts[] = { 1, 3, 3, 3 };
    ASSERT_EQ(steps.sent.size(), kinds.size());
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 4);
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(operations[i]);
        EXPECT_EQ(steps.sent[i].sub.kind, kinds[i]);
        const QJsonObject kept = orders.value(QString::number(steps.sent[i].id)).toObject();
        EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QString::fromLatin1(operations[i]));
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
        EXPECT_EQ(kept.value(QStringLiteral("lignes")).toArray().size(), lineCounts[i]);
        const QJsonObject h = kept.value(QStringLiteral("order")).toObject();
        if (i == 0)
            EXPECT_FALSE(h.contains(QStringLiteral("CmdMainId")));
        else
            EXPECT_EQ(h.value(QStringLiteral("CmdMainId")).toInt(), steps.sent[0].id);
    }
    const QJsonObject calendar =
        orders.value(QString::number(steps.sent[2].id)).toObject().value(QStringLiteral("order")).toObject();
    EXPECT_EQ(calendar.value(QStringLiteral("TirageId")).toInt(), 120);
    EXPECT_EQ(calendar.value(QStringLiteral("TemplateCalendrierId")).toInt(), 61);
    EXPECT_EQ(calendar.value(QStringLiteral("AnneeDepart")).toInt(), 2026);
    EXPECT_EQ(calendar.value(QStringLiteral("MoisDepart")).toInt(), 1);
    EXPECT_EQ(calendar.value(QStringLiteral("TemplateCadres")).toArray().size(), 3);
    // Two designed pages of the book go to the lab; the empty one with
    // its one empty frame record.
    const QJsonArray pages = orders.value(QString::number(steps.sent[3].id)).toObject().value(QStringLiteral("pages")).toArray();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages.at(2).toObject().value(QStringLiteral("Cadres")).toArray(), QJsonArray({ QJsonObject() }));
    EXPECT_EQ(steps.directPrints, 1);
}

// A send cut while the photo book is posted and run again: the three
// sub-orders the lab has are not posted again, their files not made again,
// and the book arrives once, pointing at the first sub-order.
TEST_F(OrderSendSim, RetriedWholeOrderPostsEachSubOrderOnce)
{
    fillOrder();
    fillDesigned();
    TPrintOrder& o = *env->order;
    SimSteps steps(*env, *sim);
    steps.beforePrepare = [&](const TSubOrder& sub) {
        if (sub.kind == TSubOrderKind::sokAlbum)
            ASSERT_TRUE(sim->addFault(
                { { "kind", "reply" }, { "status", 500 }, { "path", "/LumLabService.svc" }, { "times", 1 } }));
    };
    EXPECT_THROW(TOrderSend::Run(o, &env->main, steps, true), std::exception);
    EXPECT_EQ(storedOrders().size(), 3);
    steps.beforePrepare = nullptr;
    TOrderSend::Run(o, &env->main, steps, true);
    EXPECT_TRUE(o.SendProgress().AllValidated());
    EXPECT_EQ(steps.prepares, 5);
    EXPECT_EQ(steps.directPrints, 1);

    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 4);
    std::map<QString, int> byOperation;
    for (const QJsonValue& v : orders) {
        const QJsonObject kept = v.toObject();
        ++byOperation[kept.value(QStringLiteral("operation")).toString()];
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
        const QJsonObject h = kept.value(QStringLiteral("order")).toObject();
        if (kept.value(QStringLiteral("Id")).toInt() != o.FirstCmdId())
            EXPECT_EQ(h.value(QStringLiteral("CmdMainId")).toInt(), o.FirstCmdId());
    }
    const std::map<QString, int> once { { "AddOrderAlbum", 1 }, { "AddOrderTemplate", 1 }, { "PasserCommande", 2 } };
    EXPECT_EQ(byOperation, once);
}

// The kiosk printer prints once the lab has the kiosk prints' sub-order,
// and never twice in a send: a refused post prints nothing, a retry after
// the print prints nothing more.
TEST_F(OrderSendSim, KioskPrintsFollowTheirPostOnce)
{
    const QJsonObject labFault { { "kind", "reply" }, { "status", 500 }, { "path", "/LumLabService.svc" }, { "times", 1 } };
    struct Case {
        const char* name;
        bool faultBeforeRun;   // the lab refuses the kiosk prints' post
        bool faultAfterPrint;  // the confirmation after the print is lost
        int printsAfterFailure;
    } cases[] = {
        { "the lab refuses the kiosk prints", true, false, 0 },
        { "the confirmation after the print is lost", false, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillOrder();
        TPrintOrder& o = *env->order;
        SimSteps steps(*env, *sim);
        if (c.faultBeforeRun)
            ASSERT_TRUE(sim->addFault(labFault));
        if (c.faultAfterPrint)
            steps.afterPrint = [&](const TSubOrder&) { ASSERT_TRUE(sim->addFault(labFault)); };
        EXPECT_THROW(TOrderSend::Run(o, &env->main, steps, true), std::exception);
        EXPECT_EQ(kioskPrinted(), c.printsAfterFailure);

        steps.afterPrint = nullptr;
        TOrderSend::Run(o, &env->main, steps, true);
        EXPECT_EQ(steps.directPrints, 1);
        EXPECT_TRUE(testsupport::readAll(kioskPrintDocument()).startsWith("%PDF"));
        EXPECT_EQ(storedOrders().size(), 2);
    }
}

// The kiosk crashes during a send: the order comes back from its backup
// file, and the retry posts only what the lab does not have, prints
// nothing again and files a posted sub-order with the very lab order file
// it was posted with (its print files cannot be named again).
// The lab takes the post and closes without answering, and the kiosk stops
// before it saves anything more: what was kept before the post leaves tells
// the order read back to ask the lab, and the lab holds each sub-order once.
TEST_F(OrderSendSim, APostWhoseAnswerWasLostIsKeptBeforeItLeaves)
{
    fillOrder();
    SimSteps steps(*env, *sim);
    const QString kept = env->main.temp.filePath(QStringLiteral("kept.qzo"));
    steps.keep = [&](TPrintOrder& order) {
        order.SetDirty();
        order.Save(kept);
    };
    testsupport::labServiceControl(*sim, { { "cmd", "answer" }, { "answer", "silent" },
                                           { "operation", "PasserCommande" }, { "times", 1 } });
    EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), std::exception);
    ASSERT_EQ(storedOrders().size(), 1);
    EXPECT_EQ(steps.keeps, 1) << "kept once, before the post";

    std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, kept);
    ASSERT_NE(reloaded, nullptr);
    env->order = std::move(reloaded);
    env->main.order = env->order.get();
    env->useTestFormats(3000, true);
    steps.keep = nullptr;
    // The lab holds the kiosk prints' post, unfiled: nothing the kiosk reads
    // back tells it from another kiosk's post of that second. It is held,
    // neither posted nor printed again; the lab prints go.
    EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), EOrderHeld);
    EXPECT_EQ(storedOrders().size(), 2) << "each sub-order once";
    const TOrderSendProgress::Item* direct = env->order->SendProgress().Find({ TSubOrderKind::sokDirectPrints, nullptr });
    const TOrderSendProgress::Item* lab = env->order->SendProgress().Find({ TSubOrderKind::sokLabPrints, nullptr });
    ASSERT_TRUE(direct && lab);
    EXPECT_TRUE(direct->held);
    EXPECT_TRUE(lab->validated && lab->paid && !lab->held);
    EXPECT_EQ(kioskPrinted(), 0);
}

// A post that failed leaves the lab's word to be read: declined in its
// answer, the lab holds nothing of it and the next send posts it again
// without asking; with no answer read, the next send asks the account's
// history, and posts it again only when the history proves the lab does
// not hold it. An account with no order before (its first order) proves it
// by listing none but this order's own.
TEST_F(OrderSendSim, APostThatFailedIsPostedAgainOnlyWhenTheLabHoldsNothingOfIt)
{
    struct Case {
        const char* name;
        QJsonObject lab;    // what the lab does with the kiosk prints' post
        bool pastOrders;    // the account has orders before this one
        bool declined;      // the lab said no in its answer
        bool taken;         // the lab holds the post
    } cases[] = {
        { "the lab declines the post in its answer",
          { { "cmd", "answer" }, { "answer", "refused" }, { "operation", "PasserCommande" }, { "times", 1 } }, true, true,
          false },
        { "a new account, the post refused before the lab took it",
          { { "kind", "reply" }, { "status", 500 }, { "path", "/LumLabService.svc" }, { "times", 1 } }, false, false,
          false },
        { "a new account, the post taken and its answer lost",
          { { "cmd", "answer" }, { "answer", "silent" }, { "operation", "PasserCommande" }, { "times", 1 } }, false,
          false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillOrder();
        ASSERT_TRUE(control({ { "cmd", "behaviour" }, { "past_orders", c.pastOrders } }).value(QStringLiteral("ok")).toBool());
        if (c.lab.contains(QStringLiteral("kind")))
            ASSERT_TRUE(sim->addFault(c.lab));
        else
            testsupport::labServiceControl(*sim, c.lab);
        SimSteps steps(*env, *sim);
        if (c.declined)
            EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), EOrderDeclined);
        else
            EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), std::exception);
        ASSERT_EQ(storedOrders().size(), c.taken ? 1 : 0);
        const TOrderSendProgress::Item* direct
            = env->order->SendProgress().Find({ TSubOrderKind::sokDirectPrints, nullptr });
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(direct->postUnclear, !c.declined) << "a declined post leaves nothing to ask the lab";

        sim->clearJournal();
        if (c.taken) {
            EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), EOrderHeld);
            EXPECT_TRUE(direct->held);
            EXPECT_EQ(kioskPrinted(), 0);
        } else {
            EXPECT_NO_THROW(TOrderSend::Run(*env->order, &env->main, steps, true));
            EXPECT_TRUE(env->order->SendProgress().Ended(TOrderSend::SubOrders(*env->order)));
            EXPECT_EQ(kioskPrinted(), 1);
        }
        EXPECT_EQ(storedOrders().size(), 2) << "each sub-order at the lab once";
        int historyReads = 0;
        for (const QJsonValue& e : sim->journal())
            historyReads += e.toObject().value(QStringLiteral("operation")).toString() == u"GetConsumerLastOrders";
        if (c.declined)
            EXPECT_EQ(historyReads, 0) << "a declined post is posted again without asking";
        else
            EXPECT_GE(historyReads, 1);
    }
}

TEST_F(OrderSendSim, SendResumedFromTheOrderBackup)
{
    struct Case {
        const char* name;
        bool labPrintsPosted; // the crash comes after the lab accepted them
        bool olderRecord;     // the record keeps no date nor reference of its posts
    } cases[] = {
        { "crash while the lab prints are posted", false, false },
        { "crash after the lab prints were posted", true, false },
        { "crash after the lab prints were posted, a record of an older kind", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillOrder();
        SimSteps steps(*env, *sim);
        QString postedFile;
        steps.beforePrepare = [&](const TSubOrder& sub) {
            if (sub.kind != TSubOrderKind::sokLabPrints)
                return;
            if (c.labPrintsPosted)
                steps.failFile = true;
            else
                ASSERT_TRUE(sim->addFault(
                    { { "kind", "reply" }, { "status", 500 }, { "path", "/LumLabService.svc" }, { "times", 1 } }));
        };
        EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), std::exception);
        ASSERT_EQ(storedOrders().size(), c.labPrintsPosted ? 2 : 1);
        if (c.labPrintsPosted)
            postedFile = QString::fromUtf8(testsupport::readAll(env->main.temp.filePath(QStringLiteral("order.xml"))));
        const qint32 firstId = env->order->FirstCmdId();
        const QString backup = env->main.temp.filePath(QStringLiteral("backup.xml"));
        if (c.olderRecord)
            for (TOrderSendProgress::Item* item : env->order->SendProgress().Items()) {
                item->postDate.clear();
                item->postReference.clear();
            }
        env->order->SetDirty();
        env->order->Save(backup);
        EXPECT_EQ(testsupport::readAll(backup).contains("PostDate"), !c.olderRecord);

        std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, backup);
        ASSERT_NE(reloaded, nullptr);
        env->order = std::move(reloaded);
        env->main.order = env->order.get();
        env->useTestFormats(3000, true);
        ASSERT_EQ(env->order->SendProgress().Items().size(), 2u);
        EXPECT_EQ(env->order->FirstCmdId(), -1);
        // The lab order file of the moment is gone with the crash.
        QFile::remove(env->main.temp.filePath(QStringLiteral("order.xml")));

        steps.beforePrepare = nullptr;
        TOrderSend::Run(*env->order, &env->main, steps, true);
        EXPECT_EQ(env->order->FirstCmdId(), firstId);
        EXPECT_TRUE(env->order->SendProgress().AllValidated());
        EXPECT_EQ(steps.directPrints, 1);
        EXPECT_EQ(kioskPrinted(), 1);
        const QJsonObject orders = storedOrders();
        ASSERT_EQ(orders.size(), 2);
        for (const QJsonValue& v : orders) {
            const QJsonObject kept = v.toObject();
            EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
            if (kept.value(QStringLiteral("Id")).toInt() == firstId)
                continue;
            EXPECT_EQ(kept.value(QStringLiteral("order")).toObject().value(QStringLiteral("CmdMainId")).toInt(), firstId);
            // The folder holds the files the lab's lines name, and the lab
            // order file names them too.
            const QString folder = sim->folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString();
            const QString filed = QString::fromUtf8(testsupport::readAll(folder + QStringLiteral("/DATA/order.xml")));
            if (c.labPrintsPosted)
                EXPECT_EQ(filed, postedFile);
            for (const QJsonValue& line : kept.value(QStringLiteral("lignes")).toArray()) {
                const QString image = line.toObject().value(QStringLiteral("Image")).toString();
                EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + image)) << image.toStdString();
                EXPECT_TRUE(filed.contains(QStringLiteral("<Image>") + image + QStringLiteral("</Image>")))
                    << image.toStdString();
            }
        }
    }
}

namespace {

// Every file the lab's transfer page holds, by its path there, with its
// bytes.
std::map<QString, QByteArray> labFiles(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = testsupport::readAll(path);
    }
    return files;
}

// Each of the lab's records in `before` as it was: its status history is
// the same in `now`.
void expectLabRecordsKept(const QJsonObject& before, const QJsonObject& now)
{
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(now.value(it.key()).toObject().value(QStringLiteral("status_history")),
                  it.value().toObject().value(QStringLiteral("status_history")))
            << "the record unchanged: " << it.key().toStdString();
}

} // namespace

// A send record read back from the order's file is used only where it is
// this order's own. Order A reached the lab; order B's file comes back with
// its record damaged to name A's folder or number, the lab's root, another
// kiosk's folder, or names that are no print files. What is not B's own is
// dropped with a log line, B reaches the lab once with each of its
// sub-orders, and A's folders, files and records stay as they were.
TEST_F(OrderSendSim, ADamagedSendRecordReadBackReachesNothingButItsOwnOrder)
{
    LogCapture log;
    fillOrder();
    SimSteps sendA(*env, *sim);
    TOrderSend::Run(*env->order, &env->main, sendA, true);
    ASSERT_EQ(sendA.sent.size(), 2u);
    const TOrderSendProgress::Item* aPrints = env->order->SendProgress().Find({ TSubOrderKind::sokLabPrints, nullptr });
    ASSERT_NE(aPrints, nullptr);
    const qint32 aId = aPrints->labId;
    const QString aNumero = aPrints->numero;
    const QString aPosted = aPrints->postDate;
    ASSERT_FALSE(aPosted.isEmpty()) << "the record keeps the date of its post";
    const QString aFolder = env->order->ftpPathGet(&env->main);
    const QStringList aNames = QDir(sim->folder() + QLatin1Char('/') + aNumero).entryList(QDir::Files);
    ASSERT_FALSE(aNames.isEmpty());
    const std::map<QString, QByteArray> aFiles = labFiles(sim->folder());
    const QJsonObject aOrders = storedOrders();
    ASSERT_EQ(aOrders.size(), 2);
    // Order B is made after A was posted: its date is a later second.
    const qint64 aEnd = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == aEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    using Item = TOrderSendProgress::Item;
    const auto uploads = [](Item& item, const QStringList& names) { item.UploadsName(names); };
    const auto postedAs = [](Item& item, qint32 id, const QString& numero, const QString& at) {
        item.posted = true;
        item.labId = id;
        item.numero = numero;
        item.postDate = at;
    };
    const QString now = TXSDateTime(QDateTime::currentDateTime().addSecs(1)).NativeToXS();
    struct Case {
        const char* name;
        std::function<void(const QString& own, Item&)> damage;
        bool folderKept;
        size_t uploadsKept;
        int logLines;
    };
    const Case cases[] = {
        { "its own folder and print files (kept)",
          [&](const QString& own, Item& i) {
              i.uploadFolder = own;
              uploads(i, { QStringLiteral("1_120000000.jpg"), QStringLiteral("2_120000001_CH003.jpg") });
          },
          true, 2, 0 },
        { "the other order's numbered folder",
          [&](const QString&, Item& i) {
              i.uploadFolder = aNumero;
              uploads(i, aNames);
          },
          false, 0, 1 },
        { "the other order's upload folder",
          [&](const QString&, Item& i) {
              i.uploadFolder = aFolder;
              uploads(i, aNames);
          },
          false, 0, 1 },
        { "another kiosk's folder of this order's date",
          [&](const QString& own, Item& i) {
              i.uploadFolder = QString(own).replace(QStringLiteral("#4711_"), QStringLiteral("#999_"));
              uploads(i, aNames);
          },
          false, 0, 1 },
        { "the lab's root",
          [&](const QString&, Item& i) {
              i.uploadFolder = QStringLiteral(".");
              uploads(i, aNames);
          },
          false, 0, 1 },
        { "above the lab's root",
          [&](const QString& own, Item& i) {
              i.uploadFolder = QStringLiteral("../") + own;
              uploads(i, aNames);
          },
          false, 0, 1 },
        { "files without a folder",
          [&](const QString&, Item& i) { uploads(i, { QStringLiteral("1_120000000.jpg") }); }, false, 0, 1 },
        { "names that are no print files",
          [&](const QString& own, Item& i) {
              i.uploadFolder = own;
              uploads(i, { QStringLiteral("../") + aNumero + QStringLiteral("/DATA/order.xml"),
                           QStringLiteral("order.xml"), QStringLiteral("1_120000000.jpg") });
          },
          true, 1, 2 },
        { "posted under the other order's number",
          [&](const QString&, Item& i) { postedAs(i, aId, aNumero, QString()); }, false, 0, 1 },
        { "posted under the other order's number, date and reference",
          [&](const QString&, Item& i) { postedAs(i, aId, aNumero, aPosted); }, false, 0, 1 },
        { "posted under a number the lab does not hold",
          [&](const QString&, Item& i) { postedAs(i, 99999, QStringLiteral("K-0000-099999"), now); }, false, 0, 1 },
        { "a post without answer dated as the other order's",
          [&](const QString&, Item& i) {
              i.postUnclear = true;
              i.postDate = aPosted;
          },
          false, 0, 1 },
        { "a post without answer whose date does not read",
          [&](const QString&, Item& i) {
              i.postUnclear = true;
              i.postDate = QStringLiteral("yesterday");
          },
          false, 0, 1 },
    };
    int sentOrders = aOrders.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(anotherOrderFilled());
        const QString own = env->order->ftpPathGet(&env->main);
        ASSERT_NE(own, aFolder);
        c.damage(own, env->order->SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr }));
        ASSERT_NO_FATAL_FAILURE(orderReadBack(QStringLiteral("damaged.qzo")));

        const qsizetype logged = log.Text().count(QStringLiteral("TOrderSend.ReadBackCheck"));
        TNetTransfer labStore("http", QStringLiteral("127.0.0.1:%1").arg(sim->port()), QString(), QString());
        TOrderSend::ReadBackCheck(*env->order, &env->main, &labStore);
        EXPECT_EQ(log.Text().count(QStringLiteral("TOrderSend.ReadBackCheck")) - logged, c.logLines);
        const Item* back = env->order->SendProgress().Find({ TSubOrderKind::sokLabPrints, nullptr });
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->readBack);
        EXPECT_EQ(back->uploadFolder, c.folderKept ? own : QString());
        EXPECT_EQ(back->uploads.size(), c.uploadsKept);
        for (const auto& u : back->uploads)
            EXPECT_TRUE(TImageTransferTools::IsPrintFileName(u->name)) << u->name.toStdString();
        EXPECT_FALSE(back->posted || back->postUnclear || back->filed || back->validated || back->paid)
            << "nothing of the lab is taken for this order's";
        EXPECT_EQ(back->labId, -1);
        EXPECT_TRUE(back->numero.isEmpty());

        // Sent, B reaches the lab once, A stays as it was.
        SimSteps sendB(*env, *sim);
        TOrderSend::Run(*env->order, &env->main, sendB, true);
        EXPECT_TRUE(env->order->SendProgress().AllValidated());
        ASSERT_EQ(sendB.sent.size(), 2u);
        const QJsonObject orders = storedOrders();
        sentOrders += 2;
        EXPECT_EQ(orders.size(), sentOrders) << "each sub-order of B posted once";
        for (const SimSteps::Sent& s : sendB.sent)
            EXPECT_FALSE(aOrders.contains(QString::number(s.id))) << s.numero.toStdString();
        expectLabRecordsKept(aOrders, orders);
        const std::map<QString, QByteArray> atLab = labFiles(sim->folder());
        for (const auto& [path, bytes] : aFiles) {
            const auto kept = atLab.find(path);
            EXPECT_TRUE(kept != atLab.end() && kept->second == bytes) << "A's file " << path.toStdString();
        }
    }
}

// Order B was made before order A was posted (its backup restored later)
// and comes back with a record naming A's number: of an older kind (no post
// date), with A's post date, filed and paid as A, or as a post whose answer
// was not read dated as A's post. A's folder, files and records stay as they
// were and one log line says what was decided. Where the lab surely does not
// hold B's prints (their files never reached it), they are posted as B's
// own. Where they may be at the lab and nothing confirms it (B's own upload
// folder holds them; or the lab's history shows the claimed id, at the
// claimed second or at another, while the numbered folder does not confirm
// the filing),
// they are held: neither posted again nor filed, the send does not end as
// sent, the kept record names them and one log line tells the store.
TEST_F(OrderSendSim, ARecordNamingAnotherOrdersNumberReachesNothingOfIt)
{
    LogCapture log;
    fillOrder();
    const QDateTime aDate = env->order->DateOrder();
    SimSteps sendA(*env, *sim);
    TOrderSend::Run(*env->order, &env->main, sendA, true);
    const TOrderSendProgress::Item* aPrints = env->order->SendProgress().Find({ TSubOrderKind::sokLabPrints, nullptr });
    ASSERT_NE(aPrints, nullptr);
    const qint32 aId = aPrints->labId;
    const QString aNumero = aPrints->numero;
    const QString aPosted = aPrints->postDate;
    ASSERT_FALSE(aPosted.isEmpty());
    const std::map<QString, QByteArray> aFiles = labFiles(sim->folder() + QLatin1Char('/') + aNumero);
    ASSERT_GE(aFiles.size(), 4u) << "three pictures and the lab order file";
    const QJsonObject aOrders = storedOrders();

    using Item = TOrderSendProgress::Item;
    struct Case {
        const char* name;
        std::function<void(Item&)> damage;
        bool ownFilesAtTheLab; // B's prints were given to B's own upload folder
        bool held;
    };
    // The record says the lab took B's prints as A's, on the date given.
    const auto postedAsA = [&](Item& i, const QString& at) {
        i.posted = true;
        i.labId = aId;
        i.numero = aNumero;
        i.postDate = at;
    };
    const Case cases[] = {
        { "a record of an older kind: posted as A, no date", [&](Item& i) { postedAsA(i, QString()); }, false, false },
        { "posted as A with A's post date", [&](Item& i) { postedAsA(i, aPosted); }, false, false },
        { "filed, confirmed and paid as A",
          [&](Item& i) {
              postedAsA(i, aPosted);
              i.filed = i.validated = i.paid = true;
          },
          false, true },
        { "a post without answer dated as A's post",
          [&](Item& i) {
              i.postUnclear = true;
              i.postDate = aPosted;
          },
          false, false },
        { "posted as A while B's own folder holds B's prints", [&](Item& i) { postedAsA(i, QString()); }, true, true },
        // The lab's own identity of A under a date after A's post: nothing
        // proves the lab does not hold B's prints.
        { "filed, confirmed and paid as A, dated after A's post",
          [&](Item& i) {
              postedAsA(i, TXSDateTime(QDateTime::currentDateTime().addSecs(1)).NativeToXS());
              i.filed = i.validated = i.paid = true;
          },
          false, true },
    };
    int sentOrders = aOrders.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(anotherOrderFilled());
        // B was made a minute before A was posted.
        env->order->SetDateOrder(aDate.addSecs(-60));
        SimSteps sendB(*env, *sim);
        const TSubOrder prints { TSubOrderKind::sokLabPrints, nullptr };
        if (c.ownFilesAtTheLab)
            sendB.PrepareFiles(*env->order, prints);
        c.damage(env->order->SendProgress().Get(prints));
        ASSERT_NO_FATAL_FAILURE(orderReadBack(QStringLiteral("restored.qzo")));
        const QString kept = env->main.temp.filePath(QStringLiteral("kept.qzo"));
        QFile::remove(kept);
        sendB.keep = [&](TPrintOrder& order) {
            order.SetDirty();
            order.Save(kept);
        };

        const qsizetype logged = log.Text().count(QStringLiteral("TOrderSend.ReadBackCheck"));
        const qsizetype keptForStaff = log.Text().count(QStringLiteral("kept for the staff"));
        sendB.sent.clear();
        if (c.held)
            EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, sendB, true), EOrderHeld);
        else
            EXPECT_NO_THROW(TOrderSend::Run(*env->order, &env->main, sendB, true));
        EXPECT_EQ(log.Text().count(QStringLiteral("TOrderSend.ReadBackCheck")) - logged, 1) << "one log line";
        EXPECT_EQ(log.Text().count(QStringLiteral("kept for the staff")) - keptForStaff, c.held ? 1 : 0);
        const QJsonObject orders = storedOrders();
        sentOrders += c.held ? 1 : 2;
        EXPECT_EQ(orders.size(), sentOrders) << "B's kiosk prints, and its prints unless held, posted once";
        ASSERT_EQ(sendB.sent.size(), c.held ? 1u : 2u);
        for (const SimSteps::Sent& s : sendB.sent)
            EXPECT_FALSE(aOrders.contains(QString::number(s.id))) << s.numero.toStdString();
        const Item* back = env->order->SendProgress().Find(prints);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->held, c.held);
        EXPECT_FALSE(env->order->SendProgress().Ended(TOrderSend::SubOrders(*env->order)) && c.held);
        if (c.held) {
            EXPECT_TRUE(log.Text().contains(QStringLiteral("the store must check it at the lab")));
            // The kept record names the held part.
            std::unique_ptr<TPrintOrder> reread = TPrintOrder::TryLoadCreate(&env->main, kept);
            ASSERT_NE(reread, nullptr);
            const Item* named = reread->SendProgress().Find(prints);
            ASSERT_NE(named, nullptr);
            EXPECT_TRUE(named->held);
        } else {
            EXPECT_TRUE(back->validated) << "posted and confirmed as B's own";
            EXPECT_NE(back->numero, aNumero);
            EXPECT_TRUE(env->order->SendProgress().Ended(TOrderSend::SubOrders(*env->order)));
        }
        expectLabRecordsKept(aOrders, orders);
        EXPECT_EQ(labFiles(sim->folder() + QLatin1Char('/') + aNumero), aFiles) << "A's folder untouched";
    }
}

// A send that stopped midway is read back after the store took 150 more
// orders (more than the lab's history of the account that the kiosk reads):
// what the lab holds of it is confirmed by its files, not by that history,
// and each sub-order reaches the lab once. Stopped with the prints posted
// and not filed, or filed and not confirmed.
TEST_F(OrderSendSim, AHalfSentOrderReadBackAfterManyOrdersPostsNothingTwice)
{
    const QJsonObject labFault { { "kind", "reply" }, { "status", 500 }, { "path", "/LumLabService.svc" }, { "times", 1 } };
    struct Case {
        const char* name;
        bool filed;
    } cases[] = {
        { "the prints posted, their folder not filed", false },
        { "the prints filed, their confirmation lost", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillOrder();
        SimSteps steps(*env, *sim);
        if (c.filed)
            steps.afterFile = [&](const TSubOrder& sub) {
                if (sub.kind == TSubOrderKind::sokLabPrints)
                    ASSERT_TRUE(sim->addFault(labFault));
            };
        else
            steps.beforePrepare = [&](const TSubOrder& sub) {
                if (sub.kind == TSubOrderKind::sokLabPrints)
                    steps.failFile = true;
            };
        EXPECT_THROW(TOrderSend::Run(*env->order, &env->main, steps, true), std::exception);
        ASSERT_EQ(storedOrders().size(), 2);
        const qint32 firstId = env->order->FirstCmdId();
        const QString kept = env->main.temp.filePath(QStringLiteral("half-sent.qzo"));
        env->order->SetDirty();
        env->order->Save(kept);

        ASSERT_NO_FATAL_FAILURE(testsupport::otherOrdersPost(*sim, 150));
        std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, kept);
        ASSERT_NE(reloaded, nullptr);
        env->order = std::move(reloaded);
        env->main.order = env->order.get();
        env->useTestFormats(3000, true);
        QFile::remove(env->main.temp.filePath(QStringLiteral("order.xml")));
        steps.beforePrepare = nullptr;
        steps.afterFile = nullptr;
        const int uploadsBefore = steps.uploads;
        TOrderSend::Run(*env->order, &env->main, steps, true);
        EXPECT_TRUE(env->order->SendProgress().AllValidated());
        EXPECT_EQ(env->order->FirstCmdId(), firstId);
        EXPECT_EQ(steps.uploads, uploadsBefore) << "no picture given to the lab again";
        EXPECT_EQ(kioskPrinted(), 1);
        const QJsonObject orders = storedOrders();
        ASSERT_EQ(orders.size(), 152) << "the 150 others, and each sub-order of this order once";
        for (const TOrderSendProgress::Item* item : env->order->SendProgress().Items()) {
            const QJsonObject atLab = orders.value(QString::number(item->labId)).toObject();
            EXPECT_EQ(atLab.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }))
                << item->sub.Label().toStdString();
        }
    }
}

namespace {

// The record as the version before this one (02ae407) wrote it: no record
// version, no lab order file's digest, no print job under way nor held part
// (it knew none), and the uploads of a filed sub-order dropped.
QByteArray olderRecordOf(const QByteArray& written)
{
    QString xml = QString::fromUtf8(written);
    static const QRegularExpression newer(QStringLiteral(
        "\\s*<SendProgressItem\\.(Version|LabOrderDigest|PrintStarted|Held)\\b[^>]*>[^<]*</SendProgressItem\\.\\1>"));
    static const QRegularExpression item(QStringLiteral("<SendProgressItem name=.*?</SendProgressItem>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression uploads(QStringLiteral("\\s*<SendProgressItem\\.Uploads\\b.*?</SendProgressItem\\.Uploads>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    xml.remove(newer);
    QString out;
    qsizetype at = 0;
    for (auto it = item.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += xml.mid(at, m.capturedStart() - at);
        QString one = m.captured();
        if (one.contains(QStringLiteral("<SendProgressItem.Filed type=\"Enumeration\">true<")))
            one.remove(uploads);
        out += one;
        at = m.capturedEnd();
    }
    out += xml.mid(at);
    return out.toUtf8();
}

} // namespace

// The kiosk stops at each step of a send of kiosk prints alone, of lab
// prints alone, and of both (between two writes of the backup: the lab and
// the printer did what came after the last one), and the order read back
// from its backup, as this version or the version before wrote it, is sent
// again: the lab holds each sub-order once, the kiosk prints come out once,
// and a job sent to the printer whose end the stop left unknown is held for
// the staff rather than printed again (the send then does not end as sent).
// So is a post of the kiosk prints whose answer the stop left unread: the
// lab holds it, and nothing the kiosk reads back tells it from another
// kiosk's post of that second until it is filed.
TEST_F(OrderSendSim, StoppedAtEachStepTheResumedSendPostsAndPrintsEachPartOnce)
{
    struct Road {
        const char* name;
        bool kiosk;
        bool lab;
    } roads[] = { { "kiosk prints alone", true, false }, { "lab prints alone", false, true }, { "both", true, true } };
    struct Stop {};
    for (const Road& road : roads) {
        for (const bool older : { false, true }) {
            // How many times a whole send keeps the order on disk.
            int keepsOfASend = 0;
            for (int stopAt = 1; stopAt == 1 || stopAt <= keepsOfASend + 1; ++stopAt) {
                SCOPED_TRACE(QStringLiteral("%1, %2 record, stopped at keep %3")
                                 .arg(QString::fromLatin1(road.name), older ? QStringLiteral("older") : QStringLiteral("this"))
                                 .arg(stopAt)
                                 .toStdString());
                TearDown();
                SetUp();
                TPrintOrder& o = *env->order;
                o.SetConsumerName(QStringLiteral("Martin"));
                if (road.lab)
                    env->addPrint(o.TirageProductAdd(labPrint, 1), QStringLiteral("/media/usb/DCIM/IMG_0001.jpg"));
                if (road.kiosk)
                    env->addPrint(o.TirageProductAdd(kioskPrint, 1), QStringLiteral("/media/usb/DCIM/IMG_0002.jpg"));
                env->useTestFormats(3000, true);
                const size_t subs = TOrderSend::SubOrders(o).size();
                // The backup as it was before the send.
                const QString backup = env->main.temp.filePath(QStringLiteral("backup.qzo"));
                o.SetDirty();
                o.Save(backup);
                SimSteps steps(*env, *sim);
                int keeps = 0;
                bool stopped = false;
                steps.keep = [&](TPrintOrder& order) {
                    if (++keeps == stopAt) {
                        stopped = true;
                        throw Stop {};
                    }
                    order.SetDirty();
                    order.Save(backup);
                    // The version before kept no print job under way: a
                    // stop while it printed is this version's to tell.
                    const TOrderSendProgress::Item* printing
                        = order.SendProgress().Find({ TSubOrderKind::sokDirectPrints, nullptr });
                    if (older && !(printing && printing->printStarted)) {
                        const QByteArray written = testsupport::readAll(backup);
                        const QByteArray olderForm = olderRecordOf(written);
                        ASSERT_TRUE(written.contains("<SendProgressItem.Version"));
                        ASSERT_FALSE(olderForm.contains("<SendProgressItem.Version"));
                        ASSERT_FALSE(olderForm.contains("<SendProgressItem.LabOrderDigest"));
                        ASSERT_TRUE(testsupport::writeAll(backup, olderForm));
                    }
                };
                try {
                    TOrderSend::Run(o, &env->main, steps, true);
                } catch (const Stop&) {
                }
                if (!stopped) {
                    // The whole send ran: every stop point was tried.
                    keepsOfASend = keeps;
                    EXPECT_EQ(storedOrders().size(), qsizetype(subs));
                    EXPECT_EQ(kioskPrinted(), road.kiosk ? 1 : 0);
                    break;
                }
                if (stopAt == 1)
                    keepsOfASend = 100; // learnt when a send runs whole
                const int printsBefore = kioskPrinted();
                // The stop: what was only in memory is gone.
                std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, backup);
                ASSERT_NE(reloaded, nullptr);
                env->order = std::move(reloaded);
                env->main.order = env->order.get();
                env->useTestFormats(3000, true);
                QFile::remove(env->main.temp.filePath(QStringLiteral("order.xml")));
                const TOrderSendProgress::Item* direct
                    = env->order->SendProgress().Find({ TSubOrderKind::sokDirectPrints, nullptr });
                const bool printFateUnknown = direct && direct->printStarted && !direct->printed;
                const bool postUnproven = direct && direct->postUnclear && !direct->posted;

                steps.keep = nullptr;
                bool held = false;
                try {
                    TOrderSend::Run(*env->order, &env->main, steps, true);
                } catch (const EOrderHeld&) {
                    held = true;
                }
                EXPECT_EQ(held, printFateUnknown || postUnproven);
                EXPECT_EQ(storedOrders().size(), qsizetype(subs)) << "each sub-order at the lab once";
                EXPECT_LE(kioskPrinted(), 1) << "the kiosk prints come out once at most";
                if (held) {
                    EXPECT_EQ(kioskPrinted(), printsBefore) << "a held part is not printed again";
                    EXPECT_FALSE(env->order->SendProgress().Ended(TOrderSend::SubOrders(*env->order)));
                } else {
                    EXPECT_EQ(kioskPrinted(), road.kiosk ? 1 : 0);
                    EXPECT_TRUE(env->order->SendProgress().Ended(TOrderSend::SubOrders(*env->order)));
                    // Created at the lab: a stop between the confirmation
                    // and the backup that knows it confirms it again, which
                    // changes nothing.
                    for (const QJsonValue& v : storedOrders()) {
                        const QJsonArray states = v.toObject().value(QStringLiteral("status_history")).toArray();
                        ASSERT_GE(states.size(), 2);
                        EXPECT_EQ(states.first().toString(), QStringLiteral("ECC"));
                        for (qsizetype i = 1; i < states.size(); ++i)
                            EXPECT_EQ(states.at(i).toString(), QStringLiteral("CRE"));
                    }
                }
            }
            EXPECT_LT(keepsOfASend, 100) << "a whole send ran";
        }
    }
}

// The uploads' journal beside the backup: what the lab took after the
// backup was written is taken into the order read back from it, for the
// sub-order of the same upload folder only; a line cut by the stop ends the
// reading; the next backup holds it all and the journal goes.
TEST_F(OrderSendSim, TheUploadsJournalCarriesWhatTheLabTookSinceTheBackup)
{
    fillOrder();
    TPrintOrder& o = *env->order;
    SimSteps steps(*env, *sim);
    const TSubOrder prints { TSubOrderKind::sokLabPrints, nullptr };
    steps.PrepareFiles(o, prints);
    TOrderSendProgress::Item& item = o.SendProgress().Get(prints);
    ASSERT_EQ(item.uploads.size(), 3u);
    // What the lab took, as the journal learns it.
    std::vector<std::unique_ptr<TOrderSendUpload>> taken;
    for (const auto& u : item.uploads) {
        taken.push_back(std::make_unique<TOrderSendUpload>());
        taken.back()->place = u->place;
        taken.back()->name = u->name;
        taken.back()->confirmed = u->confirmed;
        taken.back()->size = u->size;
        taken.back()->digest = u->digest;
    }
    // The backup knows the names only.
    for (auto& u : item.uploads) {
        u->confirmed = false;
        u->size = -1;
        u->digest.clear();
    }
    const QString backup = env->main.temp.filePath(QStringLiteral("journal.qzo"));
    o.SetDirty();
    o.Save(backup);
    ASSERT_FALSE(QFileInfo::exists(TOrderSendJournal::PathOf(backup)));

    for (size_t i = 0; i < 2; ++i)
        TOrderSendJournal::Append(backup, TOrderSendJournal::Line(o, item, *taken[i]));
    // A line of another upload folder (another order's journal left behind).
    TOrderSendProgressItem other;
    other.sub = prints;
    other.uploadFolder = QStringLiteral("#4711_2020-01-01T00_00_00");
    TOrderSendJournal::Append(backup, TOrderSendJournal::Line(o, other, *taken[2]));
    // The third file's line, cut by the stop.
    TOrderSendJournal::Append(backup, TOrderSendJournal::Line(o, item, *taken[2]).chopped(10));

    std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, backup);
    ASSERT_NE(reloaded, nullptr);
    const TOrderSendProgress::Item* back = reloaded->SendProgress().Find(prints);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->uploads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TOrderSendUpload* u = back->UploadAt(taken[i]->place);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->name, taken[i]->name);
        EXPECT_EQ(u->confirmed, i < 2) << "the first two confirmed, the cut line not taken";
        if (i < 2) {
            EXPECT_EQ(u->size, taken[i]->size);
            EXPECT_EQ(u->digest, taken[i]->digest);
        }
    }
    // The next backup holds it all: the journal goes.
    reloaded->Save(backup);
    EXPECT_FALSE(QFileInfo::exists(TOrderSendJournal::PathOf(backup)));
    std::unique_ptr<TPrintOrder> again = TPrintOrder::TryLoadCreate(&env->main, backup);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->SendProgress().Find(prints)->UploadAt(taken[1]->place)->confirmed);
}

namespace {

// Copies a folder with its hidden entries (the lab's kept state).
void labStorageCopy(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& e : QDir(from).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir()) {
            labStorageCopy(e.filePath(), target);
        } else {
            QFile::remove(target);
            QFile::copy(e.filePath(), target);
        }
    }
}

} // namespace

// Backups written by the version before this one (02ae407, which dropped a
// filed sub-order's uploads and kept no lab order file's digest), each kept
// with the lab's storage of that moment (tests/order/data/send-02ae407):
// the lab prints filed, their confirmation lost; the kiosk prints posted and
// answered, the kiosk stopped as its printer started. Resumed by this
// version against that lab, nothing is posted twice, each sub-order is
// confirmed, and the kiosk prints come out once.
TEST_F(OrderSendSim, BackupsOfTheVersionBeforeAreResumedPostingNothingTwice)
{
    struct Case {
        const char* name;
        int printsNow; // the kiosk prints printed by the resumed send
    } cases[] = { { "lab-prints-filed", 0 }, { "kiosk-prints-posted", 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const QString fixture = testsupport::dataPath(QStringLiteral("send-02ae407/") + QString::fromLatin1(c.name));
        ASSERT_TRUE(QFileInfo::exists(fixture + QStringLiteral("/OrderBackup.qzo")));
        // The lab as it was when that backup was written.
        sim->stop();
        labStorageCopy(fixture + QStringLiteral("/lab"), sim->folder());
        ASSERT_TRUE(sim->start()) << sim->error().toStdString();
        env->main.service = GetILumLabService(serviceUrl());
        const QJsonObject before = storedOrders();
        ASSERT_FALSE(before.isEmpty());
        sim->clearJournal();

        const QString backup = env->main.temp.filePath(QStringLiteral("OrderBackup.qzo"));
        ASSERT_TRUE(QFile::copy(fixture + QStringLiteral("/OrderBackup.qzo"), backup));
        ASSERT_FALSE(testsupport::readAll(backup).contains("<SendProgressItem.Version"))
            << "a record of the version before";
        std::unique_ptr<TPrintOrder> reloaded = TPrintOrder::TryLoadCreate(&env->main, backup);
        ASSERT_NE(reloaded, nullptr);
        env->order = std::move(reloaded);
        env->main.order = env->order.get();
        env->useTestFormats(3000, true);
        SimSteps steps(*env, *sim);
        ASSERT_NO_THROW(TOrderSend::Run(*env->order, &env->main, steps, true));
        EXPECT_TRUE(env->order->SendProgress().Ended(TOrderSend::SubOrders(*env->order)));
        const QJsonObject orders = storedOrders();
        EXPECT_EQ(orders.size(), 2) << "each sub-order at the lab once";
        int posts = 0;
        for (const QJsonValue& e : sim->journal())
            posts += e.toObject().value(QStringLiteral("soap_action")).toString().contains(QStringLiteral("PasserCommande"));
        EXPECT_EQ(posts, 2 - before.size()) << "only what the lab did not hold is posted";
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_TRUE(orders.contains(it.key())) << "the lab's order " << it.key().toStdString() << " stays";
        for (const QJsonValue& v : orders) {
            const QJsonArray states = v.toObject().value(QStringLiteral("status_history")).toArray();
            EXPECT_EQ(states, QJsonArray({ "ECC", "CRE" })) << v.toObject().value(QStringLiteral("Numero")).toString().toStdString();
        }
        EXPECT_EQ(kioskPrinted(), c.printsNow);
    }
}

// ----------------------------------------- every stop against every lab

namespace {

// A road of a send: the sub-orders it makes.
struct WalkRoad {
    const char* name;
    bool kiosk, lab, calendar, book;
};

const WalkRoad kWalkRoads[] = {
    { "KioskPrints", true, false, false, false }, { "LabPrints", false, true, false, false },
    { "Templates", false, false, true, false },   { "Books", false, false, false, true },
    { "Mixed", true, true, true, true },
};

// What the lab does, from the stop on, beside what the kiosk wrote.
enum class LabWay {
    plain,
    historyCapped,
    datesRounded,
    datesTruncated,
    datesUtc,
    datesUtcBare,
    datesOffset,
    filedFoldersRemoved,
    uploadFoldersGone,
    twinNotFiled,
    twinFiled,
    answerLost,
    datesOtherZone,
    labClock,
    newAccount,
    renumbered,
};

struct LabWayCase {
    LabWay way;
    const char* name;
    const char* dates; // the form of the history's dates, when it changes
    // The zone the lab reads the kiosk's dates in, seconds east of the
    // kiosk's own.
    qint32 zoneShift = 0;
    // How far the lab's clock, which stamps the orders, is ahead of the
    // kiosk's (seconds).
    qint32 clockOff = 0;
};

const LabWayCase kLabWays[] = {
    { LabWay::plain, "the lab gives back what the kiosk wrote", nullptr },
    { LabWay::historyCapped, "the history gives 3 orders at most, 3 other orders since", nullptr },
    { LabWay::datesRounded, "the history's dates rounded to the second", "rounded" },
    { LabWay::datesTruncated, "the history's dates cut to the second", "truncated" },
    { LabWay::datesUtc, "the history's dates in UTC, so written", "utc" },
    { LabWay::datesUtcBare, "the history's dates in UTC, written without a zone", "utc_bare" },
    { LabWay::datesOffset, "the history's dates with the kiosk's offset", "offset" },
    { LabWay::filedFoldersRemoved, "the store removed the folders of the orders created", nullptr },
    { LabWay::uploadFoldersGone, "the lab cleared the upload folders", nullptr },
    { LabWay::twinNotFiled, "another kiosk of the account posted in the same second, not filed", nullptr },
    { LabWay::twinFiled, "another kiosk of the account posted in the same second, filed", nullptr },
    { LabWay::answerLost, "the lab takes the next post of each kind and its answer is lost", nullptr },
    { LabWay::datesOtherZone, "the lab reads the kiosk's dates 2 h east of the kiosk, gives them in UTC", "utc",
      7200 },
    { LabWay::datesOtherZone, "the lab reads the kiosk's dates 1 h west of the kiosk, gives them bare", "utc_bare",
      -3600 },
    { LabWay::labClock, "the lab stamps its own clock, 37 seconds ahead", nullptr, 0, 37 },
    { LabWay::labClock, "the lab stamps its own clock, 8 minutes behind, to the second", "truncated", 0, -480 },
    { LabWay::newAccount, "the account had no order before this one", nullptr },
    { LabWay::renumbered, "the history lists this order's posts under their ids with other numbers", nullptr },
};

// The lab's ways whose answers leave no doubt of what it holds: it keeps
// what it was given and says so, in whatever form. Under the others (a
// capped history with orders since, another kiosk's post in the same
// second, a lost answer, an id under another number) a part may be held.
bool labWayLeavesNoDoubt(LabWay way)
{
    switch (way) {
    case LabWay::historyCapped:
    case LabWay::twinNotFiled:
    case LabWay::twinFiled:
    case LabWay::answerLost:
    case LabWay::renumbered: return false;
    default: return true;
    }
}

// The kiosk's clock in a zone away from UTC, for as long as it lives: a lab
// that gives its dates in UTC then gives other figures than the kiosk wrote.
class KioskClockZone {
public:
    explicit KioskClockZone(const char* zone) : fOld(qgetenv("TZ")), fHad(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~KioskClockZone()
    {
        if (fHad)
            qputenv("TZ", fOld);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray fOld;
    bool fHad;
};

// A sub-order of the order as the lab stored it: its kind, from the
// operation and the kiosk-printer flag.
QString walkSubKey(const QJsonObject& stored)
{
    const QString operation = stored.value(QStringLiteral("operation")).toString();
    if (operation == QLatin1String("AddOrderTemplate"))
        return QStringLiteral("template");
    if (operation == QLatin1String("AddOrderAlbum"))
        return QStringLiteral("book");
    return stored.value(QStringLiteral("order")).toObject().value(QStringLiteral("CmdForImprimanteBorne")).toBool()
        ? QStringLiteral("kiosk")
        : QStringLiteral("lab");
}

QString walkSubKey(const TSubOrder& sub)
{
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: return QStringLiteral("kiosk");
    case TSubOrderKind::sokLabPrints: return QStringLiteral("lab");
    case TSubOrderKind::sokTemplate: return QStringLiteral("template");
    case TSubOrderKind::sokAlbum: return QStringLiteral("book");
    }
    return QString();
}

// The send record as the order's backup holds it at a point of the send,
// each item in the bytes the order file gives it.
using WalkRecord = std::vector<QByteArray>;

WalkRecord walkRecordOf(TPrintOrder& order)
{
    WalkRecord record;
    for (TOrderSendProgressItem* item : order.SendProgressForSave()) {
        TXMLSerializer ser;
        TOrderFiles::RegisterClasses(ser);
        ser.SaveObject(item);
        record.push_back(ser.SaveToBytes());
    }
    return record;
}

// A point where the kiosk may stop: what the backup held then, and how
// many times the kiosk printer had printed.
struct WalkStop {
    WalkRecord record;
    int prints = 0;
};

class OrderSendWalk : public OrderSendSim, public ::testing::WithParamInterface<WalkRoad> {
protected:
    void TearDown() override
    {
        control({ { "cmd", "forget" } });
        OrderSendSim::TearDown();
    }

    void fillRoad(const WalkRoad& road)
    {
        TPrintOrder& o = *env->order;
        o.SetConsumerName(QStringLiteral("Martin"));
        if (road.lab) {
            TTirageProduct* p = o.TirageProductAdd(labPrint, 1);
            env->addPrint(p, QStringLiteral("/media/usb/DCIM/IMG_0001.jpg"));
            env->addPrint(p, QStringLiteral("/media/usb/DCIM/IMG_0002.jpg"));
        }
        if (road.kiosk)
            env->addPrint(o.TirageProductAdd(kioskPrint, 1), QStringLiteral("/media/usb/DCIM/IMG_0003.jpg"));
        env->useTestFormats(3000, true);
        designedKioskNames = true;
        if (road.calendar || road.book)
            ASSERT_NO_FATAL_FAILURE(fillDesigned(road.calendar, road.book));
    }

    // The kiosk stopped: what it knew of the send only in memory is gone,
    // the record comes back from its backup (as a restart reads it).
    void stopAndReadBack(const WalkRecord& record)
    {
        TPrintOrder& o = *env->order;
        std::vector<std::unique_ptr<TOrderSendProgressItem>> items;
        for (const QByteArray& bytes : record) {
            TXMLSerializer ser;
            TOrderFiles::RegisterClasses(ser);
            ser.LoadFromBytes(bytes);
            items.push_back(ser.LoadObjectAs<TOrderSendProgressItem>());
        }
        o.SetSendProgressLoaded(std::move(items));
        o.resetFirstCmdParams();
        o.SetWebSvcOrderReceived(nullptr);
        QFile::remove(env->main.temp.filePath(QStringLiteral("order.xml")));
    }

    // Ours: the orders this test's customer made (not the other kiosk's).
    static std::map<QString, std::vector<QJsonObject>> ourOrders(const QJsonObject& stored)
    {
        std::map<QString, std::vector<QJsonObject>> ours;
        for (const QJsonValue& v : stored) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("order")).toObject().value(QStringLiteral("CmdNomConso")).toString()
                == QLatin1String("Martin"))
                ours[walkSubKey(o)].push_back(o);
        }
        return ours;
    }

    // The lab does what the way says, now that the kiosk stopped. changed:
    // false when the lab holds nothing the way changes (no folder to clear).
    void labWayApply(const LabWayCase& c, bool& changed)
    {
        changed = true;
        const qint32 offset = qint32(QDateTime::currentDateTime().offsetFromUtc());
        if (c.dates)
            ASSERT_TRUE(control({ { "cmd", "behaviour" },
                                  { "history_dates", c.dates },
                                  { "kiosk_offset_s", offset + c.zoneShift } })
                            .value(QStringLiteral("ok"))
                            .toBool());
        if (c.clockOff)
            ASSERT_TRUE(
                control({ { "cmd", "behaviour" }, { "clock_off_s", c.clockOff } }).value(QStringLiteral("ok")).toBool());
        switch (c.way) {
        case LabWay::newAccount:
            ASSERT_TRUE(
                control({ { "cmd", "behaviour" }, { "past_orders", false } }).value(QStringLiteral("ok")).toBool());
            break;
        case LabWay::renumbered:
            ASSERT_TRUE(control({ { "cmd", "behaviour" }, { "history_numbers", "other" } })
                            .value(QStringLiteral("ok"))
                            .toBool());
            break;
        case LabWay::historyCapped:
            ASSERT_TRUE(control({ { "cmd", "behaviour" }, { "history_cap", 3 } }).value(QStringLiteral("ok")).toBool());
            ASSERT_NO_FATAL_FAILURE(testsupport::otherOrdersPost(*sim, 3));
            break;
        case LabWay::filedFoldersRemoved:
        case LabWay::uploadFoldersGone: {
            const QJsonObject answer = control(
                { { "cmd", "purge" }, { "folders", c.way == LabWay::uploadFoldersGone ? "uploads" : "filed" } });
            ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
            changed = !answer.value(QStringLiteral("removed")).toArray().isEmpty();
            break;
        }
        case LabWay::twinNotFiled:
        case LabWay::twinFiled:
            // In the second of each post the record dates, with other
            // milliseconds: the kiosk's own post may have reached the lab or
            // not.
            for (const TOrderSendProgressItem* item : env->order->SendProgress().Items()) {
                if (item->postDate.isEmpty())
                    continue;
                QDateTime at = TXSDateTime::FromXS(item->postDate).AsDateTime();
                at = at.addMSecs((at.time().msec() + 500) % 1000 - at.time().msec());
                ASSERT_TRUE(control({ { "cmd", "post_twin" },
                                      { "date", TXSDateTime(at).NativeToXS() },
                                      { "reference", item->postReference },
                                      { "filed", c.way == LabWay::twinFiled } })
                                .value(QStringLiteral("ok"))
                                .toBool());
            }
            break;
        case LabWay::answerLost:
            for (const char* operation : { "PasserCommande", "AddOrderTemplate", "AddOrderAlbum" })
                control({ { "cmd", "answer" }, { "answer", "silent" }, { "operation", operation }, { "times", 1 } });
            break;
        default: break;
        }
    }
};

} // namespace

// A send of each road, stopped at every point where the lab or the backup
// changes (between a file and the next, a post and its answer's keeping, a
// folder renamed and the lab order file, a confirmation and the payment,
// around each backup and the kiosk printer), then resumed from what the
// backup held against every way a lab may answer from then on. Invariants,
// not expected rows: each sub-order is at the lab at most once; no folder of
// an order not this one's is written to or made; a sub-order is filed only
// with all its files; the send ends as sent only when every sub-order is
// confirmed; a part the lab confirmed is never held; the kiosk prints come
// out at most once. And it holds only where the lab's answers leave a real
// doubt: with a lab that keeps what it was given and says so (whatever form
// its dates take, in whatever zone, by whatever clock, whatever folders the
// store cleared, an account with no order before), only a print job of
// unknown fate or a post without answer the lab holds is held. The holds of
// each way are counted and shown.
// Bounded: one send per road, the lab kept at each point (a snapshot of the
// simulator), so each (point, way) costs one resumed send: 120 points over
// the five roads, eighteen ways. A way that changes only what the resume on
// the plain lab did not ask (the history, when it was not read; a post's
// answer, when nothing was posted), or finds nothing to change (no folder to
// clear, no post dated yet), would run as the plain one did and is not run
// again: some 720 resumed sends, about a minute in the sanitizer build.
TEST_P(OrderSendWalk, EveryStopOfASendAgainstEveryLabWayKeepsTheInvariants)
{
    const WalkRoad& road = GetParam();
    const KioskClockZone zone("Asia/Kathmandu");
    // The order is made in that zone.
    OrderSendSim::TearDown();
    OrderSendSim::SetUp();
    ASSERT_NO_FATAL_FAILURE(fillRoad(road));
    const std::vector<TSubOrder> subs = TOrderSend::SubOrders(*env->order);

    // The whole send, kept at each point.
    std::vector<WalkStop> stops;
    WalkRecord backup = walkRecordOf(*env->order);
    {
        SimSteps steps(*env, *sim);
        steps.recordsPayment = true;
        steps.keepsBeforeFiling = true;
        steps.keep = [&](TPrintOrder& order) { backup = walkRecordOf(order); };
        steps.tick = [&] {
            stops.push_back({ backup, kioskPrinted() });
            ASSERT_TRUE(control({ { "cmd", "snapshot" }, { "name", QStringLiteral("p%1").arg(stops.size()) } })
                            .value(QStringLiteral("ok"))
                            .toBool());
        };
        TOrderSend::Run(*env->order, &env->main, steps, true);
    }
    ASSERT_EQ(ourOrders(storedOrders()).size(), subs.size());
    ASSERT_GE(stops.size(), subs.size() * 4);
    RecordProperty("stops", int(stops.size()));

    using Item = TOrderSendProgressItem;
    // The kiosk's account, shown from the start of a case that fails.
    const LogCapture log;
    int casesRun = 0;
    int casesAsPlain = 0;
    std::map<std::string, int> holdsByWay;
    const QString caseMark = QStringLiteral("walk: the case begins");
    for (size_t stop = 0; stop < stops.size(); ++stop) {
        // Another kiosk's post in the same second of none of this order's.
        const bool dated = std::any_of(stops[stop].record.begin(), stops[stop].record.end(), [](const QByteArray& bytes) {
            TXMLSerializer ser;
            TOrderFiles::RegisterClasses(ser);
            ser.LoadFromBytes(bytes);
            return !ser.LoadObjectAs<TOrderSendProgressItem>()->postDate.isEmpty();
        });
        // What the resume on the plain lab asked: a way that changes only
        // what it did not ask runs as the plain one did.
        bool plainReadHistory = true;
        bool plainPosted = true;
        for (const LabWayCase& way : kLabWays) {
            const bool historyWay = way.dates || way.clockOff || way.way == LabWay::historyCapped
                || way.way == LabWay::newAccount || way.way == LabWay::renumbered;
            const bool twinWay = way.way == LabWay::twinNotFiled || way.way == LabWay::twinFiled;
            if ((historyWay && !plainReadHistory) || (twinWay && !dated)
                || (way.way == LabWay::answerLost && !plainPosted)) {
                ++casesAsPlain;
                continue;
            }
            SCOPED_TRACE(QStringLiteral("%1: stopped at point %2 of %3, %4")
                             .arg(QString::fromLatin1(road.name))
                             .arg(stop + 1)
                             .arg(stops.size())
                             .arg(QString::fromLatin1(way.name))
                             .toStdString());
            // The kiosk's account of the case, shown when it fails.
            LogInfo(caseMark);
            ASSERT_TRUE(control({ { "cmd", "restore" }, { "name", QStringLiteral("p%1").arg(stop + 1) } })
                            .value(QStringLiteral("ok"))
                            .toBool());
            sim->clearJournal();
            printService.clear();
            printedBefore = stops[stop].prints;
            ASSERT_NO_FATAL_FAILURE(stopAndReadBack(stops[stop].record));
            // What the record read back says, before the send looks at it.
            bool printFateUnknown = false;
            std::map<QString, bool> confirmed;
            for (const Item* item : env->order->SendProgress().Items()) {
                printFateUnknown = printFateUnknown || (item->printStarted && !item->printed);
                confirmed[walkSubKey(item->sub)] = item->validated;
            }
            bool changed = true;
            ASSERT_NO_FATAL_FAILURE(labWayApply(way, changed));
            if (!changed) {
                ++casesAsPlain;
                continue;
            }
            ++casesRun;
            // The folders at the lab of the orders not this one's.
            const QJsonObject before = storedOrders();
            const auto oursBefore = ourOrders(before);
            std::map<QString, std::optional<std::map<QString, QByteArray>>> others;
            for (const QJsonValue& v : before) {
                const QJsonObject o = v.toObject();
                if (o.value(QStringLiteral("order")).toObject().value(QStringLiteral("CmdNomConso")).toString()
                    == QLatin1String("Martin"))
                    continue;
                const QString folder = sim->folder() + QLatin1Char('/') + o.value(QStringLiteral("Numero")).toString();
                others[folder] = QFileInfo::exists(folder) ? std::optional(labFiles(folder)) : std::nullopt;
            }

            SimSteps steps(*env, *sim);
            steps.recordsPayment = true;
            steps.keepsBeforeFiling = true;
            enum class Outcome { sent, held, failed } outcome = Outcome::failed;
            QString failure;
            // A run that fails (a lost answer) is run again as the customer
            // does, from what the kiosk knows.
            for (int run = 0; run < 4 && outcome == Outcome::failed; ++run) {
                try {
                    TOrderSend::Run(*env->order, &env->main, steps, true);
                    outcome = Outcome::sent;
                } catch (const EOrderHeld&) {
                    outcome = Outcome::held;
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
            }
            EXPECT_NE(outcome, Outcome::failed) << failure.toStdString();
            if (way.way == LabWay::plain) {
                plainReadHistory = plainPosted = false;
                for (const QJsonValue& entry : sim->journal()) {
                    const QString operation = entry.toObject().value(QStringLiteral("operation")).toString();
                    plainReadHistory = plainReadHistory || operation == QLatin1String("GetConsumerLastOrders");
                    plainPosted = plainPosted || operation == QLatin1String("PasserCommande")
                        || operation == QLatin1String("AddOrderTemplate") || operation == QLatin1String("AddOrderAlbum");
                }
            }

            const QJsonObject after = storedOrders();
            const auto ours = ourOrders(after);
            // Each sub-order at the lab at most once.
            for (const auto& [key, list] : ours)
                EXPECT_LE(list.size(), 1u) << key.toStdString() << " at the lab more than once";
            // Nothing of another order's folder written to, nor one made.
            for (const auto& [folder, files] : others) {
                if (files)
                    EXPECT_EQ(labFiles(folder), *files) << folder.toStdString();
                else
                    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString() << " made";
            }
            // Filed only with all its files.
            for (const auto& [key, list] : ours) {
                if (key == QLatin1String("kiosk"))
                    continue;
                for (const QJsonObject& o : list) {
                    const QString folder = sim->folder() + QLatin1Char('/') + o.value(QStringLiteral("Numero")).toString();
                    if (!QFileInfo::exists(folder + QStringLiteral("/DATA/order.xml")))
                        continue;
                    for (const QJsonValue& line : o.value(QStringLiteral("lignes")).toArray()) {
                        const QString image = line.toObject().value(QStringLiteral("Image")).toString();
                        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + image))
                            << key.toStdString() << " filed without " << image.toStdString();
                    }
                }
            }
            // "Sent" only when every sub-order is confirmed (and paid).
            if (outcome == Outcome::sent) {
                EXPECT_TRUE(env->order->SendProgress().Ended(subs));
                for (const TSubOrder& sub : subs) {
                    const auto found = ours.find(walkSubKey(sub));
                    if (found == ours.end() || found->second.size() != 1) {
                        ADD_FAILURE() << walkSubKey(sub).toStdString() << " sent, not at the lab once";
                        continue;
                    }
                    const QJsonObject& o = found->second.front();
                    EXPECT_TRUE(o.value(QStringLiteral("status_history")).toArray().contains(QStringLiteral("CRE")));
                    if (sub.kind != TSubOrderKind::sokDirectPrints)
                        EXPECT_EQ(o.value(QStringLiteral("payment_status")).toString(), QStringLiteral("EUR"));
                }
            } else {
                EXPECT_FALSE(env->order->SendProgress().Ended(subs));
            }
            // A part the lab confirmed is never held.
            for (const Item* item : env->order->SendProgress().Items())
                if (confirmed[walkSubKey(item->sub)])
                    EXPECT_FALSE(item->held) << walkSubKey(item->sub).toStdString() << " confirmed, held";
            // The kiosk prints come out at most once; a job of unknown fate
            // is not sent to the printer again.
            EXPECT_LE(kioskPrinted(), 1);
            if (printFateUnknown)
                EXPECT_EQ(kioskPrinted(), stops[stop].prints);
            // Held only where the lab's answers leave a real doubt: on a lab
            // that keeps what it took and says so, a print job of unknown
            // fate, or a post without answer the lab holds (nothing the
            // kiosk reads back tells it from another kiosk's post of that
            // time). A post without answer the lab does not hold is proven
            // absent (an older order listed, or none at all) and posted.
            if (outcome == Outcome::held)
                ++holdsByWay[way.name];
            if (labWayLeavesNoDoubt(way.way))
                for (const Item* item : env->order->SendProgress().Items()) {
                    if (!item->held || (item->printStarted && !item->printed))
                        continue;
                    const auto atLab = oursBefore.find(walkSubKey(item->sub));
                    EXPECT_TRUE(item->postUnclear && !item->posted && atLab != oursBefore.end())
                        << walkSubKey(item->sub).toStdString() << " held with nothing in doubt";
                }
            if (::testing::Test::HasFailure()) {
                const QString text = log.Text();
                for (const QString& line : text.mid(text.lastIndexOf(caseMark)).split(QLatin1Char('\n')))
                    if (line.contains(QStringLiteral("TOrderSend")))
                        std::cerr << line.toStdString() << '\n';
                return;
            }
        }
    }
    RecordProperty("cases resumed", casesRun);
    RecordProperty("cases the same as on the plain lab", casesAsPlain);
    std::cout << road.name << ": " << stops.size() << " stops, " << casesRun << " resumed, " << casesAsPlain
              << " the same as on the plain lab\n";
    for (const auto& [name, holds] : holdsByWay)
        std::cout << "  held " << holds << " times: " << name << '\n';
}

INSTANTIATE_TEST_SUITE_P(Roads, OrderSendWalk, ::testing::ValuesIn(kWalkRoads),
                         [](const ::testing::TestParamInfo<WalkRoad>& info) { return std::string(info.param.name); });
