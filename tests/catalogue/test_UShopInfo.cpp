// The catalogue root: its cache files, the stamps and the update decision,
// the millimetre-to-pixel conversion and the order folder names.
#include "CatalogueFakes.h"

#include "LogCapture.h"
#include "UShopConnect.h"
#include "UTools.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Null stands for a stamp the lab did not send and becomes nullopt, which differs from any real
// date.
std::optional<TXSDateTime> stamp(const char* xs)
{
    if (!xs)
        return std::nullopt;
    return TXSDateTime::FromXS(QString::fromLatin1(xs));
}

// Builds a consumer record for the update decision. Stamps given as null stay unset. Cards and
// calendars are always off, so the last flag alone says whether the template part has any
// products. The message holds a carriage return for the message test.
std::unique_ptr<Zebconsumer2> consumer(int id, int phot, const char* upd, const char* book, const char* tpl,
                                       const char* cal, bool print = true, bool books = true, bool tpls = true)
{
    auto c = std::make_unique<Zebconsumer2>();
    c->setId(id);
    c->setPhotographeId(phot);
    if (upd)
        c->setLastUpdateConsumer(stamp(upd));
    if (book)
        c->setLastUpdateBook(stamp(book));
    if (tpl)
        c->setLastUpdateTemplate(stamp(tpl));
    if (cal)
        c->setLastUpdateCalendar(stamp(cal));
    c->setHasPrint(print);
    c->setHasBook(books);
    c->setHasCard(false);
    c->setHasPhotoProduct(tpls);
    c->setHasCalendar(false);
    c->setMessage_(QStringLiteral("Hello\r\nthere"));
    return c;
}

} // namespace

// Compares the cached consumer with the received one and checks which parts have to be asked for.
// A full update asks for all of them; otherwise each part depends on its own stamp and on whether
// the consumer has such products.
TEST(ShopInfoDecision, PartialOrFullUpdateFromTheFourStamps)
{
    const char* T1 = "2024-02-01T12:00:00";
    const char* T2 = "2024-02-02T12:00:00";
    struct Case {
        const char* name;
        std::unique_ptr<Zebconsumer2> cached; // null: no cache
        std::unique_ptr<Zebconsumer2> received;
        bool full, common, print, tpl, book;
    };
    // Each case changes one thing against a record with four equal stamps. The consumer stamp asks
    // for every part but is still no full update; only a lacking cache or another photographer is.
    // The calendar stamp counts for the templates. In the last case the stamps are 0.4 ms apart,
    // which is below the limit of a millisecond.
    Case cases[] = {
        { "no cache: full update", nullptr, consumer(345, 12, T1, T1, T1, T1), true, true, true, true, true },
        { "all equal: nothing asked", consumer(345, 12, T1, T1, T1, T1), consumer(345, 12, T1, T1, T1, T1), false,
          false, false, false, false },
        { "only the book stamp differs", consumer(345, 12, T1, T1, T1, T1), consumer(345, 12, T1, T2, T1, T1), false,
          false, false, false, true },
        { "calendar stamp alone asks the templates", consumer(345, 12, T1, T1, T1, T1),
          consumer(345, 12, T1, T1, T1, T2), false, false, false, true, false },
        { "consumer stamp asks every part", consumer(345, 12, T1, T1, T1, T1), consumer(345, 12, T2, T1, T1, T1),
          false, true, true, true, true },
        { "a missing stamp counts as changed", consumer(345, 12, T1, nullptr, T1, T1),
          consumer(345, 12, T1, T1, T1, T1), false, false, false, false, true },
        { "a consumer without books asks the book part always", consumer(345, 12, T1, T1, T1, T1),
          consumer(345, 12, T1, T1, T1, T1, true, false), false, false, false, false, true },
        { "a consumer without prints asks the print part always", consumer(345, 12, T1, T1, T1, T1),
          consumer(345, 12, T1, T1, T1, T1, false), false, false, true, false, false },
        { "another photographer: full", consumer(345, 12, T1, T1, T1, T1), consumer(345, 13, T1, T1, T1, T1), true,
          true, true, true, true },
        { "within a millisecond is the same", consumer(345, 12, "2024-02-01T12:00:00.0004", T1, T1, T1),
          consumer(345, 12, T1, T1, T1, T1), false, false, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cached record may be null, which means no cache; the received one is passed by
        // reference and must exist.
        const TShopConnect::TUpdateDecision d = TShopConnect::Decide(c.cached.get(), *c.received);
        EXPECT_EQ(d.full, c.full);
        EXPECT_EQ(d.askCommon, c.common);
        EXPECT_EQ(d.askPrint, c.print);
        EXPECT_EQ(d.askTpl, c.tpl);
        EXPECT_EQ(d.askBook, c.book);
    }
}

// An empty result means there is nothing to show. "Hello\r\nthere" and "Hello\nthere" count as
// equal, but without a cache the message comes back with its carriage return still in it.
TEST(ShopInfoDecision, MessageShownOnlyWhenItChangedBeyondCarriageReturns)
{
    auto cached = consumer(345, 12, nullptr, nullptr, nullptr, nullptr);
    auto received = consumer(345, 12, nullptr, nullptr, nullptr, nullptr);
    received->setMessage_(QStringLiteral("Hello\nthere"));
    EXPECT_TRUE(TShopConnect::Decide(cached.get(), *received).message.isEmpty());
    received->setMessage_(QStringLiteral("New offer"));
    EXPECT_EQ(TShopConnect::Decide(cached.get(), *received).message, QStringLiteral("New offer"));
    EXPECT_EQ(TShopConnect::Decide(nullptr, *cached).message, QStringLiteral("Hello\r\nthere"));
    EXPECT_EQ(TShopConnect::XSDateTimeToLogText(std::nullopt), QStringLiteral("nil"));
}

// The size in pixels is mm / 25.4 * dpi * rate, and the resolution that results is given back
// through the pointer. Both limits keep the proportions and change that resolution with the size.
TEST(ShopInfoSizes, MillimetresToPixels)
{
    struct Case {
        const char* name;
        int dpi;
        double rate;
        QSizeF mm;
        bool gpu;
        QSizeF px;
        int dpiOut; // -1: refused
    };
    // Worked through: 4 x 2 mm at 300 dpi is about 47 x 24 px, so the short side is raised to 50,
    // and 50 * 25.4 / 2 gives 635 dpi. For 10 x 5 mm the short side is 59 px and nothing changes.
    // 1000 mm would need 11811 px; cut to 8192 this leaves 8192 * 25.4 / 1000 = 208 dpi.
    const Case cases[] = {
        { "small print grows to 50 px", 300, 1.0, { 4, 2 }, false, { 100, 50 }, 635 },
        { "ordinary print unchanged", 300, 1.0, { 10, 5 }, false, { 118.110236, 59.055118 }, 300 },
        { "channel rate 50 %", 300, 0.5, { 100, 50 }, false, { 590.551181, 295.275590 }, 150 },
        { "over the GPU limit shrinks to it", 300, 1.0, { 1000, 500 }, true, { 8192, 4096 }, 208 },
        { "GPU limit not asked", 300, 1.0, { 1000, 500 }, false, { 11811.0236, 5905.5118 }, 300 },
        { "resolution 0 refused", 0, 1.0, { 10, 5 }, false, { 0, 0 }, -1 },
        { "negative resolution refused", -300, 1.0, { 10, 5 }, false, { 0, 0 }, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int dpi = 0;
        // A refused resolution throws, so there is no size to compare and the loop goes on with
        // the next case.
        if (c.dpiOut < 0) {
            EXPECT_THROW(TShopInfo::BitmapSizeMmToPixelCalc(c.dpi, c.rate, c.mm, &dpi, c.gpu, 8192), Exception);
            continue;
        }
        const QSizeF px = TShopInfo::BitmapSizeMmToPixelCalc(c.dpi, c.rate, c.mm, &dpi, c.gpu, 8192);
        EXPECT_NEAR(px.width(), c.px.width(), 0.01);
        EXPECT_NEAR(px.height(), c.px.height(), 0.01);
        EXPECT_EQ(dpi, c.dpiOut);
    }
}

// The second argument chooses the form. With 1 the name is "o", two digits for the kiosk and five
// for the order: kiosk 12 and order 998 give "o1200998". With 0 it is the order number, the
// kiosk's name and the date as yymmdd; hyphens in the name become underscores, so that a hyphen
// only separates the three parts.
TEST(ShopInfoOrders, FolderNames)
{
    const QDate day(2024, 3, 9);
    EXPECT_EQ(TShopInfo::FormaterNomRepertoire(1, 1, 7, QString(), day), QStringLiteral("o0700001"));
    EXPECT_EQ(TShopInfo::FormaterNomRepertoire(998, 1, 12, QString(), day), QStringLiteral("o1200998"));
    EXPECT_EQ(TShopInfo::FormaterNomRepertoire(42, 0, 0, QStringLiteral("kiosk-front-1"), day),
              QStringLiteral("00042-kiosk_front_1-240309"));
    // In the first form order number 1000 is refused, and so is a second argument of 2. A kiosk
    // name that is not a number has no kiosk id and throws as well.
    EXPECT_THROW(TShopInfo::FormaterNomRepertoire(1000, 1, 7, QString(), day), Exception);
    EXPECT_THROW(TShopInfo::FormaterNomRepertoire(1, 2, 7, QString(), day), Exception);
    EXPECT_EQ(TShopInfo::kioskIdGet(QStringLiteral("7")), 7);
    EXPECT_THROW(TShopInfo::kioskIdGet(QStringLiteral("Demo")), Exception);
}

// Starts a configuration for each test; the cache files are written to and read from the paths it
// gives.
class ShopInfoFilesTest : public ConfigTestBase {
protected:
    void SetUp() override
    {
        ConfigTestBase::SetUp();
        fCfg = start();
    }
    std::unique_ptr<TTestConfig> fCfg;
};

// Writes the boot file, looks at its bytes and reads it back. Saving must clear the dirty flag,
// and a shop that was just loaded must not be dirty either, or it would count as changed without
// reason.
TEST_F(ShopInfoFilesTest, BootFileRoundTripIsScrambledAndClean)
{
    TShopInfo shop;
    shop.SetConsumer(consumer(345, 12, "2024-02-03T12:00:00", "2024-02-01T12:00:00", nullptr, nullptr));
    // Asking for the shop-wide part gives the shop a stamp that can be compared after loading. No
    // main frame is needed for this.
    shop.CommonLoadAsk(nullptr);
    ASSERT_TRUE(shop.Dirty());
    shop.Save(fCfg.get());
    EXPECT_FALSE(shop.Dirty());

    const QByteArray raw = testsupport::readAll(fCfg->GetShopInfoBootPath());
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_FALSE(raw.contains("ShopBootInfo")) << "the file is scrambled";
    // XOR with the same key undoes itself, so the call that scrambles the file also makes it
    // readable.
    const QByteArray plain = TAppTools::CryptXOR(raw, TAppTools::CryptKey());
    EXPECT_TRUE(plain.contains("<ShopBootInfo>"));
    EXPECT_TRUE(plain.contains("XmlSerializerV1_0"));

    std::unique_ptr<TShopInfo> back = TShopInfo::TryLoadCreate(fCfg.get());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->Dirty());
    // The stamp is a double and has to survive the file without any rounding, because part files
    // are accepted by comparing stamps.
    EXPECT_EQ(back->TScommon(), shop.TScommon()) << "stamps compare exactly";
    EXPECT_EQ(back->Consumer()->Id(), 345);
    EXPECT_TRUE(TShopConnect::StampUnchanged(back->Consumer()->LastUpdateConsumer(), stamp("2024-02-03T12:00:00")));
    // A stamp that was never set must come back as missing, not as a zero date.
    EXPECT_FALSE(back->Consumer()->LastUpdateTemplate().has_value());
}

TEST_F(ShopInfoFilesTest, PartFileAnswersOnlyForItsStamp)
{
    TShopProdPrintInfo part;
    part.SetStamp(45000.25);
    part.Save(fCfg.get());
    EXPECT_NE(TShopProdPrintInfo::TryLoadCreate(fCfg.get(), 45000.25), nullptr);
    // Capture starts after the successful read, so the log holds only what the refused one wrote.
    LogCapture log;
    EXPECT_EQ(TShopProdPrintInfo::TryLoadCreate(fCfg.get(), 45000.5), nullptr);
    // The line is checked in two pieces because the memory figure between them changes from run to
    // run.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TShopProdPrintInfo.TryLoadCreate: path= %1 (ram: ")
                                        .arg(fCfg->GetShopInfoProdPrintPath())));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("): timestamp invalid -> to reload")));
}

// A damaged file must not stop the start: the read gives null, logs the reason and removes the
// file. The second read then finds no file at all.
TEST_F(ShopInfoFilesTest, UnreadableCacheFileIsAMissThatIsDeleted)
{
    struct Case {
        const char* name;
        QString path;
        std::function<bool()> read;
    };
    const Case cases[] = {
        { "boot", fCfg->GetShopInfoBootPath(), [&] { return TShopInfo::TryLoadCreate(fCfg.get()) != nullptr; } },
        { "print part", fCfg->GetShopInfoProdPrintPath(),
          [&] { return TShopProdPrintInfo::TryLoadCreate(fCfg.get(), 0) != nullptr; } },
        { "shop-wide part", fCfg->GetShopInfoCommonPath(),
          [&] { return TShopCommonInfo::TryLoadCreate(fCfg.get()) != nullptr; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite, so the assertion also makes sure that no cache file was
        // there before.
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("corrupt-part.qzinf")), c.path));
        LogCapture log;
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(QFile::exists(c.path)) << "the unreadable file is dropped";
        EXPECT_TRUE(log.Text().contains(QStringLiteral("unreadable cache file")));
        EXPECT_FALSE(c.read()) << "then simply missing";
    }
}

// Asking for a part anew makes the old data unusable: the book part gets another stamp and its
// file is deleted, while the shop-wide file stays on disk.
TEST_F(ShopInfoFilesTest, LoadAskRenewsTheStampAndDeletesThePartFile)
{
    ConnecMain main(fCfg.get());
    TShopInfo shop;
    TShopProdBookInfo book;
    // Both files are written first, so that the checks below can tell a deleted file from one that
    // never existed.
    book.Save(fCfg.get());
    TShopCommonInfo common;
    common.Save(fCfg.get());
    ASSERT_TRUE(QFile::exists(fCfg->GetShopInfoProdBookPath()));
    const double before = shop.TSprodBookInfo();
    shop.ProdBookLoadAsk(&main);
    shop.CommonLoadAsk(&main);
    EXPECT_NE(shop.TSprodBookInfo(), before);
    EXPECT_FALSE(QFile::exists(fCfg->GetShopInfoProdBookPath()));
    EXPECT_TRUE(QFile::exists(fCfg->GetShopInfoCommonPath())) << "the stale stamp is enough for the shop-wide file";
    // The part has been asked for but has not arrived, so reading it throws. The question whether
    // there are products answers no instead of throwing.
    EXPECT_THROW(shop.Common(), ETaskNotReady);
    EXPECT_FALSE(shop.hasProducts());
}

// The key of a set is the theme and the sheet size, whichever way the sheet is turned. Built with
// 150 x 100, the set also answers to 100 x 150, and the file name has the smaller side first, so
// both ways lead to one file.
TEST_F(ShopInfoFilesTest, FrameDetailsSetKeyAndThemes)
{
    TShopTplInfo set(12, 150, 100, 45000.5);
    EXPECT_TRUE(set.HasKey(12, 100, 150));
    set.SetZebtemplatesVelmoraString({ QStringLiteral("901|1;8;8;89;132;0;0") });
    set.Save(fCfg.get());
    EXPECT_TRUE(QFile::exists(fCfg->GetShopTplInfoPath(12, 100, 150)));
    EXPECT_TRUE(fCfg->GetShopTplInfoPath(12, 150, 100).endsWith(QStringLiteral("ShopTplInfo-12-100-150.qzinf")));
    std::unique_ptr<TShopTplInfo> back = TShopTplInfo::TryLoadCreate(fCfg.get(), 12, 100, 150, 45000.5);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->findById(901), nullptr);
    EXPECT_EQ(back->findById(902), nullptr);
    // The key fits but the stamp does not, so the saved set is not used.
    EXPECT_EQ(TShopTplInfo::TryLoadCreate(fCfg.get(), 12, 100, 150, 1.0), nullptr);

    // The theme is the template's type, except for type 1, which becomes -3 for annual and -2 for
    // monthly calendars. Null gives -1, and type 0 is refused. The record is changed step by step,
    // so the order of these lines matters.
    ZebtemplateVelmora2 tpl;
    tpl.setType_(5);
    EXPECT_EQ(TShopTplInfo::ThemeIdFrom(&tpl), 5);
    tpl.setType_(1);
    EXPECT_EQ(TShopTplInfo::ThemeIdFrom(&tpl), -3);
    tpl.setCalendrierMois(true);
    EXPECT_EQ(TShopTplInfo::ThemeIdFrom(&tpl), -2);
    tpl.setCalendrierMois(false);
    tpl.setType_(0);
    EXPECT_THROW(TShopTplInfo::ThemeIdFrom(&tpl), Exception);
    EXPECT_EQ(TShopTplInfo::ThemeIdFrom(nullptr), -1);
}

// The lookup uses an index that is built on first use. It has to be dropped when the records are
// replaced, and an id that occurs twice makes the whole set unusable.
TEST_F(ShopInfoFilesTest, FrameDetailsIndexFollowsItsListAndRefusesRepeatedIds)
{
    TShopTplInfo set(12, 150, 100, 45000.5);
    set.SetZebtemplatesVelmoraString({ QStringLiteral("901|1;8;8;89;132;0;0"), QStringLiteral("902|1;0;0;10;10;0;0") });
    ASSERT_NE(set.findById(902), nullptr);
    EXPECT_EQ(set.findById(902)->Id(), 902);
    // A new answer of the lab replaces the records: the index built on the
    // first lookup must follow, never answer with a freed record.
    set.SetZebtemplatesVelmoraString({ QStringLiteral("903|1;8;8;89;132;0;0") });
    EXPECT_EQ(set.findById(902), nullptr);
    ASSERT_NE(set.findById(903), nullptr);
    EXPECT_EQ(set.findById(903)->Id(), 903);

    // The same template twice in one set is a broken answer, not a choice
    // of the first record.
    set.SetZebtemplatesVelmoraString({ QStringLiteral("904|1;8;8;89;132;0;0"), QStringLiteral("905|1;0;0;1;1;0;0"),
                                       QStringLiteral("904|2;0;0;10;10;0;0") });
    // Every lookup fails, also for 905, which occurs once, and for 999, which does not occur. The
    // message names the repeated id 904 and not the one asked for.
    for (qint32 id : { 904, 905, 999 }) {
        SCOPED_TRACE(id);
        try {
            set.findById(id);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TShopTplInfo.findById: duplicate template id 904"));
        }
    }
    // Read back from its file, such a set fails the same way.
    set.Save(fCfg.get());
    // Loading succeeds, since the ids are not checked there; the error comes with the first
    // lookup.
    std::unique_ptr<TShopTplInfo> back = TShopTplInfo::TryLoadCreate(fCfg.get(), 12, 100, 150, 45000.5);
    ASSERT_NE(back, nullptr);
    EXPECT_THROW(back->findById(905), Exception);
}
