// The connection task and the background catalogue load against the lab
// simulator: what is fetched, what is cached, the off-line fallback.
#include "CatalogueFakes.h"

#include "LogCapture.h"
#include "ULangText.h"
#include "UShopConnect.h"
#include "UTools.h"
#include "UVisualsInfos.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// The status lines the connection step would show.
class StatusRecorder : public IShopLoadCtrl {
public:
    void status(const QString& text) override
    {
        std::lock_guard lk(fSync);
        fLines << text;
    }
    void updateProgressBar(int, int, const TLangText&) override { }
    void hideProgressBar() override { }
    QStringList Lines() const
    {
        std::lock_guard lk(fSync);
        return fLines;
    }

private:
    mutable std::mutex fSync;
    QStringList fLines;
};

// Operations that fetch one catalogue part each, in the order of the
// background load: shop-wide, prints, photo books, templates.
const QStringList kPartOps = { QStringLiteral("GetConsumerByLogin"), QStringLiteral("GetConsumerPrints"),
                               QStringLiteral("GetConsumerAlbums"), QStringLiteral("GetConsumerTemplates") };

} // namespace

class ShopConnectSim : public CatalogueSimSuite {
protected:
    // One program start: a new main window, the connection task, and (when
    // connected) the background catalogue load to its end. Returns the
    // error of the connection, empty when connected.
    // Connects, then loads the catalogue in the background until `which`
    // shows as `awaited` (by default: until everything is offered).
    QString startAndConnect(std::unique_ptr<ConnecMain>& main, StatusRecorder& rec,
                            TProductVisibilityType which = pvt_all, TProductVisibilityMode awaited = pvm_visible)
    {
        main = std::make_unique<ConnecMain>(fCfg.get());
        TShopConnect connect(main.get(), main.get(), &rec, nullptr);
        std::atomic<bool> done { false };
        QString error;
        main->Queue().AddCall([&] {
            try {
                connect.AsyncConnect();
            } catch (const std::exception& e) {
                error = ExceptionMessage(e);
            }
            done = true;
        });
        EXPECT_TRUE(testsupport::waitFor([&] { return done.load(); }));
        if (!error.isEmpty())
            return error;
        TShopInfo* shop = main->Conn().ShopInfo();
        EXPECT_NE(shop, nullptr);
        if (!shop)
            return QStringLiteral("no catalogue");
        shop->productInfoLoad(main.get());
        EXPECT_TRUE(testsupport::waitFor([&] { return main->Visibility(which) == awaited; }))
            << "the background load ends";
        // On a restart the pictures' lists are refreshed after the families
        // show whole, by the same queue: a call queued behind runs once the
        // refresh is over.
        std::atomic<bool> refreshed { false };
        main->Queue().AddCall([&] { refreshed = true; });
        EXPECT_TRUE(testsupport::waitFor([&] { return refreshed.load(); })) << "the pictures' refresh ends";
        return QString();
    }

    // A first start's catalogue whose operation answers text in member of
    // the record whose whereMember is whereId; false when the simulator
    // did not take it.
    bool valueAnswered(const char* operation, const char* whereMember, int whereId, const char* member,
                       const char* text)
    {
        if (!control({ { "cmd", "reset" } }).value(QStringLiteral("ok")).toBool())
            return false;
        forgetCatalogue();
        return control({ { "cmd", "answer" }, { "answer", "value" }, { "operation", operation },
                         { "member", member }, { "text", text },
                         { "where", QJsonObject { { whereMember, QString::number(whereId) } } } })
            .value(QStringLiteral("ok"))
            .toBool();
    }

    // The print formats the shop offers, by id.
    static QList<qint32> printIds(TShopInfo* shop)
    {
        QList<qint32> ids;
        for (Tirage2* t : *shop->ProdPrint()->PrintList())
            ids << t->Id();
        return ids;
    }

    // The next start is a first start: no catalogue part is kept on disk.
    void forgetCatalogue()
    {
        for (const QString& p : { fCfg->GetShopInfoBootPath(), fCfg->GetShopInfoCommonPath(),
                                  fCfg->GetShopInfoProdPrintPath(), fCfg->GetShopInfoProdTplPath(),
                                  fCfg->GetShopInfoProdBookPath() })
            QFile::remove(p);
    }

    static QStringList fetchedParts()
    {
        QStringList ops;
        for (const QJsonValue& v : sim->journal()) {
            const QString op = v.toObject().value(QStringLiteral("operation")).toString();
            if (kPartOps.contains(op))
                ops << op;
        }
        return ops;
    }

};

TEST_F(ShopConnectSim, FirstStartConnectsAndLoadsTheCatalogue)
{
    LogCapture log;
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());

    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Connecting to webService: ") + sim->baseUrl()
                              + QStringLiteral("/LumLabService.svc")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Consumer = ID : 345")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Photographer = ID : 12 / Name: Demo Photo")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Use mode = Kiosk")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Connection mode = 20")));
    EXPECT_TRUE(text.contains(QStringLiteral("TCtrlConnec.ShopInfoLoadOnLine: shop info full update")));
    EXPECT_EQ(rec.Lines().last(), QStringLiteral("Connected"));
    EXPECT_EQ(main->KioskInits(), 1);
    EXPECT_TRUE(main->Conn().IsOnline());
    EXPECT_EQ(main->Messages(), QStringList { QStringLiteral("Welcome to the demo shop!") });

    // Every part the consumer offers was fetched once and cached.
    EXPECT_EQ(fetchedParts(), kPartOps);
    for (const QString& p : { fCfg->GetShopInfoBootPath(), fCfg->GetShopInfoCommonPath(),
                              fCfg->GetShopInfoProdPrintPath(), fCfg->GetShopInfoProdTplPath(),
                              fCfg->GetShopInfoProdBookPath() })
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    TShopInfo* shop = main->Conn().ShopInfo();
    EXPECT_EQ(main->Visibility(pvt_common), pvm_visible);
    EXPECT_EQ(main->Visibility(pvt_print), shop->ProdPrint()->hasPrints() ? pvm_visible : pvm_hidden);
    EXPECT_EQ(main->Visibility(pvt_book), shop->ProdBook()->hasBooks() ? pvm_visible : pvm_hidden);
    EXPECT_EQ(shop->Common()->Photographer()->Id(), 12);
    EXPECT_TRUE(QFile::exists(fCfg->CalcLogoPath()));
    EXPECT_EQ(shop->Common()->GetPhotographerPriceFilepath(fCfg.get()), fCfg->CalcFilePricePath(QStringLiteral("prices.pdf")));
}

TEST_F(ShopConnectSim, TheDemoShopOffersEveryFamily)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    TShopInfo* shop = main->Conn().ShopInfo();
    for (TProductVisibilityType t : { pvt_common, pvt_print, pvt_card, pvt_photoprod, pvt_calendar, pvt_book, pvt_all })
        EXPECT_EQ(main->Visibility(t), pvm_visible) << int(t);

    // Prints: the kiosk printer's format stays in the kiosk mode "I"; the
    // lab's order becomes the display order.
    TShopProdPrintInfo* print = shop->ProdPrint();
    QList<qint32> ids, positions;
    for (Tirage2* t : *print->PrintList()) {
        ids << t->Id();
        positions << t->PositionAffichage();
    }
    EXPECT_EQ(ids, (QList<qint32> { 101, 102, 103, 104, 105, 106 }));
    EXPECT_EQ(positions, (QList<qint32> { 1000, 1001, 1002, 1003, 1004, 1005 }));
    EXPECT_EQ(print->PrintTarifList()->Items(101)->Count(), 4);
    EXPECT_EQ(print->ProductGroupList()->Count(), 3) << "one format group a size";
    EXPECT_EQ(print->SurfaceGroupList()->Count(), 2);

    // Templates: a card, a designer print, a monthly and an annual
    // calendar; the card in French and in every language.
    TShopProdTplInfo* tpl = shop->ProdTpl();
    EXPECT_EQ(tpl->TemplateList()->Count(), 4);
    EXPECT_EQ(tpl->TemplatesVelmoraList()->Count(), 5);
    ASSERT_EQ(tpl->CalendarList()->Count(), 1);
    EXPECT_GE((*tpl->CalendarList())[0]->Images().size(), 12u);
    EXPECT_TRUE(tpl->hasCards() && tpl->hasPhotoprod() && tpl->hasCalendars());

    // Photo books: one size entry each, backgrounds of their family, page
    // models, the prices of the consumer's tariff type only.
    TShopProdBookInfo* book = shop->ProdBook();
    EXPECT_EQ(book->PhotographerAlbumList()->Count(), 2);
    ASSERT_EQ(book->AlbumSizeList()->Count(), 2);
    TAlbumSize* a4 = book->AlbumSizeList()->byWidthHeight(297, 210);
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->BackgroundList().Count(), 3);
    EXPECT_EQ(a4->PageModelList().Count(), 3);
    EXPECT_EQ(book->AlbumCoverList()->Count(), 2);
    EXPECT_EQ(book->MaterColorList()->Count(), 2);
    EXPECT_EQ(book->BackgroundRangeList()->Count(), 3);
    for (PrixAlbum2* p : *book->AlbumPriceList())
        EXPECT_EQ(p->TypeDeTarif(), Tarif_TypeTarif::EurosMagasin);
    EXPECT_EQ(book->AlbumPriceList()->Count(), 4);
    int backgroundCalls = 0;
    for (const QJsonValue& v : sim->journal())
        backgroundCalls += v.toObject().value(QStringLiteral("operation")).toString()
            == QStringLiteral("GetFondsAlbumParFamille");
    EXPECT_EQ(backgroundCalls, 2) << "one call per family and page size";

    // The cached parts read back the same.
    std::unique_ptr<TShopProdBookInfo> cached = TShopProdBookInfo::TryLoadCreate(fCfg.get(), shop->TSprodBookInfo());
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->AlbumSizeList()->byWidthHeight(297, 210)->BackgroundList().Count(), 3);
    std::unique_ptr<TShopProdTplInfo> cachedTpl = TShopProdTplInfo::TryLoadCreate(fCfg.get(), shop->TSprodTplInfo());
    ASSERT_NE(cachedTpl, nullptr);
    EXPECT_EQ(cachedTpl->TemplateTarifList()->Count(), 4);
}

TEST_F(ShopConnectSim, AFamilyWhoseFlagIsOffStaysHidden)
{
    control({ { "cmd", "set" }, { "record", "zebconsumer" }, { "values", QJsonObject { { "HasBook", false } } } });
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(main->Visibility(pvt_book), pvm_hidden);
    EXPECT_EQ(main->Visibility(pvt_print), pvm_visible);
    EXPECT_FALSE(fetchedParts().contains(QStringLiteral("GetConsumerAlbums")));
}

TEST_F(ShopConnectSim, UnchangedStampsFetchNothingAndOneStampFetchesItsPart)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    main.reset();

    sim->clearJournal();
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(fetchedParts(), QStringList()) << "a second start reads every part from the cache";
    EXPECT_TRUE(main->Messages().isEmpty()) << "the same message is not shown again";
    EXPECT_TRUE(main->Conn().ShopInfo()->CommonLoaded());
    main.reset();

    ASSERT_TRUE(control({ { "cmd", "set" }, { "record", "zebconsumer" },
                          { "values", QJsonObject { { "LastUpdateBook", "2024-05-01T08:00:00" } } } })
                    .value(QStringLiteral("ok"))
                    .toBool());
    sim->clearJournal();
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(fetchedParts(), QStringList { QStringLiteral("GetConsumerAlbums") });
    main.reset();

    control({ { "cmd", "set" }, { "record", "zebconsumer" },
              { "values", QJsonObject { { "LastUpdateConsumer", "2024-05-02T08:00:00" } } } });
    sim->clearJournal();
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(fetchedParts(), kPartOps) << "a changed consumer refetches every part";
}

// The boot file of the catalogue is rewritten only when the lab's answer
// changes it: each rewrite is a new file put in place (another inode) and
// synced to the disk, in the time a customer waits for the home screen.
TEST_F(ShopConnectSim, AStartThatChangesNothingLeavesTheBootFileAlone)
{
    const auto fileId = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(fCfg->GetShopInfoBootPath()).constData(), &st), 0);
        return std::pair { st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec };
    };
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    main.reset();
    const auto first = fileId();

    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(fileId(), first) << "nothing changed: the file stays as it is";
    main.reset();

    ASSERT_TRUE(control({ { "cmd", "set" }, { "record", "zebconsumer" },
                          { "values", QJsonObject { { "LastUpdateBook", "2024-05-01T08:00:00" } } } })
                    .value(QStringLiteral("ok"))
                    .toBool());
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_NE(fileId(), first) << "a changed stamp is written";
    const std::unique_ptr<TShopInfo> cached = TShopInfo::TryLoadCreate(fCfg.get());
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(cached->Consumer(), nullptr);
    ASSERT_TRUE(cached->Consumer()->LastUpdateBook().has_value());
    EXPECT_EQ(cached->Consumer()->LastUpdateBook()->AsDateTime().date(), QDate(2024, 5, 1));
}

// A lab whose transfer server moved (the simulator restarted on another
// port) stamps the change on the account: a kiosk that cached the old
// address reads the new one at its next start.
TEST_F(ShopConnectSim, AMovedTransferServerIsReadAgainAtTheNextStart)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    auto lab = std::make_unique<testsupport::LabSim>(store.path());
    ASSERT_TRUE(lab->start()) << lab->error().toStdString();
    fCfg->SetServerUrl(lab->baseUrl() + QLatin1Char('/'));
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    const auto transferServer = [&] {
        return main->Conn().ShopInfo()->Common()->Photographer()->ServeurFtpOrHttp();
    };
    EXPECT_EQ(transferServer(), QStringLiteral("127.0.0.1:%1").arg(lab->port()));
    main.reset();

    // The same lab (its storage kept) comes back on another port: the old
    // one is held meanwhile.
    const int oldPort = lab->port();
    lab->stop();
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const std::shared_ptr<void> closeHolder(nullptr, [holder](void*) { ::close(holder); });
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(quint16(oldPort));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    lab = std::make_unique<testsupport::LabSim>(store.path());
    ASSERT_TRUE(lab->start()) << lab->error().toStdString();
    ASSERT_NE(lab->port(), oldPort);
    fCfg->SetServerUrl(lab->baseUrl() + QLatin1Char('/'));
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(transferServer(), QStringLiteral("127.0.0.1:%1").arg(lab->port()));
    main.reset();

    // Saved with the catalogue: a third start on the same port keeps it.
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(transferServer(), QStringLiteral("127.0.0.1:%1").arg(lab->port()));
}

TEST_F(ShopConnectSim, CorruptCacheFileIsFetchedAgain)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    main.reset();

    const QString printFile = fCfg->GetShopInfoProdPrintPath();
    QFile::remove(printFile);
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("corrupt-part.qzinf")), printFile));
    sim->clearJournal();
    LogCapture log;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_EQ(fetchedParts(), QStringList { QStringLiteral("GetConsumerPrints") });
    EXPECT_NE(main->Visibility(pvt_print), pvm_loading);
    EXPECT_NE(main->Visibility(pvt_print), pvm_error);
    EXPECT_NE(TShopProdPrintInfo::TryLoadCreate(fCfg.get(), main->Conn().ShopInfo()->TSprodPrintInfo()), nullptr)
        << "the part file is written anew";
    EXPECT_TRUE(log.Text().contains(QStringLiteral("unreadable cache file")));
}

TEST_F(ShopConnectSim, LabUnreachableUsesTheCacheOffLine)
{
    // A kiosk-mode account ("L") may work off-line.
    control({ { "cmd", "set" }, { "record", "zebconsumer" }, { "values", QJsonObject { { "BorneModeCommunication", "L" } } } });
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    main.reset();

    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:1/"));
    LogCapture log;
    StatusRecorder offline;
    ASSERT_EQ(startAndConnect(main, offline), QString());
    EXPECT_EQ(offline.Lines().last(), QStringLiteral("Offline mode"));
    EXPECT_FALSE(main->Conn().IsOnline());
    EXPECT_EQ(main->Conn().QzConnectionMode(), 21);
    EXPECT_EQ(main->KioskInits(), 1);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("AsyncConnect: Webservice not available")));
    EXPECT_TRUE(main->Conn().ShopInfo()->CommonLoaded()) << "the parts come from the cache";
}

TEST_F(ShopConnectSim, LabUnreachableWithoutCacheOrInModeIRefuses)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_EQ(startAndConnect(main, rec), QStringLiteral("Connection to ") + TAppTools::GetAppNameStr()
                  + QStringLiteral(" server not available.\nPlease connect to internet."));
    EXPECT_EQ(main->HandOvers(), 0);
    EXPECT_EQ(main->Conn().ShopInfo(), nullptr);
    main.reset();

    // The demo account talks in mode "I": it needs the lab.
    fCfg->SetServerUrl(sim->baseUrl() + QLatin1Char('/'));
    ASSERT_EQ(startAndConnect(main, rec), QString());
    main.reset();
    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_EQ(startAndConnect(main, rec), QStringLiteral("The internet connection is not available.\nThis kiosk must "
                                                         "be connected to the internet to function."));
    EXPECT_EQ(main->Conn().ShopInfo(), nullptr);
}

TEST_F(ShopConnectSim, UnknownLoginIsRefused)
{
    control({ { "cmd", "answer" }, { "answer", "nil" }, { "operation", "GetZebconsumerByLogin" } });
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    EXPECT_EQ(startAndConnect(main, rec), QStringLiteral("Login is invalid"));
    EXPECT_EQ(main->HandOvers(), 0);
}

TEST_F(ShopConnectSim, FrameDetailsAnswerOnlyForTheirThemeAndSize)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    TShopInfo* shop = main->Conn().ShopInfo();
    TTemplateVelmoraList* tpls = shop->ProdTpl()->TemplatesVelmoraList();
    ZebtemplateVelmora2* card = tpls->byId(901);  // theme 2, 105 x 148
    ZebtemplateVelmora2* print = tpls->byId(902); // theme 101, 300 x 200

    sim->clearJournal();
    EXPECT_FALSE(shop->LoadTemplateVelmoraInfo(2, 148, 105, main.get()));
    EXPECT_FALSE(shop->LoadTemplateVelmoraInfo(2, 105, 148, main.get())) << "the same key waits for the same task";
    ASSERT_TRUE(testsupport::waitFor([&] { return shop->LoadTemplateVelmoraInfo(2, 105, 148, main.get()); }));
    int fetches = 0;
    for (const QJsonValue& v : sim->journal())
        fetches += v.toObject().value(QStringLiteral("operation")).toString() == QStringLiteral("GetZebtemplatesVelmoraFrames");
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(QFile::exists(fCfg->GetShopTplInfoPath(2, 105, 148)));

    ZebtemplateVelmoraFrameInfo* info = shop->GetTemplateVelmoraInfo(card);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Id(), 901);
    EXPECT_EQ(info->Cadres().Count(), 2);
    EXPECT_EQ(shop->GetTemplateVelmoraInfo(print), nullptr) << "another theme is not ready";

    // The same theme on another paper size is not ready either: never an
    // empty record that would leave the template without its frames.
    auto otherSize = std::make_unique<ZebtemplateVelmora2>();
    otherSize->setId(901);
    otherSize->setType_(2);
    otherSize->setLargeurPapier(210);
    otherSize->setHauteurPapier(297);
    EXPECT_EQ(shop->GetTemplateVelmoraInfo(otherSize.get()), nullptr);

    // A template of the loaded theme and size that the set lacks gets the empty record.
    auto missing = std::make_unique<ZebtemplateVelmora2>();
    missing->setId(999);
    missing->setType_(2);
    missing->setLargeurPapier(148);
    missing->setHauteurPapier(105);
    ASSERT_NE(shop->GetTemplateVelmoraInfo(missing.get()), nullptr);
    EXPECT_EQ(shop->GetTemplateVelmoraInfo(missing.get())->Id(), 0);
}

TEST_F(ShopConnectSim, PictureCachesFollowTheLabDigests)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    const QString visualsXml = TVisualsInfosList::XmlPath(main.get());
    std::unique_ptr<TVisualsInfosList> list = TVisualsInfosList::LoadFromXmlFile(main.get());
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->List().Count(), 1);
    std::unique_ptr<TScrapInfosList> scrap = TScrapInfosList::LoadFromXmlFile(main.get());
    ASSERT_NE(scrap, nullptr) << "templates with products ask for the decorating pictures";
    EXPECT_GT(scrap->BorderList().Count(), 0);

    // Pictures are fetched when first shown; stand-ins for two of them:
    const QString kept = list->List()[0]->GetFilepath(main.get());
    const QString changed = list->List()[1]->GetFilepath(main.get());
    ASSERT_TRUE(testsupport::writeAll(kept, "jpeg"));
    ASSERT_TRUE(testsupport::writeAll(changed, "jpeg"));
    // The cached digest of the second one no longer matches the lab's.
    list->List()[1]->SetMd5(QStringLiteral("stale"));
    list->SetDirty();
    list->SaveToXmlFile(main.get());
    main.reset();

    ASSERT_EQ(startAndConnect(main, rec), QString());
    EXPECT_TRUE(QFile::exists(kept)) << "an unchanged picture keeps its file";
    EXPECT_FALSE(QFile::exists(changed)) << "a changed picture loses its file";
    main.reset();

    // A list that cannot be read starts empty and is written anew.
    ASSERT_TRUE(testsupport::writeAll(visualsXml, "<XmlSerializerV1_0><TVisualsInfosList"));
    ASSERT_EQ(startAndConnect(main, rec), QString());
    std::unique_ptr<TVisualsInfosList> again = TVisualsInfosList::LoadFromXmlFile(main.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->List().Count(), list->List().Count());
}

TEST_F(ShopConnectSim, BookPicturesFollowTheLabDigestsToo)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    std::unique_ptr<TVisualsInfosList> list = TVisualsInfosList::LoadFromXmlFile(main.get());
    ASSERT_NE(list, nullptr);
    // A background of a book size, a cover and a cover material of the demo
    // shop are cached beside the template pictures.
    struct Case {
        qint32 id;
        bool redrawn;
    } cases[] = { { 3101, true }, { 3001, false }, { 3011, true } };
    QMap<qint32, QString> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TVisualsInfos* e = list->findById(c.id);
        ASSERT_NE(e, nullptr) << "the picture is in the cache list";
        files[c.id] = e->GetFilepath(main.get());
        ASSERT_TRUE(testsupport::writeAll(files[c.id], "jpeg")) << "a stand-in for the fetched picture";
        if (c.redrawn)
            e->SetMd5(QStringLiteral("stale"));
    }
    list->SetDirty();
    list->SaveToXmlFile(main.get());
    main.reset();

    ASSERT_EQ(startAndConnect(main, rec), QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(QFile::exists(files[c.id]), !c.redrawn) << "a redrawn picture loses its file, the others keep it";
    }
}

TEST_F(ShopConnectSim, APictureTheLabDoesNotDeliverIsNeverCachedAsCurrent)
{
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    ASSERT_EQ(startAndConnect(main, rec), QString());
    TShopInfo* shop = main->Conn().ShopInfo();
    ASSERT_NE(shop, nullptr);
    // A kiosk being prepared (init-data) downloads every picture at once;
    // the lab answers the first of them (the hard cover, 3001) with nothing.
    main->SetLaunchMode(TLaunchMode::InitData);
    const auto refresh = [&] {
        std::atomic<bool> done { false };
        main->Queue().AddCall([&] {
            // On the queue, as the background load runs it: through the
            // queue's main frame, which owns the lab client.
            shop->loadVisualsDatas(TThreadTaskWebSvcQueue::Current(), nullptr);
            done = true;
        });
        return testsupport::waitFor([&] { return done.load(); });
    };
    ASSERT_TRUE(control({ { "cmd", "answer" }, { "answer", "nil" }, { "operation", "GetVignette" } })
                    .value(QStringLiteral("ok"))
                    .toBool());
    ASSERT_TRUE(refresh());
    std::unique_ptr<TVisualsInfosList> list = TVisualsInfosList::LoadFromXmlFile(main.get());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->findById(3002), nullptr);
    const QString delivered = list->findById(3002)->GetFilepath(main.get());
    EXPECT_GT(QFileInfo(delivered).size(), 0);
    EXPECT_EQ(list->findById(3001), nullptr) << "no digest recorded for a picture that did not come";
    const QString missing = TVisualsInfos(3001, QString()).GetFilepath(main.get());
    EXPECT_FALSE(QFile::exists(missing)) << "no empty file that would pass for the picture";

    // The next refresh asks for it again and caches it.
    sim->clearJournal();
    ASSERT_TRUE(refresh());
    EXPECT_GT(QFileInfo(missing).size(), 0);
    list = TVisualsInfosList::LoadFromXmlFile(main.get());
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->findById(3001), nullptr);
    int asked = 0;
    for (const QJsonValue& v : sim->journal())
        asked += v.toObject().value(QStringLiteral("operation")).toString() == QStringLiteral("GetVignette");
    EXPECT_EQ(asked, 1) << "only the missing picture is fetched";
}

TEST_F(ShopConnectSim, AFrontPrintPictureTheLabDoesNotDeliverIsAskedForAgain)
{
    // A store that prints on the back of its prints; the lab has no picture
    // for its date-and-time variant.
    ASSERT_TRUE(control({ { "cmd", "set" },
                          { "record", "photographer" },
                          { "values", QJsonObject { { "FrontPrintDateFormat", "dd/MM/yyyy" },
                                                    { "FrontPrintWithDateMD5", "a" },
                                                    { "FrontPrintWithDateTimeMD5", "b" },
                                                    { "FrontPrintWithoutDateMD5", "c" } } } })
                    .value(QStringLiteral("ok"))
                    .toBool());
    StatusRecorder rec;
    std::unique_ptr<ConnecMain> main;
    const auto start = [&] {
        main = std::make_unique<ConnecMain>(fCfg.get());
        main->SetFrontPrintFromCatalogue(true);
        TShopConnect connect(main.get(), main.get(), &rec, nullptr);
        std::atomic<bool> done { false };
        main->Queue().AddCall([&] {
            connect.AsyncConnect();
            done = true;
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return done.load(); }));
        main->Conn().ShopInfo()->productInfoLoad(main.get());
        ASSERT_TRUE(testsupport::waitFor([&] { return main->Visibility(pvt_all) == pvm_visible; }));
    };
    const QString withDate = fCfg->CalcFrontPrintImgWithDate();
    const QString withDateTime = fCfg->CalcFrontPrintImgWithDateTime();
    const QString withoutDate = fCfg->CalcFrontPrintImgWithoutDate();
    const auto frontPrintAsks = [] {
        int n = 0;
        for (const QJsonValue& v : sim->journal())
            n += v.toObject().value(QStringLiteral("operation")).toString()
                == QStringLiteral("GetPhotographerFrontPrint");
        return n;
    };
    sim->clearJournal();
    start();
    EXPECT_EQ(frontPrintAsks(), 1);
    EXPECT_GT(QFileInfo(withDate).size(), 0);
    EXPECT_GT(QFileInfo(withoutDate).size(), 0);
    EXPECT_FALSE(QFile::exists(withDateTime)) << "no empty picture that would count as fetched";
    main.reset();

    sim->clearJournal();
    start();
    EXPECT_EQ(frontPrintAsks(), 1) << "the missing picture is asked for again";
}

// A lab record with a price that cannot be charged or a size out of range
// leaves its product out of the catalogue with one warning naming it; the
// rest of the catalogue is offered as usual.
TEST_F(ShopConnectSim, ARecordOutOfRangeLeavesOnlyItsProductOut)
{
    struct Case {
        const char* operation;
        const char* whereMember;
        int whereId;
        const char* member;
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        { "GetPrintsTarifs", "TirageId", 102, "CoutEnPrix", "-12.5",
          "shop info: print/tpl id 102 with a price out of range (CoutEnPrix=-12.5) -> removed" },
        { "GetPrintsTarifs", "TirageId", 102, "CoutEnPrix", "1E+308",
          "shop info: print/tpl id 102 with a price out of range (CoutEnPrix=1e+308) -> removed" },
        { "GetPrintsTarifs", "TirageId", 102, "CoutEnPrix", "NaN",
          "shop info: print/tpl id 102 with a price out of range (CoutEnPrix=nan) -> removed" },
        { "GetPrintsTarifs", "TirageId", 102, "CoutEnPrix", "INF",
          "shop info: print/tpl id 102 with a price out of range (CoutEnPrix=inf) -> removed" },
        { "GetPrintsTarifs", "TirageId", 102, "CoutEnPacks", "-3",
          "shop info: print/tpl id 102 with a price out of range (CoutEnPacks=-3) -> removed" },
        { "GetConsumerPrints", "Id", 103, "Largeur", "214748365",
          "shop info: print/tpl id 103 with a size out of range (Largeur=214748365) -> removed" },
        { "GetConsumerPrints", "Id", 103, "Longueur", "-15",
          "shop info: print/tpl id 103 with a size out of range (Longueur=-15) -> removed" },
        { "GetPhotographerAlbumsTarifs", "PrixId", 2001, "Cout", "-29.9",
          "shop info: photo book id 55 with a price out of range (Cout=-29.9) -> removed" },
        { "GetConsumerAlbums", "AlbumPhotographeId", 55, "NombrePagesMini", "-4",
          "shop info: photo book id 55 with a page count out of range (NombrePagesMini=-4) -> removed" },
        { "GetConsumerAlbums", "AlbumPhotographeId", 55, "NombrePagesMaxi", "2000000000",
          "shop info: photo book id 55 with a page count out of range (NombrePagesMaxi=2000000000) -> removed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.member + "=" + c.text);
        ASSERT_TRUE(valueAnswered(c.operation, c.whereMember, c.whereId, c.member, c.text));
        LogCapture log;
        StatusRecorder rec;
        std::unique_ptr<ConnecMain> main;
        ASSERT_EQ(startAndConnect(main, rec), QString());
        EXPECT_EQ(log.Text().count(QString::fromLatin1(c.logged)), 1) << log.Text().toStdString();
        TShopInfo* shop = main->Conn().ShopInfo();
        const QList<qint32> prints = printIds(shop);
        QList<qint32> books;
        for (AlbumPhotographe2* a : *shop->ProdBook()->PhotographerAlbumList())
            books << a->AlbumPhotographeId();
        const bool print = !QByteArray(c.operation).contains("Albums");
        QList<qint32> expectPrints { 101, 102, 103, 104, 105, 106 };
        if (print)
            expectPrints.removeOne(c.whereId);
        EXPECT_EQ(prints, expectPrints);
        EXPECT_EQ(books, print ? (QList<qint32> { 55, 56 }) : (QList<qint32> { 56 }));
        for (qint32 id : std::as_const(prints))
            for (Tarif2* step : *shop->ProdPrint()->PrintTarifList()->Items(id))
                EXPECT_TRUE(std::isfinite(step->CoutEnPrix()) && step->CoutEnPrix() >= 0);
        EXPECT_EQ(main->Visibility(pvt_print), pvm_visible);
        EXPECT_EQ(main->Visibility(pvt_book), pvm_visible);
    }
}

// A value the program cannot even read (a whole number beyond 32 bits, "NaN"
// for a count of packs) in one print format or one of its price steps leaves
// that format out with one warning naming it; the other formats are sold.
TEST_F(ShopConnectSim, AValueThatCannotBeReadLeavesOnlyItsProductOut)
{
    struct Case {
        const char* operation;
        const char* whereMember;
        int whereId;
        const char* member;
        const char* text;
        qint32 removed;
        const char* logged;
    };
    const Case cases[] = {
        { "GetConsumerPrints", "Id", 103, "Largeur", "2147483648", 103,
          "/Largeur: '2147483648' is not a valid int -> record left out" },
        { "GetConsumerPrints", "Id", 104, "Longueur", "-99999999999", 104,
          "/Longueur: '-99999999999' is not a valid int -> record left out" },
        // The packs step of format 102: its money steps go with it.
        { "GetPrintsTarifs", "Id", 1012, "CoutEnPacks", "NaN", 102,
          "/CoutEnPacks: 'NaN' is not a valid int -> the records of TirageId 102 left out" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.member + "=" + c.text);
        ASSERT_TRUE(valueAnswered(c.operation, c.whereMember, c.whereId, c.member, c.text));
        LogCapture log;
        StatusRecorder rec;
        std::unique_ptr<ConnecMain> main;
        ASSERT_EQ(startAndConnect(main, rec), QString());
        EXPECT_EQ(log.Text().count(QString::fromLatin1(c.logged)), 1) << log.Text().toStdString();
        TShopInfo* shop = main->Conn().ShopInfo();
        const QList<qint32> prints = printIds(shop);
        QList<qint32> expectPrints { 101, 102, 103, 104, 105, 106 };
        expectPrints.removeOne(c.removed);
        EXPECT_EQ(prints, expectPrints);
        for (qint32 id : std::as_const(prints))
            EXPECT_TRUE(shop->ProdPrint()->PrintTarifList()->ContainsKey(id)) << id;
        EXPECT_EQ(main->Visibility(pvt_print), pvm_visible);
        EXPECT_EQ(main->Visibility(pvt_book), pvm_visible);
    }
}

// A fee or an option price of the store out of range costs only its own
// option or fee, with one warning naming it; zero and below are the store's
// "not offered" and warn of nothing. The store loads and sells either way.
TEST_F(ShopConnectSim, AFeeOutOfRangeCostsOnlyItsOwnOptionOrFee)
{
    struct Case {
        const char* member;
        const char* text;
        const char* logged; // empty: no warning
    };
    const Case cases[] = {
        { "PrixIndex", "-1", "" },
        { "FraisDePriseEnCharge", "-1.25", "" },
        { "FraisDePortEnPacks", "-3", "" },
        { "MontantPalierDeLaCommande", "-50", "" },
        { "FraisDePortEnPrix", "1E+308", "(FraisDePortEnPrix=1e+308) -> fee not charged" },
        { "PrixCd", "NaN", "(PrixCd=nan) -> option not offered" },
        { "PrixIndex", "INF", "(PrixIndex=inf) -> option not offered" },
        { "PrixCd", "-1E+300", "(PrixCd=-1e+300) -> option not offered" },
        { "FraisDePortEnPacks", "2000000", "(FraisDePortEnPacks=2e+06) -> fee not charged" },
        { "MontantPalierDeLaCommande", "NaN", "(MontantPalierDeLaCommande=nan) -> fee not charged" },
        // The threshold is a bound, not a price: any number is used.
        { "MontantPalierDeLaCommande", "5E+6", "" },
        { "MontantPalierDeLaCommande", "INF", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + "=" + c.text);
        ASSERT_TRUE(control({ { "cmd", "reset" } }).value(QStringLiteral("ok")).toBool());
        forgetCatalogue();
        ASSERT_TRUE(control({ { "cmd", "answer" }, { "answer", "value" }, { "operation", "GetPhotographerById" },
                              { "member", c.member }, { "text", c.text } })
                        .value(QStringLiteral("ok"))
                        .toBool());
        LogCapture log;
        StatusRecorder rec;
        std::unique_ptr<ConnecMain> main;
        ASSERT_EQ(startAndConnect(main, rec), QString());
        EXPECT_EQ(main->Visibility(pvt_common), pvm_visible);
        EXPECT_EQ(main->Visibility(pvt_print), pvm_visible);
        EXPECT_EQ(main->Visibility(pvt_book), pvm_visible);
        const QString prefix = QStringLiteral("shop info: photographer id 12 with a fee out of range ");
        if (*c.logged)
            EXPECT_EQ(log.Text().count(prefix + QString::fromLatin1(c.logged)), 1) << log.Text().toStdString();
        EXPECT_EQ(log.Text().count(prefix), *c.logged ? 1 : 0) << log.Text().toStdString();
    }
}

// A fee, option price or threshold of the store that cannot be read at all
// (a text, an empty value, "nan", 2^63 for a count of packs) costs only
// its own option or fee, as one out of range does: it is left unset (not
// offered, never charged), one warning names it, and the store loads and
// sells with every other value as the lab gave it.
TEST_F(ShopConnectSim, AFeeThatCannotBeReadCostsOnlyItsOwnOptionOrFee)
{
    struct Case {
        const char* member;
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        { "PrixIndex", "abc", "(PrixIndex: 'abc' is not a valid double) -> option not offered" },
        { "PrixCd", "", "(PrixCd: '' is not a valid double) -> option not offered" },
        { "PrixIndex", "nan", "(PrixIndex: 'nan' is not a valid double) -> option not offered" },
        { "FraisDePortEnPacks", "9223372036854775808",
          "(FraisDePortEnPacks: '9223372036854775808' is not a valid int) -> fee not charged" },
        { "FraisDePortEnPrix", "4,5", "(FraisDePortEnPrix: '4,5' is not a valid double) -> fee not charged" },
        { "FraisDePriseEnCharge", "free", "(FraisDePriseEnCharge: 'free' is not a valid double) -> fee not charged" },
        { "MontantPalierDeLaCommande", "fifty",
          "(MontantPalierDeLaCommande: 'fifty' is not a valid double) -> fee not charged" },
    };
    // What the store record holds after the load, as the lab gives it.
    const auto fees = [](const Photographe2& p) {
        return QMap<QString, double> { { QStringLiteral("PrixCd"), p.PrixCd() },
                                       { QStringLiteral("PrixIndex"), p.PrixIndex() },
                                       { QStringLiteral("FraisDePortEnPrix"), p.FraisDePortEnPrix() },
                                       { QStringLiteral("FraisDePortEnPacks"), double(p.FraisDePortEnPacks()) },
                                       { QStringLiteral("FraisDePriseEnCharge"), p.FraisDePriseEnCharge() },
                                       { QStringLiteral("MontantPalierDeLaCommande"), p.MontantPalierDeLaCommande() } };
    };
    const QMap<QString, double> asGiven { { QStringLiteral("PrixCd"), 9.9 },
                                          { QStringLiteral("PrixIndex"), 0.5 },
                                          { QStringLiteral("FraisDePortEnPrix"), 4.5 },
                                          { QStringLiteral("FraisDePortEnPacks"), 2 },
                                          { QStringLiteral("FraisDePriseEnCharge"), 1.25 },
                                          { QStringLiteral("MontantPalierDeLaCommande"), 50 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + "='" + c.text + "'");
        ASSERT_TRUE(valueAnswered("GetPhotographerById", "Id", 12, c.member, c.text));
        LogCapture log;
        StatusRecorder rec;
        std::unique_ptr<ConnecMain> main;
        ASSERT_EQ(startAndConnect(main, rec), QString());
        EXPECT_EQ(main->Visibility(pvt_common), pvm_visible);
        EXPECT_EQ(main->Visibility(pvt_print), pvm_visible);
        EXPECT_EQ(main->Visibility(pvt_book), pvm_visible);
        EXPECT_EQ(printIds(main->Conn().ShopInfo()), (QList<qint32> { 101, 102, 103, 104, 105, 106 }));
        const QString prefix = QStringLiteral("shop info: photographer id 12 with a fee ");
        EXPECT_EQ(log.Text().count(prefix + QStringLiteral("that cannot be read ") + QString::fromLatin1(c.logged)), 1)
            << log.Text().toStdString();
        EXPECT_EQ(log.Text().count(prefix), 1) << log.Text().toStdString();
        const Photographe2* store = main->Conn().ShopInfo()->Common()->Photographer();
        ASSERT_NE(store, nullptr);
        QMap<QString, double> expected = asGiven;
        expected[QString::fromLatin1(c.member)] = 0;
        EXPECT_EQ(fees(*store), expected);
    }
}

// A reply made of countless empty records is refused before it costs the
// memory of its records; the part stays unavailable, the rest loads.
TEST_F(ShopConnectSim, ARecordFloodIsRefusedAndLogged)
{
    struct Case {
        qint64 bytes;
        const char* logged;
    };
    const Case cases[] = {
        { 2 << 20, "ILumLabService.GetConsumerPrints: the reply holds more than 50000 records" },
        { (16 << 20) - 1024, "ILumLabService.GetConsumerPrints: the reply holds more than 1000000 elements" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(control({ { "cmd", "reset" } }).value(QStringLiteral("ok")).toBool());
        forgetCatalogue();
        ASSERT_TRUE(control({ { "cmd", "answer" }, { "answer", "flood" }, { "operation", "GetConsumerPrints" },
                              { "bytes", double(c.bytes) } })
                        .value(QStringLiteral("ok"))
                        .toBool());
        LogCapture log;
        StatusRecorder rec;
        std::unique_ptr<ConnecMain> main;
        ASSERT_EQ(startAndConnect(main, rec), QString());
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.logged))) << log.Text().toStdString();
        EXPECT_EQ(main->Visibility(pvt_print), pvm_error);
        EXPECT_EQ(main->Visibility(pvt_book), pvm_visible);
        EXPECT_EQ(main->Conn().ShopInfo()->ProdBook()->PhotographerAlbumList()->Count(), 2);
    }
}
