#include "UQzFileSystemCache.h"

#include "UDebug.h"
#include "UQzFileSystemDisk.h"
#include "UTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TQzfsDriveCacheImage, TOrderImageFile, )

namespace {

// Characters kept as they are in a cache file name: every one that the
// shared file-name routine (TFileName::SafeFileNamePart) also keeps, but
// "%" (the escape itself) and the signs a file name on a FAT medium cannot
// hold. Every other one is written "%XX" (its UTF-8 bytes), so that an
// escaped name passes that routine unchanged and two names never share one
// copy (a C1 control made "_" by it would meet a real "_").
bool keptInName(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
        return false;
    switch (u) {
    case '%': case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
    default:
        return true;
    }
}

void appendHex(QString& out, uint value, int digits)
{
    out += QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

TQzfsCacheRoot::TQzfsCacheRoot(const QString& imgCachePath, const QString& cacheId)
    : fCacheId(cacheId)
    , fImgCachePath(imgCachePath)
{
}

QString TQzfsCacheRoot::EscapePart(const QString& part)
{
    // An escape is "%" and two upper-case hexadecimal digits (a UTF-8 byte)
    // or "%u" and four (half of a broken surrogate pair, which has no UTF-8
    // form): "%" never stands otherwise in an escaped name, which keeps the
    // forms below apart from every escaped name.
    if (part.isEmpty())
        return QStringLiteral("%");
    QString out;
    out.reserve(part.size() + 4);
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c.isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate()) {
            out += c;
            out += part.at(++i);
        } else if (c.isSurrogate()) {
            out += QStringLiteral("%u");
            appendHex(out, c.unicode(), 4);
        } else if (keptInName(c)) {
            out += c;
        } else {
            for (const char b : QString(c).toUtf8()) {
                out += QLatin1Char('%');
                appendHex(out, uchar(b), 2);
            }
        }
    }
    // Dots only would name the folder or its parent (or be changed by the
    // shared routine): the first dot is escaped.
    if (out.count(QLatin1Char('.')) == out.size())
        out.replace(0, 1, QStringLiteral("%2E"));
    if (out.toUtf8().size() <= kCacheNameMaxBytes)
        return out;
    // Longer than a file name may be here (a name of 255 bytes on a medium
    // can escape to three times that): its start, "%~", a digest of the
    // whole escaped name, and its extension. The digest is 128 bits of
    // SHA-256: two long names meet only if the digest of one is found for
    // the other, which nobody can do.
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(out.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    return TFileName::ShortenedKeepingExtension(out, kCacheNameMaxBytes, QStringLiteral("%~") + digest);
}

QString TQzfsCacheRoot::UnescapePart(const QString& escaped)
{
    const auto hexAt = [&escaped](qsizetype at, int digits, uint& value) {
        if (at + digits > escaped.size())
            return false;
        bool ok = false;
        value = QStringView(escaped).mid(at, digits).toUInt(&ok, 16);
        return ok;
    };
    if (escaped == QLatin1String("%"))
        return QString(); // the empty name
    QString out;
    QByteArray bytes; // escaped UTF-8 bytes not yet decoded
    for (qsizetype i = 0; i < escaped.size();) {
        uint value = 0;
        if (escaped.at(i) == QLatin1Char('%') && hexAt(i + 1, 2, value)) {
            bytes += char(value);
            i += 3;
            continue;
        }
        out += QString::fromUtf8(bytes);
        bytes.clear();
        if (escaped.at(i) == QLatin1Char('%') && i + 1 < escaped.size() && escaped.at(i + 1) == QLatin1Char('u')
            && hexAt(i + 2, 4, value)) {
            out += QChar(char16_t(value));
            i += 6;
        } else {
            out += escaped.at(i++);
        }
    }
    return out + QString::fromUtf8(bytes);
}

QString TQzfsCacheRoot::idToCachePath(const QString& id)
{
    QString result = fImgCachePath;
    const QStringList parts = id.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw Exception(QStringLiteral("TQzfsCacheRoot.idToCachePath: empty id"));
    for (const QString& part : parts) {
        if (part == QStringLiteral(".") || part == QStringLiteral(".."))
            throw Exception(QStringLiteral("TQzfsCacheRoot.idToCachePath: invalid id [%1]").arg(id));
        result += QLatin1Char('/') + EscapePart(part);
    }
    return result;
}

QString TQzfsCacheRoot::sourceCachePath() const
{
    return fImgCachePath + QLatin1Char('/') + EscapePart(fCacheId);
}

void TQzfsCacheRoot::Purge()
{
    if (fImgCachePath.isEmpty() || fCacheId.isEmpty())
        return;
    QDir dir(sourceCachePath());
    if (dir.exists() && !dir.removeRecursively())
        LogError(QStringLiteral("TQzfsCacheRoot.Purge: could not empty ") + dir.path());
}

void QzfsWriteFileChecked(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        throw EStreamError(QStringLiteral("Short write to \"%1\"").arg(path));
    }
    if (!f.commit())
        throw EStreamError(QStringLiteral("Cannot write \"%1\". %2").arg(path, f.errorString()));
    if (QFileInfo(path).size() != data.size())
        throw EStreamError(QStringLiteral("Size check failed on \"%1\"").arg(path));
}

// ------------------------------------------------------- TQzfsDriveCacheImage

TQzfsDriveCacheImage::TQzfsDriveCacheImage(const QString& imgid, const QString& imglabel, const QString& imgdata,
                                           const QString& imgpath)
    : TOrderImageFile(imgid, imgpath)
    , fimglabel(imglabel)
    , fimgdata(imgdata)
{
}

// -------------------------------------------------------- TQzfsDriveCacheRoot

TQzfsDriveCacheRoot::TQzfsDriveCacheRoot(IMainFrame* main, const QString& imgCachePath, const QString& subId)
    : TQzfsFolderAdvWithFolderDicoBase(main, nullptr, subId)
{
    fCacheRoot = TQzfsDriveCacheRoot::cacheRootCreate(imgCachePath, subId);
}

IQzfsCacheRootRef TQzfsDriveCacheRoot::cacheRootCreate(const QString& imgCachePath, const QString& subId)
{
    return std::make_shared<TQzfsCacheRoot>(imgCachePath, subId);
}

QStringList TQzfsDriveCacheRoot::cacheCandidates(const QString& fullId)
{
    return { fCacheRoot->idToCachePath(fullId) };
}

TOrderImageRef TQzfsDriveCacheRoot::ImageFind(const QString& imgId, const QString& imglabel, const QString& imgdata)
{
    if (TOrderImageRef img = TQzfsFolderAdvWithFolderDicoBase::ImageFind(imgId, imglabel, imgdata))
        return img;
    if (imgId.isEmpty() || !TQzfsFolderDisk::IsSafeRelativeId(imgId))
        return nullptr;
    const QString fullId = folderSubId() + folderIdSeparator() + imgId;
    const QStringList masks = QzfsImageMasks(mainFrame());
    for (const QString& path : cacheCandidates(fullId)) {
        const QFileInfo fi(path);
        if (fi.isFile() && QzfsNameMatchesMasks(fi.fileName(), masks))
            return cacheImageCreate(path, fullId, imglabel, imgdata);
    }
    return nullptr;
}

IQzfsFolderRef TQzfsDriveCacheRoot::folderFindLocal(const QString& subId)
{
    IQzfsFolderRef f = TQzfsFolderAdvWithFolderDicoBase::folderFindLocal(subId);
    if (f && fStartDriveHiddenIfUsedRemove) {
        if (auto drive = std::dynamic_pointer_cast<IQzfsRootDrive>(f); drive && drive->IsDriveHidden())
            drive->SetDriveHidden(false);
    }
    return f;
}

void TQzfsDriveCacheRoot::MarkStartupDrivesAsShown()
{
    LogInfo(QStringLiteral("Reshow hidden removeable drives detected at startup:"));
    try {
        TQzfsCursor cursor;
        for (int i = 0;; ++i) {
            IQzfsFolderRef f = FolderByIndice(i, cursor);
            if (!f)
                break;
            if (auto sub = std::dynamic_pointer_cast<IQzfsDrivesRoot>(f)) {
                sub->MarkStartupDrivesAsShown();
            } else if (auto drive = std::dynamic_pointer_cast<IQzfsRootDrive>(f); drive && drive->IsDriveHidden()) {
                LogInfoFmt(QStringLiteral(" - drive %s(%s) shown."), { f->folderLabel(), f->folderId() });
                drive->SetDriveHidden(false);
            }
        }
        FolderByIndiceFreeData(cursor);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.MarkStartupDrivesAsShown"), e);
    }
}

void TQzfsDriveCacheRoot::SessionClear()
{
    if (auto cache = std::dynamic_pointer_cast<TQzfsCacheRoot>(fCacheRoot))
        cache->Purge();
}
