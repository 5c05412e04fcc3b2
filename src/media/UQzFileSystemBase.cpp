/*
 * Supplies the shared behaviour of the virtual folder tree: ids and their escaping, lookup by id,
 * child lists, and lazy walks over folders and pictures. Lookup splits an id at backslashes from
 * the left, and the child found resolves the rest. Ghost nodes are folders that are not listed
 * themselves; the enumerators put their contents in their place. Child lists are guarded by
 * fFoldersLock and copied before child folders are called, so a child's code does not run under
 * that lock. A converter turns a path on disk into a virtual one by keeping the deepest folder
 * that contains it.
 */
#include "UQzFileSystemBase.h"

#include "UBoundedFile.h"
#include "ULangText.h"
#include "UMainFrameIntf.h"
#include "UThreadTaskQueue.h"

#include <algorithm>

namespace {

const TLangText& txtFileNotFound()
{
    static TLangText& t = TLangText::Create(QStringLiteral("File '%s' not found"));
    return t;
}

} // namespace

ENotFound::ENotFound(const TLangText& text) : Exception(text.Text()) { }

// Writes a file name as one part of an id, where a bare backslash would read as a separator: a\b%
// becomes a%5Cb%25. The percent sign is escaped too, otherwise a file really named "%5C" would
// decode to a backslash.
QString QzfsNameToSubId(const QString& name)
{
    // A byte of the name that is no valid UTF-8 (kept as text by
    // TBoundedFile::NameFromBytes) is written "%" and its two hex digits:
    // the id stays plain text that any file or message holds, and each
    // such name keeps an id of its own.
    bool plain = !name.contains(QLatin1Char('%')) && !name.contains(QLatin1Char('\\'));
    for (qsizetype i = 0; plain && i < name.size(); ++i)
        plain = !TBoundedFile::IsEscapedByteAt(name, i);
    if (plain)
        return name;
    QString out;
    out.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else if (TBoundedFile::IsEscapedByteAt(name, i))
            out += QLatin1Char('%')
                + QString::number(uchar(TBoundedFile::EscapedByte(c)), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Reverses QzfsNameToSubId. Sequences the encoder does not produce stay as text, so "%41" remains
// "%41".
QString QzfsSubIdToName(const QString& subId)
{
    if (!subId.contains(QLatin1Char('%')))
        return subId;
    QString out;
    out.reserve(subId.size());
    for (int i = 0; i < subId.size(); ++i) {
        // Two characters must follow the percent sign; in "50%2" there is only one, so it is
        // copied as it stands.
        if (subId[i] == QLatin1Char('%') && i + 2 < subId.size()) {
            const QString code = subId.mid(i + 1, 2).toUpper();
            if (code == QStringLiteral("25")) {
                out += QLatin1Char('%');
                i += 2;
                continue;
            }
            if (code == QStringLiteral("5C")) {
                out += QLatin1Char('\\');
                i += 2;
                continue;
            }
            bool ok = false;
            const uint byte = code.size() == 2 ? code.toUInt(&ok, 16) : 0;
            // Only values from 0x80 up stand for bytes that are no valid UTF-8: "%E9" turns back
            // into the text form of byte 0xE9. Lower values are left alone.
            if (ok && byte >= 0x80 && byte <= 0xFF) {
                out += TBoundedFile::ByteEscaped(uchar(byte));
                i += 2;
                continue;
            }
        }
        out += subId[i];
    }
    return out;
}

// True for a part that cannot be a single file name: empty, "." or "..", or holding a slash or a
// null character. The decoded name is tested; "a%5Cb" passes, because a backslash is allowed in
// it.
bool QzfsUnsafeIdPart(const QString& part)
{
    if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
        return true;
    const QString name = QzfsSubIdToName(part);
    return name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0));
}

// Lets a long walk be cancelled: through the main frame when there is one, else through the task
// queue's check for code running without it.
void QzfsTaskCheckStop(IMainFrame* main)
{
    if (main)
        main->TaskCheckStop();
    else
        TThreadTaskQueueWithoutThread::CheckCancel();
}

// ------------------------------------------------------------ TQzfsFolderBase

TQzfsFolderBase::TQzfsFolderBase(IMainFrame* main, IQzfsFolder* parent, const QString& subId)
    : fparentId(parent ? parent->folderId() : QString())
    , fsubId(subId)
    , fMainFrame(main)
{
}

TQzfsFolderBase::~TQzfsFolderBase() = default;

int TQzfsFolderBase::Compare(const IQzfsFolderRef& a, const IQzfsFolderRef& b)
{
    return QString::localeAwareCompare(a->folderSubId().toLower(), b->folderSubId().toLower());
}

// The comparison ignores case, so "Photos" and "photos" are equal; the stable sort then keeps them
// in their incoming order.
void TQzfsFolderBase::SortFolders(std::vector<IQzfsFolderRef>& folders)
{
    std::stable_sort(folders.begin(), folders.end(),
                     [](const IQzfsFolderRef& a, const IQzfsFolderRef& b) { return Compare(a, b) < 0; });
}

// The constructor copies the parent's id as text, so building the full id needs no living parent.
// A folder without a parent id is named by its sub id alone.
QString TQzfsFolderBase::folderId()
{
    if (fparentId.isEmpty())
        return fsubId;
    return fparentId + folderIdSeparator() + fsubId;
}

bool TQzfsFolderBase::refreshNow()
{
    throw Exception(QStringLiteral("TQzfsFolderBase.refreshNow: Not implemented"));
}

// A folder that is to be placed under a merge root must override this, because folderAdd calls it.
void TQzfsFolderBase::SetGhostNode(bool)
{
    throw Exception(QStringLiteral("TQzfsFolderBase.SetGhostNode: Not implemented"));
}

// For callers that cannot go on without the folder: FolderFind answers null for an unknown id,
// this raises ENotFound with the id in the text.
IQzfsFolderRef TQzfsFolderBase::FolderGet(const QString& fldId)
{
    IQzfsFolderRef f = FolderFind(fldId);
    if (!f)
        throw ENotFound(TLangTextBase::Format(txtFileNotFound().Text(), { fldId }));
    return f;
}

TOrderImageRef TQzfsFolderBase::ImageGet(const QString& imgId)
{
    TOrderImageRef img = ImageFind(imgId, QString(), QString());
    if (!img)
        throw ENotFound(TLangTextBase::Format(txtFileNotFound().Text(), { imgId }));
    return img;
}

// Needs a folder already owned by a shared_ptr, so it cannot be used from a constructor.
IQzfsFolderRef TQzfsFolderBase::self()
{
    return std::dynamic_pointer_cast<IQzfsFolder>(shared_from_this());
}

// --------------------------------------------------------- TQzfsFolderAdvBase

IQzfsFolderEnumRef TQzfsFolderAdvBase::Folders()
{
    return std::make_shared<TQzfsFolderAdvEnumFolderExcludeEmpty>(self());
}

IQzfsImageEnumRef TQzfsFolderAdvBase::Images()
{
    // The enumerator takes the concrete base rather than the interface because it reads the
    // folder's own pictures with SubImageByIndice.
    return std::make_shared<TQzfsFolderAdvEnumImage>(
        std::static_pointer_cast<TQzfsFolderAdvBase>(shared_from_this()));
}

IQzfsFolderRef TQzfsFolderAdvBase::FolderFind(const QString& fldId)
{
    findPrepare();
    const QChar sep = QLatin1Char('\\');
    if (!fldId.contains(sep))
        return folderFindLocal(fldId);
    if (fldId.startsWith(sep))
        return FolderFind(fldId.mid(1));
    // Sub ids may hold separators: the first prefix that names a child
    // decides, and no other is tried.
    for (int pos = fldId.indexOf(sep); pos >= 0; pos = fldId.indexOf(sep, pos + 1)) {
        if (IQzfsFolderRef child = folderFindLocal(fldId.left(pos)))
            return child->FolderFind(fldId.mid(pos + 1));
    }
    return nullptr;
}

TOrderImageRef TQzfsFolderAdvBase::ImageFind(const QString& imgId, const QString& imglabel, const QString& imgdata)
{
    const QChar sep = QLatin1Char('\\');
    const int pos = imgId.indexOf(sep);
    if (pos < 0)
        return imageFindLocal(imgId);
    // A leading separator carries no folder name and is dropped before the search starts again.
    if (pos == 0)
        return ImageFind(imgId.mid(1), imglabel, imgdata);
    IQzfsFolderRef folder = FolderFind(imgId.left(pos));
    if (!folder)
        return nullptr;
    return folder->ImageFind(imgId.mid(pos + 1), imglabel, imgdata);
}

// ------------------------------------------- TQzfsFolderAdvWithFolderDicoBase

IQzfsFolderRef TQzfsFolderAdvWithFolderDicoBase::folderFindLocal(const QString& subId)
{
    if (subId.isEmpty())
        return nullptr;
    // The match is exact, including case, unlike the sort order. Working on a snapshot leaves the
    // list free to change while the sub ids are read.
    for (const IQzfsFolderRef& f : folderListSnapshot())
        if (f->folderSubId() == subId)
            return f;
    return nullptr;
}

IQzfsFolderRef TQzfsFolderAdvWithFolderDicoBase::FolderByIndice(int idx, TQzfsCursor&)
{
    // Index 0 marks the start of a walk, so the preparation runs once per walk and not for each
    // child. It runs before the lock is taken.
    if (idx == 0)
        findPrepare();
    std::lock_guard lk(fFoldersLock);
    if (idx < 0 || idx >= int(fFolders.size()))
        return nullptr;
    return fFolders[size_t(idx)];
}

bool TQzfsFolderAdvWithFolderDicoBase::autoRefresh()
{
    // Stops at the first ghost child that wants a refresh; ordinary children are not asked.
    for (const IQzfsFolderRef& f : folderListSnapshot())
        if (f->IsGhostNode() && f->autoRefresh())
            return true;
    return false;
}

bool TQzfsFolderAdvWithFolderDicoBase::refreshNow()
{
    // There is no early return here: each ghost child must do its refresh even after another has
    // reported a change.
    bool changed = false;
    for (const IQzfsFolderRef& f : folderListSnapshot())
        if (f->IsGhostNode() && f->refreshNow())
            changed = true;
    return changed;
}

quint32 TQzfsFolderAdvWithFolderDicoBase::refreshTick()
{
    // One number stands for all ghost children, so a step in a single child's tick shows in the
    // sum. Being unsigned, it wraps around on overflow.
    quint32 sum = 0;
    for (const IQzfsFolderRef& f : folderListSnapshot())
        if (f->IsGhostNode())
            sum += f->refreshTick();
    return sum;
}

void TQzfsFolderAdvWithFolderDicoBase::folderListAdd(const IQzfsFolderRef& fld)
{
    std::lock_guard lk(fFoldersLock);
    fFolders.push_back(fld);
}

void TQzfsFolderAdvWithFolderDicoBase::folderListRemoveBySubId(const QString& subId)
{
    // The qualified call searches this class's list even if a derived class overrides
    // folderFindLocal. The lock is released between search and removal, and folderListRemove
    // accepts a folder that has already gone.
    if (IQzfsFolderRef f = TQzfsFolderAdvWithFolderDicoBase::folderFindLocal(subId))
        folderListRemove(f);
}

void TQzfsFolderAdvWithFolderDicoBase::folderListRemove(const IQzfsFolderRef& fld)
{
    std::lock_guard lk(fFoldersLock);
    auto it = std::find(fFolders.begin(), fFolders.end(), fld);
    if (it != fFolders.end())
        fFolders.erase(it);
}

std::vector<IQzfsFolderRef> TQzfsFolderAdvWithFolderDicoBase::folderListSnapshot() const
{
    std::lock_guard lk(fFoldersLock);
    return fFolders;
}

// The list comes by value, so a caller's copy is made before the lock is taken and the swap itself
// is short.
void TQzfsFolderAdvWithFolderDicoBase::folderListAssign(std::vector<IQzfsFolderRef> folders)
{
    std::lock_guard lk(fFoldersLock);
    fFolders = std::move(folders);
}

int TQzfsFolderAdvWithFolderDicoBase::folderListCount() const
{
    std::lock_guard lk(fFoldersLock);
    return int(fFolders.size());
}

// ------------------------------------------------------- TQzfsFolderMergeRoot

TQzfsFolderMergeRoot::TQzfsFolderMergeRoot(IMainFrame* main, const QString& id, const QString& lbl, int icon)
    : TQzfsFolderAdvWithFolderDicoBase(main, nullptr, id)
    , fLabel(lbl)
    , fIcon(icon < 0 ? 0 : icon)
{
}

void TQzfsFolderMergeRoot::folderAdd(const IQzfsFolderRef& fld)
{
    folderListAdd(fld);
    // Without the ghost flag the folder would be listed as a child of its own, and the refresh
    // methods would pass it over.
    fld->SetGhostNode(true);
}

void TQzfsFolderMergeRoot::OSpathToVpathSearch(TQzosPathToVpathConverter& pathCvt)
{
    for (const IQzfsFolderRef& f : folderListSnapshot())
        f->OSpathToVpathSearch(pathCvt);
}

// --------------------------------------------------- TQzfsFolderAdvEnumFolder

TQzfsFolderAdvEnumFolder::TQzfsFolderAdvEnumFolder(IQzfsFolderRef folder)
    : fMain(folder->mainFrame())
    , fFolder(std::move(folder))
{
}

// A walk may be dropped halfway. Cursor data still held by the current level and by each suspended
// one is given back to the folder that made it.
TQzfsFolderAdvEnumFolder::~TQzfsFolderAdvEnumFolder()
{
    if (fData)
        fFolder->FolderByIndiceFreeData(fData);
    for (TstackInfo& s : fStack)
        if (s.fData)
            s.fFolder->FolderByIndiceFreeData(s.fData);
}

bool TQzfsFolderAdvEnumFolder::folderAccept(const IQzfsFolderRef& fld)
{
    QzfsTaskCheckStop(fMain);
    return fld->IsVisible();
}

// Walks depth first without recursion. With children A, G and D, where G is a ghost node holding B
// and C, the calls yield A, B, C, D. A child that folderAccept refuses is skipped, and for a ghost
// node that hides its whole contents.
bool TQzfsFolderAdvEnumFolder::MoveNext()
{
    for (;;) {
        ++fIdx;
        fCurrent = fFolder->FolderByIndice(fIdx, fData);
        if (!fCurrent) {
            if (fData)
                fFolder->FolderByIndiceFreeData(fData);
            if (fStack.empty())
                return false;
            // This level is used up: the parent resumes at the ghost node's index, and the
            // increment above moves on to its next sibling.
            TstackInfo top = std::move(fStack.back());
            fStack.pop_back();
            fFolder = std::move(top.fFolder);
            fIdx = top.fIdx;
            fData = std::move(top.fData);
            continue;
        }
        if (!folderAccept(fCurrent))
            continue;
        if (!fCurrent->IsGhostNode())
            return true;
        // The parent's position and cursor are saved before the members are pointed at the ghost
        // node. Index -1 makes the next pass ask it for child 0, which also triggers its
        // preparation.
        fStack.push_back({ fFolder, fIdx, std::move(fData) });
        fFolder = fCurrent;
        fIdx = -1;
        fData.reset();
    }
}

// The cheaper visibility and stop checks come first, so hidden folders are not searched for
// pictures.
bool TQzfsFolderAdvEnumFolderExcludeEmpty::folderAccept(const IQzfsFolderRef& fld)
{
    return TQzfsFolderAdvEnumFolder::folderAccept(fld) && fld->HasImagesInSubFolders();
}

// ---------------------------------------------------- TQzfsFolderAdvEnumImage

TQzfsFolderAdvEnumImage::TQzfsFolderAdvEnumImage(std::shared_ptr<TQzfsFolderAdvBase> folder)
    : fOwner(folder)
    , fFolder(folder->self())
    , fMain(folder->mainFrame())
{
}

TQzfsFolderAdvEnumImage::~TQzfsFolderAdvEnumImage()
{
    fCurEnum.reset();
    if (fFolderData)
        fFolder->FolderByIndiceFreeData(fFolderData);
}

bool TQzfsFolderAdvEnumImage::folderAccept(const IQzfsFolderRef& fld)
{
    QzfsTaskCheckStop(fMain);
    return fld->IsVisible();
}

// Moves on to the next visible ghost child and opens its picture walk; ordinary subfolders are
// passed over. False means no ghost child is left.
bool TQzfsFolderAdvEnumImage::ghostFolderNext()
{
    fCurEnum.reset();
    IQzfsFolderRef f;
    for (;;) {
        ++fFolderIdx;
        f = fFolder->FolderByIndice(fFolderIdx, fFolderData);
        if (!f) {
            if (fFolderData)
                fFolder->FolderByIndiceFreeData(fFolderData);
            return false;
        }
        if (f->IsGhostNode() && folderAccept(f))
            break;
    }
    // The ghost node's own walk lists the ghost nodes nested in it: this
    // walk does not descend into it again, so no picture comes twice.
    fCurEnum = f->Images();
    return true;
}

// The folder's own pictures come first, then those of each ghost child in turn. A non-null
// fCurEnum marks the second phase, so SubImageByIndice is not asked again while a ghost child is
// being read.
bool TQzfsFolderAdvEnumImage::MoveNext()
{
    fCurrent.reset();
    if (!fCurEnum) {
        ++fIdx;
        fCurrent = fOwner->SubImageByIndice(fIdx);
        if (fCurrent)
            return true;
        if (!ghostFolderNext())
            return false;
    }
    // A loop is needed because a ghost child may hold no pictures; the walk then goes straight to
    // the next one.
    while (fCurEnum) {
        if (fCurEnum->MoveNext())
            return true;
        if (!ghostFolderNext())
            return false;
    }
    return false;
}

// Call it once after each successful MoveNext: one of the folder's own pictures is moved out to
// the caller, not kept for a second call.
TOrderImageRef TQzfsFolderAdvEnumImage::GetCurrentGen()
{
    if (fCurEnum)
        return fCurEnum->GetCurrentGen();
    return std::move(fCurrent);
}

void TQzfsFolderAdvEnumImage::Reset()
{
    // Both indices are incremented before use, so -1 makes the next move begin at element 0.
    fIdx = -1;
    fFolderIdx = -1;
    fCurEnum.reset();
}

// -------------------------------------------------- TQzosPathToVpathConverter

QString TQzosPathToVpathConverter::OsRelativeToVpath(const QString& rel)
{
    // The path is split before escaping, so only real directory boundaries become separators:
    // a\b/c turns into a%5Cb\c.
    const QStringList parts = rel.split(QLatin1Char('/'));
    QStringList out;
    out.reserve(parts.size());
    for (const QString& p : parts)
        out << QzfsNameToSubId(p);
    return out.join(QLatin1Char('\\'));
}

// Called for each candidate folder; the longest matching path wins whatever the order of calls.
// For /data/pics/a.jpg, a folder at /data/pics replaces an earlier match at /data, and the result
// is its id followed by \a.jpg.
void TQzosPathToVpathConverter::Match(const QString& osFolderPath, IQzfsFolder* folder)
{
    if (osFolderPath.isEmpty() || !folder)
        return;
    QString p = osFolderPath;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // The root directory "/" is empty after the trimming and is not accepted as a match.
    if (p.isEmpty())
        return;
    // An equally long path does not replace the earlier one, so the first folder offered for a
    // directory keeps it.
    if (p.size() <= fOSpathFolderFound.size())
        return;
    // The added slash demands a whole directory name: /data/pic must not match /data/pics/a.jpg.
    if (fOSpathToFind.startsWith(p + QLatin1Char('/'))) {
        fOSpathFolderFound = p;
        fVpathFound = folder->folderId() + QLatin1Char('\\') + OsRelativeToVpath(fOSpathToFind.mid(p.size() + 1));
    } else if (fOSpathToFind == p) {
        fOSpathFolderFound = p;
        fVpathFound = folder->folderId();
    }
}
