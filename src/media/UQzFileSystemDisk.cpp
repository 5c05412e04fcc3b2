#include "UQzFileSystemDisk.h"

#include "UBoundedFile.h"
#include "UImageCodec.h"
#include "UMainFrameIntf.h"
#include "UTools.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Deep enough for any camera or phone tree; a guard against link loops.
constexpr int MaxDepth = 64;

QStringList defaultMasks()
{
    static const QStringList masks = TImageCodec::SupportedMasks();
    return masks;
}

QString systemPathLower()
{
    try {
        return TFileTools::GetSystemPath().toLower();
    } catch (const std::exception&) {
        return QString();
    }
}

// The picture masks made ready for matching once, not per folder and per
// mask: "*.ext" masks (all of the usual ones) become suffixes compared on the
// name's bytes; any other mask becomes a regular expression. Matching ignores
// case, as the masks of a directory listing do.
class TMaskMatcher {
public:
    explicit TMaskMatcher(const QStringList& masks)
        : fMasks(masks)
    {
        for (const QString& mask : masks) {
            if (isPlainSuffixMask(mask)) {
                fSuffixes.push_back(mask.mid(1).toLower().toLatin1());
            } else {
                fOthers.emplace_back(QRegularExpression::wildcardToRegularExpression(mask),
                                     QRegularExpression::CaseInsensitiveOption);
            }
        }
    }

    const QStringList& masks() const { return fMasks; }

    // name: a file name as the file system spells it (its 8-bit form).
    bool matches(const char* name, size_t len) const
    {
        for (const QByteArray& suffix : fSuffixes)
            if (len >= size_t(suffix.size()) && endsWithIgnoringCase(name + len - size_t(suffix.size()), suffix))
                return true;
        if (fOthers.empty())
            return false;
        return matchesOther(TBoundedFile::NameFromBytes(QByteArray::fromRawData(name, qsizetype(len))));
    }

    bool matches(const QString& name) const
    {
        if (name.isEmpty())
            return false;
        const QByteArray bytes = TBoundedFile::NameToBytes(name);
        return matches(bytes.constData(), size_t(bytes.size()));
    }

private:
    // "*." followed by letters and digits only: the end of the name decides.
    static bool isPlainSuffixMask(const QString& mask)
    {
        if (mask.size() < 3 || !mask.startsWith(QLatin1String("*.")))
            return false;
        for (qsizetype i = 2; i < mask.size(); ++i) {
            const QChar c = mask[i];
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')))
                return false;
        }
        return true;
    }

    static bool endsWithIgnoringCase(const char* tail, const QByteArray& lowerSuffix)
    {
        for (qsizetype i = 0; i < lowerSuffix.size(); ++i) {
            char c = tail[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != lowerSuffix[i])
                return false;
        }
        return true;
    }

    bool matchesOther(const QString& name) const
    {
        for (const QRegularExpression& re : fOthers)
            if (re.match(name).hasMatch())
                return true;
        return false;
    }

    QStringList fMasks;
    std::vector<QByteArray> fSuffixes;
    std::vector<QRegularExpression> fOthers;
};

// The matcher of a mask list, kept per thread for the last list seen: the
// main frame hands out the same shared list every time, so the check is a
// pointer comparison.
const TMaskMatcher& maskMatcher(const QStringList& masks)
{
    thread_local std::optional<TMaskMatcher> last;
    if (!last || last->masks() != masks)
        last.emplace(masks);
    return *last;
}

// What a directory entry is, as the folder walk sees it.
enum class TEntryKind {
    Folder,     // a directory
    FolderLink, // a symbolic link to a directory
    File,       // a regular file
    FileLink,   // a symbolic link to a regular file
    Other,      // a pipe, a socket, a device, a broken link or a link to one of these
};

// One directory read entry by entry with the file system's own calls: the
// entry types come with the names, so a walk needs no status call per entry
// (only links, and file systems that give no type, cost one).
class TDirReader {
public:
    explicit TDirReader(const QString& path)
        : fDir(::opendir(TBoundedFile::NameToBytes(path).constData()))
    {
    }
    ~TDirReader()
    {
        if (fDir)
            ::closedir(fDir);
    }
    TDirReader(const TDirReader&) = delete;
    TDirReader& operator=(const TDirReader&) = delete;

    // The next entry but "." and ".."; false at the end.
    bool next(const char*& name, size_t& len, TEntryKind& kind)
    {
        if (!fDir)
            return false;
        while (const dirent* e = ::readdir(fDir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            name = n;
            len = std::strlen(n);
            kind = kindOf(e);
            return true;
        }
        return false;
    }

private:
    static TEntryKind kindOfMode(mode_t mode, bool link)
    {
        if (S_ISDIR(mode))
            return link ? TEntryKind::FolderLink : TEntryKind::Folder;
        if (S_ISREG(mode))
            return link ? TEntryKind::FileLink : TEntryKind::File;
        return TEntryKind::Other;
    }

    TEntryKind kindOf(const dirent* e) const
    {
        switch (e->d_type) {
        case DT_DIR:
            return TEntryKind::Folder;
        case DT_REG:
            return TEntryKind::File;
        case DT_LNK:
        case DT_UNKNOWN:
            break;
        default:
            return TEntryKind::Other;
        }
        const int fd = ::dirfd(fDir);
        struct stat st {};
        bool link = e->d_type == DT_LNK;
        if (!link) {
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return TEntryKind::Other;
            link = S_ISLNK(st.st_mode);
            if (!link)
                return kindOfMode(st.st_mode, false);
        }
        if (::fstatat(fd, e->d_name, &st, 0) != 0)
            return TEntryKind::Other;
        return kindOfMode(st.st_mode, true);
    }

    DIR* fDir;
};

QString childPath(const QString& dir, const char* name, size_t len)
{
    // Names are taken byte for byte: one that is no valid UTF-8 keeps its
    // bytes (TBoundedFile::NameFromBytes), never a replacement character
    // that several files would share.
    const QString n = TBoundedFile::NameFromBytes(QByteArray::fromRawData(name, qsizetype(len)));
    return dir.endsWith(QLatin1Char('/')) ? dir + n : dir + QLatin1Char('/') + n;
}

// The last part of a path, taken as text: QFileInfo is not given the names
// that keep bytes of no valid UTF-8.
QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool underRoot(const QString& canonical, const QString& mediumRoot)
{
    return !canonical.isEmpty()
        && (canonical == mediumRoot
            || (canonical.startsWith(mediumRoot)
                && (mediumRoot.endsWith(QLatin1Char('/')) || canonical.at(mediumRoot.size()) == QLatin1Char('/'))));
}

// A picture file of the listing of dirPath: a regular file (or a link to one
// that stays on the medium) whose name is no dot file and matches a mask.
// Pipes, sockets and devices are never pictures: opening one could block or
// never end. Only links cost a look at their target.
bool isPictureEntry(const QString& dirPath, const char* name, size_t len, TEntryKind kind, const TMaskMatcher& masks,
                    const QString& mediumRoot)
{
    if ((kind != TEntryKind::File && kind != TEntryKind::FileLink) || name[0] == '.' || !masks.matches(name, len))
        return false;
    return kind == TEntryKind::File || QzfsPathOnMedium(childPath(dirPath, name, len), mediumRoot);
}

// The identity (device, inode) of the directory each part of path names:
// path itself, its parent, and so on up to the top.
std::vector<std::pair<dev_t, ino_t>> directoriesOnPath(const QString& path)
{
    std::vector<std::pair<dev_t, ino_t>> ids;
    QString p = path;
    for (;;) {
        struct stat st {};
        if (::stat(TBoundedFile::NameToBytes(p.isEmpty() ? QStringLiteral("/") : p).constData(), &st) == 0)
            ids.emplace_back(st.st_dev, st.st_ino);
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || p.isEmpty())
            return ids;
        p.truncate(slash);
    }
}

// The directories of path (links to directories included), in file-system
// order. A link that leads to path itself or to a folder above it (self ->
// ., up -> ..) is left out: through it the same folders would be offered
// again and again, ever deeper, and the same photo under endless ids.
QStringList subDirectories(const QString& path)
{
    QStringList out;
    std::optional<std::vector<std::pair<dev_t, ino_t>>> onPath; // read at the first link
    TDirReader dir(path);
    const char* name;
    size_t len;
    TEntryKind kind;
    while (dir.next(name, len, kind)) {
        if (kind == TEntryKind::Folder) {
            out << childPath(path, name, len);
        } else if (kind == TEntryKind::FolderLink) {
            const QString child = childPath(path, name, len);
            if (!onPath)
                onPath = directoriesOnPath(path);
            struct stat st {};
            if (::stat(TBoundedFile::NameToBytes(child).constData(), &st) == 0
                && std::find(onPath->begin(), onPath->end(), std::make_pair(st.st_dev, st.st_ino)) == onPath->end())
                out << child;
        }
    }
    return out;
}

// Who may be entered by the picture search: the directory's path and
// whether the listing above already showed it to be a directory.
using TEnterRule = std::function<bool(const QString& path, bool knownDir)>;

// Depth first below path: a directory that passes enter and holds a picture
// file. Each directory is read once, and the search stops at the first
// picture. Links to directories are not followed below the first level.
bool picturesBelow(const QString& path, bool knownDir, const TMaskMatcher& masks, int depth,
                   const QString& mediumRoot, const TEnterRule& enter)
{
    if (!enter(path, knownDir))
        return false;
    QStringList subs;
    {
        TDirReader dir(path);
        const char* name;
        size_t len;
        TEntryKind kind;
        while (dir.next(name, len, kind)) {
            if (isPictureEntry(path, name, len, kind, masks, mediumRoot))
                return true;
            if (kind == TEntryKind::Folder && depth < MaxDepth)
                subs << childPath(path, name, len);
        }
    }
    for (const QString& sub : subs)
        if (picturesBelow(sub, true, masks, depth + 1, mediumRoot, enter))
            return true;
    return false;
}

// The accept rules of a sub-directory that do not depend on what lies below
// it. knownDir: the listing showed a directory that is no link, which spares
// the status call; a link must lead to a directory on the medium.
bool folderRulesAccept(IMainFrame* main, const QString& path, bool knownDir, const QString& mediumRoot)
{
    QzfsTaskCheckStop(main);
    if (path.isEmpty())
        return false;
    static const QString systemPath = systemPathLower();
    if (!systemPath.isEmpty() && QString::compare(path, systemPath, Qt::CaseInsensitive) == 0)
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(path).mid(slash + 1);
    // Hidden on this system: a name beginning with a dot.
    if (name.startsWith(QLatin1Char('$')) || name.startsWith(QLatin1Char('.')))
        return false;
    if (knownDir)
        return true;
    if (!TBoundedFile::IsDirectory(path))
        return false;
    // An entry that is no link lies in its folder, which is on the medium.
    struct stat st {};
    const bool link = ::lstat(TBoundedFile::NameToBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    return !link || QzfsPathOnMedium(path, mediumRoot);
}

} // namespace

QStringList QzfsImageMasks(IMainFrame* main)
{
    if (main) {
        const QStringList m = main->imageSupportedExtList();
        if (!m.isEmpty())
            return m;
    }
    return defaultMasks();
}

bool QzfsNameMatchesMasks(const QString& fileName, const QStringList& masks)
{
    return maskMatcher(masks).matches(fileName);
}

bool QzfsEntryOnMedium(const QFileInfo& entry, const QString& mediumRoot)
{
    // An entry that is no link lies in its folder, which is on the medium.
    if (mediumRoot.isEmpty() || !entry.isSymLink())
        return true;
    return underRoot(entry.canonicalFilePath(), mediumRoot);
}

bool QzfsPathOnMedium(const QString& path, const QString& mediumRoot)
{
    return mediumRoot.isEmpty() || underRoot(TBoundedFile::CanonicalPath(path), mediumRoot);
}

QStringList QzfsPictureFiles(const QString& dirPath, const QStringList& masks, const QString& mediumRoot)
{
    QStringList out;
    if (dirPath.isEmpty() || masks.isEmpty())
        return out;
    const TMaskMatcher& matcher = maskMatcher(masks);
    TDirReader dir(dirPath);
    const char* name;
    size_t len;
    TEntryKind kind;
    while (dir.next(name, len, kind))
        if (isPictureEntry(dirPath, name, len, kind, matcher, mediumRoot))
            out << childPath(dirPath, name, len);
    return out;
}

bool hasImagesInPath(IMainFrame* main, const QString& path, const QString& mediumRoot)
{
    // path itself is a folder that was listed or looked up on the medium.
    return picturesBelow(path, false, maskMatcher(QzfsImageMasks(main)), 0, mediumRoot,
                         [main](const QString& p, bool knownDir) {
        QzfsTaskCheckStop(main);
        return !p.isEmpty() && (knownDir || TBoundedFile::IsDirectory(p));
    });
}

// ------------------------------------------------------------ TQzfsFolderDisk

TQzfsFolderDisk::TQzfsFolderDisk(IMainFrame* main, IQzfsFolder* parent, const QString& subId, const QString& subPath)
    : TQzfsFolderBase(main, parent, subId)
{
    QString path = subPath;
    if (path.isEmpty()) {
        // A sub id of several levels reaches the directory below.
        QStringList parts;
        for (const QString& p : subId.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
            parts << QzfsSubIdToName(p);
        path = parts.join(QLatin1Char('/'));
    }
    if (auto* diskParent = dynamic_cast<TQzfsFolderDisk*>(parent)) {
        const QString base = diskParent->folderPath();
        fdiskPath = base.endsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path;
        fMediumRoot = diskParent->MediumRoot();
    } else {
        fdiskPath = path;
    }
}

void TQzfsFolderDisk::SetMediumRoot(const QString& path)
{
    const QString canonical = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    // A medium whose top cannot be resolved shows nothing rather than
    // everything.
    fMediumRoot = path.isEmpty() ? QString() : (canonical.isEmpty() ? path : canonical);
}

bool TQzfsFolderDisk::IsSafeRelativeId(const QString& relId)
{
    const QStringList parts = relId.split(QLatin1Char('\\'));
    for (const QString& p : parts)
        if (QzfsUnsafeIdPart(p))
            return false;
    return true;
}

QString TQzfsFolderDisk::subIdMake(const QString& name)
{
    const QString id = folderId();
    return id.isEmpty() ? name : id + folderIdSeparator() + name;
}

QString TQzfsFolderDisk::subPathMake(const QString& name)
{
    QStringList parts;
    for (const QString& p : name.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << QzfsSubIdToName(p);
    const QString rel = parts.join(QLatin1Char('/'));
    if (fdiskPath.isEmpty())
        return rel;
    if (fdiskPath.endsWith(QLatin1Char('/')))
        return fdiskPath + rel;
    return fdiskPath + QLatin1Char('/') + rel;
}

QString TQzfsFolderDisk::safeSubPath(const QString& relId)
{
    if (relId.isEmpty() || !IsSafeRelativeId(relId))
        return QString();
    const QString path = subPathMake(relId);
    if (!QzfsPathOnMedium(path, fMediumRoot))
        return QString();
    return path;
}

IQzfsFolderRef TQzfsFolderDisk::onFolderCreate(const QString& name)
{
    return std::make_shared<TQzfsFolderDisk>(fMainFrame, this, name);
}

TOrderImageRef TQzfsFolderDisk::subImageCreate(const QString& name)
{
    return std::make_unique<TOrderImageFile>(subIdMake(name), subPathMake(name));
}

bool TQzfsFolderDisk::IsVisible()
{
    return !fdiskPath.isEmpty() && TBoundedFile::IsDirectory(fdiskPath);
}

bool TQzfsFolderDisk::HasImagesInSubFolders()
{
    return IsVisible() && hasImagesInPath(fMainFrame, fdiskPath, fMediumRoot);
}

IQzfsFolderEnumRef TQzfsFolderDisk::Folders()
{
    return std::make_shared<TQzfsFolderDiskEnumFolderExcludeEmpty>(
        std::static_pointer_cast<TQzfsFolderDisk>(shared_from_this()));
}

IQzfsImageEnumRef TQzfsFolderDisk::Images()
{
    return std::make_shared<TQzfsFolderDiskEnumImage>(std::static_pointer_cast<TQzfsFolderDisk>(shared_from_this()));
}

IQzfsFolderRef TQzfsFolderDisk::FolderFind(const QString& fldId)
{
    QString id = fldId;
    while (id.startsWith(QLatin1Char('\\')))
        id.remove(0, 1);
    const QString path = safeSubPath(id);
    if (path.isEmpty() || !TBoundedFile::IsDirectory(path))
        return nullptr;
    return onFolderCreate(id);
}

TOrderImageRef TQzfsFolderDisk::ImageFind(const QString& imgId, const QString&, const QString&)
{
    QString id = imgId;
    while (id.startsWith(QLatin1Char('\\')))
        id.remove(0, 1);
    const QString path = safeSubPath(id);
    if (path.isEmpty())
        return nullptr;
    if (!TBoundedFile::IsRegularFile(path)
        || !QzfsNameMatchesMasks(fileNameOf(path), QzfsImageMasks(fMainFrame)))
        return nullptr;
    return subImageCreate(id);
}

IQzfsFolderRef TQzfsFolderDisk::FolderByIndice(int idx, TQzfsCursor& dataPtr)
{
    if (!dataPtr)
        dataPtr = std::make_shared<TQzfsFolderDiskEnumFolderExcludeEmpty>(
            std::static_pointer_cast<TQzfsFolderDisk>(shared_from_this()));
    auto cursor = std::static_pointer_cast<TQzfsFolderDiskEnumFolder>(dataPtr);
    IQzfsFolderRef f = cursor->FolderByIndice(idx);
    if (!f)
        dataPtr.reset();
    return f;
}

void TQzfsFolderDisk::OSpathToVpathSearch(TQzosPathToVpathConverter& pathCvt)
{
    pathCvt.Match(fdiskPath, this);
}

// -------------------------------------------------------- TQzfsFolderDiskRoot

TQzfsFolderDiskRoot::TQzfsFolderDiskRoot(IMainFrame* main, const QString& id, const QString& path, const QString& lbl,
                                         int icon)
    : TQzfsFolderDisk(main, nullptr, id, path.isEmpty() ? id : path)
    , fLabel(lbl)
    , fIcon(icon < 0 ? 0 : icon)
{
    if (path.isEmpty())
        fdiskPath.clear();
}

// -------------------------------------------------- TQzfsFolderDiskEnumFolder

TQzfsFolderDiskEnumFolder::TQzfsFolderDiskEnumFolder(std::shared_ptr<TQzfsFolderDisk> folder)
    : fFolder(std::move(folder))
    , fMain(fFolder->mainFrame())
{
    const QString path = fFolder->folderPath();
    if (!path.isEmpty())
        fdirs = subDirectories(path);
}

bool TQzfsFolderDiskEnumFolder::folderAccept(const QString& path)
{
    return folderRulesAccept(fMain, path, false, fFolder->MediumRoot());
}

bool TQzfsFolderDiskEnumFolder::MoveNext()
{
    while (++fidx < fdirs.size())
        if (folderAccept(fdirs[fidx]))
            return true;
    return false;
}

IQzfsFolderRef TQzfsFolderDiskEnumFolder::GetCurrentGen()
{
    if (fidx < 0 || fidx >= fdirs.size())
        return nullptr;
    return fFolder->onFolderCreate(QzfsNameToSubId(fileNameOf(fdirs[fidx])));
}

IQzfsFolderRef TQzfsFolderDiskEnumFolder::FolderByIndice(int idx)
{
    if (idx < 0)
        return nullptr;
    while (fdirsByIndice.size() <= idx) {
        if (!MoveNext())
            return nullptr;
        fdirsByIndice << fdirs[fidx];
    }
    return fFolder->onFolderCreate(QzfsNameToSubId(fileNameOf(fdirsByIndice[idx])));
}

bool TQzfsFolderDiskEnumFolderExcludeEmpty::folderAccept(const QString& path)
{
    const QString& root = fFolder->MediumRoot();
    return picturesBelow(path, false, maskMatcher(QzfsImageMasks(fMain)), 0, root,
                         [this, &root](const QString& p, bool knownDir) {
                             return folderRulesAccept(fMain, p, knownDir, root);
                         });
}

// --------------------------------------------------- TQzfsFolderDiskEnumImage

TQzfsFolderDiskEnumImage::TQzfsFolderDiskEnumImage(std::shared_ptr<TQzfsFolderDisk> folder)
    : fFolder(std::move(folder))
    , fMain(fFolder->mainFrame())
{
    ffiles = QzfsPictureFiles(fFolder->folderPath(), QzfsImageMasks(fMain), fFolder->MediumRoot());
}

bool TQzfsFolderDiskEnumImage::MoveNext()
{
    ++fidx;
    return fidx < ffiles.size();
}

TOrderImageRef TQzfsFolderDiskEnumImage::GetCurrentGen()
{
    if (fidx < 0 || fidx >= ffiles.size())
        return nullptr;
    return fFolder->subImageCreate(QzfsNameToSubId(fileNameOf(ffiles[fidx])));
}
