#pragma once
// The computable rules of the design editors, apart from their widgets: which
// tools are enabled for a selection, the scale of the top bar, where the
// buttons of the mobile tool bar start, and the spread arithmetic of a photo
// book (which pages a spread shows, where a pair of pages goes, which spreads
// may be added after or removed).
#include <QtGlobal>
#include <vector>

// What the tool column knows of the selection.
struct TDesignToolInput {
    bool frameSelected = false;
    bool imageCustomizable = false; // the selected frame's picture can be edited
    bool imageValid = false;
    bool moveableAndResizable = false;
    bool deletable = false;
    bool canvasSelected = false; // a page canvas shows the selected page
    bool canSwap = false; // that canvas can swap the selected frame
    bool pageSelected = false;
    bool pageCustomizable = false;
};

// The enabled state of every frame, photo and mobile tool.
struct TDesignToolStates {
    bool editImage = false; // also the photo rotations and the zoom
    bool frameMove = false; // move to front and the frame rotations
    bool frameDelete = false;
    bool swap = false;
    bool addText = false;
    bool pageTools = false; // change layout, change background, add frame, add clip-art
    bool addPage = false;
    bool removePage = false;
    bool more = false;

    bool operator==(const TDesignToolStates&) const = default;
};

struct TDesignRules {
    static TDesignToolStates toolStates(const TDesignToolInput& in, bool addPageAllowed = false,
                                        bool removePageAllowed = false);
    // The uniform scale of the top bar on a tab of w x h: at most 1, lowered
    // to (w - 5) / 800 on narrow tabs and to (h / 10) / barHeight on low ones.
    static double topBarScale(double w, double h, double barHeight);
    // Left edges of the n visible buttons of a mobile tool-bar row of width
    // barWidth: 70 wide, 10 apart, centred.
    static std::vector<double> mobileRowStarts(double barWidth, int n);
    // The width of the phone's sideways page strip in a box of boxW x boxH:
    // the box's width for one page; for a spread of pages pageW x pageH,
    // the spread's width at the box's height, at most twice the box's width
    // less 20 and at least the box's width less 20.
    static double mobilePageStripWidth(double boxW, double boxH, bool spread, double pageW, double pageH);
    // Zoom steps of the photo tool; the smaller one is the single-precision
    // value of 1 / 1.05.
    static constexpr float kZoomIn = 1.05f;
    static constexpr float kZoomOut = 0.95238096f;
    // The font size of a text frame in millimetres, one range for the text
    // popup and the tool column: a text of 0 mm would vanish from the page
    // and the print, and the largest page holds a 500 mm letter.
    static constexpr double kFontSizeMinMm = 1;
    static constexpr double kFontSizeMaxMm = 500;
    static bool fontSizeAllowed(double mm) { return mm >= kFontSizeMinMm && mm <= kFontSizeMaxMm; }
};

// A photo book's pages by index: 0 front cover, 1 inside front cover,
// 2 .. count - 3 interior pages, count - 2 inside back cover, count - 1 back
// cover. A spread is an even index b in 0 .. count showing page b - 1 on the
// left (none for b = 0) and page b on the right (none for b = count).
struct TAlbumSpreadRules {
    int count = 0; // pages of the book, always even
    bool rectoVerso = true; // printed on both sides
    qint32 pagesMin = 0; // printed pages allowed
    qint32 pagesMax = 0;
    bool frontCoverCustomizable = false;
    bool photoOnFirstPage = false;

    // The spread that shows page index i (-1 gives spread 0).
    static int spreadOf(int i) { return ((i + 1) / 2) * 2; }
    // Back from spread b lands on the previous spread: b - 3 moves up to
    // the even index b - 2.
    static int backIndex(int b) { return b - 3; }
    static int nextIndex(int b) { return b + 1; }
    int leftPage(int b) const { return b >= 1 ? b - 1 : -1; }
    int rightPage(int b) const { return b < count ? b : -1; }
    bool indexInRange(int i) const { return i >= -1 && i <= count; }

    // Printed pages of the book, and how many a pair of pages adds.
    int printedPages() const { return rectoVerso ? count - 4 : (count - 4) / 2; }
    int printedPagesPerPair() const { return rectoVerso ? 2 : 1; }

    bool canAddPages() const { return printedPages() + printedPagesPerPair() <= pagesMax; }
    bool canAddPagesAfter(int b) const;
    bool canRemovePages() const { return printedPages() - printedPagesPerPair() >= pagesMin; }
    bool canRemoveSpread(int b) const;

    // Where a new pair goes after spread b: the index of its first page
    // (the one inserted second, P1 after P2, or P1 at 2 after the front
    // cover) and the page index to show afterwards.
    struct TInsert {
        int p1Index; // index P1 takes
        int p2Index; // index P2 takes
        int showIndex;
    };
    TInsert insertAfter(int b) const;
};
