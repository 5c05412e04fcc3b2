// The lists' content margins: the style file's entries (C-locale numbers,
// four values, the accepted range), its round trip, broken files left
// unused, and the changed flag that decides whether the next backup writes
// the file.
#include "LogCapture.h"
#include "UAppExceptions.h"
#include "UQzguiVarSizeListViewExt.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each row is one text for SetRectStr, in the order left, top, right, bottom. There are three
// outcomes. A good text is taken over. A wrong count or an unreadable number raises. A readable
// number outside -50 to 200 does not raise but zeroes all four margins and logs a line.
TEST(StyleInfoMargins, EntriesAreFourCLocaleNumbersWithinRange)
{
    struct Case {
        const char* name;
        QString text;
        // When set, expected and rangeLine are not looked at, because the loop moves on once the
        // message is checked.
        bool raises;
        QMarginsF expected;
        bool rangeLine;
    } cases[] = {
        { "margins 10 5 10 0", QStringLiteral("10;5;10;0"), false, { 10, 5, 10, 0 }, false },
        { "empty text: no margins", QString(), false, {}, false },
        { "decimals with a point", QStringLiteral("1.5;2.25;0;-3"), false, { 1.5, 2.25, 0, -3 }, false },
        { "the limits themselves", QStringLiteral("200;-50;200;-50"), false, { 200, -50, 200, -50 }, false },
        { "three numbers", QStringLiteral("10;5;10"), true, {}, false },
        { "five numbers", QStringLiteral("1;2;3;4;5"), true, {}, false },
        { "an empty piece", QStringLiteral("1;;3;4"), true, {}, false },
        { "a decimal comma", QStringLiteral("1,5;2;3;4"), true, {}, false },
        { "not a number", QStringLiteral("1;2;x;4"), true, {}, false },
        { "right margin 300", QStringLiteral("10;5;300;0"), false, {}, true },
        { "top below -50", QStringLiteral("0;-50.5;0;0"), false, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Starts from 7 on each side, a value no row expects, so that zero margins at the end
        // prove SetRectStr wrote them instead of leaving the old ones.
        TStyleInfoMargins m(QStringLiteral("id"), QMarginsF(7, 7, 7, 7));
        if (c.raises) {
            try {
                m.SetRectStr(c.text);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                // The message carries the rejected text, as in
                // "TStyleInfoMargins.SetRectStr(10;5;10): invalid value". The range case logs the
                // plural "invalid values" instead.
                EXPECT_EQ(ExceptionMessage(e),
                          QStringLiteral("TStyleInfoMargins.SetRectStr(") + c.text + QStringLiteral("): invalid value"));
            }
            continue;
        }
        m.SetRectStr(c.text);
        EXPECT_EQ(m.Rect(), c.expected);
        // Checked both ways: rows within the range must not log the line either.
        EXPECT_EQ(log.Text().contains(QStringLiteral("): invalid values")), c.rangeLine);
    }
}

// German would write 1234.25 with a decimal comma, and SetRectStr refuses "1,5;2;3;4", so such a
// file could not be read back. 1234.25 is also above the 200 that SetRectStr accepts, which shows
// that SetRect and RectStr pass values on without the range check.
TEST(StyleInfoMargins, WrittenInTheCLocaleWhateverTheLanguage)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end,
    // or later tests would run in German. The EXPECT checks do not leave the test, so the restore
    // is reached even when one fails.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TStyleInfoMargins m(QStringLiteral("id"), QMarginsF(10, 5, 10, 0));
    EXPECT_EQ(m.RectStr(), QStringLiteral("10;5;10;0"));
    m.SetRect(QMarginsF(1.5, 1234.25, 0.1, -2));
    EXPECT_EQ(m.RectStr(), QStringLiteral("1.5;1234.25;0.1;-2"));
    QLocale::setDefault(saved);
}

// The margins table and its changed flag are static members of the list class and outlive a test.
// They are therefore emptied before and after each one, and each test has a temporary directory of
// its own.
struct StyleFile : ::testing::Test {
    QTemporaryDir dir;
    // Nothing exists at this path until a test saves or writes there.
    QString path() const { return dir.filePath(QStringLiteral("styleInfo.xml")); }
    void SetUp() override { TQzguiVarSizeListViewExtBase::globalStyleInfoFree(); }
    void TearDown() override { TQzguiVarSizeListViewExtBase::globalStyleInfoFree(); }
    // Replaces the whole file. The ASSERT leaves only this helper, so the calling test goes on
    // after a failed open. The QFile closes on return, so the bytes are on disk before the next
    // load.
    static void write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

// Saving under French, where 2.5 would be written "2,5", shows that the file does not depend on
// the user's language. The reading back runs under the C locale.
TEST_F(StyleFile, RoundTripsTheTableInTheCLocale)
{
    using L = TQzguiVarSizeListViewExtBase;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // This load is needed although there is no file: globalStyleInfoSave below takes no path and
    // writes to the one given here.
    L::globalStyleInfoLoadFromFile(path()); // no file yet: nothing, path kept
    EXPECT_FALSE(L::globalStyleInfoChanged());
    L::setGlobalStyleInfo(QStringLiteral("designSelImgUsed.tv"), QMarginsF(10, 5, 10, 0));
    L::setGlobalStyleInfo(QStringLiteral("TCtrlProductSizePrint.szch"), QMarginsF(2.5, 0, 2.5, 40));
    EXPECT_TRUE(L::globalStyleInfoChanged());
    L::globalStyleInfoSave();
    EXPECT_FALSE(L::globalStyleInfoChanged()) << "saved";
    QLocale::setDefault(QLocale::c());

    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("10;5;10;0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2.5;0;2.5;40"))) << text.toStdString();

    // Empties the table, so the margins checked below can only come from the file.
    L::globalStyleInfoFree();
    L::globalStyleInfoLoadFromFile(path());
    EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("designSelImgUsed.tv")), QMarginsF(10, 5, 10, 0));
    EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("TCtrlProductSizePrint.szch")), QMarginsF(2.5, 0, 2.5, 40));
    // An unknown id gives zero margins and does not raise.
    EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("unknown")), QMarginsF());
    EXPECT_FALSE(L::globalStyleInfoChanged());
}

TEST_F(StyleFile, ABrokenFileIsLoggedAndLeavesTheTableAsItWas)
{
    using L = TQzguiVarSizeListViewExtBase;
    // A good file first, to have something to keep.
    L::setGlobalStyleInfo(QStringLiteral("a"), QMarginsF(1, 2, 3, 4));
    // An explicit path, so no load is needed before this save.
    L::globalStyleInfoSaveToFile(path());
    // The broken files are made from one the class wrote itself, so the rows need not know the XML
    // layout.
    const QByteArray good = [&] {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // QByteArray::replace changes nothing when the text is not found. Without this check the first
    // two rows could end up loading a good file.
    ASSERT_TRUE(good.contains("1;2;3;4"));

    // Each row edits its own copy of good, because replace works in place.
    struct Case {
        const char* name;
        QByteArray text;
    } cases[] = {
        { "an entry with three numbers", QByteArray(good).replace("1;2;3;4", "1;2;3") },
        { "a value that is not a number", QByteArray(good).replace("1;2;3;4", "1;2;three;4") },
        { "not XML at all", QByteArray("this is no style file") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        L::globalStyleInfoFree();
        // An entry the file does not have: it survives only if the failed load leaves the old
        // table in place.
        L::setGlobalStyleInfo(QStringLiteral("kept"), QMarginsF(9, 9, 9, 9));
        write(path(), c.text);
        LogCapture log;
        L::globalStyleInfoLoadFromFile(path());
        EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("kept")), QMarginsF(9, 9, 9, 9)) << "the table is unchanged";
        // The file names "a", but nothing of a broken file may get into the table.
        EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("a")), QMarginsF());
        // The load does not raise to its caller; the log line with the path is the only sign of
        // the failure.
        EXPECT_TRUE(log.Text().contains(
            QStringLiteral("TQzguiVarSizeListViewExtBase.globalStyleInfoLoadFromFile(") + path() + QLatin1Char(')')))
            << log.Text().toStdString();
    }
}

// Unlike a malformed entry, which discards the whole file, a value out of range costs only its own
// entry. Here the right margin of "b" goes from 7 to 300, above the limit of 200, so "b" reads as
// zero and "a" keeps its margins.
TEST_F(StyleFile, OutOfRangeEntriesReadAsNoMarginsAndTheRestIsUsed)
{
    using L = TQzguiVarSizeListViewExtBase;
    L::setGlobalStyleInfo(QStringLiteral("a"), QMarginsF(1, 2, 3, 4));
    L::setGlobalStyleInfo(QStringLiteral("b"), QMarginsF(5, 6, 7, 8));
    L::globalStyleInfoSaveToFile(path());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll().replace("5;6;7;8", "5;6;300;8");
    f.close();
    write(path(), text);
    L::globalStyleInfoFree();
    L::globalStyleInfoLoadFromFile(path());
    EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("a")), QMarginsF(1, 2, 3, 4));
    EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("b")), QMarginsF());
}

// Saving does not look for duplicates, so a file can hold the same id twice. ToDico raises on it,
// while findById returns the first match.
TEST_F(StyleFile, TheSameIdTwiceLeavesNoTable)
{
    TStyleInfo info;
    info.Margins.push_back(std::make_unique<TStyleInfoMargins>(QStringLiteral("x"), QMarginsF(1, 1, 1, 1)));
    info.Margins.push_back(std::make_unique<TStyleInfoMargins>(QStringLiteral("x"), QMarginsF(2, 2, 2, 2)));
    info.SaveToXmlFile(path());
    EXPECT_THROW(info.ToDico(), Exception);
    EXPECT_EQ(info.findById(QStringLiteral("x"))->Rect(), QMarginsF(1, 1, 1, 1)) << "the first of that id";
    // The load keeps the error to itself and takes over neither entry: the answer is zero margins,
    // not 1 or 2.
    TQzguiVarSizeListViewExtBase::globalStyleInfoLoadFromFile(path());
    EXPECT_EQ(TQzguiVarSizeListViewExtBase::getGlobalStyleInfo(QStringLiteral("x")), QMarginsF());
}

// A list with fixed sizes, to follow its margins table.
class ExtList : public TQzguiVarSizeListViewExtBase {
public:
    ExtList()
        : TQzguiVarSizeListViewExtBase(nullptr)
    {
    }
    // Called here while the overrides below are still in force; once this destructor ends, a
    // virtual call from the base no longer reaches them.
    ~ExtList() override { detachForDestruction(); }
    QSizeF calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase&) override { return pass.ItemSizeMax(); }
    QSizeF calcFolderStartSize(TQzguiVarResizeCalcCtx&, TQzguiVarSizeFolderBase&, bool) override
    {
        return QSizeF(-1, 0);
    }
    QSizeF calcFolderEndSize(TQzguiVarResizeCalcCtx&, TQzguiVarSizeFolderBase&) override { return QSizeF(-1, 0); }

protected:
    void paintFolderCollapsed(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintFolderExpandedStart(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintFolderExpandedEnd(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintItem(QPainter&, TQzguiVarSizeItemBase&, const QRectF&) override { }
};

// Follows a value from the file through the table to a list and back. setStyleInfo must update the
// list and the shared table, and raise the flag only for a real change.
TEST_F(StyleFile, AMeasuredValueThatChangesIsSavedWithTheNextBackup)
{
    using L = TQzguiVarSizeListViewExtBase;
    const QString id = QStringLiteral("designSelImgUsed");
    L::setGlobalStyleInfo(id, QMarginsF(10, 5, 10, 0));
    L::globalStyleInfoSaveToFile(path());
    L::globalStyleInfoFree();
    L::globalStyleInfoLoadFromFile(path());
    // The flag has to be clear at this point, or the checks on it below would prove nothing.
    ASSERT_FALSE(L::globalStyleInfoChanged());

    ExtList list;
    EXPECT_EQ(list.getStyleInfo(id), QMarginsF(10, 5, 10, 0)) << "from the file";
    list.setStyleInfo(id, QMarginsF(10, 5, 10, 0));
    EXPECT_FALSE(L::globalStyleInfoChanged()) << "the same value changes nothing";

    // A control measures another value for an id the list already used.
    list.setStyleInfo(id, QMarginsF(12, 5, 12, 0));
    // The list has already answered for this id, so a value it kept from the first call would show
    // here.
    EXPECT_EQ(list.getStyleInfo(id), QMarginsF(12, 5, 12, 0));
    EXPECT_EQ(L::getGlobalStyleInfo(id), QMarginsF(12, 5, 12, 0));
    EXPECT_TRUE(L::globalStyleInfoChanged()) << "the edit must reach the file";
    // Writes to the path of the load above, then clears the flag.
    L::globalStyleInfoSave();
    EXPECT_FALSE(L::globalStyleInfoChanged());
    L::globalStyleInfoFree();
    L::globalStyleInfoLoadFromFile(path());
    EXPECT_EQ(L::getGlobalStyleInfo(id), QMarginsF(12, 5, 12, 0)) << "the file holds the new value";

    // A first measure for a new id: list, table and flag.
    ExtList other;
    // The reload has just cleared the flag and the file has no "folder" entry, so this call alone
    // sets both.
    other.setStyleInfo(QStringLiteral("folder"), QMarginsF(0, 30, 0, 0));
    EXPECT_TRUE(L::globalStyleInfoChanged());
    EXPECT_EQ(L::getGlobalStyleInfo(QStringLiteral("folder")), QMarginsF(0, 30, 0, 0));
}

// The flag has to stay set, since clearing it without writing would lose the change.
TEST_F(StyleFile, WithoutALoadedPathNothingIsSaved)
{
    using L = TQzguiVarSizeListViewExtBase;
    L::setGlobalStyleInfo(QStringLiteral("a"), QMarginsF(1, 2, 3, 4));
    L::globalStyleInfoSave();
    EXPECT_TRUE(L::globalStyleInfoChanged()) << "no path: kept for later";
    EXPECT_FALSE(QFile::exists(path()));
}

} // namespace
