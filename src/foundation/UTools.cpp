/*
 * Provides the program's helpers for files, resources, version strings, device facts, picture
 * sizes and float remainders. Whole-file writes go to a temporary file that replaces its target
 * only at a successful commit, and failed opens are retried after a short pause. Recursive deletes
 * and copies pass a path guard first and handle symbolic links as links, without entering them. A
 * text writer owns its file and must be closed for a newly created file to appear. File and
 * resource failures raise exceptions, except in GetFiles; the memory and device queries log theirs
 * and answer a fallback.
 */
#include "UTools.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UFileWrite.h"
#include "UFormat.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDevice>
#include <QLocale>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unistd.h>

#ifndef KIOSK_APP_VERSION
// The fallback keeps the four-part form that the version methods split on dots, so a build without
// the macro still parses.
#define KIOSK_APP_VERSION "0.0.0.0"
#endif

// The version record of the program: a what(1)-style marker that
// GetAppVersionStr(file) finds in any program file that links this library.
extern "C" __attribute__((used)) const char kiosk_version_record[] = "@(#)KIOSKVERSION " KIOSK_APP_VERSION;

// Stands at file scope because Q_INIT_RESOURCE cannot be used inside a namespace.
// LoadStreamFromRes calls it before each look-up, and the once flag makes the repeated calls
// cheap.
static void initFoundationResources()
{
    // The resources of a static library are registered explicitly: nothing
    // else would pull their object file into the program.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(foundation); });
}

namespace {

// These two names are the last two levels of each folder made by appFolder. Changing either one
// makes the program look for its data in a different place.
const QString kMaker = QStringLiteral("XJQ");
const QString kProduct = QStringLiteral("Brindlewick");
const QString kResPrefix = QStringLiteral(":/rcdata/");
constexpr int kRetryDelayMs = 100;

// Creates and answers base/kMaker/kProduct. An empty base, which Qt answers when it knows no such
// location, is refused because the joined path would otherwise start at the file system root.
QString appFolder(const QString& base)
{
    if (base.isEmpty())
        throw Exception(QStringLiteral("TFileTools.MakeDirRec failure on path \"\""));
    return TFileTools::MakeDirRec(QDir::cleanPath(base + QLatin1Char('/') + kMaker + QLatin1Char('/') + kProduct));
}

// Asks the kernel for the running program through its /proc link, which works without an
// application object. Qt's own answer is used only when the link cannot be read.
QString exePath()
{
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!link.isEmpty())
        return link;
    return QCoreApplication::applicationFilePath();
}

// Runs `open` up to `attempts` times, 100 ms apart; the last failure passes on.
template<class F>
auto withRetries(int attempts, F&& open) -> decltype(open())
{
    // With attempts = 3 a failing open runs three times with two pauses, 200 ms in all. Only
    // Exception and its descendants are retried; anything else leaves at the first throw. The body
    // runs once even when attempts is zero or less.
    for (int counter = attempts;;) {
        try {
            return open();
        } catch (const Exception&) {
            if (--counter <= 0)
                throw;
            QThread::msleep(kRetryDelayMs);
        }
    }
}

// The caller's message ends with an opening quote that is closed here. The cleaned path has no
// trailing slash, and the callers depend on that: the "destination inside source" test appends its
// own slash, and QFileInfo("/data/kiosk/").fileName() would be empty where "/data/kiosk" gives
// "kiosk".
QString checkedGuardedPath(const QString& fpath, const QString& what)
{
    if (!TFileTools::IsGuardedPath(fpath))
        throw Exception(what + fpath + QLatin1Char('\''));
    return QDir::cleanPath(fpath);
}

// QFileInfo::isDir follows links, so the second test is what keeps a link to a folder from being
// taken for a folder and emptied.
bool isRealDir(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isDir() && !fi.isSymLink();
}

// Adds the owner's write bit to the present permissions. The result is not checked: where the
// change fails, the caller's following removal reports the error.
void makeOwnerWritable(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
}

// Copies one file (or a symbolic link as a link) into dstDir.
void copyEntry(const QFileInfo& src, const QString& dstDir, bool bOverwrite)
{
    const QString target = QDir(dstDir).filePath(src.fileName());
    const QFileInfo dst(target);
    // exists() follows links and answers false for a link whose target is gone. The isSymLink test
    // catches that case, so that a dangling link also counts as an occupied name.
    if (dst.exists() || dst.isSymLink()) {
        if (!bOverwrite)
            throw Exception(QStringLiteral("Cannot copy \"%1\" to \"%2\": the file exists").arg(src.filePath(), target));
        // Overwriting replaces files and links only. A real folder of the same name is never
        // deleted to make room for a file.
        if (dst.isDir() && !dst.isSymLink())
            throw Exception(QStringLiteral("Cannot copy \"%1\" to \"%2\": a folder has that name").arg(src.filePath(), target));
        makeOwnerWritable(target);
        // QFile::copy and QFile::link both refuse an existing target, so the old entry has to go
        // first. If the copy then fails, the old entry is already gone.
        QFile old(target);
        if (!old.remove())
            throw Exception(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(src.filePath(), target, old.errorString()));
    }
    // Tested before the file copy, which would follow the link and duplicate its target's content.
    // symLinkTarget answers an absolute path, so a relative link arrives as an absolute one.
    if (src.isSymLink()) {
        if (!QFile::link(src.symLinkTarget(), target))
            throw Exception(QStringLiteral("Cannot copy link \"%1\" to \"%2\"").arg(src.filePath(), target));
        return;
    }
    QFile in(src.filePath());
    if (!in.copy(target))
        throw Exception(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(src.filePath(), target, in.errorString()));
}

// Counts the space and the control characters below it as blank. Unlike QString::trimmed, it
// leaves Unicode blanks such as the no-break space in place.
bool isTrimmable(QChar c)
{
    return c.unicode() <= 0x20;
}

// Moves both ends inwards over blank characters. For a text of blanks only, b reaches e in the
// first loop, the second loop does not run and the result is empty.
QString delphiTrim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimmable(s.at(b)))
        ++b;
    while (e > b && isTrimmable(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// The list also holds '-', '.', '=' and '_', which keptAsIs accepts. Both cleaning methods ask
// keptAsIs first, so these four are never replaced. CleanFileNameAnsi takes the list's length for
// its table, so added characters are covered there without another change.
const QString& forbiddenChars()
{
    static const QString s = QString::fromUtf8("°&~#\\\"'{([|`\\/)]=}+<>?,.;:§!%¨^*µ£$¤²-_€");
    return s;
}

// Only ASCII letters and digits pass, besides the space and four signs. An accented letter fails
// this test and is left to the caller's own rule: CleanFileName keeps it, CleanFileNameAnsi maps
// it to a plain letter.
bool keptAsIs(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' || u == '-' || u == '.'
        || u == '=' || u == '_';
}

// Accepts " 7" and "-7"; "7a", "7 " and an empty part raise EConvertError. The result is held to
// the 32-bit range although it is returned in 64 bits, so the difference of two results cannot
// overflow in VersionCompare.
qint64 strToInt(const QString& part)
{
    // Leading blanks and a sign are accepted, as the runtime's integer
    // conversion does; anything else makes the part invalid.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+$"));
    // Stays false when the pattern does not match, and toLongLong also clears it for digits beyond
    // 64 bits. One test below therefore covers bad syntax and overflow.
    bool ok = false;
    qint64 v = 0;
    if (re.match(part).hasMatch())
        v = part.trimmed().toLongLong(&ok);
    if (!ok || v < INT_MIN || v > INT_MAX)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    return v;
}

} // namespace

// ---------------------------------------------------------------------------
// TStreamWriter / TStreamReader

TStreamWriter::TStreamWriter(std::unique_ptr<QFileDevice> file, bool atomic, QStringConverter::Encoding encoding, int bufferSize)
    : fFile(std::move(file))
    , fAtomic(atomic)
    , fEncoder(encoding, QStringConverter::Flag::Stateless)
    , fBufferSize(bufferSize > 0 ? bufferSize : 4096)
{
    // A file that starts here gets the encoding's byte-order mark.
    if (fFile->size() == 0) {
        // The mark goes into the buffer, not straight to the file, so it is written together with
        // the first text. The bytes are written out here because the encoder is created without
        // the flag that makes it emit a mark. Appending to a file that already has content skips
        // this, which keeps a mark out of the middle of the text.
        switch (encoding) {
        case QStringConverter::Utf8:
            fBuffer = QByteArrayLiteral("\xEF\xBB\xBF");
            break;
        case QStringConverter::Utf16:
        case QStringConverter::Utf16LE:
            fBuffer = QByteArrayLiteral("\xFF\xFE");
            break;
        case QStringConverter::Utf16BE:
            fBuffer = QByteArrayLiteral("\xFE\xFF");
            break;
        case QStringConverter::Utf32:
        case QStringConverter::Utf32LE:
            // The explicit length is needed: the literal contains zero bytes, and the constructor
            // without a length would stop at the first one.
            fBuffer = QByteArray("\xFF\xFE\x00\x00", 4);
            break;
        case QStringConverter::Utf32BE:
            fBuffer = QByteArray("\x00\x00\xFE\xFF", 4);
            break;
        default:
            break;
        }
    }
}

// A destructor must not throw, so a failing last flush is swallowed here. Callers who need to know
// whether the text reached the file have to call Close.
TStreamWriter::~TStreamWriter()
{
    if (fClosed)
        return;
    if (!fAtomic) {
        // What was written to an appended file is kept.
        try {
            flushBuffer();
        } catch (...) {
        }
    }
    // An atomic writer that was not closed discards its temporary file.
}

void TStreamWriter::Write(const QString& text)
{
    if (fClosed)
        throw EStreamError(QStringLiteral("Cannot write to a closed writer on \"%1\"").arg(fFile->fileName()));
    // The encoder is stateless, so each call is encoded on its own and a surrogate pair must not
    // be split between two calls. The size test follows the append, so the buffer can pass
    // fBufferSize by the length of one text before it is written.
    fBuffer += QByteArray(fEncoder.encode(text));
    if (fBuffer.size() >= fBufferSize)
        flushBuffer();
}

// Lines end in CR LF whatever the platform.
void TStreamWriter::WriteLine(const QString& text)
{
    Write(text + QStringLiteral("\r\n"));
}

void TStreamWriter::flushBuffer()
{
    if (fBuffer.isEmpty())
        return;
    if (!TFileWrite::WriteAll(*fFile, fBuffer))
        throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fFile->fileName(), fFile->errorString()));
    // Reached only after the whole buffer was written; a failure throws before this and leaves the
    // bytes in the buffer.
    fBuffer.clear();
}

// Sends the rest of the buffer, then commits an atomic file or flushes and closes an appended one.
// A second call does nothing.
void TStreamWriter::Close()
{
    if (fClosed)
        return;
    // Set before the work, so that after a failure neither a second Close nor the destructor tries
    // again. When the flush throws, the commit below is never reached and an atomic file's target
    // keeps its former content.
    fClosed = true;
    flushBuffer();
    if (fAtomic) {
        QString cause;
        // The cast holds because StreamWriterCreate passes atomic = true only together with a
        // QSaveFile. Any new way of creating a writer has to keep that pairing.
        if (!TFileWrite::Commit(*static_cast<QSaveFile*>(fFile.get()), cause))
            throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fFile->fileName(), cause));
    } else {
        if (!fFile->flush())
            throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fFile->fileName(), fFile->errorString()));
        fFile->close();
    }
}

// The text stream holds a plain pointer to the file that this object owns, so the file has to
// outlive the stream.
TStreamReader::TStreamReader(std::unique_ptr<QFile> file, QStringConverter::Encoding encoding, bool detectBOM)
    : fFile(std::move(file))
    , fStream(std::make_unique<QTextStream>(fFile.get()))
{
    fStream->setEncoding(encoding);
    // With detection on, a byte-order mark in the file overrides the encoding set above, which
    // then serves only files without a mark.
    fStream->setAutoDetectUnicode(detectBOM);
}

TStreamReader::~TStreamReader() = default;

bool TStreamReader::EndOfStream() const
{
    return fStream->atEnd();
}

// Answers the line without its end-of-line characters, and a null string once the end is reached.
// Loops should test EndOfStream, since an empty line looks much the same.
QString TStreamReader::ReadLine()
{
    return fStream->readLine();
}

QString TStreamReader::ReadToEnd()
{
    return fStream->readAll();
}

// ---------------------------------------------------------------------------
// TFileTools

QString TFileTools::AppCachePathLow()
{
    return appFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString TFileTools::AppTempPathLow()
{
    // The temporary folder in its canonical form (links resolved).
    const QString temp = QDir::tempPath();
    // canonicalFilePath answers an empty string for a path that does not exist. The plain path is
    // then used, and appFolder creates what is missing.
    const QString canonical = QFileInfo(temp).canonicalFilePath();
    return appFolder(canonical.isEmpty() ? temp : canonical);
}

QString TFileTools::AppUserDataPathLow()
{
    return appFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// The public folder is the same as the user data folder here, so a file name used in one is taken
// in the other.
QString TFileTools::AppPublicPath()
{
    return AppUserDataPathLow();
}

QString TFileTools::AppExePath()
{
    return QFileInfo(exePath()).absolutePath();
}

QString TFileTools::AppExeName()
{
    return QFileInfo(exePath()).fileName();
}

QString TFileTools::GetSystemPath()
{
    // If the folder test throws, call_once leaves the flag unset, so the next call tests again.
    // Once it has succeeded, the cached text is only read.
    static std::once_flag once;
    static QString cached;
    std::call_once(once, [] {
        const QString p = QStringLiteral("/usr");
        if (!QFileInfo(p).isDir())
            throw Exception(QStringLiteral("TFileTools.GetSystemPath: internal error"));
        cached = p;
    });
    return cached;
}

// Only reports the location. Unlike the application's own folders, it is not created, so the
// caller must expect that it does not exist.
QString TFileTools::GetDownloadsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString TFileTools::GetDesktopPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// mkpath also succeeds when the folder is already there, so repeated calls are harmless. The path
// comes back unchanged to let callers create and use it in one expression.
QString TFileTools::MakeDirRec(const QString& fpath)
{
    if (fpath.isEmpty() || !QDir().mkpath(fpath))
        throw Exception(QStringLiteral("TFileTools.MakeDirRec failure on path \"%1\"").arg(fpath));
    return fpath;
}

// Lists one folder without its subfolders, as absolute paths in no set order. QDir matches the
// masks without regard to case. A missing folder, an empty mask list and a failure all give an
// empty list, so the caller cannot tell them apart.
QStringList TFileTools::GetFiles(const QString& Path, const QStringList& MaskArray)
{
    QStringList result;
    try {
        if (Path.isEmpty() || MaskArray.isEmpty())
            return result;
        QDir dir(Path);
        if (!dir.exists())
            return result;
        dir.setNameFilters(MaskArray);
        dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
        dir.setSorting(QDir::Unsorted);
        const QFileInfoList entries = dir.entryInfoList();
        for (const QFileInfo& fi : entries)
            result << fi.absoluteFilePath();
    } catch (...) {
        result.clear();
    }
    return result;
}

// Opens the file instead of asking QFileInfo, which would answer 0 for a missing file. Here a
// missing or unreadable file raises EFOpenError, and 0 means an empty file.
qint64 TFileTools::FileSize(const QString& Filename)
{
    QFile f(Filename);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, f.errorString()));
    return f.size();
}

void TFileTools::DeleteFileRequired(const QString& fpath)
{
    // Changing permissions follows a link and would alter the file it points to, so links are left
    // out. The removal itself acts on the link. A file that does not exist raises, as the name
    // says.
    const QFileInfo fi(fpath);
    if (!fi.isSymLink())
        makeOwnerWritable(fpath);
    if (!QFile::remove(fpath))
        throw Exception(QStringLiteral("TFileTools.DeleteFile: can't delete file '%1'").arg(fpath));
}

// Accepts an absolute path without ".." whose cleaned form has at least 10 characters. "/usr/lib"
// has 8 and is refused, "/data/kiosk" has 11 and passes. The length is taken after cleaning, so
// "/data//////" counts as "/data", 5 characters, and is refused.
bool TFileTools::IsGuardedPath(const QString& fpath)
{
    if (!fpath.startsWith(QLatin1Char('/')))
        return false;
    // ".." is refused before normalising: "/data/kiosk/../.." must never
    // turn into a short, dangerous path that still looks long enough.
    const QStringList parts = fpath.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return false;
    return QDir::cleanPath(fpath).size() >= 10;
}

// Empties the folder but keeps it. The guard raises before anything is touched, while a path that
// is missing or is a link returns quietly. The first entry that cannot be deleted raises and stops
// the work, and what was deleted before it stays deleted.
void TFileTools::DeleteDirFilesRec(const QString& fpath)
{
    const QString path = checkedGuardedPath(fpath, QStringLiteral("TFileTools.DeleteDirFilesRec: forbidden directory path: '"));
    if (!isRealDir(path))
        return;
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        // A link is removed as a link: its target is never entered.
        if (fi.isDir() && !fi.isSymLink())
            DeleteDirRec(fi.filePath());
        else
            DeleteFileRequired(fi.filePath());
    }
}

// Empties the folder through DeleteDirFilesRec, which calls back here for each subfolder, then
// removes the folder itself. The order matters because rmdir accepts only an empty folder. The
// guard is applied in that first call, before the path is used here.
void TFileTools::DeleteDirRec(const QString& fpath)
{
    DeleteDirFilesRec(fpath);
    const QString path = QDir::cleanPath(fpath);
    if (!isRealDir(path)) {
        // A link to a folder goes as a link; its target is left alone.
        if (QFileInfo(path).isSymLink() && QFile::remove(path))
            return;
        throw Exception(QStringLiteral("TFileTools.DeleteDirRec: can't delete directory '%1'").arg(fpath));
    }
    makeOwnerWritable(path);
    if (!QDir().rmdir(path))
        throw Exception(QStringLiteral("TFileTools.DeleteDirRec: can't delete directory '%1'").arg(fpath));
}

// Copies the content of one folder into another that must already exist. The inside-source test
// compares with a slash added, so "/data/kiosk2" does not count as lying in "/data/kiosk".
// Existing subfolders are merged whatever bOverwrite says; without it, the first clashing file
// raises, and the entries copied before it remain.
void TFileTools::CopyDirFilesRec(const QString& fpathSrc, const QString& fpathDst, bool bOverwrite)
{
    if (!QFileInfo(fpathSrc).isDir())
        throw Exception(QStringLiteral("TFileTools.CopyDirFilesRec: not found directory path src: '%1'").arg(fpathSrc));
    if (!QFileInfo(fpathDst).isDir())
        throw Exception(QStringLiteral("TFileTools.CopyDirFilesRec: not found directory path dst: '%1'").arg(fpathDst));
    const QString src = checkedGuardedPath(fpathSrc, QStringLiteral("TFileTools.CopyDirFilesRec: forbidden directory path src: '"));
    const QString dst = checkedGuardedPath(fpathDst, QStringLiteral("TFileTools.CopyDirFilesRec: forbidden directory path dst: '"));
    // Copying a folder into itself would never end.
    if (dst == src || dst.startsWith(src + QLatin1Char('/')))
        throw Exception(QStringLiteral("TFileTools.CopyDirFilesRec: destination inside source: '%1'").arg(fpathDst));
    const QFileInfoList entries
        = QDir(src).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        if (fi.isDir() && !fi.isSymLink())
            CopyDirRec(fi.filePath(), dst, bOverwrite);
        else
            copyEntry(fi, dst, bOverwrite);
    }
}

// Copies the folder itself, not just its content: "/data/source" into "/data/target" gives
// "/data/target/source". It recurses through CopyDirFilesRec, so each level repeats the existence
// and guard checks.
void TFileTools::CopyDirRec(const QString& fpathSrc, const QString& fpathDstParent, bool bOverwrite)
{
    if (!QFileInfo(fpathSrc).isDir())
        throw Exception(QStringLiteral("TFileTools.CopyDirRec: not found directory path src: '%1'").arg(fpathSrc));
    if (!QFileInfo(fpathDstParent).isDir())
        throw Exception(QStringLiteral("TFileTools.CopyDirRec: not found directory path dst: '%1'").arg(fpathDstParent));
    const QString src = checkedGuardedPath(fpathSrc, QStringLiteral("TFileTools.CopyDirRec: forbidden directory path src: '"));
    const QString dst
        = checkedGuardedPath(fpathDstParent, QStringLiteral("TFileTools.CopyDirRec: forbidden directory path dst: '"));
    // The name comes from the cleaned source path, because a trailing slash would make fileName()
    // empty and drop the content straight into the parent.
    const QString target = MakeDirRec(QDir(dst).filePath(QFileInfo(src).fileName()));
    CopyDirFilesRec(src, target, bOverwrite);
}

std::unique_ptr<QFile> TFileTools::StreamOpenForRead(const QString& Filename)
{
    // Each try opens a new QFile, up to three times. The caller receives sole ownership of a file
    // positioned at its start.
    return withRetries(3, [&] {
        auto f = std::make_unique<QFile>(Filename);
        if (!f->open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, f->errorString()));
        return f;
    });
}

// Opens a QSaveFile, which leaves the target alone until it is committed; a caller that drops the
// result without a commit changes nothing. It has its own loop instead of withRetries because
// clearing a read-only flag earns an extra try.
std::unique_ptr<QSaveFile> TFileTools::StreamOpenForWrite(const QString& Filename)
{
    bool readOnlyCleared = false;
    for (int counter = 3;;) {
        auto f = std::make_unique<QSaveFile>(Filename);
        // Unbuffered: the callers write in large pieces, and a full disk is
        // met by the write that reaches it, with its cause.
        if (TFileWrite::Open(*f))
            return f;
        const QString error = f->errorString();
        // Done at most once, after the first failure. The continue skips both the countdown and
        // the pause, so a read-only file can see four opens in all: the failed one and then the
        // usual three.
        if (counter == 3 && !readOnlyCleared) {
            const QFileInfo fi(Filename);
            if (fi.exists() && fi.isFile() && !fi.isWritable()
                && QFile::setPermissions(Filename, QFile::permissions(Filename) | QFileDevice::WriteOwner)) {
                readOnlyCleared = true;
                LogDebugFmt(QStringLiteral("File %s : attribute readonly removed"), { Filename });
                continue;
            }
        }
        if (--counter <= 0)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, error));
        QThread::msleep(kRetryDelayMs);
    }
}

// Writes the whole content of the buffer, whatever its current position.
void TFileTools::StreamSaveToFile(const QBuffer& stmSrce, const QString& Filename)
{
    TAppTools::WriteByteArrayToFile(stmSrce.data(), Filename);
}

std::unique_ptr<TStreamWriter> TFileTools::StreamWriterCreate(const QString& Filename, bool Append,
    QStringConverter::Encoding Encoding, int BufferSize)
{
    return withRetries(2, [&]() -> std::unique_ptr<TStreamWriter> {
        // Only an existing file is appended to in place. Append on a missing file falls through to
        // the atomic branch, so that file appears only when the writer is closed.
        if (Append && QFileInfo::exists(Filename)) {
            auto f = std::make_unique<QFile>(Filename);
            if (!f->open(QIODevice::WriteOnly | QIODevice::Append))
                throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, f->errorString()));
            return std::unique_ptr<TStreamWriter>(new TStreamWriter(std::move(f), false, Encoding, BufferSize));
        }
        auto f = std::make_unique<QSaveFile>(Filename);
        // The writer keeps its own buffer; its writes reach the disk as
        // they are made, where a full disk is seen with its cause.
        if (!TFileWrite::Open(*f))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, f->errorString()));
        return std::unique_ptr<TStreamWriter>(new TStreamWriter(std::move(f), true, Encoding, BufferSize));
    });
}

std::unique_ptr<TStreamReader> TFileTools::StreamReaderCreate(const QString& Filename, QStringConverter::Encoding Encoding,
    bool DetectBOM, int BufferSize)
{
    Q_UNUSED(BufferSize);
    auto f = StreamOpenForRead(Filename);
    return std::unique_ptr<TStreamReader>(new TStreamReader(std::move(f), Encoding, DetectBOM));
}

// ---------------------------------------------------------------------------
// TAppTools

QString TAppTools::GetAppNameStr()
{
    return kProduct;
}

// Captions read a single '&' as the mark of a shortcut key and show "&&" as one '&', so "A & B"
// becomes "A && B".
QString TAppTools::GetAppNameStrForUI()
{
    QString s = GetAppNameStr();
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return s;
}

QString TAppTools::GetAppVersionStr(const QString& filepath)
{
    // The search pattern is assembled at run time so that only the record
    // itself holds the complete marker.
    const QByteArray marker = QByteArray("@(#)") + QByteArray("KIOSKVERSION ");
    QFile f(filepath);
    if (!f.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot read version information of \"%1\". %2").arg(filepath, f.errorString()));
    constexpr qint64 kChunk = 1 << 20;
    // The marker has 17 bytes and up to 64 bytes of version text follow it, so 81 bytes have to be
    // in the window before a record is parsed.
    const qint64 overlap = marker.size() + 64;
    QByteArray window;
    for (;;) {
        const QByteArray chunk = f.read(kChunk);
        if (chunk.isEmpty())
            break;
        window += chunk;
        const qsizetype at = window.indexOf(marker);
        // A marker found too near the end of the window is not parsed yet. The window is kept
        // whole, since the trim below applies only without a match, and the next piece is added to
        // it.
        if (at >= 0 && window.size() - at >= overlap) {
            const QByteArray rest = window.mid(at + marker.size(), 64);
            const QByteArray text = rest.left(rest.indexOf('\0') >= 0 ? rest.indexOf('\0') : rest.size());
            const QList<QByteArray> parts = text.split('.');
            bool ok = parts.size() == 4;
            QList<int> nums;
            for (const QByteArray& p : parts) {
                bool pOk = false;
                nums << p.toInt(&pOk);
                ok = ok && pOk;
            }
            if (ok)
                return QStringLiteral("%1.%2.%3.%4").arg(nums[0]).arg(nums[1]).arg(nums[2]).arg(nums[3]);
            break;
        }
        // Keeps the last 81 bytes, so a marker cut by the border between two pieces is complete
        // after the next read, while memory stays bounded for large files.
        if (at < 0 && window.size() > overlap)
            window = window.right(overlap);
    }
    if (f.error() == QFileDevice::NoError) {
        // A record cut by the end of the file is no version either.
    }
    throw EOSError(QStringLiteral("The specified file has no version information: \"%1\"").arg(filepath));
}

QString TAppTools::GetAppVersionStr()
{
    return QString::fromLatin1(KIOSK_APP_VERSION);
}

QString TAppTools::GetAppWebSvcVersionStr()
{
    const QStringList parts = GetAppVersionStr().split(QLatin1Char('.'));
    if (parts.size() != 4)
        throw EOSError(QStringLiteral("The running program has no valid version information"));
    // Major, minor and build: the release number is not sent.
    return GetAppWebSvcVersionStr(parts[0].toInt(), parts[1].toInt(), parts[3].toInt());
}

// Builds 'd', three two-digit numbers and a suffix: 1, 2 and 4 give "d010204w64". A number above
// 99 makes the front longer than 7 characters; it is then logged and cut, so the result keeps its
// fixed length of 10.
QString TAppTools::GetAppWebSvcVersionStr(int major, int minor, int build)
{
    QString s = QStringLiteral("d") + Format(QStringLiteral("%02d%02d%02d"), { major, minor, build });
    if (s.size() > 7) {
        LogErrorFmt(QStringLiteral("App version for websvc too long: %s"), { s });
        s.truncate(7);
    }
    return s + QStringLiteral("w64");
}

// Compares part by part as numbers, so "1.10" is above "1.9". When the common parts are equal, the
// longer version is the greater: "1.2" against "1.2.0" gives -1. Parts after the first difference
// are not read, so an invalid one there raises nothing.
int TAppTools::VersionCompare(const QString& sver1, const QString& sver2)
{
    const QStringList v1 = sver1.split(QLatin1Char('.'));
    const QStringList v2 = sver2.split(QLatin1Char('.'));
    const qsizetype n = std::max(v1.size(), v2.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= v1.size())
            return -1;
        if (i >= v2.size())
            return 1;
        const qint64 a = strToInt(v1[i]);
        const qint64 b = strToInt(v2[i]);
        if (a != b) {
            // The difference of two 32-bit values may not fit: keep its sign.
            const qint64 d = a - b;
            // The result is the difference itself, not just -1 or 1, so callers should test only
            // its sign. INT_MAX against INT_MIN differs by 4294967295, which is clamped to
            // INT_MAX.
            return int(std::clamp<qint64>(d, INT_MIN, INT_MAX));
        }
    }
    return 0;
}

QString TAppTools::CrypterMotDePasseAppelService(const QString& pwd)
{
    // An empty password stays empty instead of becoming the bare prefix and suffix, so the
    // receiver can still tell that none was given.
    if (pwd.isEmpty())
        return QString();
    return QStringLiteral("Q7#") + pwd + QStringLiteral("!K4");
}

// Replaces control and forbidden characters by 'X', or removes them when bRemoveCh is set: "a/b?"
// becomes "aXbX" or "ab". Accented letters stay as they are.
QString TAppTools::CleanFileName(const QString& chaine, bool bRemoveCh)
{
    // '^' can serve as the removal mark because it is itself a forbidden character: one already in
    // the text is due to be removed too, so none is lost by mistake.
    const QChar replacement = bRemoveCh ? QLatin1Char('^') : QLatin1Char('X');
    QString s = chaine;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (keptAsIs(c))
            continue;
        if (c.unicode() < 32 || forbiddenChars().contains(c))
            s[i] = replacement;
    }
    s = delphiTrim(s);
    if (bRemoveCh)
        s.remove(QLatin1Char('^'));
    if (s.isEmpty())
        throw Exception(QStringLiteral("TAppTools.CleanFileName: called on an empty string"));
    // The second trim is needed after a removal, which can bare a blank: "? a" becomes "^ a", then
    // " a", and only now "a".
    return delphiTrim(s);
}

QString TAppTools::CleanFileNameAnsi(const QString& chaine)
{
    // The two tables are read in parallel: the character at a position in source becomes the one
    // at the same position in target. The 53 accented letters have 53 plain ones, and '@' with the
    // forbidden characters has the run of 'X'. An entry added to one table needs its partner at
    // the same place in the other.
    static const QString source = QString::fromUtf8("ÀÁÂÃÄÅàáâãäåÒÓÔÕÖØòóôõöøÈÉÊËèéêëÌÍÎÏìíîïÙÚÛÜùúûüÿÑñÇç@") + forbiddenChars();
    static const QString target
        = QStringLiteral("AAAAAAaaaaaaOOOOOOooooooEEEEeeeeIIIIiiiiUUUUuuuuyNnCc") + QString(1 + forbiddenChars().size(), QLatin1Char('X'));
    QString s = chaine;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (keptAsIs(c))
            continue;
        // Whatever is in neither keptAsIs nor the table also becomes 'X', so the result is plain
        // ASCII. "Été @" gives "Ete X".
        const qsizetype at = c.unicode() < 32 ? -1 : source.indexOf(c);
        s[i] = at >= 0 ? target.at(at) : QLatin1Char('X');
    }
    return delphiTrim(s);
}

// Hashes the UTF-8 bytes and answers 32 hexadecimal digits in upper case. A comparison with a
// lower-case digest has to ignore case.
QString TAppTools::GetMd5FromStr(const QString& str)
{
    return QString::fromLatin1(QCryptographicHash::hash(str.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

std::unique_ptr<QIODevice> TAppTools::LoadStreamFromRes(const QString& ResName)
{
    initFoundationResources();
    // A slash would let a name reach outside the flat resource folder, so it is answered like a
    // name that does not exist.
    if (ResName.isEmpty() || ResName.contains(QLatin1Char('/')))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(ResName));
    auto f = std::make_unique<QFile>(kResPrefix + ResName);
    if (!f->open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(ResName));
    return f;
}

// Rewinds first, so the whole stream is returned whatever was read before, and its position is
// left at the end. A null stream gives an empty array; a device that cannot seek raises. The
// stream still belongs to the caller.
QByteArray TAppTools::StreamToByteArray(QIODevice* Stream)
{
    if (!Stream)
        return QByteArray();
    if (!Stream->seek(0))
        throw EStreamError(QStringLiteral("TAppTools.StreamToByteArray: stream cannot be read from its start"));
    return Stream->readAll();
}

QByteArray TAppTools::LoadByteArrayFromRes(const QString& ResName)
{
    const auto s = LoadStreamFromRes(ResName);
    return StreamToByteArray(s.get());
}

QByteArray TAppTools::LoadByteArrayFromFile(const QString& FileName)
{
    const auto f = TFileTools::StreamOpenForRead(FileName);
    QByteArray data = f->readAll();
    // readAll has no way to report a failure and would hand back a shortened array, so the file's
    // error state is checked before the data is trusted.
    if (f->error() != QFileDevice::NoError)
        throw EStreamError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, f->errorString()));
    return data;
}

void TAppTools::WriteByteArrayToFile(const QByteArray& data, const QString& fname)
{
    const auto f = TFileTools::StreamOpenForWrite(fname);
    // The target is replaced only at the commit, when every byte reached
    // the disk; a failure says why (a full disk says so).
    QString cause;
    // The commit is tried only after a complete write. On either failure the QSaveFile is
    // destroyed uncommitted, which drops the temporary file and leaves the old target as it was.
    if (!TFileWrite::WriteAll(*f, data))
        cause = f->errorString();
    else if (TFileWrite::Commit(*f, cause))
        return;
    throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fname, cause));
}

// Combines each byte with the key byte at the same place, starting the key again when it runs out:
// five bytes under a three-byte key use k0 k1 k2 k0 k1. Applying the same key twice restores the
// data, for example 0x41 ^ 0x0F = 0x4E and 0x4E ^ 0x0F = 0x41, so this one method works in both
// directions.
QByteArray TAppTools::CryptXOR(const QByteArray& data, const QByteArray& key)
{
    if (key.isEmpty())
        throw Exception(QStringLiteral("TAppTools.CryptXOR: empty key"));
    QByteArray out(data.size(), Qt::Uninitialized);
    const qsizetype klen = key.size();
    const char* k = key.constData();
    const char* d = data.constData();
    char* o = out.data();
    for (qsizetype i = 0, j = 0; i < data.size(); ++i) {
        o[i] = char(d[i] ^ k[j]);
        if (++j == klen)
            j = 0;
    }
    return out;
}

// Loaded at the first call and kept, with the initialisation of the static guarded against
// parallel first calls. If the load raises, the next call tries again. Files written with one key
// can be read back only with the same one.
QByteArray TAppTools::CryptKey()
{
    static const QByteArray key = LoadByteArrayFromRes(QStringLiteral("jombdqelp"));
    return key;
}

// Rewrites the file in place with the transformed bytes. Nothing marks a file as done, so a second
// call turns it back into its original content.
void TAppTools::CryptFile(const QString& fname)
{
    WriteByteArrayToFile(CryptXOR(LoadByteArrayFromFile(fname), CryptKey()), fname);
}

QByteArray TAppTools::LoadByteArrayFromCryptedFile(const QString& FileName)
{
    return CryptXOR(LoadByteArrayFromFile(FileName), CryptKey());
}

QString TAppTools::ComputerName()
{
    // The buffer is zeroed and gethostname is told one byte less than its size, so a terminating
    // zero remains even if the name was cut.
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0')
        throw Exception(QStringLiteral("TShopInfo.ComputerName: failed"));
    QString name = QString::fromLocal8Bit(buf);
    // The short name, as the machine is known on the local network.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // A dot in first place is not a separator, since cutting there would leave an empty name.
    if (dot > 0)
        name.truncate(dot);
    LogDebugFmt(QStringLiteral("TAppTools.ComputerName=%s(%d)"), { name, int(name.size()) });
    return name;
}

// The second field of statm is the number of resident pages: 25600 pages of 4096 bytes give
// 104857600 bytes, which AppMemoryUsageStr shows as 100.000 MB. A failure is logged and answered
// as 0, so 0 means unknown.
quint64 TAppTools::GetAppMemoryUsage()
{
    try {
        QFile f(QStringLiteral("/proc/self/statm"));
        if (!f.open(QIODevice::ReadOnly))
            throw EOSError(QStringLiteral("Cannot read the process memory counters. %1").arg(f.errorString()));
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        bool ok = false;
        const quint64 pages = fields.size() >= 2 ? fields[1].toULongLong(&ok) : 0;
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (!ok || pageSize <= 0)
            throw EOSError(QStringLiteral("Cannot read the process memory counters"));
        return pages * quint64(pageSize);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TAppTools.GetAppMemoryUsage"), e);
        return 0;
    }
}

QString TAppTools::AppMemoryUsageStr()
{
    return Format(QStringLiteral("%.3fMB"), { double(GetAppMemoryUsage()) / 1048576.0 }, QLocale::system());
}

// Picture sizes refused as too big count as lack of memory too. The pointer form of dynamic_cast
// answers null for another type instead of throwing.
bool TAppTools::IsOutOfMem(const std::exception& ex)
{
    return dynamic_cast<const std::bad_alloc*>(&ex) != nullptr || dynamic_cast<const EImgTooBig*>(&ex) != nullptr;
}

QString TAppTools::getDeviceLanguageRaw()
{
    try {
        const QLocale loc = QLocale::system();
        // The C locale is the system's way of saying "no language chosen":
        // English, as for a locale that cannot be read.
        if (loc.language() == QLocale::C || loc.language() == QLocale::AnyLanguage)
            return QStringLiteral("en");
        QString id = QLocale::languageToCode(loc.language()).toLower();
        // Chinese is the one language that keeps its territory, and only two are supported:
        // "zh-CN" stays, while any other, such as "zh-HK", becomes "zh-TW". Other languages are
        // answered as the bare code, "fr" for example.
        if (id == QLatin1String("zh")) {
            id += QLatin1Char('-') + QLocale::territoryToCode(loc.territory()).toUpper();
            if (id != QLatin1String("zh-TW") && id != QLatin1String("zh-CN")) {
                LogDebugFmt(QStringLiteral("TPlatformWin.GetCurrentLangID: zh lang not supported=[%s] -> zh-TW"), { id });
                id = QStringLiteral("zh-TW");
            }
        }
        return id;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TAppTools.getDeviceLanguageRaw"), e);
        return QStringLiteral("en");
    }
}

// Same answer as getDeviceLanguageRaw but in lower case, so the Chinese codes read "zh-tw" and
// "zh-cn" here. Comparisons must use the form that matches the method called.
QString TAppTools::getDeviceLanguage()
{
    try {
        QString id = getDeviceLanguageRaw();
        if (id.isEmpty())
            id = QStringLiteral("en");
        return QLocale::system().toLower(id);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TAppTools.getDeviceLanguage"), e);
        return QStringLiteral("en");
    }
}

QString TAppTools::getDeviceModelName()
{
    try {
        QString model = QStringLiteral("PC");
        // The input devices are known only to a GUI application.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return model;
        // Touch capability as a digitizer value: 0x80 a touch screen is
        // ready, 0x40 it takes several touch points, 0x01 it is built in.
        int digitizer = 0;
        // The flags of all touch screens are merged into one value: a single-touch screen gives
        // 0x81, and one with several points raises it to 0xC1. Other devices, such as a mouse, add
        // nothing.
        const QList<const QInputDevice*> devices = QInputDevice::devices();
        for (const QInputDevice* dev : devices) {
            if (dev->type() != QInputDevice::DeviceType::TouchScreen)
                continue;
            digitizer |= 0x80 | 0x01;
            if (const auto* pd = qobject_cast<const QPointingDevice*>(dev); pd && pd->maximumPoints() > 1)
                digitizer |= 0x40;
        }
        // The multi-touch case is tested first because its value also contains 0x80 and would
        // otherwise be reported as single touch.
        if ((digitizer & 0xC0) == 0xC0)
            model += QStringLiteral(" [multi touch screen]");
        else if (digitizer & 0x80)
            model += Format(QStringLiteral(" [single touch screen (%.2x)]"), { digitizer });
        else
            model += Format(QStringLiteral(" [no touch screen (%.2x)]"), { digitizer });
        return model;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TAppTools.getDeviceModelName"), e);
        return QStringLiteral("??");
    }
}

QString TAppTools::getDeviceDebugInfo()
{
    return getDeviceModelName() + QStringLiteral(" (") + getDeviceLanguage() + QLatin1Char(')');
}

namespace {

QString guiDescription(const QObject* o)
{
    QString d = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        d += QStringLiteral(" name=\"") + o->objectName() + QLatin1Char('"');
    const QVariant visible = o->property("visible");
    // Objects without a boolean "visible" property, such as timers, get no visible attribute at
    // all, which sets them apart from hidden ones.
    if (visible.isValid() && visible.typeId() == QMetaType::Bool)
        d += visible.toBool() ? QStringLiteral(" visible=\"true\"") : QStringLiteral(" visible=\"false\"");
    return d;
}

// Writes one object per line in an XML-like form, two spaces deeper at each level; an object
// without children closes itself. The child list is held by reference during the recursion, so the
// tree must not change while it is walked.
void guiTreeWalk(const QObject* o, int depth)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    const QObjectList& children = o->children();
    if (children.isEmpty()) {
        LogDebug(QStringLiteral("$$") + indent + QLatin1Char('<') + guiDescription(o) + QStringLiteral(" />"));
        return;
    }
    LogDebug(QStringLiteral("$$") + indent + QLatin1Char('<') + guiDescription(o) + QStringLiteral(" >"));
    for (const QObject* child : children)
        guiTreeWalk(child, depth + 1);
    LogDebug(QStringLiteral("$$") + indent + QStringLiteral("</") + QString::fromLatin1(o->metaObject()->className())
        + QLatin1Char('>'));
}

} // namespace

void TAppTools::guiTreeDump(const QObject* root)
{
    LogDebug(QString(77, QLatin1Char('-')));
    LogDebug(QStringLiteral("---------------- TAppTools.guiTreeDump: START -------------------------------"));
    // A null root logs just the frame lines.
    if (root)
        guiTreeWalk(root, 0);
    LogDebug(QStringLiteral("---------------- TAppTools.guiTreeDump: END   -------------------------------"));
}

// ---------------------------------------------------------------------------
// TImageTools

namespace {

// The integer forms store each product rounded to the nearest integer, ties
// to even (the default rounding mode).
int roundEven(double v)
{
    // 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

// The rule shared by the sizing forms: derive one side from the other by the
// reference's ratio (the height from the width when `heightFromWidth` holds
// for a landscape reference, the other way round for a portrait one), then
// pull back each side that crossed its starting value: a side that grew when
// `shrinkOnly`, a side that shrank otherwise.
template <typename T, typename Conv>
void aspectRatioSize(T& imgWidth, T& imgHeight, T refWidth, T refHeight, bool heightFromWidth, bool shrinkOnly,
    Conv conv)
{
    // Both sides of the reference have to be above zero, as each serves as a divisor.
    const double r = double(refHeight) / double(refWidth);
    const double R = double(refWidth) / double(refHeight);
    const T W0 = imgWidth, H0 = imgHeight;
    T W = W0, H = H0;
    // Example for shrinking a 100x30 picture to a 200x100 reference: the reference is landscape,
    // so the height is derived first and becomes 50. That is above the starting 30, so the second
    // correction sets it back to 30 and derives the width 60.
    if ((refWidth > refHeight) == heightFromWidth)
        H = conv(double(W0) * r);
    else
        W = conv(double(H0) * R);
    // The comparison is strict, so a side that kept its starting value never triggers a
    // correction.
    const auto crossed = [shrinkOnly](T v, T start) { return shrinkOnly ? v > start : v < start; };
    if (crossed(W, W0)) {
        W = W0;
        H = conv(double(W) * r);
    }
    if (crossed(H, H0)) {
        H = H0;
        W = conv(double(H) * R);
    }
    imgWidth = W;
    imgHeight = H;
}

float toFloat(double v)
{
    return float(v);
}

} // namespace

void TImageTools::AspectRatioSizeCoerceF(float& imgWidth, float& imgHeight, float refWidth, float refHeight)
{
    aspectRatioSize(imgWidth, imgHeight, refWidth, refHeight, true, true, toFloat);
}

// Fits the size inside the given one at the reference's ratio: 100x100 with reference 200x100
// gives 100x50. Rounding goes to the even neighbour, so a width of 101 leads to 50.5 and a height
// of 50.
void TImageTools::AspectRatioSizeCoerce(int& imgWidth, int& imgHeight, int refWidth, int refHeight)
{
    aspectRatioSize(imgWidth, imgHeight, refWidth, refHeight, true, true, roundEven);
}

void TImageTools::AspectRatioSizeCoerceMinF(float& imgWidth, float& imgHeight, float refWidth, float refHeight)
{
    aspectRatioSize(imgWidth, imgHeight, refWidth, refHeight, false, false, toFloat);
}

// Grows the size until it covers the given one at the reference's ratio: 300x100 with reference
// 200x100 first derives the width 200, which is below 300, so the width returns to 300 and the
// height becomes 150.
void TImageTools::AspectRatioSizeCoerceMin(int& imgWidth, int& imgHeight, int refWidth, int refHeight)
{
    aspectRatioSize(imgWidth, imgHeight, refWidth, refHeight, false, false, roundEven);
}

// Also grows, but derives the opposite side first: 100x100 with reference 200x100 gives a height
// of 50, which falls below 100 and is corrected to 200x100.
void TImageTools::AspectRatioSizeMaxF(float& imgWidth, float& imgHeight, float refWidth, float refHeight)
{
    aspectRatioSize(imgWidth, imgHeight, refWidth, refHeight, true, false, toFloat);
}

QImage TImageTools::LoadBitmapFromRes(const QString& ResName)
{
    QImage img;
    AssignBitmapFromRes(img, ResName);
    return img;
}

void TImageTools::AssignBitmapFromRes(QImage& bitmap, const QString& ResName)
{
    const QByteArray bytes = TAppTools::LoadByteArrayFromRes(ResName);
    // Decoded into a local picture first, so the caller's bitmap keeps its content when the
    // resource is missing or unreadable.
    QImage img;
    if (!img.loadFromData(bytes))
        throw Exception(QStringLiteral("TImageTools.AssignBitmapFromRes: resource %1 is not a readable picture").arg(ResName));
    bitmap = std::move(img);
}

// Answers the remainder of a by a positive b, moved into 0 up to but not including b: 7 by 3 gives
// 1, and -1 by 3 gives 2. With b = 0 the result is NaN, which passes through the comparisons below
// unchanged.
float FloatModPositive(float a, float b)
{
    const double qd = std::trunc(double(a) / double(b));
    float m;
    // The bound lies just under the largest 64-bit integer, about 9.22e18, because casting a
    // larger or non-finite double to an integer is undefined.
    if (std::isfinite(qd) && std::fabs(qd) < 9.0e18) {
        const auto q = static_cast<qint64>(qd);
        m = float(double(a) - double(b) * double(q));
    } else {
        // The quotient does not fit an integer (or b is 0): the remainder
        // computed directly is exact.
        m = float(std::fmod(double(a), double(b)));
    }
    // Truncation goes towards zero, so a negative a leaves a negative remainder, and one addition
    // of b is enough to lift it into the range.
    if (m < 0)
        m = float(double(m) + double(b));
    // A tiny negative remainder plus b rounds to b itself in single
    // precision; the result must stay below b.
    if (m >= b && b > 0)
        m = 0;
    return m;
}

void InstallStartUpFiles(bool overwrite)
{
    Q_UNUSED(overwrite);
}
