/*
 * Works out where the tiles of one page go. The functions keep no state: each one takes the page
 * size and the picture sizes and returns rectangles by value. A layout picks one scale (or one row
 * height) that makes the pictures fit between fixed gaps, then walks over the tiles and advances
 * by tile plus gap. The text strip of height ext is taken off the room before scaling and added
 * back to each rectangle, so texts never shrink with the pictures. Input that cannot be laid out
 * returns a result with placed still false.
 */
#include "UProductSizeLayout.h"

#include "UTools.h"

#include <algorithm>
#include <cmath>

TSizePageRange TProductSizeLayout::pageRange(int pageNo, int perPage, int count)
{
    TSizePageRange r;
    // Bad input returns the default range 0..-1, whose count() is 0, so a loop from first to last
    // does not run.
    if (pageNo < 1 || perPage < 1 || count < 1)
        return r;
    r.first = (pageNo - 1) * perPage;
    // With 3 per page and 7 buttons, page 3 gives first 6 and last min(8, 6) = 6, one button. Page
    // 4 gives first 9 and last 6, which count() reads as empty.
    r.last = std::min(r.first + perPage - 1, count - 1);
    return r;
}

TSizeLayoutResult TProductSizeLayout::horizontal(const QSizeF& page, const std::vector<QSize>& sizes, int perPage,
                                                 float ext)
{
    TSizeLayoutResult res;
    // The phone and perPage pictures are perPage + 1 items, so they need perPage + 2 gaps counting
    // both edges. The gaps are not scaled.
    const float availW = float(page.width()) - float(perPage + 2) * HorzGap;
    float availH = float(page.height());
    float sumX = 0;
    float maxY = PhoneHeight;
    for (const QSize& s : sizes) {
        sumX += float(s.width());
        maxY = std::max(maxY, float(s.height()));
    }
    // Also catches an empty list, and keeps the division by sumX below away from sizes that have
    // no width.
    if (sumX == 0)
        return res;
    // Taken before sumX is padded, because centring a short page needs the width really drawn.
    // Sizes 100 and 150 wide give 308 here, while sumX grows to 375 and, with the phone, to 433.
    const float shownX = sumX + PhoneWidth;
    availH -= ext;
    // A short last page keeps about the scale of a full page of three.
    if (sizes.size() == 2)
        sumX = std::nearbyint(sumX * 1.5f);
    else if (sizes.size() == 1)
        sumX = sumX * 3;
    sumX += PhoneWidth;
    const float gap = maxY / 12;
    // The tighter direction decides. The extra twelfth of the tallest picture is kept free, so a
    // picture never fills the whole height.
    const float scale = std::min(availH / (gap + maxY), availW / sumX);
    float left = availW - sumX * scale > 0 ? (availW - sumX * scale - gap * scale) / 2 + gap * scale : 0;
    // A short page is centred like a full one: on what it shows, not on the
    // room its scale was reckoned for (a single size stood at the left edge).
    if (int(sizes.size()) < perPage) {
        const float shownW = shownX * scale + float(sizes.size()) * HorzGap;
        // HorzGap comes off here because x adds it again before the phone is placed. The lower
        // bound of 0 keeps a wide row from starting left of that first gap.
        left = std::max(0.f, (float(page.width()) - shownW - gap * scale) / 2 + gap * scale - HorzGap);
    }
    const float top = availH - maxY * scale > 0 ? (availH - maxY * scale) / 2 : 0;
    const float baseline = top + maxY * scale;

    float x = left + HorzGap;
    const float phoneW = PhoneWidth * scale;
    const float phoneH = PhoneHeight * scale;
    res.phone = QRectF(x, baseline - phoneH, phoneW, phoneH);
    x += phoneW + HorzGap;
    for (const QSize& s : sizes) {
        const float w = float(s.width()) * scale;
        const float h = float(s.height()) * scale + ext;
        // The picture stands on the baseline; its texts hang below it.
        res.buttons.emplace_back(x, baseline - h + ext, w, h);
        x += w + HorzGap;
    }
    res.placed = true;
    res.scale = scale;
    return res;
}

TSizeLayoutResult TProductSizeLayout::verticalFit(const QSizeF& page, const std::vector<QSize>& sizes, int perPage,
                                                  float ext)
{
    TSizeLayoutResult res;
    if (sizes.empty() || perPage < 1)
        return res;
    const float wp = float(page.width());
    // Texts and margins are reserved for perPage rows even when fewer are shown; only what remains
    // is shared out as picture height.
    const float availH = float(page.height()) - float(perPage) * ext - float(perPage + 1) * VertMargin;
    const float availW = wp - 2 * VertMargin;
    float rowH = availH / float(perPage);
    // A short page gets taller rows: with three per page, two rows of 1.5 take the picture height
    // of three.
    if (int(sizes.size()) < perPage)
        rowH = rowH * 1.5f;
    float y = VertMargin;
    for (const QSize& s : sizes) {
        float w = availW;
        float h = rowH;
        TImageTools::AspectRatioSizeCoerceF(w, h, float(s.width()), float(s.height()));
        // Centring uses the picture height alone, and ext is added only to the rectangle. Every
        // row therefore advances by the same rowH + ext + VertMargin, whatever the shape of its
        // picture.
        res.buttons.emplace_back((wp - w) / 2, y + (rowH - h) / 2, w, h + ext);
        y += rowH + ext + VertMargin;
    }
    res.placed = true;
    return res;
}

QSize TProductSizeLayout::themeGridShape(int perPage, bool vertical)
{
    if (vertical)
        return QSize(1, std::max(perPage, 1));
    // Rounds up, so an odd perPage leaves a spare cell: 5 gives 3 columns by 2 rows.
    return QSize(std::max((perPage + 1) / 2, 1), 2);
}

TSizeLayoutResult TProductSizeLayout::themeGrid(const QSizeF& page, int pageNo, int perPage, bool vertical,
                                                const QSize& size0, int count, float ext)
{
    TSizeLayoutResult res;
    if (count < 1 || pageNo < 1 || size0.width() <= 0 || size0.height() <= 0)
        return res;
    const QSize shape = themeGridShape(perPage, vertical);
    const int cols = shape.width();
    const int rows = shape.height();
    // Pages are counted in grid cells, not in perPage: a perPage of 5 on a wide page makes 6
    // cells, so page 2 starts at index 6.
    const int first = (pageNo - 1) * rows * cols;
    const int last = std::min(pageNo * rows * cols - 1, count - 1);
    if (last < first)
        return res;
    const float wp = float(page.width());
    const float hp = float(page.height());
    const float x0 = float(size0.width());
    const float y0 = float(size0.height());
    // Gaps and text strips are subtracted before dividing by the cell count, so the scale applies
    // to the picture alone. The smaller of the two ratios fits both ways.
    const float scale = std::min((wp - float(cols + 1) * HorzGap) / float(cols) / x0,
                                 (hp - float(rows + 1) * HorzGap - ext * float(rows)) / float(rows) / y0);
    // Half of the room left over on each axis. It is about zero on the axis that set the scale,
    // and centres the grid on the other.
    const float l = (wp - float(cols + 1) * HorzGap - x0 * scale * float(cols)) / 2;
    const float t = (hp - float(rows + 1) * HorzGap - (y0 * scale + ext) * float(rows)) / 2;
    const float w = x0 * scale;
    const float h = y0 * scale + ext;
    for (int i = first; i <= last; ++i) {
        // Tiles fill row by row from the left. With 3 columns, the fifth tile of a page (offset 4)
        // lands in row 1, column 1.
        const int row = (i - first) / cols;
        const int col = (i - first) % cols;
        res.buttons.emplace_back(l + HorzGap + float(col) * (HorzGap + w), t + HorzGap + float(row) * (HorzGap + h), w,
                                 h);
    }
    res.placed = true;
    res.scale = scale;
    return res;
}
