#pragma once
// The page-overview lists: every page of the product being designed as a
// thumbnail, in page order. A click opens the page in the design editor; a
// page dragged onto another one exchanges the two (the middle two thirds of
// the target) or moves before or after it (its outer sixths). Photo books
// show one element per spread, calendars and cards one per page.
//
// The product's workflow data fills a list (UpdateControlList) and changes
// the page order (MovePage, ReplacePage); the list only shows and reports.
// Elements are painted by the list itself: each page comes from the bitmap
// cache, rendered on the photo-source bitmap queue, and the last bitmap
// drawn bridges the wait while an edited page renders again.
//
// A drag runs inside the list: a press, then a move of more than 50 points
// in a direction the scrolling does not own, or a long tap of 500 ms (the
// only way in the direction that scrolls), lifts the page; the marker shows
// where it would land; the release drops it. The list update after a drop
// runs on the GUI queue and waits for the end of any drag.
#include "IMainFrame.h"
#include "UDragObject.h"
#include "UOrderBitmapCache.h"
#include "UQzguiVarSizeListViewExt.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowDataProductBase.h"

#include <QMarginsF>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QFrame;
class QLabel;
class TCustomizedPageBase;
class TZebguiOverviewBaseList;

enum TZebguiOverviewDragOp { godo_moveBefore = 0, godo_Replace = 1, godo_moveAfter = 2 };

// The owner of a page strip (a design editor): shows the page whose number
// was just stored in the product workflow data.
class IOverviewListItemNotif {
public:
    virtual ~IOverviewListItemNotif() = default;
    virtual void pageAsked() = 0;
};

// Where a dragged page would land on an element.
struct TOverviewDropTarget {
    TZebguiOverviewDragOp op = godo_Replace;
    // 0: the element's page (or the left page of a spread), 1: the right
    // page of a spread.
    int side = 0;
    QRectF marker;
};

// The arithmetic of the page lists, apart from any widget.
class TOverviewRules {
public:
    // One page per element: r the element, m its content margins.
    static TOverviewDropTarget singleTarget(const QRectF& r, const QMarginsF& m, const QPointF& pt, float spacing);
    // A spread: each half narrowed by a twelfth of the width on both sides.
    static TOverviewDropTarget spreadTarget(const QRectF& r, const QMarginsF& m, const QPointF& pt, float spacing);

    // Whether source may land on target with op; pages is the product's page
    // list. Raises on pages missing from the list.
    static bool isPageDroppable(const std::vector<TCustomizedPageBase*>& pages, TCustomizedPageBase* source,
                                TCustomizedPageBase* target, TZebguiOverviewDragOp op);

    // What a drop of the page at index s on the page at index t does: an
    // exchange, or a move of s to the answered index.
    struct TMove {
        bool exchange = false;
        int from = 0;
        int to = 0;
    };
    static TMove dropMove(int s, int t, TZebguiOverviewDragOp op);

    // Drag directions: a direction the scrolling tracks belongs to it.
    static bool dragVertOk(bool enabled, bool hasScrollBox, bool scrollTracksVert, bool touchUseMode);
    static bool dragHorzOk(bool enabled, bool hasScrollBox, bool scrollTracksHorz);
    static bool dragLongTap(bool enabled, bool vertOk, bool horzOk);

    // The finger moved by delta since the press.
    enum TMoveAnswer { ma_none, ma_cancelClick, ma_startDrag };
    static TMoveAnswer pressMove(const QPointF& delta, bool vertOk, bool horzOk);

    // The auto-scroll step for a pointer at y in a vertical scroll box of
    // that height: +30 near the top, -30 near the bottom, else 0.
    static float autoScrollStep(float boxHeight, float y);

    static constexpr int kLongTapMs = 500;
    static constexpr int kLongTapRetryMs = 250;
    static constexpr int kAutoScrollMs = 125;
    static constexpr float kDragThreshold = 50;
    static constexpr float kClickSlop = 5;
};

// An element: one page (calendar, card) or a spread (photo book).
class TZebguiOverviewBaseItem : public TQzguiVarSizeItem {
public:
    using TQzguiVarSizeItem::TQzguiVarSizeItem;

    TCustomizedPageBase* customizedPage() const { return fCustomizedPage; }
    void setCustomizedPage(TCustomizedPageBase* page);
    // The page a drag started on the element carries.
    virtual TCustomizedPageBase* draggedPage() { return fCustomizedPage; }
    virtual QString getCtrlStyleIdFmx() = 0;
    // The style id under which the content margins are kept.
    QString getCtrlStyleIdMem(bool showDesc);
    // The thumbnail size fitted into max; (0, 0) without page.
    virtual QSizeF GetOverviewSize(const QSizeF& max) = 0;
    // The page whose number a click at pt (element coordinates) opens.
    virtual TCustomizedPageBase* pageAt(const QPointF& pt, const QRectF& rect);

    bool fIsItemInDrag = false;
    // Last bitmaps drawn: the page (the right page of a spread) and the left
    // page of a spread.
    IOrderBitmapRef fBmpCacheLastGood;
    IOrderBitmapRef fBmpCacheLastGoodLeft;

protected:
    TCustomizedPageBase* fCustomizedPage = nullptr;
};

class TZebguiOverviewAlbumItem : public TZebguiOverviewBaseItem {
public:
    using TZebguiOverviewBaseItem::TZebguiOverviewBaseItem;

    TCustomizedPageBase* customizedPageLeft() const { return fCustomizedPageLeft; }
    void setCustomizedPageLeft(TCustomizedPageBase* page);
    bool getCtrlStyleDoublePage() const { return fCustomizedPage && fCustomizedPageLeft; }
    TCustomizedPageBase* draggedPage() override;
    QString getCtrlStyleIdFmx() override;
    QSizeF GetOverviewSize(const QSizeF& max) override;
    TCustomizedPageBase* pageAt(const QPointF& pt, const QRectF& rect) override;
    // Set only while a drag starts.
    TCustomizedPageBase* fDraggedPage = nullptr;

private:
    TCustomizedPageBase* fCustomizedPageLeft = nullptr;
};

class TZebguiOverviewCalendarItem : public TZebguiOverviewBaseItem {
public:
    using TZebguiOverviewBaseItem::TZebguiOverviewBaseItem;
    QString getCtrlStyleIdFmx() override;
    QSizeF GetOverviewSize(const QSizeF& max) override;
    // The style of a monthly calendar's pages.
    bool monthly = true;
};

class TZebguiOverviewCardItem : public TZebguiOverviewBaseItem {
public:
    using TZebguiOverviewBaseItem::TZebguiOverviewBaseItem;
    QString getCtrlStyleIdFmx() override { return QStringLiteral("productsizecalendarannual"); }
    QSizeF GetOverviewSize(const QSizeF& max) override;
};

// What a page dragged from a page-overview list carries through the
// window's drag: the list as the drag's source, and the page itself (read
// back by the drop target in the same process).
class TOverviewPageMimeData : public TDragObjectMimeData {
public:
    TOverviewPageMimeData(QObject* source, TCustomizedPageBase* page)
        : TDragObjectMimeData(TDragObject { source, nullptr, nullptr, nullptr }), fPage(page)
    {
    }
    // The page a drag's mime data carries; null for any other drag.
    static TCustomizedPageBase* PageOf(const QMimeData* mime)
    {
        auto* own = dynamic_cast<const TOverviewPageMimeData*>(mime);
        return own ? own->fPage : nullptr;
    }

private:
    TCustomizedPageBase* fPage;
};

class TZebguiOverviewBaseList : public TQzguiVarSizeListViewExtBase,
                                public IPageOverviewList,
                                public IOrderBitmapNotif {
    Q_OBJECT
public:
    TZebguiOverviewBaseList(QWidget* owner, IMainFrame* main, bool horizontal = false);
    ~TZebguiOverviewBaseList() override;

    IMainFrame* mainFrameOf() const { return fMain; }
    IOverviewListItemNotif* itemNotif() const { return fItemNotif; }
    void setItemNotif(IOverviewListItemNotif* n) { fItemNotif = n; }
    bool showDesc() const { return fShowDesc; }
    void setShowDesc(bool v);
    bool dragEnabled() const { return fDragEnabled; }
    void setDragEnabled(bool v) { fDragEnabled = v; }
    bool dragVertOk();
    bool dragHorzOk();
    bool dragLongTap();

    // --- IPageOverviewList (filled by the product workflow data)
    void RootDetach() override;
    void itemSetPage(const QString& path, TCustomizedPageBase* page, bool left) override;
    void itemInitializationEnd(const QString& path) override;

    // --- the product
    virtual std::shared_ptr<TWorkflowDataProductBase> workflowDataProductGet() = 0;
    // The page number a click opens, then the editor (or the owner) shows it.
    virtual void pageClicked(TCustomizedPageBase* page);
    // The design step a click opens when the list has no owner.
    virtual TWorkflowStep designStep() = 0;
    virtual void askedPageNumSet(int num) = 0;

    // --- dragging
    virtual TOverviewDropTarget dragTargetCalc(TZebguiOverviewBaseItem& item, const QRectF& rect, const QPointF& pt);
    bool isPageDroppable(TCustomizedPageBase* source);
    void onDragDrop(TCustomizedPageBase* source, TCustomizedPageBase* target, TZebguiOverviewDragOp op);
    // Marks the element of a drag (null: the drag ended).
    void setItemInDrag(TZebguiOverviewBaseItem* item);
    TZebguiOverviewBaseItem* itemInDrag() const { return fItemInDrag.get(); }
    bool dragRunning() const { return fItemInDrag != nullptr; }
    TCustomizedPageBase* dragTargetPage() const { return fDragTargetPage; }
    TZebguiOverviewDragOp dragOp() const { return fDragOp; }
    QFrame* dragTargetPanel() const { return fDragTargetPanel; }
    bool longTapPending() const { return fLongTapTimer.isActive(); }
    bool longTapRetryPending() const { return fDragLongTapPending; }
    bool autoScrollRunning() const { return fDragAutoScrollTimer.isActive(); }
    // Rebuilds the elements one GUI-queue cycle later, once no drag runs.
    void updateTaskLaunch();
    IThreadTaskRef updateTask() const { return fUpdateTask; }

    // The element at a viewport point, with its rectangle in content
    // coordinates.
    std::shared_ptr<TZebguiOverviewBaseItem> itemAt(const QPointF& viewportPoint, QRectF* rect = nullptr);
    // The content margins of the element's style: the thumbnail lies inside.
    QMarginsF contentMargins(TZebguiOverviewBaseItem& item);
    // Whether every painted element showed its current bitmap.
    bool thumbnailsDrawn() const { return fThumbnailsDrawn; }

    // --- IOrderBitmapNotif
    void OnOrderBitmapLoaded(const IOrderBitmapRef& bmp) override;

    // --- layout host
    float GetThumbnailsFactor() override;
    QSizeF calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase& item) override;
    QSizeF calcFolderStartSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder, bool expanded) override;
    QSizeF calcFolderEndSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder) override;
    QString noItemText() const override { return QString(); }

protected:
    virtual std::shared_ptr<TZebguiOverviewBaseItem> newItem(TQzguiVarSizeFolderBase* parent, const QString& id) = 0;
    virtual QString itemTitle(TZebguiOverviewBaseItem& item) = 0;
    // Paints the element's page(s) into r; false while a bitmap is missing.
    virtual bool pageThumbnailPaint(TZebguiOverviewBaseItem& item, QPainter& p, const QRectF& r);
    bool pagePaint(TCustomizedPageBase* page, IOrderBitmapRef& lastGood, QPainter& p, const QRectF& r);
    std::vector<TCustomizedPageBase*> productPages();

    void paintFolderCollapsed(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintFolderExpandedStart(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintFolderExpandedEnd(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintItem(QPainter& p, TQzguiVarSizeItemBase& item, const QRectF& visible) override;
    void paintContent(QPainter& p, const QRectF& content, const QRectF& visible) override;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void longTapStart(int ms, bool retry);
    void longTapStop();
    void dragStart();
    // Marker and target for the dragged page at a viewport point.
    void dragOver(TCustomizedPageBase* dragged, const QPointF& viewportPoint);
    // The window's drag returned: the element and the list leave the drag.
    void dragEnded();
    void dragTargetShow();
    void dragTargetHide();
    void dragAutoScrollStart(float step);
    void dragAutoScrollStop();
    TThreadTaskQueueBase* bitmapQueue();

    IOverviewListItemNotif* fItemNotif = nullptr;
    bool fShowDesc = true;
    bool fDragEnabled = true;
    bool fThumbnailsDrawn = false;
    bool fThumbnailsDrawnPass = true;

    // Press state.
    bool fCheckDrag = false;
    bool fCheckClick = false;
    QPointF fDragInitialPos; // viewport coordinates
    QPointF fScrollAtPress;
    std::shared_ptr<TZebguiOverviewBaseItem> fPressItem;
    QRectF fPressRect;
    QTimer fLongTapTimer;
    bool fDragLongTapPending = false;

    // Drag state.
    std::shared_ptr<TZebguiOverviewBaseItem> fItemInDrag;
    TCustomizedPageBase* fDraggedPage = nullptr;
    TZebguiOverviewDragOp fDragOp = godo_Replace;
    TCustomizedPageBase* fDragTargetPage = nullptr;
    QRectF fDragTargetRect;
    QPointer<QFrame> fDragTargetPanel;
    QTimer fDragAutoScrollTimer;
    float fDragAutoScrollStep = 0;
    IThreadTaskRef fUpdateTask;
};

class TZebguiOverviewAlbumList : public TZebguiOverviewBaseList {
    Q_OBJECT
public:
    TZebguiOverviewAlbumList(QWidget* owner, IMainFrame* main, bool horizontal = false);
    ~TZebguiOverviewAlbumList() override;
    QString overviewKind() const override { return QStringLiteral("album"); }
    void itemSetPage(const QString& path, TCustomizedPageBase* page, bool left) override;
    std::shared_ptr<TWorkflowDataProductBase> workflowDataProductGet() override;
    TWorkflowStep designStep() override;
    void askedPageNumSet(int num) override;
    TOverviewDropTarget dragTargetCalc(TZebguiOverviewBaseItem& item, const QRectF& rect, const QPointF& pt) override;

protected:
    std::shared_ptr<TZebguiOverviewBaseItem> newItem(TQzguiVarSizeFolderBase* parent, const QString& id) override;
    QString itemTitle(TZebguiOverviewBaseItem& item) override;
    bool pageThumbnailPaint(TZebguiOverviewBaseItem& item, QPainter& p, const QRectF& r) override;
};

class TZebguiOverviewCalendarList : public TZebguiOverviewBaseList {
    Q_OBJECT
public:
    TZebguiOverviewCalendarList(QWidget* owner, IMainFrame* main, bool horizontal = false);
    ~TZebguiOverviewCalendarList() override;
    QString overviewKind() const override { return QStringLiteral("calendar"); }
    std::shared_ptr<TWorkflowDataProductBase> workflowDataProductGet() override;
    TWorkflowStep designStep() override;
    void askedPageNumSet(int num) override;

protected:
    std::shared_ptr<TZebguiOverviewBaseItem> newItem(TQzguiVarSizeFolderBase* parent, const QString& id) override;
    QString itemTitle(TZebguiOverviewBaseItem& item) override;
};

class TZebguiOverviewCardList : public TZebguiOverviewBaseList {
    Q_OBJECT
public:
    TZebguiOverviewCardList(QWidget* owner, IMainFrame* main, bool horizontal = false);
    ~TZebguiOverviewCardList() override;
    QString overviewKind() const override { return QStringLiteral("card"); }
    std::shared_ptr<TWorkflowDataProductBase> workflowDataProductGet() override;
    TWorkflowStep designStep() override;
    void askedPageNumSet(int num) override;

protected:
    std::shared_ptr<TZebguiOverviewBaseItem> newItem(TQzguiVarSizeFolderBase* parent, const QString& id) override;
    QString itemTitle(TZebguiOverviewBaseItem& item) override;
};
