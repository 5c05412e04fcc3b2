/*
 * Checks the file tools against a real temporary folder, comparing folder contents, bytes and
 * exact error messages. Tests on the shared fixture each get a fresh temporary folder, build their
 * tree through its path and write helpers, call the static functions under test and read the
 * result back from disk. Failures are turned into text so that the wording and the quoted path are
 * compared too. Tests that depend on environment variables replace them through a scoped guard,
 * which must outlive the calls that read them. The full disk test stands apart: it does its
 * writing in a child process and only judges the returned account here.
 */
#include "UAppExceptions.h"
#include "UDebug.h"
#include "UTools.h"

#include "TestSupport.h"
#include "TinyDisk.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <cerrno>

namespace {

// Returns the message of the Exception that f raises. If nothing is raised it gives a marker text,
// so a comparison with an expected message fails readably instead of passing by accident.
// Exceptions of other types are not caught here and reach the test framework.
QString filesMessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// Sets an environment variable for the lifetime of the object and then puts back the earlier
// state. Guards on the same variable may be nested: they are destroyed in reverse order, so each
// one restores the value that the one before it had set.
class FilesScopedEnv {
public:
    // The old state is captured in the initialiser list, before the body overwrites the variable.
    // The name is kept as a bare pointer, so it must outlive the guard; the string literals used
    // here do.
    FilesScopedEnv(const char* name, const QByteArray& value) : fName(name), fHad(qEnvironmentVariableIsSet(name)), fOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~FilesScopedEnv()
    {
        // A variable that was unset has to be removed again, because set but empty is a different
        // state for whoever reads it next.
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }

private:
    const char* fName;
    bool fHad;
    QByteArray fOld;
};

// GoogleTest builds a new fixture object for each test, so no files carry over from one test to
// the next, and QTemporaryDir removes the folder when the object is destroyed.
class FileToolsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString& rel) const { return tmp.filePath(rel); }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
    // the calling test. Callers pass names such as pics/sub/e.jpg without creating the folders
    // first, so they rely on writeAll to make them.
    void write(const QString& rel, const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeAll(path(rel), bytes)); }
    QByteArray read(const QString& rel) const { return testsupport::readAll(path(rel)); }
};

} // namespace

TEST_F(FileToolsTest, ApplicationFoldersUnderXdgBases)
{
    const QByteArray base = tmp.path().toUtf8();
    FilesScopedEnv data("XDG_DATA_HOME", base + "/data");
    FilesScopedEnv config("XDG_CONFIG_HOME", base + "/config");
    FilesScopedEnv temp("TMPDIR", base + "/temp");
    // Only the temporary base is made in advance. The data and config bases do not exist yet, so
    // for them the functions have to create the whole chain of folders.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("temp"))));

    struct Case {
        const char* name;
        QString (*get)();
        QString expected;
    };
    // The user data and public rows expect the same folder, so the public call meets a folder that
    // already exists and already holds the keep file.
    const Case cases[] = {
        { "cache (local data)", &TFileTools::AppCachePathLow, path(QStringLiteral("data/XJQ/Brindlewick")) },
        { "user data (roaming)", &TFileTools::AppUserDataPathLow, path(QStringLiteral("config/XJQ/Brindlewick")) },
        { "public", &TFileTools::AppPublicPath, path(QStringLiteral("config/XJQ/Brindlewick")) },
        { "temporary", &TFileTools::AppTempPathLow, path(QStringLiteral("temp/XJQ/Brindlewick")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        // A second call gives the same folder and leaves it in place.
        ASSERT_TRUE(testsupport::writeAll(c.expected + QStringLiteral("/keep"), "k"));
        EXPECT_EQ(c.get(), c.expected);
        EXPECT_TRUE(QFileInfo::exists(c.expected + QStringLiteral("/keep")));
    }

    // A base that cannot hold folders raises the MakeDirRec message.
    write(QStringLiteral("file-not-dir"), "x");
    // The base is a regular file, so creating a folder below it fails for every user, the
    // superuser included. This guard is destroyed before the first one on XDG_DATA_HOME, which
    // then restores the original value.
    FilesScopedEnv blocked("XDG_DATA_HOME", base + "/file-not-dir");
    EXPECT_EQ(filesMessageOf([] { TFileTools::AppCachePathLow(); }),
        QStringLiteral("TFileTools.MakeDirRec failure on path \"") + path(QStringLiteral("file-not-dir/XJQ/Brindlewick"))
            + QStringLiteral("\""));
}

TEST_F(FileToolsTest, ProgramAndSystemFolders)
{
    EXPECT_EQ(TFileTools::AppExePath(), QCoreApplication::applicationDirPath());
    // This is the name of the test executable itself, so renaming that build target means changing
    // the text here.
    EXPECT_EQ(TFileTools::AppExeName(), QStringLiteral("tests_foundation"));
    EXPECT_EQ(TFileTools::GetSystemPath(), QStringLiteral("/usr"));
    EXPECT_EQ(TFileTools::GetSystemPath(), TFileTools::GetSystemPath());
    FilesScopedEnv home("HOME", tmp.path().toUtf8());
    // Where these folders lie depends on the desktop settings of the machine, so only a non-empty
    // answer is required.
    EXPECT_FALSE(TFileTools::GetDownloadsPath().isEmpty());
    EXPECT_FALSE(TFileTools::GetDesktopPath().isEmpty());
}

TEST_F(FileToolsTest, MakeDirRecAndFileBasics)
{
    const QString deep = path(QStringLiteral("a/b/c"));
    // The path comes back as it was given, which lets callers create a folder and use the result
    // in one expression. Missing parents are created on the way.
    EXPECT_EQ(TFileTools::MakeDirRec(deep), deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    write(QStringLiteral("plain"), "12345");
    EXPECT_EQ(filesMessageOf([&] { TFileTools::MakeDirRec(path(QStringLiteral("plain/sub"))); }),
        QStringLiteral("TFileTools.MakeDirRec failure on path \"") + path(QStringLiteral("plain/sub")) + QStringLiteral("\""));

    EXPECT_EQ(TFileTools::FileSize(path(QStringLiteral("plain"))), 5);
    EXPECT_THROW(TFileTools::FileSize(path(QStringLiteral("missing"))), EFOpenError);

    // A file without write permission must still be deletable. The second call below then finds
    // nothing to delete, and for this function a missing file is an error, not a success.
    QFile::setPermissions(path(QStringLiteral("plain")), QFileDevice::ReadOwner);
    TFileTools::DeleteFileRequired(path(QStringLiteral("plain")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("plain"))));
    EXPECT_EQ(filesMessageOf([&] { TFileTools::DeleteFileRequired(path(QStringLiteral("plain"))); }),
        QStringLiteral("TFileTools.DeleteFile: can't delete file '") + path(QStringLiteral("plain")) + QStringLiteral("'"));
}

TEST_F(FileToolsTest, GetFiles)
{
    write(QStringLiteral("pics/a.jpg"), "a");
    write(QStringLiteral("pics/B.JPG"), "b");
    write(QStringLiteral("pics/c.png"), "c");
    write(QStringLiteral("pics/d.jpeg"), "d");
    write(QStringLiteral("pics/sub/e.jpg"), "e");
    const QString dir = path(QStringLiteral("pics"));
    // The order of the returned files is not part of what is checked, so both sides are sorted
    // before they are compared.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Two things are pinned by this list: matching ignores case, since a.jpg and B.JPG are found
    // by either spelling of the pattern, and subfolders are not searched, since sub/e.jpg is
    // absent.
    const QStringList jpg = sorted({ dir + QStringLiteral("/B.JPG"), dir + QStringLiteral("/a.jpg") });
    EXPECT_EQ(sorted(TFileTools::GetFiles(dir, { QStringLiteral("*.jpg") })), jpg);
    EXPECT_EQ(sorted(TFileTools::GetFiles(dir, { QStringLiteral("*.JPG") })), jpg);
    // The results of several patterns are joined: two files match *.jpg and one matches *.png,
    // which makes 3.
    EXPECT_EQ(TFileTools::GetFiles(dir, { QStringLiteral("*.jpg"), QStringLiteral("*.png") }).size(), 3);
    // Here ? stands for one character and * for any run, even an empty one, so a.jpg, B.JPG and
    // d.jpeg match while c.png does not.
    EXPECT_EQ(TFileTools::GetFiles(dir, { QStringLiteral("?.jp*g") }).size(), 3);
    EXPECT_TRUE(TFileTools::GetFiles(path(QStringLiteral("missing")), { QStringLiteral("*.jpg") }).isEmpty());
    // No patterns means no files. QDir itself treats an empty filter list as no restriction, so
    // this case must not simply be handed through to it.
    EXPECT_TRUE(TFileTools::GetFiles(dir, {}).isEmpty());
}

TEST(FileToolsGuard, GuardedPaths)
{
    struct Case {
        const char* path;
        // True means that the path passes the guard and may be emptied or copied; false means that
        // those functions refuse it.
        bool guarded;
    };
    // A path passes when it is absolute, has no ".." segment and is at least 10 characters long
    // once normalised. "/tmp/abc/./" has 11 characters as written but only 8 as "/tmp/abc", so it
    // is refused. "/tmp/kiosk/cache/../x" would still be 12 long after resolving, so there the
    // ".." segment alone decides, whereas "..cache" is an ordinary name.
    const Case cases[] = {
        { "/", false },
        { "/home", false },
        { "/home/user", true }, // exactly 10 characters
        { "/home/use", false },
        { "relative/path/that/is/long", false },
        { "", false },
        { "/tmp/kiosk/../..", false },
        { "/tmp/kiosk/cache/../x", false },
        { "/tmp////////", false }, // only "/tmp" once normalised
        { "/tmp/abc/./", false }, // "/tmp/abc" once normalised
        { "/tmp/kiosk/cache", true },
        { "/tmp/kiosk/..cache", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TFileTools::IsGuardedPath(QString::fromLatin1(c.path)), c.guarded);
    }
}

TEST_F(FileToolsTest, DeleteRefusesUnguardedPaths)
{
    // One path for each reason to refuse: too short, relative although long enough, and climbing
    // with "..". The last would resolve to the parent of the test's own folder. The message quotes
    // the path as it was passed in, not a normalised form.
    for (const QString& bad : { QStringLiteral("/"), QStringLiteral("relative/dir/name"), tmp.path() + QStringLiteral("/x/../..") }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(filesMessageOf([&] { TFileTools::DeleteDirFilesRec(bad); }),
            QStringLiteral("TFileTools.DeleteDirFilesRec: forbidden directory path: '") + bad + QStringLiteral("'"));
    }
    // A guarded folder that does not exist is left alone.
    EXPECT_NO_THROW(TFileTools::DeleteDirFilesRec(path(QStringLiteral("does/not/exist"))));
}

TEST_F(FileToolsTest, DeleteDirFilesRecEmptiesAndNeverFollowsLinks)
{
    // The victim folder lies outside the target and is reached only through the two links made
    // below. If deletion followed either of them, precious.txt would be lost.
    write(QStringLiteral("victim/precious.txt"), "keep me");
    write(QStringLiteral("target/a.txt"), "a");
    write(QStringLiteral("target/.hidden"), "h");
    write(QStringLiteral("target/sub/deeper/b.txt"), "b");
    // A read-only file several levels down must not stop the deletion.
    QFile::setPermissions(path(QStringLiteral("target/sub/deeper/b.txt")), QFileDevice::ReadOwner);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("victim")), path(QStringLiteral("target/link-to-dir"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("victim/precious.txt")), path(QStringLiteral("target/link-to-file"))));

    TFileTools::DeleteDirFilesRec(path(QStringLiteral("target")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("target"))).isDir());
    // The Hidden and System flags matter: without them a leftover dot file or a dangling link
    // would not be listed, and the folder would look empty when it is not.
    EXPECT_TRUE(QDir(path(QStringLiteral("target"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(read(QStringLiteral("victim/precious.txt")), QByteArray("keep me"));

    // This variant removes the folder itself as well as its contents. Repeating it on the missing
    // folder is an error, while DeleteDirFilesRec accepts a missing folder silently.
    TFileTools::DeleteDirRec(path(QStringLiteral("target")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("target"))));
    EXPECT_EQ(filesMessageOf([&] { TFileTools::DeleteDirRec(path(QStringLiteral("target"))); }),
        QStringLiteral("TFileTools.DeleteDirRec: can't delete directory '") + path(QStringLiteral("target")) + QStringLiteral("'"));

    // A link to a folder given as the folder itself goes as a link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("victim")), path(QStringLiteral("alias"))));
    TFileTools::DeleteDirRec(path(QStringLiteral("alias")));
    // isSymLink looks at the entry itself, whereas exists would follow the link and answer for its
    // target.
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("alias"))).isSymLink());
    EXPECT_EQ(read(QStringLiteral("victim/precious.txt")), QByteArray("keep me"));
}

TEST_F(FileToolsTest, CopyChecksComeInOrder)
{
    write(QStringLiteral("src/f.txt"), "f");
    const QString src = path(QStringLiteral("src"));
    const QString missing = path(QStringLiteral("missing"));
    // Existence is checked before the guard: a relative source that exists
    // with a missing destination reports the destination.
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirFilesRec(QStringLiteral("."), missing, true); }),
        QStringLiteral("TFileTools.CopyDirFilesRec: not found directory path dst: '") + missing + QStringLiteral("'"));
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirFilesRec(missing, src, true); }),
        QStringLiteral("TFileTools.CopyDirFilesRec: not found directory path src: '") + missing + QStringLiteral("'"));
    // Both folders exist now, so the guard is what answers. The relative "." fails it as the
    // source, and "/" fails it as the destination in the next check.
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirFilesRec(QStringLiteral("."), src, true); }),
        QStringLiteral("TFileTools.CopyDirFilesRec: forbidden directory path src: '.'"));
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirFilesRec(src, QStringLiteral("/"), true); }),
        QStringLiteral("TFileTools.CopyDirFilesRec: forbidden directory path dst: '/'"));
    // CopyDirRec reports these errors under its own name, so it has to run the checks itself
    // before handing any work to CopyDirFilesRec.
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirRec(src, missing, true); }),
        QStringLiteral("TFileTools.CopyDirRec: not found directory path dst: '") + missing + QStringLiteral("'"));
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirRec(missing, src, true); }),
        QStringLiteral("TFileTools.CopyDirRec: not found directory path src: '") + missing + QStringLiteral("'"));
    EXPECT_EQ(filesMessageOf([&] { TFileTools::CopyDirRec(src, QStringLiteral("/"), true); }),
        QStringLiteral("TFileTools.CopyDirRec: forbidden directory path dst: '/'"));
    // A copy into its own subfolder would never end.
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/inner")));
    EXPECT_THROW(TFileTools::CopyDirFilesRec(src, src + QStringLiteral("/inner"), true), Exception);
}

TEST_F(FileToolsTest, CopyTreesWithAndWithoutOverwrite)
{
    write(QStringLiteral("src/top.txt"), "top-new");
    write(QStringLiteral("src/.hidden"), "hidden");
    write(QStringLiteral("src/sub/deep/leaf.txt"), "leaf-new");
    write(QStringLiteral("outside/secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("src/sub/link"))));
    // The destination must exist before the call, because the copy functions refuse a missing one.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dst"))));

    // CopyDirRec creates a folder named after the source inside the destination, so the files land
    // in dst/src. CopyDirFilesRec copies only the contents, which is why the later calls name
    // dst/src themselves.
    TFileTools::CopyDirRec(path(QStringLiteral("src")), path(QStringLiteral("dst")), false);
    EXPECT_EQ(read(QStringLiteral("dst/src/top.txt")), QByteArray("top-new"));
    EXPECT_EQ(read(QStringLiteral("dst/src/.hidden")), QByteArray("hidden"));
    EXPECT_EQ(read(QStringLiteral("dst/src/sub/deep/leaf.txt")), QByteArray("leaf-new"));
    // The link is copied as a link, its target is not walked.
    const QFileInfo link(path(QStringLiteral("dst/src/sub/link")));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), path(QStringLiteral("outside")));

    // Overwrite replaces files at every depth.
    write(QStringLiteral("src/sub/deep/leaf.txt"), "leaf-newer");
    // The link copied by the first call is still in dst/src/sub, so overwriting has to cope with
    // an existing link as well as with existing files.
    TFileTools::CopyDirFilesRec(path(QStringLiteral("src")), path(QStringLiteral("dst/src")), true);
    EXPECT_EQ(read(QStringLiteral("dst/src/sub/deep/leaf.txt")), QByteArray("leaf-newer"));

    // Without overwrite the first existing file ends the copy with an error.
    write(QStringLiteral("src/sub/deep/leaf.txt"), "leaf-newest");
    // Each file in src already exists in dst/src, so the error may come from whichever is visited
    // first. What counts is that the leaf keeps its earlier text.
    EXPECT_THROW(TFileTools::CopyDirFilesRec(path(QStringLiteral("src")), path(QStringLiteral("dst/src")), false), Exception);
    EXPECT_EQ(read(QStringLiteral("dst/src/sub/deep/leaf.txt")), QByteArray("leaf-newer"));
}

TEST_F(FileToolsTest, StreamOpenForReadRetriesThenRaises)
{
    write(QStringLiteral("in.txt"), "content");
    auto f = TFileTools::StreamOpenForRead(path(QStringLiteral("in.txt")));
    EXPECT_EQ(f->readAll(), QByteArray("content"));
    // Only the final EFOpenError is checked, not how many attempts come before it.
    EXPECT_THROW(TFileTools::StreamOpenForRead(path(QStringLiteral("missing.txt"))), EFOpenError);
}

TEST_F(FileToolsTest, StreamOpenForWriteIsAtomic)
{
    write(QStringLiteral("cfg.xml"), "old configuration");
    {
        // The target keeps its old bytes while the stream is open, and only commit replaces them.
        // Letting the stream go out of scope discards what was written.
        auto f = TFileTools::StreamOpenForWrite(path(QStringLiteral("cfg.xml")));
        f->write("half written");
        // Dropped without commit: a failed save never truncates the file.
    }
    EXPECT_EQ(read(QStringLiteral("cfg.xml")), QByteArray("old configuration"));
    {
        auto f = TFileTools::StreamOpenForWrite(path(QStringLiteral("cfg.xml")));
        f->write("new configuration");
        // Errors can surface as late as commit, so its result has to be tested; a successful write
        // call alone proves nothing.
        ASSERT_TRUE(f->commit());
    }
    EXPECT_EQ(read(QStringLiteral("cfg.xml")), QByteArray("new configuration"));
    // Only cfg.xml may remain. Hidden files are counted too, so a temporary file left by the
    // dropped write or by the committed one would show up here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_THROW(TFileTools::StreamOpenForWrite(path(QStringLiteral("no/folder/x"))), EFCreateError);

    QByteArray mem("from memory");
    // The buffer is handed over unopened and the function commits by itself, so the caller neither
    // opens nor finishes anything.
    QBuffer buf(&mem);
    TFileTools::StreamSaveToFile(buf, path(QStringLiteral("cfg.xml")));
    EXPECT_EQ(read(QStringLiteral("cfg.xml")), mem);
}

TEST_F(FileToolsTest, StreamOpenForWriteOnReadOnlyFile)
{
    // The log goes into the test's own folder and has to be open before the write, since the
    // message about the cleared attribute is looked up in it.
    TLogFile::GlobalOpen(path(QStringLiteral("logs")), ll_debug, 0, QString(), true);
    write(QStringLiteral("ro.txt"), "old");
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("ro.txt")), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // This has to be asked before the write, which may change the permissions. It is false for the
    // superuser, who can write in spite of them.
    const bool effectivelyReadOnly = !QFileInfo(path(QStringLiteral("ro.txt"))).isWritable();
    TAppTools::WriteByteArrayToFile("new", path(QStringLiteral("ro.txt")));
    EXPECT_EQ(read(QStringLiteral("ro.txt")), QByteArray("new"));
    // The log is read while it is still open, so the line must have reached the disk without
    // waiting for GlobalClose.
    const QByteArray log = testsupport::readAll(QDir(path(QStringLiteral("logs"))).filePath(
        QStringLiteral("Qz-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
    TLogFile::GlobalClose();
    // The superuser may write anyway; for anyone else the attribute is
    // cleared once, and said so.
    EXPECT_EQ(log.contains(":File " + path(QStringLiteral("ro.txt")).toUtf8() + " : attribute readonly removed\r\n"),
        effectivelyReadOnly);
}

TEST_F(FileToolsTest, TextWriterAndReader)
{
    const QString f = path(QStringLiteral("notes.txt"));
    {
        auto w = TFileTools::StreamWriterCreate(f, false, QStringConverter::Utf8, 8);
        w->WriteLine(QStringLiteral("caf\u00e9"));
        w->Write(QStringLiteral("end"));
        w->Close();
    }
    // The file starts with the UTF-8 byte order mark, and WriteLine ends lines with CR LF on Linux
    // too. The literal is split after \xBF because c, a and f are hex digits and would otherwise
    // be read as part of that escape.
    EXPECT_EQ(testsupport::readAll(f), QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\nend"));
    {
        // Appending adds no second byte order mark. The empty WriteLine ends the line that "end"
        // had left open, so "more" starts a line of its own.
        auto w = TFileTools::StreamWriterCreate(f, true);
        w->WriteLine();
        w->Write(QStringLiteral("more"));
    } // appended text is kept without Close
    EXPECT_EQ(testsupport::readAll(f), QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\nend\r\nmore"));
    {
        auto w = TFileTools::StreamWriterCreate(f, false);
        w->Write(QStringLiteral("replacement that fails half way"));
    } // not closed: the previous file stays whole
    EXPECT_EQ(testsupport::readAll(f), QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\nend\r\nmore"));

    auto r = TFileTools::StreamReaderCreate(f);
    // The byte order mark is consumed by the reader and is not part of the first line, and the CR
    // LF is stripped from each line returned.
    EXPECT_EQ(r->ReadLine(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(r->ReadLine(), QStringLiteral("end"));
    // The last line has no line ending, yet it still counts as unread text until ReadToEnd takes
    // it.
    EXPECT_FALSE(r->EndOfStream());
    EXPECT_EQ(r->ReadToEnd(), QStringLiteral("more"));
    EXPECT_TRUE(r->EndOfStream());

    EXPECT_THROW(TFileTools::StreamWriterCreate(path(QStringLiteral("no/dir/x.txt")), false), EFCreateError);
    EXPECT_THROW(TFileTools::StreamReaderCreate(path(QStringLiteral("missing.txt"))), EFOpenError);
}

// A file written whole from memory or by the text writer onto a disk that
// fills up (a real small one, mounted in a child process of its own): the
// error names the file and the full disk, and the file that was there
// stays. A small file waits in the buffer until the file is completed and
// meets the full disk only there.
TEST(FileToolsFullDisk, AFileWrittenOntoAFullDiskSaysSoAndKeepsThePreviousOne)
{
    struct Case {
        const char* name;
        bool textWriter;
        int size;
        // The sizes are chosen so that the new content cannot fit beside the old file. With pages
        // of 4096 bytes, the 8192-byte disk has 4096 left, too little for 6000; the large case
        // needs 102400 bytes on a disk of 65536.
        qint64 disk; // one page of it holds the file that was there
    } cases[] = {
        { "from memory, small", false, 6000, 8 * 1024 },
        { "from memory, large", false, 100 * 1024, 64 * 1024 },
        { "text writer, small", true, 6000, 8 * 1024 },
        { "text writer, large", true, 100 * 1024, 64 * 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("order.xml"));
        // The work runs in the child process, so its outcome travels back as a string. A failed
        // assertion or a changed variable in there would not reach this process.
        const auto answer = testsupport::OnTinyDisk(dir.path(), c.disk, [&]() -> std::string {
            if (!testsupport::writeAll(target, "the order that was there"))
                return "the old file could not be written";
            // This text survives if no exception is raised, so a write that seems to succeed on
            // the full disk is reported as such.
            QString said = QStringLiteral("written");
            try {
                if (c.textWriter) {
                    auto w = TFileTools::StreamWriterCreate(target, false);
                    w->Write(QString(c.size, u'x'));
                    // Close belongs inside the try block, because small content reaches the disk
                    // only at this point and the error is raised here.
                    w->Close();
                } else {
                    TAppTools::WriteByteArrayToFile(QByteArray(c.size, 'x'), target);
                }
            } catch (const Exception& e) {
                said = e.Message();
            }
            return testsupport::FullDiskAccount(said, target, "the order that was there");
        });
        // Without an answer the disk could not be mounted. GTEST_SKIP returns from the whole test,
        // so the remaining cases are not tried either.
        if (!answer)
            GTEST_SKIP() << "this machine lets no test mount a small disk of its own";
        testsupport::ExpectFullDiskRefused(*answer, target, "order.xml");
    }
}
