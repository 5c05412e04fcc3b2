#pragma once
// A grid of equal thumbnails drawn straight on one widget (no child per
// thumbnail): as many cells per row as the width holds, a hit test, a click
// and a horizontal drag. The design editors' catalogue grids (cliparts,
// borders, calendar grids, page models, backgrounds) derive from it and
// give it their items, cell size and drawing. Main thread only.
#include "UOrderBitmapCache.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class IMainFrame;
class QPainter;

// The answer of the grid's hit test.
struct TQzguiThumbInfo {
    int indice = -1; // -1: the point is on no thumb
    int col = 0;
    int row = 0;
    float X = 0; // the point relative to the cell's top-left corner
    float Y = 0;
    float top = 0; // the cell's top-left corner in the grid's coordinates
    float left = 0;
};

// The sizes of the catalogue grids, in points.
inline constexpr float kGridImageBox = 100;
inline constexpr float kGridOuterMargin = 10;
inline constexpr float kGridInnerMargin = 5;
inline constexpr float kGridTextLine = 15;
inline constexpr float kGridNoImgHeight = 50;
inline constexpr int kGridNoImgFontSize = 15;
// 2 x 10 + 2 x 5 + 100 by 2 x 10 + 3 x 5 + 100 + 2 x 15.
inline constexpr QSizeF kGridCellSize { 130, 165 };
// A press that moves farther than this is no click; a horizontal move
// farther than this (and more than vertically) starts a drag.
inline constexpr float kGridDragDistance = 50;

class TQzguiListViewBase : public QWidget, public IOrderBitmapNotif {
public:
    explicit TQzguiListViewBase(QWidget* parent = nullptr);
    ~TQzguiListViewBase() override;

    // Cell size and cells per row for the current width; sets the grid's
    // height. Raises when the grid cannot give its cell size yet.
    void CalcThumbSize();
    int ImgPerRow() const { return fImgPerRow; }
    QSizeF ThumbSize() const { return fThumbSize; }
    // The grid's height for its content (rows, padding, header).
    float contentHeightFor(int count) const;
    TQzguiThumbInfo getThumbInfoByMousePos(float x, float y);

    void contentChanged() { update(); }
    void contentCountChanged();
    bool invalidate(int index);
    // Scrolls the enclosing scroll area so that the cell is visible.
    bool bringToView(int index);
    void OnOrderBitmapLoaded(const IOrderBitmapRef& bmp) override;

    virtual QRectF contentRect() const;
    virtual QSizeF thumbSize() = 0;
    virtual int thumbCount() = 0;
    virtual void paintThumb(QPainter& p, const QRectF& cell, int index) = 0;
    virtual bool onThumbClick(const TQzguiThumbInfo& info) = 0;
    // True: no drag, and no further try during this press.
    virtual bool onThumbDragStart(const TQzguiThumbInfo&) { return true; }
    virtual IMainFrame* mainFrame() = 0;
    virtual QString noImgText() const;

protected:
    virtual void paintHeader(QPainter&, QRectF&, bool) { }
    virtual void paintNoImg(QPainter& p, const QRectF& rect);
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    QPointF absTop() const;

    float fHeaderHeight = 0;
    float fNoImgHeight = kGridNoImgHeight;
    QSizeF fThumbSize;
    int fImgPerRow = 1;
    bool fCheckDrag = false;
    bool fCheckClick = false;
    QPointF fDragInitialPos;
    QPointF fDragFinalPos;
    QPointF fPtPaintTop;
    QPointF fPtClickTop;
    bool fCanDragHorizontal = true;
    bool fCanDragVertical = false;
};
