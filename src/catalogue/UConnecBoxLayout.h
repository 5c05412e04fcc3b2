#pragma once
// The arithmetic of the connection step's log-in box: its width and scale
// for a window, the rows of the log-in form inside it, its height, and
// where the box and its client area go in the phone design. Pure numbers in
// the main window's pixel units, so that a table can check them.
#include <QRect>
#include <vector>

class TConnecBoxLayout {
public:
    static constexpr int MinWidth = 450;
    static constexpr int DesignWidth = 597;
    static constexpr int TargetHeight = 500;
    static constexpr int TargetHeightInitData = 100;
    // Rows start this far below the box's top; the bottom bar takes BarHeight.
    static constexpr int RowsTop = 63;
    static constexpr int BarHeight = 70;
    static constexpr int LabelWidth = 180;
    static constexpr int FieldLeft = 182;

    // One row of the log-in form: a label and its field (the address field
    // stands alone in the field column).
    struct TRow {
        int fieldHeight = 48;
        bool visible = true;
        bool alone = false;
    };

    struct TInput {
        int parentWidth = 0;  // the step area
        int parentHeight = 0;
        int boxWidth = 0;     // the box's width before this layout (unscaled)
        int boxHeight = 0;    // its height (used in the init-data mode only)
        bool initData = false;
        bool mobile = false;  // the phone design
        bool loginPage = true;
        std::vector<TRow> rows;
        int barHeight = BarHeight; // the bottom bar (more for taller buttons)
    };

    struct TRowPlace {
        QRect label; // empty for a row without label
        QRect field;
    };

    struct TResult {
        int width = 0;  // unscaled
        int height = 0; // unscaled
        double scale = 1;
        int topMargin = 0;
        // The rows in box coordinates (unscaled), one per input row; hidden
        // rows get empty rectangles.
        std::vector<TRowPlace> rows;
        // Phone design outside the init-data mode: the box's place in its
        // client area, and that area aligned to the top with this height.
        // Otherwise the box is centred and the area fills the step.
        bool placedAtTop = false;
        QPoint topLeft;
        int clientHeight = -1; // -1: fills the step
    };

    static TResult compute(const TInput& in);
};
