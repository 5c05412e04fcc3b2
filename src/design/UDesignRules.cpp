#include "UDesignRules.h"

#include <algorithm>

TDesignToolStates TDesignRules::toolStates(const TDesignToolInput& in, bool addPageAllowed, bool removePageAllowed)
{
    TDesignToolStates s;
    s.editImage = in.frameSelected && in.imageCustomizable && in.imageValid;
    s.frameMove = in.frameSelected && in.moveableAndResizable;
    s.frameDelete = in.frameSelected && in.deletable;
    s.swap = in.canvasSelected && in.canSwap;
    s.addText = in.pageSelected && in.pageCustomizable;
    s.pageTools = in.pageSelected && in.pageCustomizable;
    s.addPage = addPageAllowed;
    s.removePage = removePageAllowed;
    // "More" opens the second row: useful when any of its buttons works.
    s.more = s.pageTools || s.addPage || s.removePage;
    return s;
}

double TDesignRules::topBarScale(double w, double h, double barHeight)
{
    double s = 1;
    if (w - 5 < 800)
        s = (w - 5) / 800;
    if (barHeight > h / 10)
        s = std::min(s, (h / 10) / barHeight);
    return std::max(0.0, s);
}

std::vector<double> TDesignRules::mobileRowStarts(double barWidth, int n)
{
    std::vector<double> starts;
    const double first = (barWidth - 70.0 * n - 10.0 * (n - 1)) / 2;
    for (int i = 0; i < n; ++i)
        starts.push_back(first + 80.0 * i);
    return starts;
}

bool TAlbumSpreadRules::canAddPagesAfter(int b) const
{
    if (!canAddPages())
        return false;
    if (b == 0)
        return frontCoverCustomizable;
    return rectoVerso ? b <= count - 2 : b < count - 2;
}

bool TAlbumSpreadRules::canRemoveSpread(int b) const
{
    if (!canRemovePages())
        return false;
    if (b == 0 || b == 2)
        return false;
    if (b == 4 && photoOnFirstPage)
        return false;
    return b < count - 2;
}

TAlbumSpreadRules::TInsert TAlbumSpreadRules::insertAfter(int b) const
{
    if (b == 0)
        return { 2, 3, 2 };
    const int k = b >= count - 2 ? b - 1 : b;
    // P2 goes in first at k + 1, then P1 right after it.
    return { k + 2, k + 1, k + 2 };
}

double TDesignRules::mobilePageStripWidth(double boxW, double boxH, bool spread, double pageW, double pageH)
{
    if (!spread)
        return boxW;
    const double spreadW = pageH > 0 ? 2 * boxH * pageW / pageH : 0;
    return std::max(std::min((boxW - 20) * 2, spreadW), boxW - 20);
}
