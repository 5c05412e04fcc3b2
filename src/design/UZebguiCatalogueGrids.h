#pragma once
// The catalogue grids of the design editors and their popups: equal cells of
// a picture each (a calendar layout's month picture, a background template's
// front, a photo-book background), drawn by the thumbnail grid. Each grid
// asks its owner for its items, its main frame and its bitmap queue through
// an interface of its own, and tells the owner which item was chosen.
#include "UIArcList.h"
#include "UQzguiListView.h"

class TBgAlbumData;
class TOrderImageBase;
class TTemplateCalendar;
class TTemplateVelmoraData;
class TThreadTaskQueueBase;
class TZebguiAlbumBackground;
class TZebguiCalendarBackground;
class TZebguiCalendarGrid;

class IZebguiCalendarGridNotif {
public:
    virtual ~IZebguiCalendarGridNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TThreadTaskQueueBase* bitmapTaskQueue() = 0;
    virtual TTemplateCalendar* calendarGridByIndex(int index) = 0;
    virtual IArcList<TTemplateCalendar*> calendarGridList() = 0;
    virtual void onCalendarGridSelectedChanged(TZebguiCalendarGrid* sender, TTemplateCalendar* grid) = 0;
};

class IZebguiCalendarBackgroundNotif {
public:
    virtual ~IZebguiCalendarBackgroundNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TThreadTaskQueueBase* bitmapTaskQueue() = 0;
    virtual TTemplateVelmoraData* bgCalendarByIndex(int index) = 0;
    virtual IArcList<TTemplateVelmoraData*> bgCalendarList() = 0;
    virtual void onBgCalendarSelectedChanged(TZebguiCalendarBackground* sender, TTemplateVelmoraData* background) = 0;
    // Whether a choice goes to every page (the owner's check box).
    virtual bool isBackgroundAll(TZebguiCalendarBackground* sender) = 0;
};

class IZebguiAlbumBackgroundNotif {
public:
    virtual ~IZebguiAlbumBackgroundNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TThreadTaskQueueBase* bitmapTaskQueue() = 0;
    virtual TBgAlbumData* bgAlbumByIndex(int index) = 0;
    virtual IArcList<TBgAlbumData*> bgAlbumList() = 0;
    virtual void onBgAlbumSelectedChanged(TZebguiAlbumBackground* sender, TBgAlbumData* background) = 0;
    virtual bool isBackgroundAll(TZebguiAlbumBackground* sender) = 0;
};

// A grid of one picture per cell: a rounded cell (blue when selected), the
// picture centred in its 100 x 100 box once its bitmap is built.
class TZebguiPictureGrid : public TQzguiListViewBase {
public:
    TZebguiPictureGrid(IMainFrame* main, QWidget* parent);
    ~TZebguiPictureGrid() override;

    QSizeF thumbSize() override { return kGridCellSize; }
    void paintThumb(QPainter& p, const QRectF& cell, int index) override;
    IMainFrame* mainFrame() override { return fMain; }
    // The cell's picture box in the grid's coordinates.
    QRectF thumbPictureRect(int index);

protected:
    virtual TOrderImageBase* thumbPicture(int index) = 0;
    virtual bool thumbSelected(int) { return false; }
    virtual TThreadTaskQueueBase* thumbQueue() = 0;

    IMainFrame* fMain;
};

// The calendar layouts offered with the calendar's background template.
class TZebguiCalendarGrid : public TZebguiPictureGrid {
public:
    TZebguiCalendarGrid(IZebguiCalendarGridNotif* notif, QWidget* parent);

    int thumbCount() override;
    bool onThumbClick(const TQzguiThumbInfo& info) override;
    void selectCalendar(const TQzguiThumbInfo& info);
    TTemplateCalendar* selected() const { return fSelected; }
    void setSelected(TTemplateCalendar* grid);

protected:
    TOrderImageBase* thumbPicture(int index) override;
    bool thumbSelected(int index) override;
    TThreadTaskQueueBase* thumbQueue() override;

private:
    IZebguiCalendarGridNotif* fNotif;
    TTemplateCalendar* fSelected = nullptr;
};

// The background templates of a calendar; no selection is shown.
class TZebguiCalendarBackground : public TZebguiPictureGrid {
public:
    TZebguiCalendarBackground(IZebguiCalendarBackgroundNotif* notif, QWidget* parent);

    int thumbCount() override;
    bool onThumbClick(const TQzguiThumbInfo& info) override;
    void selectBgCalendar(const TQzguiThumbInfo& info);
    bool applyToAllPages() { return fNotif->isBackgroundAll(this); }

protected:
    TOrderImageBase* thumbPicture(int index) override;
    TThreadTaskQueueBase* thumbQueue() override;

private:
    IZebguiCalendarBackgroundNotif* fNotif;
};

// The backgrounds of a photo book's range; no selection is shown.
class TZebguiAlbumBackground : public TZebguiPictureGrid {
public:
    TZebguiAlbumBackground(IZebguiAlbumBackgroundNotif* notif, QWidget* parent);

    int thumbCount() override;
    bool onThumbClick(const TQzguiThumbInfo& info) override;
    void selectBgAlbum(const TQzguiThumbInfo& info);
    bool applyToAllPages() { return fNotif->isBackgroundAll(this); }

protected:
    TOrderImageBase* thumbPicture(int index) override;
    TThreadTaskQueueBase* thumbQueue() override;

private:
    IZebguiAlbumBackgroundNotif* fNotif;
};
