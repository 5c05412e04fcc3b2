// The local order folders of a kiosk in local mode: which names a send
// record may give them, when a folder is the send's own (its mark), and the
// numbers the kept orders' records hold.
#include "TestSupport.h"
#include "UShopInfo.h"
#include "ULocalOrderFolder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using State = TLocalOrderFolder::State;

TEST(LocalOrderFolder, OnlyNamesOfTheKiosksOwnFormNameAFolder)
{
    const QDate day(2026, 12, 17);
    // Every name the kiosk gives, in both namings.
    for (const QString& made : { TShopInfo::FormaterNomRepertoire(1, 0, 0, QStringLiteral("kiosk-front-1"), day),
                                 TShopInfo::FormaterNomRepertoire(99998, 0, 0, QStringLiteral("KIOSK"), day),
                                 TShopInfo::FormaterNomRepertoire(1, 1, 7, QString(), day),
                                 TShopInfo::FormaterNomRepertoire(998, 1, 123, QString(), day) })
        EXPECT_TRUE(TLocalOrderFolder::NameValid(made)) << made.toStdString();
    struct Case {
        const char* name;
        const char* number;
    } refused[] = {
        { "empty", "" },
        { "the parent", ".." },
        { "the folder itself", "." },
        { "a path up and out", "../../outside/victim" },
        { "a path below a valid name", "00002-kiosk-261217/../../x" },
        { "an absolute path", "/etc" },
        { "a separator in the computer's part", "00002-a/b-261217" },
        { "a backslash in the computer's part", "00002-a\\b-261217" },
        { "a newline in the computer's part", "00002-a\nb-261217" },
        { "a short number", "o07" },
        { "a name of no naming", "victim" },
        { "a valid name and a trailing separator", "o0700001/" },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TLocalOrderFolder::NameValid(QString::fromUtf8(c.number)));
    }
}

TEST(LocalOrderFolder, AFolderIsTheSendsOwnOnlyWhenItsMarkNamesIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    const QString token = QStringLiteral("4f1c-token");
    const auto folder = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Made by the send: its own; with another token: another order's.
    TLocalOrderFolder::Make(folder("own"), token, QStringLiteral("o0700001"), QStringLiteral("lab prints"));
    ASSERT_TRUE(testsupport::writeAll(folder("own") + QStringLiteral("/IMAGE/P1.jpg"), "x"));
    // Files and no mark (another order's, or an older version's).
    ASSERT_TRUE(testsupport::writeAll(folder("unmarked") + QStringLiteral("/DATA/order.xml"), "<x/>"));
    // Nothing written yet: the empty folders an attempt cut before its first
    // file left.
    ASSERT_TRUE(QDir().mkpath(folder("empty") + QStringLiteral("/IMAGE")));
    ASSERT_TRUE(QDir().mkpath(folder("empty") + QStringLiteral("/DATA")));
    // A mark that is a link to another order's mark.
    ASSERT_TRUE(QDir().mkpath(folder("markLink")));
    ASSERT_TRUE(QFile::link(folder("own") + QLatin1Char('/') + TLocalOrderFolder::MarkName(),
                            folder("markLink") + QLatin1Char('/') + TLocalOrderFolder::MarkName()));
    // Links to the send's own folder, and an IMAGE linking out.
    ASSERT_TRUE(QFile::link(folder("own"), folder("link")));
    ASSERT_TRUE(QDir().mkpath(folder("imageLink")));
    ASSERT_TRUE(QFile::link(root.path(), folder("imageLink") + QStringLiteral("/IMAGE")));
    ASSERT_TRUE(QFile::link(folder("nowhere"), folder("danglingLink")));
    ASSERT_TRUE(testsupport::writeAll(folder("aFile"), "x"));
    ASSERT_TRUE(QDir().mkpath(folder("dataFile")));
    ASSERT_TRUE(testsupport::writeAll(folder("dataFile") + QStringLiteral("/DATA"), "x"));

    struct Case {
        const char* name;
        QString token;
        State expected;
    } cases[] = {
        { "own", token, State::sOwn },
        { "own", QStringLiteral("other-token"), State::sForeign },
        { "own", QString(), State::sForeign },
        { "unmarked", token, State::sForeign },
        { "empty", token, State::sEmpty },
        { "markLink", token, State::sLink },
        { "link", token, State::sLink },
        { "imageLink", token, State::sLink },
        { "danglingLink", token, State::sLink },
        { "absent", token, State::sAbsent },
        { "aFile", token, State::sNotFolder },
        { "dataFile", token, State::sNotFolder },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.token.toStdString());
        EXPECT_EQ(TLocalOrderFolder::StateOf(folder(c.name), c.token), c.expected);
        const bool refused = c.expected != State::sOwn && c.expected != State::sEmpty && c.expected != State::sAbsent;
        EXPECT_EQ(TLocalOrderFolder::StateSaid(c.expected).isEmpty(), !refused);
    }
    // The mark names the order's number and part for the staff.
    const QByteArray mark = testsupport::readAll(folder("own") + QLatin1Char('/') + TLocalOrderFolder::MarkName());
    EXPECT_TRUE(mark.contains("number o0700001")) << mark.toStdString();
    EXPECT_TRUE(mark.contains("part lab prints")) << mark.toStdString();
    // The mark is hidden from whoever lists the order's files.
    EXPECT_EQ(QDir(folder("own")).entryList(QDir::Files), QStringList());
}

TEST(LocalOrderFolder, AMarkThatCannotBeWrittenIsAnErrorAndLeavesTheFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = QDir(root.path()).filePath(QStringLiteral("Ready/o0700001"));
    // A folder where the mark's file is a folder: nothing can be written.
    ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + TLocalOrderFolder::MarkName()));
    EXPECT_ANY_THROW(TLocalOrderFolder::Make(folder, QStringLiteral("t"), QStringLiteral("o0700001"), QString()));
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "a folder it did not make stays";
}

TEST(LocalOrderFolder, TheNumbersKeptOrdersHoldAreReadFromTheirRecords)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    const QString a = dir.filePath(QStringLiteral("a.qzo"));
    const QString b = dir.filePath(QStringLiteral("b.qzo"));
    const QString broken = dir.filePath(QStringLiteral("broken.qzo"));
    ASSERT_TRUE(testsupport::writeAll(
        a, "<?xml version=\"1.0\"?><PrintOrder><PrintOrder.SendProgress>"
           "<SendProgressItem><SendProgressItem.LocalNumber type=\"string\">00001-kiosk-261217</SendProgressItem.LocalNumber>"
           "</SendProgressItem><SendProgressItem><SendProgressItem.LocalNumber type=\"string\">00002-kiosk-261217"
           "</SendProgressItem.LocalNumber></SendProgressItem></PrintOrder.SendProgress></PrintOrder>"));
    ASSERT_TRUE(testsupport::writeAll(b, "<?xml version=\"1.0\"?><PrintOrder><ConsumerName>00003-kiosk-261217</ConsumerName>"
                                         "</PrintOrder>"));
    // Cut short after its first record: what it says up to there counts.
    ASSERT_TRUE(testsupport::writeAll(
        broken, "<?xml version=\"1.0\"?><PrintOrder><SendProgressItem><SendProgressItem.LocalNumber>o0700004"
                "</SendProgressItem.LocalNumber></SendProgressItem><SendProgressItem><SendProg"));
    const QSet<QString> kept
        = TLocalOrderFolder::NumbersKept({ a, b, broken, dir.filePath(QStringLiteral("missing.qzo")) });
    EXPECT_EQ(kept, (QSet<QString> { QStringLiteral("00001-kiosk-261217"), QStringLiteral("00002-kiosk-261217"),
                                     QStringLiteral("o0700004") }));
}

} // namespace
