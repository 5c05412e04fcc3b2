#include "UFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Values from outside (a lab's order number, a picture's name from a phone,
// an album's title) through the one routine that makes them a file name:
// each lands as one file inside its folder, and can be written there with
// what callers add to it.
TEST(FileName, HostileNamesBecomeOneFileInsideTheirFolder)
{
    const QString camera = QString::fromUtf8("\xF0\x9F\x93\xB7"); // beyond the basic plane: two UTF-16 units
    const QString longWord = QString(300, QLatin1Char('a'));
    const QString longWide = QString(120, QChar(0x5199)) + QStringLiteral(".jpg"); // 364 bytes in UTF-8
    struct Case {
        const char* name;
        QString in;
        QString expected; // empty: only checked to stay inside and be writable
    };
    const Case cases[] = {
        { "plain name unchanged", "IMG_0001.JPG", "IMG_0001.JPG" },
        { "order number unchanged", "2024-000123", "2024-000123" },
        { "accents and spaces unchanged", QString::fromUtf8("c\xc5\x93ur \xc3\xa9t\xc3\xa9 (2).png"),
          QString::fromUtf8("c\xc5\x93ur \xc3\xa9t\xc3\xa9 (2).png") },
        { "beyond the basic plane unchanged", camera + QStringLiteral(" beach.jpg"), camera + QStringLiteral(" beach.jpg") },
        { "Windows reserved signs kept", "a<b>c:d\"e|f?g*h.jpg", "a<b>c:d\"e|f?g*h.jpg" },
        { "parent folder", "../x", ".._x" },
        { "deep parent folder", "../../etc/x", ".._.._etc_x" },
        { "slash", "a/b", "a_b" },
        { "backslash", "a\\b", "a_b" },
        { "absolute path", "/etc/passwd", "_etc_passwd" },
        { "dot dot", "..", "_.." },
        { "dot", ".", "_." },
        { "dots only", "...", "_..." },
        { "empty", "", "_" },
        { "NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b.jpg"), "a_b.jpg" },
        { "carriage return and tab", "a\rb\tc.jpg", "a_b_c.jpg" },
        { "DEL and a C1 control", QStringLiteral("a") + QChar(0x7F) + QChar(0x85) + QStringLiteral("b"), "a__b" },
        { "lone high half", QString(QChar(0xD83D)) + QStringLiteral("a.jpg"), "_a.jpg" },
        { "lone low half", QStringLiteral("a") + QChar(0xDCF7) + QStringLiteral(".jpg"), "a_.jpg" },
        { "very long name", longWord, QString() },
        { "very long name with its extension", longWord + QStringLiteral(".jpeg"), QString() },
        { "very long name in a wide script", longWide, QString() },
        { "very long name of pairs", QString(60, QChar(0xD83D)).replace(QChar(0xD83D), camera) + QStringLiteral(".png"), QString() },
        { "very long name of dots", QString(300, QLatin1Char('.')), QString() },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString safe = TFileName::SafeFileNamePart(c.in);
        if (!c.expected.isEmpty())
            EXPECT_EQ(safe, c.expected);
        EXPECT_LE(safe.toUtf8().size(), TFileName::kSafeNamePartMaxBytes);
        EXPECT_FALSE(safe.contains(QLatin1Char('/')));
        EXPECT_EQ(TFileName::SafeFileNamePart(safe), safe); // a second pass changes nothing
        // What callers add ("-1", a temporary suffix) still fits.
        const QString path = QDir(folder).filePath(safe + QStringLiteral("-99999.XXXXXX.part"));
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.close();
        EXPECT_TRUE(QFile::remove(path));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A long name keeps its extension, and two long names that start alike stay apart.
    const QString a = TFileName::SafeFileNamePart(longWord + QStringLiteral("1.jpg"));
    const QString b = TFileName::SafeFileNamePart(longWord + QStringLiteral("2.jpg"));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".jpg")));
    EXPECT_NE(a, b);
    // The longest name kept whole.
    const QString fits = QString(TFileName::kSafeNamePartMaxBytes, QLatin1Char('b'));
    EXPECT_EQ(TFileName::SafeFileNamePart(fits), fits);
}
