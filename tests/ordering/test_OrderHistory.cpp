// The order history's layout and the loading of a saved order file: rows and
// buttons placed by row, the columns centred or shrunk to the scroll box, the
// status texts, the saved orders listed newest first by date and size, the
// backup replaced whole or not at all, and the rule that opens the cart after
// a reload.
#include "OrderFakes.h"
#include "history/UCtrlMyOrders.h"
#include "history/UCtrlPopupLoadOrderBackup.h"
#include "history/UOrderFileLoad.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UTools.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MyOrdersLayout, RowsButtonsAndContentHeight)
{
    struct Case {
        int rows, scrollHeight, height;
    } cases[] = { { 0, 400, 400 }, { 1, 400, 85 }, { 3, 400, 155 }, { 100, 400, 3550 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(TMyOrdersLayout::ContentHeight(c.rows, c.scrollHeight), c.height);
        // The last row's text ends inside the content, within its margins.
        if (c.rows > 0)
            EXPECT_LE(TMyOrdersLayout::TextY(c.rows - 1) + TMyOrdersLayout::kRowHeight,
                      c.height - TMyOrdersLayout::kContentMargins);
    }
    EXPECT_EQ((std::vector<int> { TMyOrdersLayout::TextY(0), TMyOrdersLayout::TextY(1), TMyOrdersLayout::TextY(2) }),
              (std::vector<int> { 30, 65, 100 }));
    EXPECT_EQ((std::vector<int> { TMyOrdersLayout::ButtonY(0), TMyOrdersLayout::ButtonY(1), TMyOrdersLayout::ButtonY(2) }),
              (std::vector<int> { 35, 70, 105 }));
}

TEST(MyOrdersLayout, ColumnsCentredOrShrunkToTheBox)
{
    struct Case {
        const char* name;
        int box, columns;
        int margin;
        double scale; // 0: the columns keep their size
    } cases[] = {
        { "room to spare", 1000, 5, 100, 0 },
        { "exactly the columns", 800, 5, 0, 0 },
        { "mobile: no reference column", 700, 4, 30, 0 },
        { "narrower than the columns", 600, 5, 0, 600.0 / 800 },
        { "mobile and narrow", 320, 4, 0, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = TMyOrdersLayout::Centre(c.box, std::vector<int>(c.columns, TMyOrdersLayout::kColumnWidth));
        EXPECT_EQ(r.margin, c.margin);
        if (c.scale == 0)
            EXPECT_FALSE(r.scale.has_value());
        else {
            ASSERT_TRUE(r.scale.has_value());
            EXPECT_DOUBLE_EQ(*r.scale, c.scale);
        }
    }
}

TEST(MyOrdersLayout, EveryLabStatusHasItsText)
{
    using St = HistoConsoCommande_StatutCommande;
    struct Case {
        St status;
        const char* text;
    } cases[] = { { St::Creee, "Created" }, { St::Recue, "Received" }, { St::TirageDebute, "Started" },
                  { St::TirageFini, "Ended" }, { St::Annulee, "Canceled" }, { St(99), "Unknown" } };
    for (const Case& c : cases)
        EXPECT_STREQ(TMyOrdersLayout::StatusText(c.status), c.text);
}

// The saved orders read as a customer knows them: when they were saved, to
// the second (five saved in one minute read apart), and how big they are,
// the newest first, in the language in force; a file that holds no order
// (empty, or other bytes) says it cannot be read instead of a size.
TEST(LoadOrderList, NewestFirstWithTimeToTheSecondAndSizeOrUnreadable)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int ageDays;
        int seconds;
        QByteArray content;
    } cases[] = { { "order_b", 3, 0, "<?xml version=\"1.0\"?>" + QByteArray(80, 'x') },
                  { "order_a", 0, 7, "\xEF\xBB\xBF  <Order>" + QByteArray(1500, 'x') },
                  { "order_a2", 0, 41, "<Order>" + QByteArray(1500, 'x') },
                  { "order_c", 10, 0, "<Order>" + QByteArray(2'400'000, 'x') },
                  { "empty", 12, 0, QByteArray() },
                  { "cut", 13, 0, QByteArray(3000, '\0') } };
    QFileInfoList files;
    for (const Case& c : cases) {
        QFile f(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".qzo")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        ASSERT_TRUE(f.flush()); // a later write would date the file again
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 6, 20).addDays(-c.ageDays), QTime(14, 30, c.seconds)),
                                  QFileDevice::FileModificationTime));
        f.close();
        files << QFileInfo(f.fileName());
    }
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    const QList<TCtrlPopupLoadOrderBackup::TEntry> entries = TCtrlPopupLoadOrderBackup::EntriesOf(files);
    QLocale::setDefault(before);
    ASSERT_EQ(entries.size(), 6);
    const std::pair<const char*, const char*> expected[] = {
        { "order_a2", "20/06/2026 14:30:41  (2 kB)" }, { "order_a", "20/06/2026 14:30:07  (2 kB)" },
        { "order_b", "17/06/2026 14:30:00  (1 kB)" },  { "order_c", "10/06/2026 14:30:00  (2,4 MB)" },
        { "empty", "08/06/2026 14:30:00  (cannot be read)" }, { "cut", "07/06/2026 14:30:00  (cannot be read)" } };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].name.toStdString(), expected[i].first) << i;
        EXPECT_EQ(entries[i].text.toStdString(), expected[i].second) << i;
    }
}

TEST(OrderFileLoad, TheBackupIsReplacedWholeOrLeftAsItWas)
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("OrderBackup.qzo"));
    const QString saved = dir.filePath(QStringLiteral("saved.qzo"));
    TAppTools::WriteByteArrayToFile("current order", backup);
    TAppTools::WriteByteArrayToFile(QByteArray("saved order \0 with every byte", 29), saved);

    TOrderFileLoad::ReplaceBackup(saved, backup);
    EXPECT_EQ(TAppTools::LoadByteArrayFromFile(backup), QByteArray("saved order \0 with every byte", 29));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";

    // A file gone in the meantime: the backup stays.
    EXPECT_ANY_THROW(TOrderFileLoad::ReplaceBackup(dir.filePath(QStringLiteral("gone.qzo")), backup));
    EXPECT_EQ(TAppTools::LoadByteArrayFromFile(backup), QByteArray("saved order \0 with every byte", 29));
    // A backup that cannot be written (its folder is a file): the error
    // comes out, nothing else changes.
    EXPECT_ANY_THROW(TOrderFileLoad::ReplaceBackup(saved, saved + QStringLiteral("/OrderBackup.qzo")));
    EXPECT_TRUE(QFile::exists(saved));
}

TEST(OrderFileLoad, TheCartOpensOnlyOnAUsableReloadedOrder)
{
    struct Case {
        const char* name;
        bool filled;
        int invalidImages;
        const char* reloadMessage;
        bool opens;
    } cases[] = {
        { "a whole order", true, 0, "", true },
        { "nothing in it", false, 0, "", false },
        { "a picture not found", true, 1, "", false },
        { "a product not reloaded", true, 0, "Photo book 20x20", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orderfakes::OrderEnv env;
        env.main.addTirage(1, 10, 15);
        if (c.filled) {
            TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
            env.addPrint(p, QStringLiteral("a.jpg"));
        }
        env.order->SetImageUsedInvalidCount(c.invalidImages);
        env.order->SetProductReloadMessage(QString::fromLatin1(c.reloadMessage));
        EXPECT_EQ(TOrderFileLoad::CartOpens(env.order.get()), c.opens);
    }
    EXPECT_FALSE(TOrderFileLoad::CartOpens(nullptr));
}

} // namespace
