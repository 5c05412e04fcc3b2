#pragma once
// The image-selection lists: thumbnails of the customer's pictures, grouped
// in date folders, in the media's folder tree, or plain by file name or by
// order of arrival, fed by the photo-source workflow data while the media
// are still browsed (IDataSourceImgTarget) or filled from the order.
//
// TQzguiVarSizeListViewImgSelBase is the base of every such list; its items
// carry an order image, its folders a date object, an image (inline folders
// of the print list) or nothing (media folders). Elements are drawn by one
// painter per element kind (UQzguiVarSizeListViewImgCtrl.h), all from the
// list theme; there is no widget per element.
//
// The feed calls (ImageFeedStart, ImageFeedReset, ImageFeed, ImageFeedEnd)
// come from the feed worker or from the main thread; they touch the tree
// only through its locked operations. Everything else runs on the main
// thread.
#include "UDataSourceImg.h"
#include "UDragDropTools.h"
#include "UDragObject.h"
#include "UImageTransfer.h"
#include "UOrderBitmapCache.h"
#include "UQzguiVarSizeListView.h"

#include <QDateTime>

#include <atomic>
#include <memory>
#include <vector>

class IQzfsFolder;
class TOrderImageBase;
class TProductBase;
class TThreadTaskQueueBase;
class TWorkflowDataSource;
class TQzguiVarSizeListViewImgSelBase;
class TQzguiVarSizeListViewImgCtrlBase;
class TQzguiVarSizeListViewImgFolderCtrlBase;

// The ids the lists file pictures under, as plain functions.
namespace ImgSelKeys {
// The last component of a picture id (its file name).
QString FileName(const QString& imageId);
// The directory part of a picture id, every separator ("\" or "/") made "_".
QString DirFlat(const QString& imageId);
// The id of a date folder: "yyyyMMdd"; a picture without a date files under
// the zero date of the runtime (30 December 1899), which sorts after every
// real date in a newest-first list.
QString DateFolderId(const QDateTime& date);
// The key of a picture within its parent for a grouping. addOrder is the
// arrival number (from 1) used by psgb_addOrder.
QString ItemKey(TPhotoSourceGroupBy groupBy, const QString& imageId, const QDateTime& date, int addOrder);
// The arrival key: ten digits, so that the text order is the arrival order
// past 99,999 pictures too.
QString AddOrderKey(int addOrder);
} // namespace ImgSelKeys

// The data of a date folder; the folder owns it.
class TQzguiVarSizeImgFolderDate {
public:
    explicit TQzguiVarSizeImgFolderDate(const QDateTime& date) : fDate(date) { }
    QDateTime fDate;
    // True for a picture without a usable date.
    bool IsZero() const;
    QString DateToStrID() const { return ImgSelKeys::DateFolderId(fDate); }
    QString DateToStrLabel() const;
};

// The element of one order image. It stands for its picture in a drag too.
class TQzguiVarSizeImgBase : public TQzguiVarSizeItem, public IDragOrderImage, public IDragOrderImagesSet {
public:
    TQzguiVarSizeImgBase(TQzguiVarSizeFolderBase* parent, const QString& id);
    ~TQzguiVarSizeImgBase() override;

    TOrderImageBase* Image() const;
    // The image becomes the data, not owned; the order check is due again
    // and the title is the image's label.
    virtual void SetImage(TOrderImageBase* image);
    TQzguiVarSizeListViewImgSelBase* ImgListView() const;

    virtual bool titleBarVisible(TQzguiVarSizeListViewImgSelBase& list);
    virtual bool qtyBarVisible(TQzguiVarSizeListViewImgSelBase& list);
    // Once until the mark is cleared: the order's own entry of the picture
    // replaces the item's image (main thread).
    virtual void orderCheck(TQzguiVarSizeListViewImgSelBase& list);
    void orderCheckReset();
    bool orderChecked() const { return fImgOrderChecked; }
    bool imgDeleted() const { return fbImgDeleted; }
    void setImgDeleted(bool v) { fbImgDeleted = v; }

    // IDragOrderImage / IDragOrderImagesSet: a set of one picture.
    TOrderImageBase* DraggedImage() override { return Image(); }
    void DraggedImageDetach(TOrderImageBase* img) override;
    void DropUseEnd() override { }
    TOrderImageBase* DraggedImage(int index) override { return index == 0 ? Image() : nullptr; }
    int DraggedImageCount() override { return 1; }

    // The picture's size inside a box, in the element's bitmap mode.
    virtual QSizeF GetImageSize(const QSizeF& box);
    virtual TOrderBitmapMode GetBitmapMode() const { return TOrderBitmapMode::obm_sizeMax; }

protected:
    bool fImgOrderChecked = false;
    bool fbImgDeleted = false;
};

class TQzguiVarSizeImgFolderBase : public TQzguiVarSizeFolder {
public:
    TQzguiVarSizeImgFolderBase(TQzguiVarSizeFolderBase* parent, const QString& id);
    ~TQzguiVarSizeImgFolderBase() override;

    // A date folder: the folder owns the date object; its title is the label.
    void SetDateData(std::unique_ptr<TQzguiVarSizeImgFolderDate> date);
    TQzguiVarSizeImgFolderDate* DateData() const { return fDate.get(); }
    // A folder standing for one picture (laid out inline), not owned.
    void SetImageData(TOrderImageBase* image);
    TOrderImageBase* ImageData() const { return fImage; }

    QString GetTitle() const override;
    bool IsOnFirstLine() const { return fIsOnFirstLine; }
    void SetIsOnFirstLine(bool flag);
    // No header: the children flow on the parent's lines.
    virtual bool ToExpandInline() const;
    TQzguiVarSizeListViewImgSelBase* ImgListView() const;

protected:
    // The media folder of the same path, looked up once for folders
    // without data.
    void folderInfoInit() const;

    std::unique_ptr<TQzguiVarSizeImgFolderDate> fDate;
    TOrderImageBase* fImage = nullptr;
    bool fIsOnFirstLine = false;
    mutable bool fToExpandInline = false;
    mutable bool fFolderInfoInit = false;
    mutable QString fMediaLabel;
};

// The painter of the item elements of a list (one per list).
using TImgCtrlRef = std::shared_ptr<TQzguiVarSizeListViewImgCtrlBase>;
using TImgFolderCtrlRef = std::shared_ptr<TQzguiVarSizeListViewImgFolderCtrlBase>;

class TQzguiVarSizeListViewImgSelBase : public TQzguiVarSizeListViewBase,
                                        public IDataSourceImgTarget,
                                        public IOrderBitmapNotif {
public:
    TQzguiVarSizeListViewImgSelBase(IMainFrame* main, QWidget* parent = nullptr, bool horizontal = false);
    ~TQzguiVarSizeListViewImgSelBase() override;

    // The list as a feed target: the photo source holds it by a reference
    // that does not own the widget (see AsFeedTarget).
    IDataSourceImgTargetRef AsFeedTarget();

    // IDataSourceImgTarget (feed worker or main thread).
    void ImageFeedStart() override;
    void ImageFeedReset(TPhotoSourceGroupBy groupBy) override;
    void ImageFeed(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img) override;
    void ImageFeedEnd() override;
    // Files one picture; the item, null when the list has no root.
    virtual IQzguiVarSizeItem imageFeedItem(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img);
    // The folder a fed picture goes into (its date folder, made when new, or
    // the root) and its key there; null when the list has no root.
    IQzguiVarSizeFolder imageFeedParent(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img, QString& key);

    // Refills the list from a product's pictures (null: every picture of the
    // order that is not a clip-art).
    void feedOrderImages(TProductBase* product, TPhotoSourceGroupBy groupBy);

    void SeekToEnd();
    void SeekToImage(TOrderImageBase* image);
    void SeekToDate(TQzguiVarSizeImgFolderDate* date);

    bool ShowFileNames() const { return fShowFileNames; }
    void SetShowFileNames(bool value);
    TPhotoSourceGroupBy GroupBy() const { return fGroupBy.load(); }

    // Imports a dropped set into the current product on the feed queue;
    // returns at once. The set always ends with DropUseEnd.
    void dealWithDragOrderImagesSet(const IDragOrderImagesSetRef& set, bool autoFill);
    IThreadTaskRef importTask() const { return fTask; }
    // Pictures dropped on the list (files from the desktop, pictures of the
    // program's own lists), as the main frame's drag operations read the
    // drag, are imported into the current product. While a drag that
    // carries pictures is over the list, highlight (the list when null)
    // takes the style "VertScrollDragOver".
    void dropImportEnable(bool autoFill, QWidget* highlight = nullptr);
    bool dropImportEnabled() const { return fDropImport; }

    TWorkflowDataSource* dataSource();
    TThreadTaskQueueBase* bitmapTaskQueue();
    TThreadTaskQueueBase* feedTaskQueue();
    // The current picture of the order for an image check (main frame's).
    TProductBase* currentProduct();

    const TImgCtrlRef& itemPainter() const { return fClassItemControl; }
    // Thumbnails still being built at the last paint (the painters count them).
    int missingThumbnails() const { return fMissingThumbnails; }
    void noteThumbnailMissing() { ++fMissingThumbnails; }
    const TImgFolderCtrlRef& folderPainter() const { return fClassFolderControl; }

    // Bitmaps built for the painters: repaint (main thread).
    void OnOrderBitmapLoaded(const IOrderBitmapRef& bmp) override;

    // Layout (main thread).
    QSizeF calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase& item) override;
    QSizeF calcFolderStartSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder, bool expanded) override;
    QSizeF calcFolderEndSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder) override;
    bool folderShowsChildren(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder) override;
    void applyFolderIndent(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder);

    QString noItemText() const override;
    TZebdesign design();

protected:
    // Element classes and painters, set by each concrete list.
    template <class Item, class Folder>
    void setElementClasses()
    {
        setElementFactories(
            [](TQzguiVarSizeFolderBase* p, const QString& id) { return std::make_shared<Item>(p, id); },
            [](TQzguiVarSizeFolderBase* p, const QString& id) { return std::make_shared<Folder>(p, id); });
    }
    void setPainters(TImgCtrlRef item, TImgFolderCtrlRef folder);

    float lineIndentWidth() override;
    int minItemsPerLine() override { return 2; }

    void paintContent(QPainter& p, const QRectF& content, const QRectF& visible) override;
    void paintFolderCollapsed(QPainter& p, TQzguiVarSizeFolderBase& folder, const QRectF& visible) override;
    void paintFolderExpandedStart(QPainter& p, TQzguiVarSizeFolderBase& folder, const QRectF& visible) override;
    void paintFolderExpandedEnd(QPainter& p, TQzguiVarSizeFolderBase& folder, const QRectF& visible) override;
    void paintItem(QPainter& p, TQzguiVarSizeItemBase& item, const QRectF& visible) override;

    // Press, move and release: a tap clicks the element under it; a press
    // that moved more than a few points, or under which the list scrolled,
    // is no tap. When the list's drag mode allows it, a picture pressed and
    // moved 10 points along an allowed axis is dragged out of the list.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // A tap on an element (folder headers give their painter the chance to
    // take it first).
    virtual void elementTap(const TQzguiVarThumbInfo& info);
    // Whether a press moved by delta starts a drag in this drag mode: 10
    // points along an allowed axis (either axis alone suffices).
    static bool dragStartMove(TQzguiVarDragMode mode, const QPointF& delta);
    // Runs the drag of a picture out of the list through the main window's
    // drag (the payload is the element itself, as a dragged order picture;
    // the picture is what the customer saw of it). Drop targets read the
    // payload back.
    virtual void beginDrag(std::unique_ptr<TDragObjectMimeData> data, const QImage& image);
    // Drops of pictures (dropImportEnable).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    IMainFrame* fMainFrame;
    std::atomic<TPhotoSourceGroupBy> fGroupBy { psgb_date };
    std::atomic<int> fAddOrder { 0 };
    bool fShowFileNames = false;
    TImgCtrlRef fClassItemControl;
    TImgFolderCtrlRef fClassFolderControl;
    IThreadTaskRef fTask;

private:
    struct TargetRef;
    std::shared_ptr<TWorkflowDataSource> fDataSource;
    bool fDataSourceLooked = false;
    std::shared_ptr<bool> fAlive;
    std::shared_ptr<IDataSourceImgTarget> fFeedTarget;
    int fMissingThumbnails = 0;
    QPointF fPressPos;
    QPointF fPressScroll;
    bool fPressArmed = false;
    // The picture under the press while a drag may still start from it.
    IQzguiVarSizeItemBase fDragElement;
    bool fDropImport = false;
    bool fDropAutoFill = false;
    QPointer<QWidget> fDropHighlight;
    // Whether the drag carries pictures the list would import.
    bool dropCarriesImages(const QMimeData* mime);
    void dropHighlight(bool on);
};

// The design-selection list: pictures marked when the product being designed
// uses them (the design editor's strip, the jump and go-to-date popups).
class TQzguiVarSizeImgDesignSel : public TQzguiVarSizeImgBase {
public:
    using TQzguiVarSizeImgBase::TQzguiVarSizeImgBase;
};
class TQzguiVarSizeImgFolderDesignSel : public TQzguiVarSizeImgFolderBase {
public:
    using TQzguiVarSizeImgFolderBase::TQzguiVarSizeImgFolderBase;
};
class TQzguiVarSizeListViewImgDesignSel : public TQzguiVarSizeListViewImgSelBase {
public:
    explicit TQzguiVarSizeListViewImgDesignSel(IMainFrame* main, QWidget* parent = nullptr, bool horizontal = false);
    ~TQzguiVarSizeListViewImgDesignSel() override;
    // Every painted picture shows its used mark again.
    void refreshImagesUsed();
};

// The choose list: a check mark per picture and, per folder, "select all"
// and "select none"; the screen that hosts it answers the two questions.
class TQzguiVarSizeListViewImgChoose;
class TQzguiVarSizeImgChoose : public TQzguiVarSizeImgBase {
public:
    using TQzguiVarSizeImgBase::TQzguiVarSizeImgBase;
    TOrderBitmapMode GetBitmapMode() const override { return TOrderBitmapMode::obm_sizeMinForCrop; }
    // Chooses the picture; false when it cannot be used (known broken),
    // nothing chosen.
    bool selectImg();
    void unselectImg();
    TQzguiVarSizeListViewImgChoose* ChooseList() const;
};
class TQzguiVarSizeImgFolderChoose : public TQzguiVarSizeImgFolderBase {
public:
    using TQzguiVarSizeImgFolderBase::TQzguiVarSizeImgFolderBase;
    // The names of the pictures that cannot be used are added to leftOut.
    void selectAllImg(QStringList& leftOut);
    void selectNoneImg();
    // Adds the picture's name to a left-out message, unless it is broken and
    // the customer was told of it already.
    static void LeftOutAdd(QStringList& leftOut, TOrderImageBase* img);
};
class TQzguiVarSizeListViewImgChoose : public TQzguiVarSizeListViewImgSelBase {
public:
    explicit TQzguiVarSizeListViewImgChoose(IMainFrame* main, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewImgChoose() override;
    virtual bool HasImageChosen(TOrderImageBase* image) = 0;
    // Toggles the picture's chosen state.
    virtual void ImageChoose(IDragOrderImage* dragged) = 0;
    // Chooses every valid picture of the folders (of the whole list when
    // none is given), or un-chooses every chosen one, through ImageChoose.
    // The pictures that cannot be used are left out and named in one
    // message.
    void selectAllImg(const std::vector<TQzguiVarSizeImgFolderChoose*>& folders = {});
    void selectNoneImg();

protected:
    void elementTap(const TQzguiVarThumbInfo& info) override;
};
