#include "UConnecBoxLayout.h"

#include <algorithm>

TConnecBoxLayout::TResult TConnecBoxLayout::compute(const TInput& in)
{
    TResult r;
    // A few pixels are kept free at the right of the step area.
    const int W = in.parentWidth - 5;
    const int H = in.parentHeight;
    const int target = in.initData ? TargetHeightInitData : TargetHeight;
    double s = 1;

    // The box keeps its width while it fits, returns to its design width when
    // room allows, and never goes below 450: a narrower window scales it.
    int w;
    if (in.boxWidth > W) {
        if (W >= MinWidth) {
            w = W;
        } else {
            w = MinWidth;
            s = double(W) / MinWidth;
        }
    } else if (in.boxWidth < DesignWidth) {
        w = W >= DesignWidth ? DesignWidth : W >= MinWidth ? W : MinWidth;
    } else {
        w = in.boxWidth;
    }
    if (target > H && H > 0)
        s = std::min(s, double(H) / target);
    r.width = w;
    r.scale = s;

    r.rows.resize(in.rows.size());
    if (in.initData) {
        r.height = in.boxHeight;
        r.topMargin = 30;
    } else {
        r.topMargin = in.loginPage ? 30 : 10;
        // Rows of the log-in page in an area from x = 10 to x = w - 20; the
        // field column starts 182 right of the area's left edge.
        const int areaLeft = 10;
        const int areaRight = w - 20;
        const int fieldLeft = areaLeft + FieldLeft;
        const int fieldWidth = std::max(50, areaRight - fieldLeft);
        int y = RowsTop;
        bool first = true;
        for (size_t i = 0; i < in.rows.size(); ++i) {
            const TRow& row = in.rows[i];
            if (!row.visible)
                continue;
            y += first || row.alone ? 2 : 20;
            first = false;
            if (!row.alone)
                r.rows[i].label = QRect(areaLeft, y, LabelWidth, row.fieldHeight);
            r.rows[i].field = QRect(fieldLeft, y, fieldWidth, row.fieldHeight);
            y += row.fieldHeight;
        }
        r.height = std::max(y, 40) + in.barHeight;
    }

    if (in.mobile && !in.initData) {
        r.placedAtTop = true;
        r.topLeft = QPoint(int((W - w * s) / 2), int(r.topMargin * s));
        r.clientHeight = int((r.height + r.topMargin) * s + H / 2.0);
    }
    return r;
}
