#pragma once
// The painters of the image-selection lists: one object per element kind
// and list, drawing every element of that kind from the list theme (no
// widget per element). A painter names the style of an element state (its
// style id), measures the style's content margins, draws the thumbnail
// through the shared bitmap cache (an outline of the picture's final size
// until the bitmap is built), the title bar, and the marks of its variant
// (used mark, check marks, folder buttons). Main thread only.
#include "UImageTransfer.h"

#include <QMarginsF>
#include <QRectF>
#include <QString>

enum TZebdesign : int;
class QPainter;
class TQzguiVarSizeImgBase;
class TQzguiVarSizeImgFolderBase;
class TQzguiVarSizeListViewImgSelBase;

// The content margins of the list styles, by style id: item styles with
// ".tv" have the title bar below the picture; folder styles with ".fl" lie
// on the first line (no separator above).
//
// The margins are a fixed table of the list theme, not measured from styled
// controls: the lists paint their elements themselves instead of placing a
// styled widget on every visible element, so that a phone with ten thousand
// pictures scrolls as smoothly as a folder of ten. With no control to
// measure, the margins are known before the first layout; the style file
// (styleInfo.xml) is still read at start and written by the automatic
// backup, for the values stored in it.
QMarginsF ImgSelStyleMargins(const QString& styleId);

class TQzguiVarSizeListViewImgCtrlBase {
public:
    virtual ~TQzguiVarSizeListViewImgCtrlBase() = default;

    virtual QString StyleID(TZebdesign zebd, bool bTitleBarVisible) const = 0;
    QMarginsF Margins(TZebdesign zebd, bool bTitleBarVisible) const { return ImgSelStyleMargins(StyleID(zebd, bTitleBarVisible)); }

    // The whole element in its final rectangle.
    virtual void paint(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item, const QRectF& rect);
    // A tap at point (content coordinates) inside the element; true when a
    // part of the painter took it (the element is then not clicked).
    virtual bool tap(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item, const QRectF& rect,
                     const QPointF& point);

    virtual bool titleBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item);
    virtual bool qtyBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item);
    virtual QString titleText(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item);
    virtual QString qtyText(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item);

    // The picture's rectangle inside a box (the box of the content part).
    virtual QSizeF imageSizeInRect(TQzguiVarSizeImgBase& item, const QRectF& rect);
    // The thumbnail; false when the bitmap is not built yet (the outline is
    // drawn instead and the list repaints when it arrives).
    virtual bool paintImage(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                            const QRectF& rect);
    virtual void paintImageMissing(QPainter& p, TQzguiVarSizeImgBase& item, const QRectF& rect);
    // The variant's marks over the content.
    virtual void paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                            const QRectF& content) { }

    // The content part of an element rectangle.
    QRectF contentRect(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item, const QRectF& rect);
    // Draws a bitmap of the cache for src, centred in rect; false when not
    // built yet.
    static bool drawCached(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, class TImageSource* src,
                           const QRectF& rect, TOrderBitmapMode mode, QRectF* drawn = nullptr);
};

class TQzguiVarSizeListViewImgFolderCtrlBase {
public:
    virtual ~TQzguiVarSizeListViewImgFolderCtrlBase() = default;

    virtual QString StyleID(TZebdesign zebd, bool expanded, bool firstLine) const;
    QMarginsF Margins(TZebdesign zebd, bool expanded, bool firstLine) const
    {
        return ImgSelStyleMargins(StyleID(zebd, expanded, firstLine));
    }
    // The header (expanded) or the whole collapsed folder.
    virtual void paint(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder,
                       const QRectF& rect, bool expanded);
    // A tap on the header; true when a button took it.
    virtual bool tap(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder, const QRectF& rect,
                     const QPointF& point);
    // The two select buttons of the header (empty when the variant has none).
    virtual bool hasSelectButtons() const { return false; }
    virtual QString selectAllText(TZebdesign zebd) const;
    virtual QString selectNoneText(TZebdesign zebd) const;
    virtual void selectAll(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder) { }
    virtual void selectNone(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder) { }
    // Where the buttons lie in a header rectangle: at its right, each as
    // wide as its caption needs in the list's language (130 px at least).
    QRectF selectAllRect(TQzguiVarSizeListViewImgSelBase& list, const QRectF& header) const;
    QRectF selectNoneRect(TQzguiVarSizeListViewImgSelBase& list, const QRectF& header) const;
    // The buttons' captions are written in this font.
    static QFont selectButtonFont(const TQzguiVarSizeListViewImgSelBase& list);
};

// Design-selection variant: the used mark of the pictures the product being
// designed uses.
class TQzguiVarSizeListViewImgDesignSelCtrl : public TQzguiVarSizeListViewImgCtrlBase {
public:
    QString StyleID(TZebdesign zebd, bool bTitleBarVisible) const override;
    void paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                    const QRectF& content) override;
    // Whether the product data of the current workflow uses the picture;
    // nothing to show for a workflow without designed product.
    static bool imageUsed(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item);
};
class TQzguiVarSizeListViewImgFolderDesignSelCtrl : public TQzguiVarSizeListViewImgFolderCtrlBase {
};

// Choose variant: check marks and the select buttons of the folders.
class TQzguiVarSizeListViewImgChooseCtrl : public TQzguiVarSizeListViewImgCtrlBase {
public:
    QString StyleID(TZebdesign zebd, bool bTitleBarVisible) const override;
    void paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                    const QRectF& content) override;
    // 0: no mark (invalid picture), 1: "off", 2: "on".
    static int checkMarkState(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item);
};
class TQzguiVarSizeListViewImgFolderChooseCtrl : public TQzguiVarSizeListViewImgFolderCtrlBase {
public:
    bool hasSelectButtons() const override { return true; }
    void selectAll(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder) override;
    void selectNone(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder) override;
};

// Draws a small round mark (check) at the top-right corner of a rectangle.
void ImgSelPaintCheck(QPainter& p, const QRectF& content, bool on);
