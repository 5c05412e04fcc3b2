/*
 * Walks a folder tree depth first and flows its elements into lines, one step at a time, so that a
 * pass can stop between steps. step takes the next element from a stack of open folders and has
 * place give it a provisional rectangle on the current line. When the line is full, place has
 * lineEnd align it, hand out the final rectangles and move the last position on. CalcSize must be
 * called until it returns true, then CalcSizeEnd once, because the last line is still open at that
 * point.
 */
#include "UQzguiVarResizeCalcCtx.h"

#include "UDebug.h"

#include <algorithm>
#include <cmath>

// With a width of 1000 and the defaults, room is 1008 and n is 4.8; that leaves 80 % of a column,
// so five columns of 1008 / 5 - 10 = 191.6 are used. At 720, n is about 3.47, and three columns
// are widened to about 232.7.
void VarCalcViewItemSize(const TQzguiVarItemSizeInput& in, QSizeF& itemSize, QSizeF& spaces)
{
    itemSize = in.itemSizeDefault;
    spaces = in.spacesDefault;
    if (!in.horizontal) {
        spaces = QSizeF(std::min(spaces.width(), in.rect.width() / 40), std::min(spaces.height(), in.rect.height() / 40));
        const double s = spaces.width();
        // A line of n columns has only n - 1 gaps, so one spacing is added before dividing by
        // column plus gap. The 2 taken off leaves slack, so rounding does not push the last column
        // over the edge tested in place.
        const double room = in.rect.width() + s - in.lineIndentWidth - 2.0;
        const double n = room / (in.itemSizeDefault.width() + s);
        const int whole = int(std::trunc(n));
        const int minItems = std::max(1, in.minItemsPerLine);
        double width = itemSize.width();
        bool changed = false;
        // Also catches a view narrower than one column, where whole is 0; below this branch whole
        // is at least 1, so columns is never zero.
        if (whole < minItems) {
            width = room / minItems - s;
            changed = true;
        } else if (int(std::trunc(n + 0.6)) != whole) {
            // 40 % or more of a column is left: the columns are widened to
            // fill the line, one more column when 60 % or more is left.
            const int columns = whole + (int(std::trunc(n + 0.4)) > whole ? 1 : 0);
            width = room / columns - s;
            changed = true;
        }
        if (changed)
            itemSize = QSizeF(width, in.itemSizeDefault.height() * width / in.itemSizeDefault.width());
    }
    // The spacing is not scaled, and the columns were fitted before this, so with a factor other
    // than 100 the number that fits is decided again by place.
    itemSize *= in.factor / 100.0;
}

// The view rectangle, sizes and scroll direction are read once and hold for the whole pass. The
// host is kept by reference and must outlive it.
TQzguiVarResizeCalcCtx::TQzguiVarResizeCalcCtx(IQzguiVarLayoutHost& host)
    : fHost(host)
    , fRoot(host.layoutRoot())
{
    const float factor = fHost.GetThumbnailsFactor();
    fViewRect = fHost.contentRect();
    fHost.calcViewItemSize(fViewRect, factor, fItemSizeMax, fSpaces);
    // One spacing above the top, because place adds a spacing before each line: with top 0 and
    // spacing 10, -10 + 10 puts the first line at 0.
    fLastYpos = float(fViewRect.top() - fSpaces.height());
    fLastXpos = float(fViewRect.left());
    fbScrollHorz = fHost.parentScrollBoxHorz();
    fCurLineRect = fbScrollHorz ? QRectF(fViewRect.left(), 0, 0, 0) : QRectF();
    if (fbScrollHorz) {
        fItemSizeMax.setHeight(fViewRect.height());
        fHost.setResizeWidth(float(fViewRect.height()));
    } else {
        fHost.setResizeWidth(float(fViewRect.width()));
    }
    fZebd = fHost.layoutZebd();
}

TQzguiVarResizeCalcCtx::~TQzguiVarResizeCalcCtx() = default;

bool TQzguiVarResizeCalcCtx::IsFirstLine() const
{
    return fViewRect.top() >= fLastYpos;
}

float TQzguiVarResizeCalcCtx::marginLeft() const
{
    return fStackFolder.empty() ? float(fViewRect.left()) : fStackFolder.back().marginLeft;
}

float TQzguiVarResizeCalcCtx::LineWidthMax() const
{
    if (fbScrollHorz)
        return 0;
    return float(fViewRect.right()) - marginLeft();
}

// Can be negative: a line ending at 995 of 1000 with a spacing of 10 owed has -5 left.
float TQzguiVarResizeCalcCtx::LineWidthStaying() const
{
    if (fbScrollHorz)
        return float(fItemSizeMax.width());
    if (fCurLineItems.empty())
        return LineWidthMax();
    return float(fViewRect.right() - fCurLineRect.right() - (fSpaceXtoApply ? fSpaces.width() : 0));
}

bool TQzguiVarResizeCalcCtx::CalcSize(int steps)
{
    for (int i = 0; i < steps; ++i)
        if (step())
            return true;
    return false;
}

bool TQzguiVarResizeCalcCtx::step()
{
    IQzguiVarSizeItemBase element;
    if (fStackFolder.empty()) {
        if (fbRootDone)
            return true;
        fbRootDone = true;
        element = fRoot;
    } else {
        Level& level = fStackFolder.back();
        // Reads the next stretch once this one is used up; a stretch still empty after the read
        // means the folder is finished.
        if (level.next >= level.children.size()) {
            level.folder->enumNext(level.walk, kVarResizeChildrenPerRead, level.children);
            level.next = 0;
        }
        if (level.children.empty()) {
            // The pointer is copied because pop_back destroys the level holding it. Popping first
            // also gives the folder's end the margin of the outer folder.
            const IQzguiVarSizeFolder folder = level.folder;
            fStackFolder.pop_back();
            sizeAndPlaceFolderEnd(folder);
            return fStackFolder.empty();
        }
        // Taken as a copy: startFolder may grow the stack, which invalidates level and its
        // references.
        element = level.children[level.next++];
    }
    if (!fbResizeStarted) {
        fbResizeStarted = true;
        if (fbScrollHorz)
            fHost.applyContentWidth(*this, fLastXpos, false);
        else
            fHost.applyContentHeight(*this, fLastYpos, false);
    }
    if (element->IsFolder())
        startFolder(std::static_pointer_cast<TQzguiVarSizeFolderBase>(element));
    else
        sizeAndPlaceItem(element);
    return false;
}

void TQzguiVarResizeCalcCtx::startFolder(const IQzguiVarSizeFolder& folder)
{
    const bool expanded = fHost.folderShowsChildren(*this, *folder);
    // Cleared so that no indent is inherited from an earlier folder; the host can set it through
    // SetIndentLeft while sizing the header. The level then uses it as the children's left margin
    // as it stands, without adding the outer margin.
    fIndentLeft = 0;
    const TQzguiVarResizeType part = expanded ? vrt_FolderStart : vrt_Item;
    while (!place(folder, part, fHost.calcFolderStartSize(*this, *folder, expanded))) { }
    if (expanded) {
        const bool outerAll = !fStackFolder.empty() && fStackFolder.back().recalcAll;
        Level level { fIndentLeft, folder, outerAll || folder->AllSizeToCalc() };
        fStackFolder.push_back(std::move(level));
    }
}

void TQzguiVarResizeCalcCtx::sizeAndPlaceItem(const IQzguiVarSizeItemBase& item)
{
    ++fcItemCount;
    // The size is asked for again after a line end, since the room left has changed. The loop ends
    // because an empty line accepts any element.
    while (!place(item, vrt_Item, fHost.calcItemSize(*this, *item))) { }
}

void TQzguiVarResizeCalcCtx::sizeAndPlaceFolderEnd(const IQzguiVarSizeFolder& folder)
{
    while (!place(folder, vrt_FolderEnd, fHost.calcFolderEndSize(*this, *folder))) { }
}

bool TQzguiVarResizeCalcCtx::place(const IQzguiVarSizeItemBase& element, TQzguiVarResizeType part, QSizeF size)
{
    double w = size.width() < 0 ? LineWidthMax() : size.width();
    const double h = std::max(0.0, size.height());
    const double top = fLastYpos + fSpaces.height();
    const double bottom = top + h;
    double left;
    double right;
    if (fbScrollHorz || !fCurLineItems.empty()) {
        left = fCurLineRect.right();
        right = left + w;
        if (fSpaceXtoApply) {
            left += fSpaces.width();
            right += fSpaces.width();
        }
        if (fbScrollHorz) {
            // Horizontal lists have no right edge to break at, so elements are finished in groups
            // of eleven, and the next group continues from the same right end.
            if (fCurLineItems.size() > 10) {
                lineEnd(true);
                return false;
            }
        } else if (right > fViewRect.right()) {
            lineEnd(true);
            return false;
        }
        fCurLineRect.setRight(right);
        if (fCurLineItems.empty())
            fCurLineRect.setTop(top);
        fCurLineRect.setBottom(std::max(fCurLineRect.bottom(), bottom));
    } else {
        left = marginLeft();
        // An element wider than the whole line is cut to the right edge rather than refused, which
        // would make the callers loop forever.
        right = std::min(left + w, fViewRect.right());
        fCurLineRect = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    const QRectF rect(QPointF(left, top), QPointF(right, bottom));
    const bool lineStart = fCurLineItems.empty();
    fCurLineItems.push_back({ element, part });
    element->SetSizeCalcRect(part, rect, fbScrollHorz);
    // An empty element (the header of a folder laid out inline) keeps the
    // spacing owed to the element before it.
    fSpaceXtoApply = (rect.width() > 0 && rect.height() > 0) || (fSpaceXtoApply && !lineStart);
    return true;
}

void TQzguiVarResizeCalcCtx::lineEnd(bool full)
{
    if (fCurLineItems.empty())
        return;
    const TQzguiVarAlignType ah = full ? fHost.alignHorz() : fHost.alignHorzLineNotFull();
    const TQzguiVarAlignType av = fHost.alignVert();
    const size_t n = fCurLineItems.size();
    double dx = 0;
    // Shift added per position when justifying: 30 free among four elements gives 10, so they move
    // by 0, 10, 20 and 30. A lone element stays at the left.
    double dxStep = 0;
    if (fbScrollHorz) {
        fCurLineRect.setBottom(fViewRect.bottom());
    } else {
        const double free = fViewRect.right() - fCurLineRect.right();
        if (free >= 0) {
            switch (ah) {
            case vat_Leading:
                break;
            case vat_Trailing:
                dx = free;
                break;
            case vat_Center:
                dx = free / 2;
                break;
            case vat_Justify:
                // The free room goes into the gaps: the first element stays,
                // the last one ends at the right edge.
                dxStep = n >= 2 ? free / double(n - 1) : 0;
                break;
            }
        }
    }
    // The line is emptied before the elements are told, so an exception of
    // one element does not leave it to the next pass.
    std::vector<LineEntry> entries;
    entries.swap(fCurLineItems);
    for (size_t i = 0; i < n; ++i) {
        const LineEntry& e = entries[i];
        QRectF r = e.item->SizeCalcRect(e.rstype);
        double dy = fCurLineRect.bottom() - r.bottom();
        if (av == vat_Leading)
            dy = 0;
        else if (av != vat_Trailing)
            dy /= 2;
        r.translate(dx + dxStep * double(i), dy);
        // The final rectangle is stored before anyone is notified, as the host may focus the
        // element from onElementSizeReady and scroll to it.
        e.item->SetFinalViewRect(e.rstype, r);
        e.item->sizeCalcDone(e.rstype);
        fHost.onElementSizeReady(e.item, e.rstype);
    }
    if (fbScrollHorz) {
        setLastX(float(fCurLineRect.right()));
        return;
    }
    fSpaceXtoApply = false;
    // With the last position at 160 and a spacing of 10, an empty line sits at 170 and steps back
    // to 160, so setLastY finds nothing changed.
    if (fCurLineRect.height() <= 0) {
        // An empty line takes no room, not even its spacing.
        setLastY(float(fCurLineRect.bottom() - fSpaces.height()));
    } else {
        setLastY(float(fCurLineRect.bottom()));
        if (fHost.visibleArea().intersects(fCurLineRect))
            fHost.repaintNow();
    }
}

void TQzguiVarResizeCalcCtx::setLastY(float value)
{
    if (value == fLastYpos)
        return;
    fLastYpos = value;
    fHost.applyContentHeight(*this, value, false);
}

void TQzguiVarResizeCalcCtx::setLastX(float value)
{
    if (value == fLastXpos)
        return;
    fLastXpos = value;
    fHost.applyContentWidth(*this, value, false);
}

void TQzguiVarResizeCalcCtx::CalcSizeEnd()
{
    // A failure in the last line is logged and not passed on, so the exact content size below is
    // still applied; only that final call lets the content shrink.
    try {
        lineEnd(false);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzguiVarResizeCalcCtx.CalcSizeEnd"), e);
    }
    if (fbScrollHorz)
        fHost.applyContentWidth(*this, fLastXpos, true);
    else
        fHost.applyContentHeight(*this, fLastYpos, true);
}
