#pragma once
// The image list of the print selection: every picture shown once per print
// chosen for it. A picture has a folder of its own, laid out inline, whose
// "00" cell is the print of the product being filled (shown even without a
// print) and whose "01", "02" ... cells are its further prints of the
// products filled in this print visit. A tap prints a picture; the cell's
// "-" and "+" change the quantity (0 .. 9999); a warning icon flags a print
// of poor resolution or an undated picture when the date is printed.
// Changes go at once into the order. Main thread, except the feed.
#include "ICtrlImageEditor.h"
#include "UQzguiVarSizeListViewImgCtrl.h"
#include "UQzguiVarSizeListViewImgSel.h"

#include <memory>
#include <vector>

class ICtrlImageEditor;
class TCtrlImageEditor;
class TImageTirageData;
class TTirageProduct;
class TQzguiVarSizeListViewPrintImgSel;
class TQzguiVarSizePrintFolder;

inline constexpr int kPrintQtyMax = 9999;

class TQzguiVarSizePrintImg : public TQzguiVarSizeImgBase {
public:
    TQzguiVarSizePrintImg(TQzguiVarSizeFolderBase* parent, const QString& id);

    TImageTirageData* TirageData() const { return fTirageData; }
    TTirageProduct* Product() const { return fProduct; }
    bool IsFirst() const { return GetID() == QLatin1String("00"); }
    TQzguiVarSizePrintFolder* PrintFolder() const;
    TQzguiVarSizeListViewPrintImgSel* PrintList() const;

    // The prints of the picture are looked up in the order (the "00" item
    // only; others raise).
    virtual void ImgOrderCheck();
    void orderCheck(TQzguiVarSizeListViewImgSelBase& list) override;
    bool titleBarVisible(TQzguiVarSizeListViewImgSelBase& list) override;
    bool qtyBarVisible(TQzguiVarSizeListViewImgSelBase& list) override;
    QSizeF GetImageSize(const QSizeF& box) override;
    void Click() override;

    virtual void printDataSet(TTirageProduct* product, TImageTirageData* data);
    virtual void printDataClear();
    virtual void clickSelect();
    // A print of the picture for the product; false when the picture cannot
    // be printed (known broken: the order refuses it), nothing made.
    bool printSelect(TTirageProduct* product);
    // Tells the customer, in words, that the picture cannot be printed.
    void tellCannotBePrinted();
    void printUnselect(TTirageProduct* product);
    // Quantity changes of the cell's buttons; false when nothing changed.
    bool qtyLess();
    bool qtyMore();
    // The print is of poor quality, or undated while the date is printed.
    bool hasImageWarning();
    QString imageWarningText();

protected:
    void changed();
    TImageTirageData* fTirageData = nullptr;
    TTirageProduct* fProduct = nullptr;
};

class TQzguiVarSizePrintFolder : public TQzguiVarSizeImgFolderBase {
public:
    using TQzguiVarSizeImgFolderBase::TQzguiVarSizeImgFolderBase;

    // A print of every picture of the folder; the pictures that cannot be
    // printed get none (a print made before they were found broken goes),
    // and their names are added to leftOut, once each.
    void printSelectAll(TTirageProduct* product, QStringList& leftOut);
    void printSelectNone(TTirageProduct* product);
    TQzguiVarSizePrintImg* firstItem() const;
    bool HasTirageData() const;
    // The first print of the next (previous) picture in list order.
    TQzguiVarSizePrintImg* nextItemWithImageData(bool forward);
    void setCurrentImageData(TImageTirageData* data);
    void currentImageDataChanged();
};

// Painters of the print list.
class TQzguiVarSizeListViewPrintCtrlImg : public TQzguiVarSizeListViewImgCtrlBase {
public:
    QString StyleID(TZebdesign zebd, bool bTitleBarVisible) const override;
    bool titleBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    bool qtyBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    QString titleText(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    QString qtyText(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    bool paintImage(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                    const QRectF& rect) override;
    void paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                    const QRectF& content) override;
    bool tap(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item, const QRectF& rect,
             const QPointF& point) override;

    // Which buttons a cell shows.
    struct TButtons {
        bool less = false;
        bool more = false;
        bool moreIsSelectMark = false;
        bool moreEnabled = false;
        // Opens the image editor on the cell's print.
        bool fullScreen = false;
    };
    virtual TButtons buttons(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizePrintImg& item);
    static QRectF lessRect(const QRectF& content);
    static QRectF moreRect(const QRectF& content);
    static QRectF warningRect(const QRectF& content);
    static QRectF fullScreenRect(const QRectF& content);
    // The cell's "show it large" button (a round button with four corner
    // brackets), also drawn by the help that names it.
    static void paintFullScreenButton(QPainter& p, const QRectF& r);
    // A press there is a button's, not the start of a crop drag.
    bool onButton(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizePrintImg& item, const QRectF& content,
                  const QPointF& point);
    // The crop frame last drawn per cell (for the crop drag).
    static QRectF cropFrame(TQzguiVarSizePrintImg& item, const QRectF& drawn);
};

class TQzguiVarSizeListViewPrintCtrlFolder : public TQzguiVarSizeListViewImgFolderCtrlBase {
public:
    QString StyleID(TZebdesign zebd, bool expanded, bool firstLine) const override;
    bool hasSelectButtons() const override { return true; }
    QString selectAllText(TZebdesign zebd) const override;
    QString selectNoneText(TZebdesign zebd) const override;
    void selectAll(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder) override;
    void selectNone(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder) override;
};

class TQzguiVarSizeListViewPrintImgSel : public TQzguiVarSizeListViewImgSelBase {
public:
    explicit TQzguiVarSizeListViewPrintImgSel(IMainFrame* main, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewPrintImgSel() override;

    IQzguiVarSizeItem imageFeedItem(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img) override;
    QString noItemText() const override;

    // The print products of the visit (main thread).
    TTirageProduct* currentPrintProduct();
    bool inPrintProductList(TTirageProduct* product);
    TQzguiVarSizePrintImg* currentPrintItem() const;
    // "Print All" of the folders (every folder of the list when empty): a
    // print of the current product for every good picture; the pictures
    // that cannot be printed are left out and told in one message.
    void printSelectAll(const std::vector<TQzguiVarSizePrintFolder*>& folders);
    // The cells holding one of these prints let them go (the prints are
    // about to leave the order by another way than the cells' own): they
    // show no print from now on. Main thread.
    void printsForget(const std::vector<const TImageTirageData*>& prints);

    // The step that hosts the image editor for this list (its full-screen
    // buttons open the editor on the current print through it).
    void setImageEditorHost(ICtrlImageEditor* host) { fEditorHost = host; }
    ICtrlImageEditor* imageEditorHost() const { return fEditorHost; }
    // Opens the image editor on the print of the item (made current first).
    void imageEditorOpen(TQzguiVarSizePrintImg& item);
    // The editor opened last, while it is open.
    std::shared_ptr<TCtrlImageEditor> imageEditorOpened() const { return fEditor.lock(); }

    // The size a cell gives its picture in a box: the picture's own size
    // there, at least 0.8 of the box's width.
    static QSizeF cellImageSize(QSizeF picture, const QSizeF& box);
    QSizeF calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase& item) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The list tells the check of the order's pictures the box its cells
    // draw each picture at, so that the check's read is the thumbnail the
    // customer scrolls to (once it has a data source).
    void readBoxOffer();
    // The room a cell with a print gives its picture, in the view as it is
    // now; empty before the view has a size.
    QSizeF printedCellRoom();
    bool fReadBoxOffered = true;
    bool fReadBoxTold = false;
    void paintNoItem(QPainter& p, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ICtrlImageEditor* fEditorHost = nullptr;
    std::weak_ptr<TCtrlImageEditor> fEditor;
    // Dragging the crop of the current cell.
    TQzguiVarSizePrintImg* fMoveItem = nullptr;
    QPointF fMoveStartPos;
    QPointF fMoveOffsetStart;
    QRectF fMoveFrame;
};

// The crop variant, for checking the crop of every print made: larger
// cells, every cell a print (a picture without a print of the product being
// filled shows no "00" cell), flat (no folder headers, no indent), at least
// one cell a line, and a tap only makes a cell current. The names button of
// its step shows the product label and quantity of every print.
class TQzguiVarSizePrintImgForCrop : public TQzguiVarSizePrintImg {
public:
    using TQzguiVarSizePrintImg::TQzguiVarSizePrintImg;
    void printDataSet(TTirageProduct* product, TImageTirageData* data) override;
    void printDataClear() override;
    void clickSelect() override { }
    bool titleBarVisible(TQzguiVarSizeListViewImgSelBase& list) override;
};

class TQzguiVarSizeListViewPrintCtrlImgForCrop : public TQzguiVarSizeListViewPrintCtrlImg {
public:
    bool titleBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    bool qtyBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    QString titleText(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item) override;
    TButtons buttons(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizePrintImg& item) override;
};

class TQzguiVarSizeListViewPrintImgCrop : public TQzguiVarSizeListViewPrintImgSel {
public:
    explicit TQzguiVarSizeListViewPrintImgCrop(IMainFrame* main, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewPrintImgCrop() override;

    // The large thumbnails' factor of the main window.
    float GetThumbnailsFactor() override;
    QSizeF calcFolderStartSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder, bool expanded) override;
    QSizeF calcFolderEndSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder) override;
    bool folderShowsChildren(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder) override;
    // A cell is never higher than the view: its crop is checked whole.
    void calcViewItemSize(const QRectF& rect, float factor, QSizeF& itemSize, QSizeF& spaces) override;

protected:
    // The cells follow the view's height as well as its width.
    void resizeEvent(QResizeEvent* event) override;
    float lineIndentWidth() override { return 0; }
    int minItemsPerLine() override { return 1; }
    void paintFolderCollapsed(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }
    void paintFolderExpandedStart(QPainter&, TQzguiVarSizeFolderBase&, const QRectF&) override { }

private:
    // The view's height the cells were last sized for (-1: not yet).
    float fSizedForHeight = -1;
};

// The image editor's host over a print list, for the steps that show one:
// the edited data is the list's current print, the moves go to the next or
// previous print in list order (across pictures and date folders).
class TPrintImgSelEditorHost : public ICtrlImageEditor {
public:
    TImageWithEffects* getCurrentImageData() override;
    void setCurrentImageData(TImageWithEffects* data) override;
    TOrderImageBase* getCurrentImage() override;
    void currentImageDataChanged() override;
    void currentImageSizeChanged() override;
    void currentImageQtyChanged() override;
    void goNextImageData() override;
    void goPreviousImageData() override;
    bool hasNextImageData() override;
    bool hasPreviousImageData() override;
    bool isPrintMode() override { return true; }

protected:
    virtual TQzguiVarSizeListViewPrintImgSel* editorList() const = 0;
    // The class named in the errors ("<name>.goNextImageData: no current image").
    virtual QString editorHostName() const = 0;
    TQzguiVarSizePrintImg* currentItem() const;
    // Closes the editor opened from the list (it does not outlive the list)
    // and takes the host off the list.
    void editorHostClose(IMainFrame* main);

private:
    TQzguiVarSizePrintImg& currentItemRequired(const char* operation) const;
    void goImageData(bool forward, const char* operation);
};
