/*
 * Draws thumbnails and folder headers from the list theme and tells the layout how much room their
 * styles take. An element's state becomes a style id, ImgSelStyleMargins turns the id into
 * margins, and the margins split the element rectangle into picture box and bar, so layout and
 * painting agree as long as both arrive at the same id. The two base classes hold the steps of a
 * paint and of a tap, and the variants replace single steps such as the marks or the select
 * actions. The painters have no fields of their own: list, element and main frame are asked again
 * at each call.
 */
#include "UQzguiVarSizeListViewImgCtrl.h"

#include "IMainFrame.h"
#include "UListTheme.h"
#include "UMainFrameTypes.h"
#include "UOrderBitmapCache.h"
#include "UOrderImage.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UWidgetTexts.h"
#include "UWorkflowDataProductBase.h"
#include "UWorkflowType.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// An id without "Folder" in it, even one that no painter makes, gets the item margins, so a new
// folder style must keep that word in its name.
QMarginsF ImgSelStyleMargins(const QString& styleId)
{
    const TListTheme& theme = TListTheme::Current();
    QString id = styleId;
    const bool titleBar = id.endsWith(QLatin1String(".tv"));
    const bool firstLine = id.endsWith(QLatin1String(".fl"));
    if (titleBar || firstLine)
        id.chop(3);
    // Tested on the id without its suffix: "designSelFolderExpandedMobile.fl" has become
    // "designSelFolderExpandedMobile" here, with firstLine still true. The mobile margins win over
    // the first-line ones.
    if (id.contains(QLatin1String("Folder"))) {
        QMarginsF m = id.endsWith(QLatin1String("Mobile")) ? theme.folderMarginsMobile
            : firstLine                                     ? theme.folderMarginsFirstLine
                                                            : theme.folderMargins;
        // A mobile folder on the first line changes its top margin alone, and only downwards: tops
        // of 20 (mobile) and 12 (first line) give 12, while 10 and 12 stay at 10.
        if (firstLine && id.endsWith(QLatin1String("Mobile")))
            m.setTop(std::min(m.top(), theme.folderMarginsFirstLine.top()));
        return m;
    }
    QMarginsF m = theme.itemMargins;
    // The title bar lives inside the bottom margin: a margin of 4 and a bar of 20 give 24. paint
    // relies on this when it takes the strip below the content as the bar.
    if (titleBar)
        m.setBottom(m.bottom() + theme.titleBarHeight);
    return m;
}

// ---------------------------------------------------------------------------
// Item painter

bool TQzguiVarSizeListViewImgCtrlBase::titleBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase&)
{
    // The layout asks the item's titleBarVisible instead of this method. Both must give the same
    // answer, or the picture is painted in a box of another size than the one it was laid out for.
    return list.ShowFileNames();
}

bool TQzguiVarSizeListViewImgCtrlBase::qtyBarWanted(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgBase&)
{
    // A variant that returns true gets no extra room: the quantity shares the strip of the title
    // bar, and without a title it has just the plain bottom margin.
    return false;
}

QString TQzguiVarSizeListViewImgCtrlBase::titleText(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgBase& item)
{
    return item.GetTitle();
}

QString TQzguiVarSizeListViewImgCtrlBase::qtyText(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgBase& item)
{
    return item.GetQty();
}

QRectF TQzguiVarSizeListViewImgCtrlBase::contentRect(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item,
                                                     const QRectF& rect)
{
    const QMarginsF m = Margins(list.design(), titleBarWanted(list, item));
    return rect.marginsRemoved(m);
}

QSizeF TQzguiVarSizeListViewImgCtrlBase::imageSizeInRect(TQzguiVarSizeImgBase& item, const QRectF& rect)
{
    TOrderImageBase* img = item.Image();
    if (!img)
        return QSizeF();
    // The box is rounded as in drawCached, so the outline and the bitmap that replaces it are
    // asked for with the same numbers: 150.4 by 99.6 becomes 150 by 100.
    QSizeF s = img->GetImageCacheRef()->ImageSizeForMax(int(std::lround(rect.width())), int(std::lround(rect.height())),
                                                       item.GetBitmapMode());
    // In this mode the picture may be larger than the box; what counts is the part that shows. A
    // picture of 150 by 100 in a box of 100 by 100 gives 100 by 100.
    if (item.GetBitmapMode() == TOrderBitmapMode::obm_sizeMinForCrop)
        s = QSizeF(std::min(s.width(), rect.width()), std::min(s.height(), rect.height()));
    return s;
}

bool TQzguiVarSizeListViewImgCtrlBase::drawCached(QPainter& p, TQzguiVarSizeListViewImgSelBase& list, TImageSource* src,
                                                  const QRectF& rect, TOrderBitmapMode mode, QRectF* drawn)
{
    IMainFrame* main = list.mainFrame();
    if (!main || !src)
        return false;
    IOrderBitmapRef bmp = main->BitmapCache(src, int(std::lround(rect.width())), int(std::lround(rect.height())), mode);
    // The list is named as the control waiting for the bitmap. Its OnOrderBitmapLoaded repaints
    // the viewport, which leads back here, and its destructor reports itself to the main frame's
    // cache.
    if (!bmp || !bmp->IsBitmapLoaded(list.bitmapTaskQueue(), &list, false))
        return false;
    const QImage img = bmp->Bitmap();
    // The bitmap keeps its own size and is centred, so the offset can be negative: 150 px in a box
    // of 100 starts at -25, and the clip below cuts 25 px from either side.
    const QRectF target(rect.left() + (rect.width() - img.width()) / 2, rect.top() + (rect.height() - img.height()) / 2,
                        img.width(), img.height());
    p.save();
    p.setClipRect(rect);
    p.drawImage(target, img);
    p.restore();
    // Set on success alone, and to the visible part, so a caller must not read it after a false
    // result.
    if (drawn)
        *drawn = target.intersected(rect);
    return true;
}

bool TQzguiVarSizeListViewImgCtrlBase::paintImage(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                                  TQzguiVarSizeImgBase& item, const QRectF& rect)
{
    if (drawCached(p, list, item.Image(), rect, item.GetBitmapMode()))
        return true;
    paintImageMissing(p, item, rect);
    return false;
}

void TQzguiVarSizeListViewImgCtrlBase::paintImageMissing(QPainter& p, TQzguiVarSizeImgBase& item, const QRectF& rect)
{
    QSizeF s;
    try {
        // Asking for the size can raise for a picture that cannot be read. The outline then takes
        // the whole box, and the rest of the element is still painted.
        s = imageSizeInRect(item, rect);
    } catch (const std::exception&) {
        s = rect.size();
    }
    const QRectF r(rect.left() + (rect.width() - s.width()) / 2, rect.top() + (rect.height() - s.height()) / 2,
                   s.width(), s.height());
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(TListTheme::Current().imageOutline, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // A 1 px pen is centred on its path. Half a pixel inwards puts the line inside the rectangle:
    // edges at 10 and 110 are drawn at 10.5 and 109.5.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

void TQzguiVarSizeListViewImgCtrlBase::paint(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                             TQzguiVarSizeImgBase& item, const QRectF& rect)
{
    const TListTheme& theme = TListTheme::Current();
    const bool titleBar = titleBarWanted(list, item);
    const QRectF content = rect.marginsRemoved(Margins(list.design(), titleBar));
    // The frame of the current element is made from two fills: the highlight over the whole
    // rectangle, then the background 2 px further in. It must come before the picture, which it
    // would otherwise cover. Pen, brush and font stay changed afterwards; paintItem restores them.
    if (item.GetCurrent()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.itemCurrent);
        p.drawRoundedRect(rect, 4, 4);
        p.setBrush(theme.background);
        p.drawRect(rect.adjusted(2, 2, -2, -2));
    }
    if (!paintImage(p, list, item, content))
        list.noteThumbnailMissing();
    const bool qtyBar = qtyBarWanted(list, item);
    if (titleBar || qtyBar) {
        // The bar spans the element's full width, not the picture's, and reaches from the
        // content's end to the element's end: 176 to 200 gives 24 px.
        const QRectF bar(rect.left(), content.bottom(), rect.width(), rect.bottom() - content.bottom());
        p.fillRect(bar, theme.titleBar);
        QFont f = p.font();
        f.setPixelSize(theme.titlePixelSize);
        p.setFont(f);
        p.setPen(theme.titleText);
        const QRectF text = bar.adjusted(4, 0, -4, 0);
        // Beside a quantity the title gets 60% of the width: of 200 px it may use 120, which
        // leaves 80 for the right-aligned number. Cutting in the middle keeps both the start and
        // the end of a file name readable.
        if (titleBar)
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(titleText(list, item), Qt::ElideMiddle, int(text.width() * (qtyBar ? 0.6 : 1))));
        if (qtyBar)
            p.drawText(text, Qt::AlignVCenter | Qt::AlignRight, qtyText(list, item));
    }
    paintMarks(p, list, item, content);
}

bool TQzguiVarSizeListViewImgCtrlBase::tap(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgBase&, const QRectF&,
                                           const QPointF&)
{
    // False lets elementTap go on to the ordinary click.
    return false;
}

// ---------------------------------------------------------------------------
// Folder painter

QString TQzguiVarSizeListViewImgFolderCtrlBase::StyleID(TZebdesign zebd, bool expanded, bool firstLine) const
{
    QString id = expanded ? QStringLiteral("designSelFolderExpanded") : QStringLiteral("designSelFolderCollapsed");
    if (zebd == zebd_mobile)
        id += QStringLiteral("Mobile");
    // The suffix must come last: ImgSelStyleMargins cuts three characters from the end and then
    // looks for "Mobile" at the new end.
    if (firstLine)
        id += QStringLiteral(".fl");
    return id;
}

QString TQzguiVarSizeListViewImgFolderCtrlBase::selectAllText(TZebdesign zebd) const
{
    // The caption also decides the button's width, so painting and hit test must both pass the
    // list's own design.
    return zebd == zebd_mobile ? WidgetTexts::All().Text() : WidgetTexts::SelectAll().Text();
}

QString TQzguiVarSizeListViewImgFolderCtrlBase::selectNoneText(TZebdesign zebd) const
{
    return zebd == zebd_mobile ? WidgetTexts::None().Text() : WidgetTexts::SelectNone().Text();
}

QFont TQzguiVarSizeListViewImgFolderCtrlBase::selectButtonFont(const TQzguiVarSizeListViewImgSelBase& list)
{
    // Measuring and drawing both use this font. The header's title font is bold, and a caption
    // drawn with it could outgrow the button measured here.
    QFont f = list.viewport()->font();
    f.setPixelSize(TListTheme::Current().titlePixelSize);
    f.setBold(false);
    return f;
}

namespace {

// A header button: its caption and a margin at either end, 130 px at least.
qreal selectButtonWidth(const QFont& font, const QString& caption)
{
    // A caption of 90.3 px needs 91 + 24 = 115 and gets 130; one of 120.2 px gets 121 + 24 = 145.
    return std::max<qreal>(130, std::ceil(QFontMetricsF(font).horizontalAdvance(caption)) + 2 * 12);
}

} // namespace

QRectF TQzguiVarSizeListViewImgFolderCtrlBase::selectNoneRect(TQzguiVarSizeListViewImgSelBase& list,
                                                              const QRectF& header) const
{
    // A low header shrinks its buttons: a height of 40 gives 30, a height of 30 gives 24.
    const qreal h = std::min<qreal>(30, header.height() - 6);
    const qreal w = selectButtonWidth(selectButtonFont(list), selectNoneText(list.design()));
    return QRectF(header.right() - 10 - w, header.bottom() - h - 3, w, h);
}

QRectF TQzguiVarSizeListViewImgFolderCtrlBase::selectAllRect(TQzguiVarSizeListViewImgSelBase& list,
                                                             const QRectF& header) const
{
    // Placed from the other button's left edge, so longer captions push it further left instead of
    // overlapping. With a header ending at 800 and widths of 130 and 145, "none" starts at 660 and
    // "all" at 505.
    const QRectF none = selectNoneRect(list, header);
    const qreal w = selectButtonWidth(selectButtonFont(list), selectAllText(list.design()));
    return QRectF(none.left() - 10 - w, none.top(), w, none.height());
}

void TQzguiVarSizeListViewImgFolderCtrlBase::paint(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                                   TQzguiVarSizeImgFolderBase& folder, const QRectF& rect, bool expanded)
{
    const TListTheme& theme = TListTheme::Current();
    p.save();
    if (!folder.IsOnFirstLine()) {
        p.setPen(QPen(theme.folderLine, 1));
        p.drawLine(QPointF(rect.left(), rect.top() + 4), QPointF(rect.right(), rect.top() + 4));
    }
    QFont f = p.font();
    f.setPixelSize(theme.folderPixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(theme.folderText);
    const QString arrow = expanded ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ");
    p.drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, arrow + folder.GetTitle());
    // Drawn under the same two conditions that tap tests, so a button that shows is one that
    // reacts.
    if (expanded && hasSelectButtons()) {
        p.setFont(selectButtonFont(list));
        const TZebdesign zebd = list.design();
        for (const auto& [r, text] : { std::pair { selectAllRect(list, rect), selectAllText(zebd) },
                                       std::pair { selectNoneRect(list, rect), selectNoneText(zebd) } }) {
            p.setPen(QPen(theme.folderLine, 1));
            p.setBrush(theme.folderHeader);
            p.drawRoundedRect(r, 6, 6);
            p.setPen(theme.folderText);
            p.drawText(r, Qt::AlignCenter, text);
        }
    }
    p.restore();
}

bool TQzguiVarSizeListViewImgFolderCtrlBase::tap(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgFolderBase& folder,
                                                 const QRectF& rect, const QPointF& point)
{
    if (!hasSelectButtons() || !folder.isFinalDrawnExpanded())
        return false;
    // Hit areas are computed in the header rectangle that paintFolderExpandedStart also paints in,
    // not in the rectangle passed in, so they match what is on the screen.
    const QRectF header = folder.FinalViewRect(vrt_FolderStart);
    if (!header.contains(point))
        return false;
    if (selectAllRect(list, header).contains(point)) {
        selectAll(list, folder);
        return true;
    }
    if (selectNoneRect(list, header).contains(point)) {
        selectNone(list, folder);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Variants

void ImgSelPaintCheck(QPainter& p, const QRectF& content, bool on)
{
    const TListTheme& theme = TListTheme::Current();
    // One sixth of the content width, from 16 to 30 px: a width of 60 gives 16, 120 gives 20 and
    // 300 gives 30. The tick's points are fractions of this diameter and scale with it.
    const qreal d = std::clamp<qreal>(content.width() / 6, 16, 30);
    const QRectF c(content.right() - d - 4, content.top() + 4, d, d);
    p.save();
    p.setPen(QPen(on ? theme.checkOn.darker(120) : QColor(0x88, 0x88, 0x88), 1.5));
    p.setBrush(on ? theme.checkOn : theme.checkOff);
    p.drawEllipse(c);
    if (on) {
        QPainterPath tick;
        tick.moveTo(c.left() + d * 0.27, c.top() + d * 0.52);
        tick.lineTo(c.left() + d * 0.44, c.top() + d * 0.70);
        tick.lineTo(c.left() + d * 0.75, c.top() + d * 0.33);
        p.setPen(QPen(Qt::white, std::max<qreal>(2, d / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.restore();
}

QString TQzguiVarSizeListViewImgDesignSelCtrl::StyleID(TZebdesign, bool bTitleBarVisible) const
{
    // The design is left out of the id, so item margins are the same on kiosk and mobile.
    return bTitleBarVisible ? QStringLiteral("designSelImgUsed.tv") : QStringLiteral("designSelImgUsed");
}

bool TQzguiVarSizeListViewImgDesignSelCtrl::imageUsed(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item)
{
    IMainFrame* main = list.mainFrame();
    if (!main || !item.Image())
        return false;
    const int type = int(main->getWorkflowType());
    // For other workflow types the product data is not looked up at all and the picture counts as
    // unused.
    if (type < 2 || type > 6)
        return false;
    auto wk = WorkflowDataProductFor(main, type);
    return wk && wk->isUsingImage(item.Image());
}

void TQzguiVarSizeListViewImgDesignSelCtrl::paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                                       TQzguiVarSizeImgBase& item, const QRectF& content)
{
    if (imageUsed(list, item))
        ImgSelPaintCheck(p, content, true);
}

QString TQzguiVarSizeListViewImgChooseCtrl::StyleID(TZebdesign, bool bTitleBarVisible) const
{
    return bTitleBarVisible ? QStringLiteral("chooseImgMobile.tv") : QStringLiteral("chooseImgMobile");
}

int TQzguiVarSizeListViewImgChooseCtrl::checkMarkState(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item)
{
    auto* choose = dynamic_cast<TQzguiVarSizeListViewImgChoose*>(&list);
    TOrderImageBase* img = item.Image();
    if (!choose || !img)
        return 0;
    // Tested before the validity, so a chosen picture that turns out broken keeps its "on" mark
    // and the customer can still see and remove the choice.
    if (choose->HasImageChosen(img))
        return 2;
    return img->IsImageValid() ? 1 : 0;
}

void TQzguiVarSizeListViewImgChooseCtrl::paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                                    TQzguiVarSizeImgBase& item, const QRectF& content)
{
    const int state = checkMarkState(list, item);
    if (state != 0)
        ImgSelPaintCheck(p, content, state == 2);
}

void TQzguiVarSizeListViewImgFolderChooseCtrl::selectAll(TQzguiVarSizeListViewImgSelBase& list,
                                                         TQzguiVarSizeImgFolderBase& folder)
{
    auto* l = dynamic_cast<TQzguiVarSizeListViewImgChoose*>(&list);
    // Goes through the list and not straight to the folder, because the list gathers the names of
    // the photos left out and shows one warning for them.
    if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(&folder); f && l)
        l->selectAllImg({ f });
    list.viewport()->update();
}

void TQzguiVarSizeListViewImgFolderChooseCtrl::selectNone(TQzguiVarSizeListViewImgSelBase& list,
                                                          TQzguiVarSizeImgFolderBase& folder)
{
    if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(&folder))
        f->selectNoneImg();
    list.viewport()->update();
}
