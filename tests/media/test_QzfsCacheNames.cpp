// The names of the copies in the media cache: every name a medium can hold
// gets a file name of its own, which the shared file-name routine leaves as
// it is; names that were safe already keep the name they had.
#include "CacheNameFuzzEntry.h"
#include "UFileName.h"
#include "UQzFileSystemCache.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

QString cacheUnits(std::initializer_list<char16_t> list)
{
    QString s;
    for (char16_t u : list)
        s += QChar(u);
    return s;
}

// What a cache file name must be, whatever the name it stands for.
void expectUsableCacheName(const QString& name, const QString& escaped)
{
    EXPECT_FALSE(escaped.isEmpty());
    EXPECT_NE(escaped, QStringLiteral("."));
    EXPECT_NE(escaped, QStringLiteral(".."));
    EXPECT_EQ(TFileName::SafeFileNamePart(escaped), escaped) << escaped.toStdString();
    EXPECT_LE(escaped.toUtf8().size(), TQzfsCacheRoot::kCacheNameMaxBytes);
    if (!escaped.contains(QStringLiteral("%~")))
        EXPECT_EQ(TQzfsCacheRoot::UnescapePart(escaped), name) << escaped.toStdString();
}

} // namespace

// Names safe as they are keep the cache name they had; the others are
// escaped, never changed into a name another file may have.
TEST(QzfsCacheNames, SafeNamesStayAsTheyWereAndTheOthersAreEscaped)
{
    struct Case {
        const char* name;
        QString in;
        QString expected;
    };
    const Case cases[] = {
        { "camera name", "IMG_0001.JPG", "IMG_0001.JPG" },
        { "accents, blanks and signs", QString::fromUtf8("\xc3\xa9t\xc3\xa9 (2) ~#&.jpg"),
          QString::fromUtf8("\xc3\xa9t\xc3\xa9 (2) ~#&.jpg") },
        { "beyond the basic plane", QString::fromUtf8("\xF0\x9F\x93\xB7.jpg"), QString::fromUtf8("\xF0\x9F\x93\xB7.jpg") },
        { "a dot first", ".hidden.jpg", ".hidden.jpg" },
        { "drive", "E:", "E%3A" },
        { "the escape sign", "100%.jpg", "100%25.jpg" },
        { "C0 control", QStringLiteral("a") + QChar(0x01) + QStringLiteral(".jpg"), "a%01.jpg" },
        { "DEL", QStringLiteral("a") + QChar(0x7F) + QStringLiteral(".jpg"), "a%7F.jpg" },
        { "C1 control", QStringLiteral("IMG") + QChar(0x85) + QStringLiteral(".jpg"), "IMG%C2%85.jpg" },
        { "dots only", "...", "%2E.." },
        { "lone high half", cacheUnits({ u'a', 0xD83D, u'.', u'j', u'p', u'g' }), "a%uD83D.jpg" },
        { "lone low half", cacheUnits({ 0xDCF7, u'.', u'j', u'p', u'g' }), "%uDCF7.jpg" },
        { "halves the wrong way round", cacheUnits({ 0xDCF7, 0xD83D }), "%uDCF7%uD83D" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString escaped = TQzfsCacheRoot::EscapePart(c.in);
        EXPECT_EQ(escaped, c.expected);
        expectUsableCacheName(c.in, escaped);
    }
}

// Pairs of names that met in one copy, and others made to meet: each name
// of a pair has a cache file of its own, on disk too.
TEST(QzfsCacheNames, CraftedPairsKeepTwoCopies)
{
    const QString longA = QString(230, QLatin1Char('a'));
    const QString wideLong = QString(120, QChar(0x5199));
    const struct {
        const char* name;
        QString a, b;
    } pairs[] = {
        { "C1 control and underscore", QStringLiteral("IMG") + QChar(0x85) + QStringLiteral(".jpg"), "IMG_.jpg" },
        { "last C1 control and underscore", QStringLiteral("a") + QChar(0x9F), "a_" },
        { "dots and underscore dots", "...", "_..." },
        { "two dots and underscore dots", "..jpg", "_..jpg" },
        { "dots and their escape", "...", "%2E.." },
        { "broken pair and underscore", cacheUnits({ u'a', 0xD800, u'b' }), "a_b" },
        { "broken pair and its escape", cacheUnits({ 0xDC00 }), "%uDC00" },
        { "colon and its escape", "E:", "E%3A" },
        { "escape sign and its escape", "%", "%25" },
        { "C1 and its UTF-8 escape", QString(QChar(0x85)), "%C2%85" },
        { "long names that start alike", longA + QStringLiteral("1.jpg"), longA + QStringLiteral("2.jpg") },
        { "long names that end alike", QStringLiteral("1") + longA + QStringLiteral(".jpg"),
          QStringLiteral("2") + longA + QStringLiteral(".jpg") },
        { "long name and its short form before", longA + QStringLiteral(".jpg"),
          TFileName::SafeFileNamePart(longA + QStringLiteral(".jpg")) },
        { "long name and its cache name", longA + QStringLiteral(".jpg"),
          TQzfsCacheRoot::EscapePart(longA + QStringLiteral(".jpg")) },
        { "long wide names", wideLong + QStringLiteral("1.jpg"), wideLong + QStringLiteral("2.jpg") },
        { "long names of controls", QString(250, QChar(0x85)), QString(250, QChar(0x86)) },
        { "long names of dots", QString(250, QLatin1Char('.')), QString(251, QLatin1Char('.')) },
        { "empty and the escape sign", "", "%" },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TQzfsCacheRoot cache(dir.path(), QStringLiteral("root:"));
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(p.a, p.b);
        const QString ea = TQzfsCacheRoot::EscapePart(p.a);
        const QString eb = TQzfsCacheRoot::EscapePart(p.b);
        EXPECT_NE(ea, eb);
        expectUsableCacheName(p.a, ea);
        expectUsableCacheName(p.b, eb);
        if (p.a.isEmpty() || p.b.isEmpty())
            continue; // no id holds an empty part
        // Two copies on disk, each with its own bytes.
        const QString pa = cache.idToCachePath(QStringLiteral("root:\\E:\\") + p.a);
        const QString pb = cache.idToCachePath(QStringLiteral("root:\\E:\\") + p.b);
        ASSERT_NO_THROW(QzfsWriteFileChecked(pa, p.a.toUtf8()));
        ASSERT_NO_THROW(QzfsWriteFileChecked(pb, p.b.toUtf8()));
        EXPECT_EQ(testsupport::readAll(pa), p.a.toUtf8());
        EXPECT_EQ(testsupport::readAll(pb), p.b.toUtf8());
        EXPECT_TRUE(pa.startsWith(dir.path() + QStringLiteral("/root%3A/E%3A/")));
    }
}

// Random names of the units that matter (controls, dots, escapes, halves of
// pairs, wide letters), short and long, each beside the names it used to
// meet (what the shared routine makes of it, its own cache name): no two of
// them share a cache name.
TEST(QzfsCacheNames, RandomNamesNeverShareACacheName)
{
    const char16_t alphabet[] = { u'a', u'.', u'.', u'%', u'_', u'~', u'2', u'E', u'C', u'u', u'D', u'8', u'0',
                                  u'j', u' ', u':', u'/', u'\\', 0x01, 0x1F, 0x7F, 0x80, 0x85, 0x9F, 0xA0,
                                  0xE9, 0x5199, 0xD83D, 0xDCF7, 0xFFFD, 0xFEFF };
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 1);
    std::uniform_int_distribution<int> shortLength(1, 10);
    std::uniform_int_distribution<int> longLength(60, 260);
    QHash<QString, QString> nameOf; // cache name -> the name it stands for
    int clashes = 0;
    const auto add = [&](const QString& name) {
        if (name.isEmpty())
            return;
        const QString escaped = TQzfsCacheRoot::EscapePart(name);
        const auto it = nameOf.constFind(escaped);
        if (it == nameOf.constEnd()) {
            nameOf.insert(escaped, name);
            if (TFileName::SafeFileNamePart(escaped) != escaped
                || escaped.toUtf8().size() > TQzfsCacheRoot::kCacheNameMaxBytes
                || (!escaped.contains(QStringLiteral("%~")) && TQzfsCacheRoot::UnescapePart(escaped) != name))
                ADD_FAILURE() << "not a usable cache name: " << escaped.toStdString();
        } else if (*it != name && ++clashes <= 5) {
            ADD_FAILURE() << "two names, one cache name: " << escaped.toStdString();
        }
    };
    for (int n = 0; n < 60000; ++n) {
        const int length = n % 16 == 0 ? longLength(random) : shortLength(random);
        QString name;
        for (int i = 0; i < length; ++i)
            name += QChar(alphabet[pick(random)]);
        if (n % 3 == 0)
            name += QStringLiteral(".jpg");
        add(name);
        add(TFileName::SafeFileNamePart(name));
        add(TQzfsCacheRoot::EscapePart(name));
    }
    EXPECT_EQ(clashes, 0);
    EXPECT_GT(nameOf.size(), 100000);
}

TEST(QzfsCacheNames, FuzzCorpusKeepsTheInvariants)
{
    const auto corpus = testsupport::fuzzCorpus(QStringLiteral("cache_names"));
    ASSERT_FALSE(corpus.isEmpty());
    for (const auto& [name, bytes] : corpus) {
        SCOPED_TRACE(name.toStdString());
        CacheNameFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}
