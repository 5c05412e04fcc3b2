/*
 * Runs the lists in which a customer browses, chooses and drops photos. A feed goes
 * ImageFeedStart, ImageFeedReset, one ImageFeed per picture, ImageFeedEnd; each picture gets a key
 * that decides its folder, its sort place and whether it is a duplicate. The layout then sizes the
 * elements with the margins of the two painter objects, which also draw them and get the first
 * look at taps. Dropped files are imported on the feed queue, which switches to the main thread
 * for the product and the widgets. Because feeds and imports can overlap the widget's end, the
 * destructor cancels or cuts each link in a fixed order.
 */
#include "UQzguiVarSizeListViewImgSel.h"


#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlCommonBase.h"
#include "UGuardedCall.h"
#include "UCtrlScreenBase.h"
#include "UDebug.h"
#include "UMainFrameTypes.h"
#include "UOrderImage.h"
#include "UOrderImageFile.h"
#include "UPrintOrder.h"
#include "UProductBase.h"
#include "UQzFileSystemBase.h"
#include "UQzFileSystemRoot.h"
#include "UQzguiVarSizeListViewImgCtrl.h"
#include "UThreadTaskQueue.h"
#include "UWidgetTexts.h"
#include "UWorkflowDataProductBase.h"
#include "UWorkflowDataSource.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <shared_mutex>

// ---------------------------------------------------------------------------
// Keys

namespace ImgSelKeys {

namespace {
// Accepts both separators and gives -1 when there is none. FileName then returns the whole id,
// since -1 + 1 is 0, and DirFlat returns an empty folder.
int lastSeparator(const QString& id)
{
    return std::max(id.lastIndexOf(QLatin1Char('\\')), id.lastIndexOf(QLatin1Char('/')));
}
} // namespace

QString FileName(const QString& imageId)
{
    return imageId.mid(lastSeparator(imageId) + 1);
}

// Gives "C:_Pics_2020" for "C:\Pics\2020\a.jpg". The result becomes part of an element key, where
// a separator left in would split the key into nested folders.
QString DirFlat(const QString& imageId)
{
    const int sep = lastSeparator(imageId);
    QString dir = sep < 0 ? QString() : imageId.left(sep);
    dir.replace(QLatin1Char('\\'), QLatin1Char('_'));
    dir.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir;
}

QString DateFolderId(const QDateTime& date)
{
    // Pictures without a valid date all get "18991230", the day that IsZero recognises, and so
    // share one folder. With the year first, text order is date order.
    const QDate d = date.isValid() ? date.date() : QDate(1899, 12, 30);
    return d.toString(QStringLiteral("yyyyMMdd"));
}

QString AddOrderKey(int addOrder)
{
    // Padded to ten digits so that text order equals number order: 12 becomes "0000000012" and
    // sorts after "0000000009". Ten digits hold the largest int, 2147483647.
    return QStringLiteral("%1").arg(addOrder, 10, 10, QLatin1Char('0'));
}

// The first part of a key sorts, the rest keeps different pictures apart. By date, a.jpg in
// C:\Pics taken at 14:25:30 becomes "142530|a.jpg|C:_Pics"; the same name in another folder
// differs in the last part. Two pictures with equal keys are one element for imageFeedItem.
QString ItemKey(TPhotoSourceGroupBy groupBy, const QString& imageId, const QDateTime& date, int addOrder)
{
    switch (groupBy) {
    case psgb_date: {
        const QString time = date.isValid() ? date.time().toString(QStringLiteral("HHmmss")) : QStringLiteral("000000");
        return time + QLatin1Char('|') + FileName(imageId) + QLatin1Char('|') + DirFlat(imageId);
    }
    case psgb_filename:
        return FileName(imageId) + QLatin1Char('|') + DirFlat(imageId);
    case psgb_folder: {
        // Element paths use "\" between components, as picture ids do.
        QString path = imageId;
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return path;
    }
    case psgb_addOrder:
        return AddOrderKey(addOrder);
    }
    // A grouping outside the four cases raises here, so no picture ends up under an empty key.
    throw Exception(QStringLiteral("ImgSelKeys.ItemKey: unexpected grouping"));
}

} // namespace ImgSelKeys

bool TQzguiVarSizeImgFolderDate::IsZero() const
{
    // The fixed day counts as no date because DateFolderId writes it for an invalid one.
    return !fDate.isValid() || fDate.date() == QDate(1899, 12, 30);
}

QString TQzguiVarSizeImgFolderDate::DateToStrLabel() const
{
    if (IsZero())
        return WidgetTexts::ImagesWithoutDate().Text();
    return QLocale().toString(fDate.date(), QLocale::ShortFormat);
}

// ---------------------------------------------------------------------------
// Image item

TQzguiVarSizeImgBase::TQzguiVarSizeImgBase(TQzguiVarSizeFolderBase* parent, const QString& id)
    : TQzguiVarSizeItem(parent, id)
{
}

TQzguiVarSizeImgBase::~TQzguiVarSizeImgBase() = default;

TOrderImageBase* TQzguiVarSizeImgBase::Image() const
{
    // The cast is not checked, so an image item's data must be a TOrderImageBase pointer or null;
    // SetImage and orderCheck store nothing else.
    return static_cast<TOrderImageBase*>(GetData());
}

void TQzguiVarSizeImgBase::SetImage(TOrderImageBase* image)
{
    // Setting the same picture again keeps the title and the finished order check.
    if (image == Image())
        return;
    SetData(image);
    {
        std::lock_guard g(*fSect);
        // A new picture has not been compared with the order yet, so the next orderCheck must do
        // its work again.
        fImgOrderChecked = false;
    }
    SetTitle(image ? image->ImageLabel() : QString());
}

TQzguiVarSizeListViewImgSelBase* TQzguiVarSizeImgBase::ImgListView() const
{
    try {
        return dynamic_cast<TQzguiVarSizeListViewImgSelBase*>(ListView());
    } catch (const ECancel&) {
        // An ECancel from ListView is turned into null, so callers have a single case to test.
        return nullptr;
    }
}

bool TQzguiVarSizeImgBase::titleBarVisible(TQzguiVarSizeListViewImgSelBase& list)
{
    // The check comes first because it can replace the item's picture, and the size computed after
    // this call must be that of the final picture.
    orderCheck(list);
    return list.ShowFileNames();
}

bool TQzguiVarSizeImgBase::qtyBarVisible(TQzguiVarSizeListViewImgSelBase& list)
{
    orderCheck(list);
    return false;
}

void TQzguiVarSizeImgBase::orderCheckReset()
{
    {
        // The lock covers the flag alone and is released before RecalcSize. When the size is next
        // computed, titleBarVisible runs the order check again.
        std::lock_guard g(*fSect);
        fImgOrderChecked = false;
    }
    RecalcSize();
}

void TQzguiVarSizeImgBase::orderCheck(TQzguiVarSizeListViewImgSelBase& list)
{
    if (fImgOrderChecked)
        return;
    // Set before the work, so an item is checked once even when there is no order yet. After that,
    // only SetImage with another picture or orderCheckReset leads to a new check.
    fImgOrderChecked = true;
    TOrderImageBase* img = Image();
    IMainFrame* main = list.mainFrame();
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    if (!img || !order)
        return;
    bool imageToFree = false;
    // Looks for the order's own object for this photo. Null means the order does not use it and
    // the item stays as it is.
    TOrderImageBase* own = order->ImageUsedFindAndRepair(img, imageToFree);
    if (!own)
        return;
    // The order already has another object for the same photo: the item switches to it, so that
    // list and order speak of one object, and an earlier load error on it is cleared.
    if (own != img) {
        SetData(own);
        // Set once more after SetData, so the check stays marked as done whatever storing new data
        // does to the flag.
        fImgOrderChecked = true;
        own->onBitmapLoadErrorClear(main);
    } else if (TWorkflowDataSource* src = list.dataSource()) {
        // The order adopted the item's own picture: it is the order's now.
        src->setImageOwnedByRepository(img, false);
    }
}

void TQzguiVarSizeImgBase::DraggedImageDetach(TOrderImageBase* img)
{
    // A set can hold other pictures too; a call for one that is not this item's is ignored.
    if (img != Image())
        return;
    if (TQzguiVarSizeListViewImgSelBase* list = ImgListView())
        if (TWorkflowDataSource* src = list->dataSource())
            src->setImageOwnedByRepository(img, false);
}

QSizeF TQzguiVarSizeImgBase::GetImageSize(const QSizeF& box)
{
    TOrderImageBase* img = Image();
    if (!img)
        return QSizeF();
    const int w = int(std::lround(box.width()));
    const int h = int(std::lround(box.height()));
    const TOrderBitmapMode mode = GetBitmapMode();
    auto ask = [&](TOrderImageBase* from) {
        // Must follow the same rules as the painter's imageSizeInRect, including the limit in crop
        // mode, or the laid-out width would not fit the picture drawn.
        QSizeF s = from->GetImageCacheRef()->ImageSizeForMax(w, h, mode);
        if (mode == TOrderBitmapMode::obm_sizeMinForCrop)
            s = QSizeF(std::min(s.width(), box.width()), std::min(s.height(), box.height()));
        return s;
    };
    try {
        return ask(img);
    } catch (const std::exception& e) {
        // A picture already known to be invalid is not asked twice; the failure is logged and an
        // empty size returned.
        if (!img->IsImageValid()) {
            LogFatal(QStringLiteral("TQzguiVarSizeImgBase.GetImageSize"), e);
            return QSizeF();
        }
        IMainFrame* main = mainFrame();
        // The picture still counts as valid, so the error is reported to it first, which gives it
        // the chance to change its state, and the size is asked for once more. A second failure is
        // final.
        img->onBitmapLoadError(main, e);
        try {
            return ask(img);
        } catch (const std::exception& e2) {
            LogFatal(QStringLiteral("TQzguiVarSizeImgBase.GetImageSize"), e2);
            return QSizeF();
        }
    }
}

// ---------------------------------------------------------------------------
// Folder

TQzguiVarSizeImgFolderBase::TQzguiVarSizeImgFolderBase(TQzguiVarSizeFolderBase* parent, const QString& id)
    : TQzguiVarSizeFolder(parent, id)
{
    // A folder directly under the root starts open.
    if (parent && parent->GetParent() == nullptr)
        fExpanded = true;
}

TQzguiVarSizeImgFolderBase::~TQzguiVarSizeImgFolderBase() = default;

void TQzguiVarSizeImgFolderBase::SetDateData(std::unique_ptr<TQzguiVarSizeImgFolderDate> date)
{
    // Taken before the move below, which leaves date null. fDate owns the object while the
    // element's data holds this plain pointer, by which SeekToDate finds the folder again.
    TQzguiVarSizeImgFolderDate* raw = date.get();
    {
        std::lock_guard g(*fSect);
        fDate = std::move(date);
        // A folder stands for a day, a picture or a path, not for two of them at once. A null date
        // therefore leaves a plain path folder.
        fImage = nullptr;
    }
    SetData(raw);
    if (raw)
        SetTitle(raw->DateToStrLabel());
}

void TQzguiVarSizeImgFolderBase::SetImageData(TOrderImageBase* image)
{
    {
        std::lock_guard g(*fSect);
        // The date must go, because GetTitle and the date label take precedence over a picture.
        fDate.reset();
        fImage = image;
    }
    SetData(image);
}

TQzguiVarSizeListViewImgSelBase* TQzguiVarSizeImgFolderBase::ImgListView() const
{
    try {
        return dynamic_cast<TQzguiVarSizeListViewImgSelBase*>(ListView());
    } catch (const ECancel&) {
        return nullptr;
    }
}

void TQzguiVarSizeImgFolderBase::folderInfoInit() const
{
    if (fFolderInfoInit)
        return;
    // Set before the lookup, so a folder that cannot be found or raises is not searched for again
    // at each title or layout request.
    fFolderInfoInit = true;
    IQzfsFolderRef found;
    // Asks the file system tree for the folder at this element's path. An exception is logged and
    // treated like a folder that was not found.
    if (auto* container = dynamic_cast<IQzfsRootContainer*>(mainFrame())) {
        try {
            if (auto root = container->RootFolder())
                found = root->FolderFind(GetPath());
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("TQzguiVarSizeImgFolderBase.folderInfoInit"), e);
        }
    }
    // A path unknown to the file system gets no header of its own: its children are shown within
    // the parent's lines.
    if (!found) {
        fToExpandInline = true;
        return;
    }
    fToExpandInline = found->IsGhostNode();
    if (fToExpandInline)
        return;
    fMediaLabel = found->folderLabel();
    const bool top = std::dynamic_pointer_cast<IQzfsRootFolder>(found) || std::dynamic_pointer_cast<IQzfsRootDrive>(found);
    // For a folder with a header, the first lookup also decides whether it starts open: root
    // folders and drives do, others start closed. This replaces the value from the constructor.
    const_cast<TQzguiVarSizeImgFolderBase*>(this)->fExpanded = top;
}

QString TQzguiVarSizeImgFolderBase::GetTitle() const
{
    // First match wins: date, picture, the label from the file system, the folder's own title, and
    // its id last. Date and picture folders return before the file system is asked.
    if (fDate)
        return fDate->DateToStrLabel();
    if (fImage)
        return fImage->ImageLabel();
    folderInfoInit();
    if (!fMediaLabel.isEmpty())
        return fMediaLabel;
    const QString own = TQzguiVarSizeFolder::GetTitle();
    return own.isEmpty() ? GetID() : own;
}

bool TQzguiVarSizeImgFolderBase::ToExpandInline() const
{
    // Picture folders have no header and date folders have one, whatever the disk says; the lookup
    // is left to path folders.
    if (fImage)
        return true;
    if (fDate)
        return false;
    folderInfoInit();
    return fToExpandInline;
}

void TQzguiVarSizeImgFolderBase::SetIsOnFirstLine(bool flag)
{
    // The layout calls this on each pass, so an unchanged flag must not invalidate the folder
    // again. The flag chooses the margins and whether the separator line is drawn.
    if (fIsOnFirstLine == flag)
        return;
    fIsOnFirstLine = flag;
    Invalidate();
}

// ---------------------------------------------------------------------------
// The list as a feed target: a small counted object that forwards to the
// widget while it lives. The widget's destructor waits for a forwarded call
// in progress and cuts the link; the feed calls never wait for the main
// thread, so that wait always ends.

struct TQzguiVarSizeListViewImgSelBase::TargetRef : IDataSourceImgTarget {
    std::shared_mutex sync;
    TQzguiVarSizeListViewImgSelBase* list = nullptr;

    // The shared lock is held until f returns, so the list cannot disappear in the middle of a
    // call, while several feed calls may run side by side. After the link is cut, calls do
    // nothing.
    template <class F>
    void with(F f)
    {
        std::shared_lock g(sync);
        if (list)
            f(*list);
    }
    void ImageFeedStart() override { with([](auto& l) { l.ImageFeedStart(); }); }
    void ImageFeedReset(TPhotoSourceGroupBy g) override { with([g](auto& l) { l.ImageFeedReset(g); }); }
    void ImageFeed(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img) override
    {
        with([&](auto& l) { l.ImageFeed(rep, img); });
    }
    void ImageFeedEnd() override { with([](auto& l) { l.ImageFeedEnd(); }); }
};

TQzguiVarSizeListViewImgSelBase::TQzguiVarSizeListViewImgSelBase(IMainFrame* main, QWidget* parent, bool horizontal)
    : TQzguiVarSizeListViewBase(main, parent, horizontal)
    , fMainFrame(main)
    , fAlive(std::make_shared<bool>(true))
{
    // The list starts with the file name setting kept by the data source. This call also fills the
    // cached source on the main thread, so later calls from feed threads find it.
    if (TWorkflowDataSource* src = dataSource())
        fShowFileNames = src->ShowFileNames();
    // Without tracking, Qt sends moves only while a button is down, so mouseMoveEvent can rely on
    // the position stored at the press.
    viewport()->setMouseTracking(false);
}

TQzguiVarSizeListViewImgSelBase::~TQzguiVarSizeListViewImgSelBase()
{
    // The import task uses this object, so it is cancelled and waited for before anything else is
    // taken apart. Exceptions are caught here and below because one leaving a destructor ends the
    // program.
    if (fTask) {
        try {
            fTask->CancelAsk(ttwm_wait);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TQzguiVarSizeListViewImgSelBase.Destroy"), e);
        }
        fTask.reset();
    }
    if (auto target = std::static_pointer_cast<TargetRef>(fFeedTarget)) {
        std::unique_lock g(target->sync);
        target->list = nullptr;
    }
    *fAlive = false;
    detachForDestruction();
    if (fMainFrame) {
        try {
            // Told after the list is detached: the cache knows the list as a control through the
            // requests made in drawCached, and must not call it any more.
            fMainFrame->BitmapCacheCtrlDestroyed(this);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TQzguiVarSizeListViewImgSelBase.Destroy"), e);
        }
    }
}

IDataSourceImgTargetRef TQzguiVarSizeListViewImgSelBase::AsFeedTarget()
{
    // Made at the first call and then reused. The target does not own the widget, so a feed may
    // keep it longer than the list lives.
    if (!fFeedTarget) {
        auto t = std::make_shared<TargetRef>();
        t->list = this;
        fFeedTarget = t;
    }
    return fFeedTarget;
}

TWorkflowDataSource* TQzguiVarSizeListViewImgSelBase::dataSource()
{
    // Looked up once, and on the main thread. A call from another thread before that gets null
    // without using up the attempt; a lookup that failed is not repeated.
    if (!fDataSourceLooked && fMainFrame && TThreadTaskQueueWithoutThread::IsMainThread()) {
        fDataSourceLooked = true;
        try {
            fDataSource = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fMainFrame);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TQzguiVarSizeListViewImgSelBase.dataSource"), e);
        }
    }
    return fDataSource.get();
}

TThreadTaskQueueBase* TQzguiVarSizeListViewImgSelBase::bitmapTaskQueue()
{
    TWorkflowDataSource* src = dataSource();
    // Null without a data source, in which case drawCached passes no queue along.
    return src ? static_cast<TThreadTaskQueueBase*>(src->bitmapTaskQueue()) : nullptr;
}

TThreadTaskQueueBase* TQzguiVarSizeListViewImgSelBase::feedTaskQueue()
{
    TWorkflowDataSource* src = dataSource();
    return src ? static_cast<TThreadTaskQueueBase*>(src->feedCtrlTaskQueue()) : nullptr;
}

TProductBase* TQzguiVarSizeListViewImgSelBase::currentProduct()
{
    if (!fMainFrame)
        return nullptr;
    // Looked up at each call, since the current workflow and its product can change while the list
    // lives.
    auto wk = WorkflowDataProductFor(fMainFrame, int(fMainFrame->getWorkflowType()));
    return wk ? wk->CurrentProduct() : nullptr;
}

TZebdesign TQzguiVarSizeListViewImgSelBase::design()
{
    return fMainFrame ? fMainFrame->Zebdesign() : zebd_kiosk;
}

void TQzguiVarSizeListViewImgSelBase::setPainters(TImgCtrlRef item, TImgFolderCtrlRef folder)
{
    // Either painter may be null. Items then get no size and are not drawn; folders keep the
    // minimum header height without margins, and their headers are not drawn.
    fClassItemControl = std::move(item);
    fClassFolderControl = std::move(folder);
}

// --- feed

void TQzguiVarSizeListViewImgSelBase::ImageFeedStart()
{
    feedStart();
}

void TQzguiVarSizeListViewImgSelBase::ImageFeedReset(TPhotoSourceGroupBy groupBy)
{
    // The old tree goes before the grouping changes, so elements keyed by two different groupings
    // do not meet in one tree. The counter starts again, which makes the first key "0000000001".
    RootDetach();
    fGroupBy = groupBy;
    fAddOrder = 0;
}

void TQzguiVarSizeListViewImgSelBase::ImageFeedEnd()
{
    feedEnd();
}

void TQzguiVarSizeListViewImgSelBase::ImageFeed(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img)
{
    imageFeedItem(rep, img);
}

IQzguiVarSizeFolder TQzguiVarSizeListViewImgSelBase::imageFeedParent(const IDataSourceImgRepositoryRef& rep,
                                                                      TOrderImageBase* img, QString& key)
{
    if (!img)
        return nullptr;
    // Done before the date is read, because the date decides both the folder and the key.
    img->SortAndDesignInfoPreLoad();
    IQzguiVarSizeRoot root = RootFolder();
    // The tree can be detached by a reset or by the end of the list while a feed still runs; the
    // picture is then dropped silently.
    if (!root || !root->IsAttached())
        return nullptr;
    // The elements keep plain pointers to pictures of the repository, so the tree holds a
    // reference to it.
    if (rep)
        root->AddArcResource(rep);
    // Read once, so that the folder and the key follow the same grouping even if it is changed
    // from another thread meanwhile.
    const TPhotoSourceGroupBy groupBy = fGroupBy.load();
    IQzguiVarSizeFolder parent = root;
    const QDateTime date = img->ImageDate();
    if (groupBy == psgb_date) {
        // Puts the newest day first, since the folder ids sort by date.
        root->SetItemsSortMode(vdm_sortDesc);
        auto dateObj = std::make_unique<TQzguiVarSizeImgFolderDate>(date);
        IQzguiVarSizeFolder folder = root->folderByPath(dateObj->DateToStrID(), vf_createIfNot);
        // Held over test and set-up: of two feeds that reach the same new day together, one fills
        // the folder and the other finds it ready. In the second case the date object made above
        // is simply freed.
        std::lock_guard g(*folder->Sect());
        if (!folder->IsInitialized()) {
            if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderBase*>(folder.get()))
                f->SetDateData(std::move(dateObj));
            folder->SetExpanded(true);
            folder->InitializationEnd();
        }
        parent = folder;
    }
    // The counter advances for the add-order grouping alone; the other keys ignore the number.
    key = ImgSelKeys::ItemKey(groupBy, img->ImageID(), date, groupBy == psgb_addOrder ? ++fAddOrder : 0);
    return parent;
}

IQzguiVarSizeItem TQzguiVarSizeListViewImgSelBase::imageFeedItem(const IDataSourceImgRepositoryRef& rep,
                                                                 TOrderImageBase* img)
{
    QString key;
    IQzguiVarSizeFolder parent = imageFeedParent(rep, img, key);
    if (!parent)
        return nullptr;
    // Creates the item when the key is new. By folder the key is a whole path, so "C:\Pics\a.jpg"
    // also brings the folders above the item into being.
    IQzguiVarSizeItem item = parent->itemByPath(key, vf_createIfNot);
    std::lock_guard g(*item->Sect());
    // Same key, so the same picture came twice: the first one stays and is returned, and the new
    // pointer is not stored.
    if (item->IsInitialized()) {
        LogDebug(QStringLiteral("Duplicated image in browse op: ") + key);
        return item;
    }
    if (auto* imgItem = dynamic_cast<TQzguiVarSizeImgBase*>(item.get()))
        imgItem->SetImage(img);
    else
        item->SetData(img);
    // Comes after the picture is stored, because IsInitialized is how other feeds tell a finished
    // item from a new one.
    item->InitializationEnd();
    return item;
}

void TQzguiVarSizeListViewImgSelBase::feedOrderImages(TProductBase* product, TPhotoSourceGroupBy groupBy)
{
    ImageFeedStart();
    try {
        ImageFeedReset(groupBy);
        // The pointers are collected first and fed afterwards, so the product's or the order's
        // list is not being walked while the feed runs. With neither product nor order the list
        // ends up empty.
        std::vector<TOrderImageBase*> images;
        if (product) {
            // The list is held while walked (a temporary would die first).
            const IArcList<TOrderImageBase*> available = product->ImgsAvailableList();
            for (TOrderImageBase* i : *available)
                images.push_back(i);
        } else if (TPrintOrder* order = fMainFrame ? fMainFrame->GetOrder() : nullptr) {
            for (TOrderImageBase* i : order->usedImagesList())
                images.push_back(i);
        }
        for (TOrderImageBase* i : images) {
            // Raises when the task was cancelled; the handler below still closes the feed.
            TThreadTaskQueueWithoutThread::CheckCancel();
            if (i && !i->IsImageScrap())
                ImageFeed(nullptr, i);
        }
        TThreadTaskQueueWithoutThread::CheckCancel();
    } catch (...) {
        // Start and end must pair up, also on a cancel or an error, or the list would stay in its
        // feeding state.
        ImageFeedEnd();
        throw;
    }
    ImageFeedEnd();
}

// --- seeking

void TQzguiVarSizeListViewImgSelBase::SeekToEnd()
{
    // An empty list has no last element and keeps its focus.
    if (IQzguiVarSizeItemBase last = RootFolder()->lastElement())
        last->Focus();
}

void TQzguiVarSizeListViewImgSelBase::SeekToImage(TOrderImageBase* image)
{
    IQzguiVarSizeItemBase e = image ? elementByData(image) : nullptr;
    if (!e)
        throw Exception(QStringLiteral("TQzguiVarSizeListViewImgSelBase.SeekToImage: image not found"));
    e->Focus();
}

void TQzguiVarSizeListViewImgSelBase::SeekToDate(TQzguiVarSizeImgFolderDate* date)
{
    // The search is by pointer and not by day: the date must be the very object that SetDateData
    // stored in the folder, and an equal copy raises.
    IQzguiVarSizeItemBase e = date ? elementByData(date) : nullptr;
    if (!e || !e->IsFolder())
        throw Exception(QStringLiteral("TQzguiVarSizeListViewImgSelBase.SeekToDate: date not found"));
    // Opens the folder and the ones above it, stopping before the root, so that the element is
    // visible when it gets the focus.
    for (TQzguiVarSizeFolderBase* f = static_cast<TQzguiVarSizeFolderBase*>(e.get()); f && f->GetParent();
         f = f->GetParent())
        f->SetExpanded(true);
    e->Focus();
}

void TQzguiVarSizeListViewImgSelBase::SetShowFileNames(bool value)
{
    if (fShowFileNames == value)
        return;
    fShowFileNames = value;
    // Stored in the data source, from where the next list takes its starting value.
    if (TWorkflowDataSource* src = dataSource())
        src->setShowFileNames(value);
    // The title bar is part of the bottom margin, so each item's size changes and a repaint alone
    // would not do.
    askRecalcAll();
    viewport()->update();
}

// --- drop import

namespace {
// The file a refused picture was read from, for the log.
QString importRefusedName(TOrderImageBase* img)
{
    if (auto* file = dynamic_cast<TOrderImageFile*>(img))
        return file->ImagePath();
    return img->DebugLabel();
}
} // namespace

void TQzguiVarSizeListViewImgSelBase::dealWithDragOrderImagesSet(const IDragOrderImagesSetRef& set, bool autoFill)
{
    if (!set)
        return;
    TThreadTaskQueueBase* queue = feedTaskQueue();
    if (!queue) {
        // The caller handed over a set that is in use; it must be released here because the task
        // that normally does so is not created.
        set->DropUseEnd();
        throw Exception(QStringLiteral("TQzguiVarSizeListViewImgSelBase.dealWithDragOrderImagesSet: no feed queue"));
    }
    IMainFrame* main = fMainFrame;
    // Shared with the list, so the flag can still be read after the list is gone. The destructor
    // clears it.
    std::shared_ptr<bool> alive = fAlive;
    fTask = queue->AddCall([this, set, autoFill, main, alive] {
        // Its destructor releases the set however the task ends: normally, by a cancel or by an
        // exception. The set itself is kept alive by the captured reference.
        struct EndUse {
            IDragOrderImagesSet* s;
            ~EndUse() { s->DropUseEnd(); }
        } endUse { set.get() };
        // Held for the whole import, because product is a plain pointer obtained from it.
        std::shared_ptr<TWorkflowDataProductBase> wk;
        TProductBase* product = nullptr;
        // The workflow and its product are read on the main thread; the task itself runs on the
        // feed queue.
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
            wk = WorkflowDataProductFor(main, int(main->getWorkflowType()));
            product = wk ? wk->CurrentProduct() : nullptr;
        });
        if (!product)
            throw EToDo();
        TOrderImageBase* last = nullptr;
        // The files that are no photo the kiosk can read (a drawing under a
        // photo's name, a file whose header cannot be read): left out, named
        // in the log, and counted for the customer once the import is over.
        // A picture is taken at its header's word: reading each one whole
        // here would hold every photo's entry behind the decoding of the
        // ones before it. A picture cut short is found where its pixels are
        // read anyway (its thumbnail shows the placeholder, the cart and the
        // print files refuse it) and the customer is told there.
        QStringList refused;
        const int count = set->DraggedImageCount();
        for (int i = 0; i < count; ++i) {
            TThreadTaskQueueWithoutThread::CheckCancel();
            // A picture that fails is reported and skipped; the pictures after
            // it are still imported.
            TOrderImageBase* img = nullptr;
            try {
                img = set->DraggedImage(i);
                if (!img)
                    continue;
                // Judged on the queue's thread, so that reading file headers does not hold up the
                // main thread.
                if (!TDataSourceImgRepository::isImageSupported(img)) {
                    refused << importRefusedName(img);
                    continue;
                }
                TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
                    // Tested at each switch to the main thread, since the list can go between two
                    // pictures. ECancel ends the whole import and is not counted as a refused
                    // file.
                    if (!*alive)
                        throw ECancel(QStringLiteral("TQzguiVarSizeListViewImgSelBase: list gone"));
                    // The product may answer with an object it already has for the same photo. The
                    // rest of the step therefore works with kept and not with img.
                    TOrderImageBase* kept = product->ImageUsedAdd(img);
                    if (!kept)
                        throw Exception(
                            QStringLiteral("TCtrlSelectImageBase.ctrlListDragDrop/ImageUsedAdd: unexpected result"));
                    // The set gives up the picture only when the product took this very object;
                    // otherwise the dragged one is still the set's.
                    if (kept == img)
                        set->DraggedImageDetach(img);
                    // A photo already in the list is not fed again, but still becomes last and
                    // gets the focus at the end.
                    if (!elementByData(kept))
                        ImageFeed(nullptr, kept);
                    last = kept;
                });
            } catch (const ECancel&) {
                // Passed on ahead of the general handler, which would log a cancel as a broken
                // picture and carry on.
                throw;
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TQzguiVarSizeListViewImgSelBase.dealWithDragOrderImagesSet"), e);
                // img is null when fetching it already failed; the log entry above is then the
                // only trace.
                if (img)
                    refused << importRefusedName(img);
            }
        }
        if (!refused.isEmpty())
            LogWarnFmt(QStringLiteral("TQzguiVarSizeListViewImgSelBase.dealWithDragOrderImagesSet: %d file(s) left "
                                      "out, not a picture the kiosk reads: %s"),
                       { int(refused.size()), refused.join(QStringLiteral(", ")) });
        // Runs once after the last picture, so that filling sees the complete selection.
        if (autoFill && wk)
            wk->autofillUserFramesToDo();
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
            // Without the list the remaining steps are skipped, the message to the customer
            // included.
            if (!*alive)
                return;
            if (last)
                if (IQzguiVarSizeItemBase e = elementByData(last))
                    e->Focus();
            // The order's change may push the screen's advice popup: the
            // message about the files left out comes after it, on top,
            // where the customer reads it first.
            main->orderChanged();
            if (!refused.isEmpty())
                main->ShowInfo(WidgetTexts::FilesLeftOut().Text({ int(refused.size()) }), nullptr);
        });
    });
}

// --- drops

void TQzguiVarSizeListViewImgSelBase::dropImportEnable(bool autoFill, QWidget* highlight)
{
    fDropImport = true;
    fDropAutoFill = autoFill;
    // Without a widget of its own to highlight, the list marks itself.
    fDropHighlight = highlight ? highlight : this;
    setAcceptDrops(true);
    // The viewport covers the list and is the widget that Qt finds under the pointer, so it must
    // accept drops as well.
    viewport()->setAcceptDrops(true);
}

bool TQzguiVarSizeListViewImgSelBase::dropCarriesImages(const QMimeData* mime)
{
    if (!fDropImport || !fMainFrame)
        return false;
    // A drag that the main frame cannot read is no drop of pictures.
    try {
        return fMainFrame->dragObjectIsImagesSet(TDragObjectMimeData::From(mime));
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TQzguiVarSizeListViewImgSelBase.DragOver"), e);
        return false;
    }
}

void TQzguiVarSizeListViewImgSelBase::dropHighlight(bool on)
{
    if (fDropHighlight)
        KioskSetStyleLookup(fDropHighlight, on ? QStringLiteral("VertScrollDragOver") : QString());
}

void TQzguiVarSizeListViewImgSelBase::dragEnterEvent(QDragEnterEvent* e)
{
    // The content of the drag is judged once, on entering. An ignored enter event keeps Qt from
    // sending moves and a drop for this drag.
    if (!dropCarriesImages(e->mimeData())) {
        e->ignore();
        return;
    }
    dropHighlight(true);
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TQzguiVarSizeListViewImgSelBase::dragMoveEvent(QDragMoveEvent* e)
{
    // The flag is enough here: the content was judged at the enter event, and moves come too often
    // to read it again.
    if (!fDropImport) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TQzguiVarSizeListViewImgSelBase::dragLeaveEvent(QDragLeaveEvent* e)
{
    dropHighlight(false);
    TQzguiVarSizeListViewBase::dragLeaveEvent(e);
}

void TQzguiVarSizeListViewImgSelBase::dropEvent(QDropEvent* e)
{
    // Qt sends no leave event after a drop, so the highlight must be removed here, before any of
    // the early returns.
    dropHighlight(false);
    if (!fDropImport || !fMainFrame) {
        e->ignore();
        return;
    }
    IDragOrderImagesSetRef set;
    try {
        // A refusal and an exception both end in a null set, which is answered by ignoring the
        // drop.
        if (!fMainFrame->dragObjectAsImagesSet(TDragObjectMimeData::From(e->mimeData()), set))
            set.reset();
    } catch (const std::exception& ex) {
        LogError(QStringLiteral("TQzguiVarSizeListViewImgSelBase.DragDrop"), ex);
        set.reset();
    }
    if (!set) {
        e->ignore();
        return;
    }
    // The main frame keeps one set for every drag of files: the import,
    // which runs on the feed queue, gets the files of this drop in a set
    // of its own, so that the next drag over the window cannot change them
    // under it.
    if (auto* files = dynamic_cast<TDraggedFileSystemFiles*>(set.get()))
        set = files->DropHandOver();
    // Copy is set even if the source proposed a move, so that the source does not remove its files
    // afterwards.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // Returns as soon as the import is queued. GuardedCall takes the exceptions of starting it,
    // such as a missing feed queue.
    GuardedCall(fMainFrame, [&] { dealWithDragOrderImagesSet(set, fDropAutoFill); });
}

// --- bitmaps

void TQzguiVarSizeListViewImgSelBase::OnOrderBitmapLoaded(const IOrderBitmapRef&)
{
    // The bitmap may arrive on another thread and after the widget's end; the guarded pointer is
    // null by then. The repaint asks the cache again and finds the bitmap.
    QPointer<QWidget> vp = viewport();
    TThreadTaskQueueWithoutThread::MainThreadSynchro([vp] {
        if (vp)
            vp->update();
    });
}

// --- layout

QSizeF TQzguiVarSizeListViewImgSelBase::calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase& item)
{
    auto* img = dynamic_cast<TQzguiVarSizeImgBase*>(&item);
    if (!img || !fClassItemControl || img->imgDeleted())
        return QSizeF(0, 0);
    // Asking for the title bar runs the item's order check, which can change the item, hence the
    // second test for a deleted picture below.
    const QMarginsF m = fClassItemControl->Margins(pass.Zebd(), img->titleBarVisible(*this));
    if (img->imgDeleted())
        return QSizeF(0, 0);
    const QSizeF max = pass.ItemSizeMax();
    // The picture gets at least 30 px each way, even if the margins use up the largest item size.
    const QSizeF room(std::max(30.0, max.width() - m.left() - m.right()),
                      std::max(30.0, max.height() - m.top() - m.bottom()));
    const QSizeF s = img->GetImageSize(room);
    // The width follows the picture but the height is the full room, so items of one line are
    // equally high. With a room of 190 by 190 and margins of 5, a picture of 190 by 127 gives 200
    // by 200 and one of 127 by 190 gives 137 by 200.
    return QSizeF(m.left() + s.width() + m.right(), m.top() + room.height() + m.bottom());
}

namespace {
// The left edge of the parent's lines while a folder's header is sized.
float parentMargin(TQzguiVarResizeCalcCtx& pass)
{
    // A content area ending at 800 with lines of 780 starts at 20; a folder style with a left
    // margin of 10 then puts its children at 30.
    return float(pass.ListView().contentRect().right()) - pass.LineWidthMax();
}
bool inlineFolder(TQzguiVarSizeFolderBase& folder)
{
    // A folder of another class counts as inline. The static casts after a test of inlineFolder
    // depend on this.
    auto* f = dynamic_cast<TQzguiVarSizeImgFolderBase*>(&folder);
    return !f || f->ToExpandInline();
}
} // namespace

QSizeF TQzguiVarSizeListViewImgSelBase::calcFolderStartSize(TQzguiVarResizeCalcCtx& pass,
                                                           TQzguiVarSizeFolderBase& folder, bool expanded)
{
    if (!folder.GetParent())
        return QSizeF(-1, 0);
    if (pass.HorzScroll() || inlineFolder(folder)) {
        // No header: the children take the parent's lines.
        pass.SetIndentLeft(parentMargin(pass));
        return QSizeF(0, 0);
    }
    auto& f = static_cast<TQzguiVarSizeImgFolderBase&>(folder);
    // Must come before the margins are asked for, as it selects their style. The end size, the
    // indent and the painting reuse the stored flag.
    f.SetIsOnFirstLine(pass.IsFirstLine());
    const QMarginsF m = fClassFolderControl ? fClassFolderControl->Margins(pass.Zebd(), expanded, f.IsOnFirstLine())
                                            : QMarginsF();
    pass.SetIndentLeft(parentMargin(pass) + float(m.left()));
    // The top margin is the header's height, but at least the minimum: 36 with a minimum of 40
    // gives 40.
    return QSizeF(-1, std::max(float(m.top()), float(MinFolderHeight())));
}

QSizeF TQzguiVarSizeListViewImgSelBase::calcFolderEndSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder)
{
    if (!folder.GetParent())
        return QSizeF(-1, 0);
    // The same test as for the start, so a folder without a header has no closing space either.
    if (pass.HorzScroll() || inlineFolder(folder))
        return QSizeF(0, 0);
    auto& f = static_cast<TQzguiVarSizeImgFolderBase&>(folder);
    const QMarginsF m = fClassFolderControl ? fClassFolderControl->Margins(pass.Zebd(), true, f.IsOnFirstLine())
                                            : QMarginsF();
    return QSizeF(-1, m.bottom());
}

void TQzguiVarSizeListViewImgSelBase::applyFolderIndent(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder)
{
    if (!folder.GetParent() || pass.HorzScroll() || inlineFolder(folder))
        return;
    auto& f = static_cast<TQzguiVarSizeImgFolderBase&>(folder);
    const QMarginsF m = fClassFolderControl ? fClassFolderControl->Margins(pass.Zebd(), true, f.IsOnFirstLine())
                                            : QMarginsF();
    // Must give the same indent as calcFolderStartSize for an expanded folder, or the children
    // would move sideways between passes.
    pass.SetIndentLeft(parentMargin(pass) + float(m.left()));
}

bool TQzguiVarSizeListViewImgSelBase::folderShowsChildren(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder)
{
    // A folder without a header offers nothing to tap, so its children show whatever its expanded
    // state says.
    if (!folder.GetParent() || pass.HorzScroll() || inlineFolder(folder))
        return true;
    return folder.GetExpanded();
}

float TQzguiVarSizeListViewImgSelBase::lineIndentWidth()
{
    const TPhotoSourceGroupBy g = fGroupBy.load();
    // These groupings build no folders, so their lines need no indent.
    if (g == psgb_filename || g == psgb_addOrder || !fClassFolderControl)
        return 0;
    const float left = float(fClassFolderControl->Margins(design(), true, true).left());
    // Grouping by folder reserves three levels, by date one: a left margin of 10 gives 30 or 10.
    return g == psgb_folder ? 3 * left : left;
}

QString TQzguiVarSizeListViewImgSelBase::noItemText() const
{
    return TQzguiVarSizeListViewBase::noItemText();
}

// --- painting

void TQzguiVarSizeListViewImgSelBase::paintContent(QPainter& p, const QRectF& content, const QRectF& visible)
{
    // Starts from zero at each paint, so the count speaks of the last paint alone.
    fMissingThumbnails = 0;
    TQzguiVarSizeListViewBase::paintContent(p, content, visible);
}

void TQzguiVarSizeListViewImgSelBase::paintFolderCollapsed(QPainter& p, TQzguiVarSizeFolderBase& folder, const QRectF&)
{
    // The same cases in which the layout gives no header. The collapsed folder is painted in its
    // item rectangle, the expanded one in its header rectangle.
    if (!folder.GetParent() || inlineFolder(folder) || !fClassFolderControl)
        return;
    fClassFolderControl->paint(p, *this, static_cast<TQzguiVarSizeImgFolderBase&>(folder), folder.FinalViewRect(vrt_Item),
                               false);
}

void TQzguiVarSizeListViewImgSelBase::paintFolderExpandedStart(QPainter& p, TQzguiVarSizeFolderBase& folder, const QRectF&)
{
    if (!folder.GetParent() || inlineFolder(folder) || !fClassFolderControl)
        return;
    fClassFolderControl->paint(p, *this, static_cast<TQzguiVarSizeImgFolderBase&>(folder),
                               folder.FinalViewRect(vrt_FolderStart), true);
}

// Nothing is drawn at a folder's end; it is just the space from calcFolderEndSize.
void TQzguiVarSizeListViewImgSelBase::paintFolderExpandedEnd(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&)
{
}

void TQzguiVarSizeListViewImgSelBase::paintItem(QPainter& p, TQzguiVarSizeItemBase& item, const QRectF&)
{
    auto* img = dynamic_cast<TQzguiVarSizeImgBase*>(&item);
    if (!img || !fClassItemControl || img->imgDeleted())
        return;
    // The painter leaves pen, brush and font changed. Saving outside the try block lets a failing
    // item be logged while the next one starts from the same state.
    p.save();
    try {
        fClassItemControl->paint(p, *this, *img, item.FinalViewRect(vrt_Item));
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzguiVarSizeListViewImgCtrlBase.onFmxImgPainting"), e);
    }
    p.restore();
}

// --- taps

namespace {
// Pixels a press may wander on either axis and still be a tap. It is more than the 10 px that
// start a drag, so where dragging is on, the drag comes first.
constexpr qreal kTapSlop = 12;
}

// With dragging on the vertical only, 3 px across and 12 down starts a drag, while 12 across and 3
// down does not and stays with the base list. Exactly 10 px is enough. The long-click mode is
// judged here like the general one.
bool TQzguiVarSizeListViewImgSelBase::dragStartMove(TQzguiVarDragMode mode, const QPointF& delta)
{
    constexpr qreal kDragStart = 10;
    const bool alongX = std::abs(delta.x()) >= kDragStart;
    const bool alongY = std::abs(delta.y()) >= kDragStart;
    switch (mode) {
    case vdm_dragOff:
        return false;
    case vdm_dragOnHorzOnly:
        return alongX;
    case vdm_dragOnVertOnly:
        return alongY;
    case vdm_dragOn:
    case vdm_dragOnLongClick:
        break;
    }
    return alongX || alongY;
}

void TQzguiVarSizeListViewImgSelBase::mousePressEvent(QMouseEvent* e)
{
    fPressPos = e->position();
    fPressScroll = scrollOffset();
    // A press while an outer box is still scrolling is not armed, so stopping the movement does
    // not tap a picture.
    fPressArmed = e->button() == Qt::LeftButton && !parentScrollBoxScrolling();
    fDragElement.reset();
    if (fPressArmed && VarDragMode() != vdm_dragOff) {
        const TQzguiVarThumbInfo info = getThumbInfoByMousePos(e->position());
        auto* img = dynamic_cast<TQzguiVarSizeImgBase*>(info.item.get());
        // Folders and items without a usable picture are not remembered, so they cannot be
        // dragged.
        if (img && img->Image() && !img->imgDeleted())
            fDragElement = info.item;
    }
    TQzguiVarSizeListViewBase::mousePressEvent(e);
}

void TQzguiVarSizeListViewImgSelBase::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF d = e->position() - fPressPos;
    // Once the list has scrolled since the press, the gesture is a scroll and cannot turn into a
    // drag any more.
    if (scrollOffset() != fPressScroll)
        fDragElement.reset();
    if (fDragElement && (e->buttons() & Qt::LeftButton) && dragStartMove(VarDragMode(), d)) {
        // The press becomes a drag: no tap at the release.
        IQzguiVarSizeItemBase element = std::move(fDragElement);
        fDragElement.reset();
        fPressArmed = false;
        TDragObject data;
        data.source = this;
        data.image = std::dynamic_pointer_cast<IDragOrderImage>(element);
        QImage shown;
        try {
            // The drag shows a copy of the item's visible part. If taking it fails, the drag goes
            // on with an empty image.
            const QRect r = contentToViewport(element->FinalViewRect(vrt_Item)).toAlignedRect();
            shown = viewport()->grab(r.intersected(viewport()->rect())).toImage();
        } catch (const std::exception& ex) {
            LogError(QStringLiteral("TQzguiVarSizeListViewImgSelBase.mouseMove"), ex);
        }
        if (data.image)
            beginDrag(std::make_unique<TDragObjectMimeData>(data), shown);
        // The base class does not see this move, so the list does not scroll along with a drag.
        return;
    }
    // Not armed again if the pointer comes back: a press that went 15 px away and returned is no
    // tap.
    if (std::abs(d.x()) > kTapSlop || std::abs(d.y()) > kTapSlop || scrollOffset() != fPressScroll)
        fPressArmed = false;
    TQzguiVarSizeListViewBase::mouseMoveEvent(e);
}

void TQzguiVarSizeListViewImgSelBase::beginDrag(std::unique_ptr<TDragObjectMimeData> data, const QImage& image)
{
    if (fMainFrame)
        fMainFrame->BeginDrag(this, std::move(data), image, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void TQzguiVarSizeListViewImgSelBase::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF d = e->position() - fPressPos;
    // Measured again at the release, because the last position may not have come with a move
    // event.
    const bool tap = fPressArmed && std::abs(d.x()) <= kTapSlop && std::abs(d.y()) <= kTapSlop
        && scrollOffset() == fPressScroll;
    fPressArmed = false;
    fDragElement.reset();
    // The base list finishes its own handling before the tap, which may change the list or what it
    // shows.
    TQzguiVarSizeListViewBase::mouseReleaseEvent(e);
    if (!tap)
        return;
    const TQzguiVarThumbInfo info = getThumbInfoByMousePos(e->position());
    if (info.item)
        elementTap(info);
}

void TQzguiVarSizeListViewImgSelBase::elementTap(const TQzguiVarThumbInfo& info)
{
    if (info.item->IsFolder()) {
        auto* f = dynamic_cast<TQzguiVarSizeImgFolderBase*>(info.item.get());
        // The painter is asked first: a select button takes the tap, and only a tap it leaves
        // alone opens or closes the folder as a click.
        if (f && fClassFolderControl && fClassFolderControl->tap(*this, *f, info.itemRect, info.ptMouse))
            return;
    } else if (auto* img = dynamic_cast<TQzguiVarSizeImgBase*>(info.item.get())) {
        if (fClassItemControl && fClassItemControl->tap(*this, *img, info.itemRect, info.ptMouse))
            return;
    }
    thumbInfoClick(info);
}

// ---------------------------------------------------------------------------
// Design-selection and choose lists

TQzguiVarSizeListViewImgDesignSel::TQzguiVarSizeListViewImgDesignSel(IMainFrame* main, QWidget* parent, bool horizontal)
    : TQzguiVarSizeListViewImgSelBase(main, parent, horizontal)
{
    // The feed creates elements of these classes, and the painters and the marks cast to them, so
    // the classes and the painters must be chosen as a pair.
    setElementClasses<TQzguiVarSizeImgDesignSel, TQzguiVarSizeImgFolderDesignSel>();
    setPainters(std::make_shared<TQzguiVarSizeListViewImgDesignSelCtrl>(),
                std::make_shared<TQzguiVarSizeListViewImgFolderDesignSelCtrl>());
    // Set directly and not through SetShowFileNames, which would write the value back to the data
    // source for other lists.
    fShowFileNames = false;
    // Sideways movement stays free for scrolling, while pulling a picture up or down starts a
    // drag.
    SetVarDragMode(vdm_dragOnVertOnly);
}

TQzguiVarSizeListViewImgDesignSel::~TQzguiVarSizeListViewImgDesignSel()
{
    // Done here as well as in the base destructor, because this class's overrides are gone once
    // the base destructor runs.
    detachForDestruction();
}

void TQzguiVarSizeListViewImgDesignSel::refreshImagesUsed()
{
    // The marks are drawn from the product at each paint.
    viewport()->update();
}

TQzguiVarSizeListViewImgChoose::TQzguiVarSizeListViewImgChoose(IMainFrame* main, QWidget* parent)
    : TQzguiVarSizeListViewImgSelBase(main, parent, false)
{
    setElementClasses<TQzguiVarSizeImgChoose, TQzguiVarSizeImgFolderChoose>();
    setPainters(std::make_shared<TQzguiVarSizeListViewImgChooseCtrl>(),
                std::make_shared<TQzguiVarSizeListViewImgFolderChooseCtrl>());
    SetSpacesDefault(QSizeF(2, 2));
}

TQzguiVarSizeListViewImgChoose::~TQzguiVarSizeListViewImgChoose()
{
    detachForDestruction();
}

void TQzguiVarSizeListViewImgChoose::elementTap(const TQzguiVarThumbInfo& info)
{
    // The base handles folders and clicks first; an image item is then switched as well, so each
    // tap on a photo changes its choice.
    TQzguiVarSizeListViewImgSelBase::elementTap(info);
    if (auto* item = dynamic_cast<TQzguiVarSizeImgChoose*>(info.item.get())) {
        // ImageChoose switches the choice over, which is why selectImg and unselectImg test
        // HasImageChosen before calling it.
        ImageChoose(item);
        viewport()->update();
    }
}

void TQzguiVarSizeListViewImgChoose::selectAllImg(const std::vector<TQzguiVarSizeImgFolderChoose*>& folders)
{
    QStringList leftOut;
    // An empty vector means the whole list and not "nothing". The loop walks a snapshot, so
    // changes made while choosing do not disturb it.
    if (folders.empty()) {
        for (const IQzguiVarSizeItemBase& e : RootFolder()->enumSnapshot()) {
            if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(e.get()))
                f->selectAllImg(leftOut);
            else if (auto* i = dynamic_cast<TQzguiVarSizeImgChoose*>(e.get()); i && !i->selectImg() && i->Image())
                TQzguiVarSizeImgFolderChoose::LeftOutAdd(leftOut, i->Image());
        }
    } else {
        for (TQzguiVarSizeImgFolderChoose* f : folders)
            f->selectAllImg(leftOut);
    }
    viewport()->update();
    // Two photos with the same label, say IMG_1.jpg from two folders, are named once. The warning
    // comes after the loop, one for all folders together.
    leftOut.removeDuplicates();
    if (!leftOut.isEmpty() && fMainFrame)
        fMainFrame->ShowWarning(WidgetTexts::PhotosNotAddedBroken().Text({ leftOut.join(QStringLiteral(", ")) }),
                                nullptr);
}

void TQzguiVarSizeListViewImgChoose::selectNoneImg()
{
    for (const IQzguiVarSizeItemBase& e : RootFolder()->enumSnapshot()) {
        if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(e.get()))
            f->selectNoneImg();
        else if (auto* i = dynamic_cast<TQzguiVarSizeImgChoose*>(e.get()))
            i->unselectImg();
    }
    viewport()->update();
}

TQzguiVarSizeListViewImgChoose* TQzguiVarSizeImgChoose::ChooseList() const
{
    try {
        return dynamic_cast<TQzguiVarSizeListViewImgChoose*>(ListView());
    } catch (const ECancel&) {
        return nullptr;
    }
}

bool TQzguiVarSizeImgChoose::selectImg()
{
    TQzguiVarSizeListViewImgChoose* list = ChooseList();
    TOrderImageBase* img = Image();
    // True also when there is nothing to do, as for a photo already chosen. False therefore means
    // a broken photo, and callers can add it to the names left out.
    if (!list || !img || list->HasImageChosen(img))
        return true;
    if (!img->IsImageValid())
        return false;
    list->ImageChoose(this);
    Invalidate();
    return true;
}

void TQzguiVarSizeImgChoose::unselectImg()
{
    TQzguiVarSizeListViewImgChoose* list = ChooseList();
    TOrderImageBase* img = Image();
    // Validity is not asked here, so a chosen photo that has become broken can still be taken out.
    if (!list || !img || !list->HasImageChosen(img))
        return;
    list->ImageChoose(this);
    Invalidate();
}

void TQzguiVarSizeImgFolderChoose::LeftOutAdd(QStringList& leftOut, TOrderImageBase* img)
{
    // A broken photo the customer was told of already (taken out of the
    // order when it was found) is not named again.
    if (!img->IsImageValid()) {
        if (img->BrokenTold())
            return;
        // Remembered on the picture itself, so a second "select all" does not name the same broken
        // photo again.
        img->BrokenToldSet();
    }
    leftOut << img->ImageLabel();
}

void TQzguiVarSizeImgFolderChoose::selectAllImg(QStringList& leftOut)
{
    // Goes down through the subfolders with the same name list. Nothing is shown from here; the
    // list's selectAllImg turns the names into one message.
    for (const IQzguiVarSizeItemBase& e : enumSnapshot()) {
        if (auto* item = dynamic_cast<TQzguiVarSizeImgChoose*>(e.get())) {
            if (!item->selectImg() && item->Image())
                LeftOutAdd(leftOut, item->Image());
        } else if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(e.get())) {
            f->selectAllImg(leftOut);
        }
    }
}

void TQzguiVarSizeImgFolderChoose::selectNoneImg()
{
    // Subfolders are included, also closed ones, since the expanded state is not looked at.
    for (const IQzguiVarSizeItemBase& e : enumSnapshot()) {
        if (auto* item = dynamic_cast<TQzguiVarSizeImgChoose*>(e.get()))
            item->unselectImg();
        else if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(e.get()))
            f->selectNoneImg();
    }
}
