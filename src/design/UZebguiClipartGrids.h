#pragma once
// The clip-art grids of the design editors: the clip-arts a customer taps
// (or drags) onto a page, and the clip-art borders given to a frame. Each
// grid asks its owner (the design editor, or the clip-art popup that passes
// every question on to the editor) for its items, its main frame and its
// bitmap queue, and tells the owner what was chosen.
#include "UDragDropTools.h"
#include "UIArcList.h"
#include "UZebguiCatalogueGrids.h"

#include <QImage>
#include <memory>

class TClipartFrame;
class TCustomizedFrame;
class TZebguiClipartFrame;

// A clip-art offered in a grid: the picture a tap or a drag puts on a page.
class IClipart : public IDragOrderImage {
public:
    virtual TOrderImageBase* Image() = 0;
};
using IClipartRef = std::shared_ptr<IClipart>;

// A clip-art of the shop's decoration pictures ("scrap:" folder), loaded
// once through the main frame. It frees its picture unless the picture is
// the order's own, or a page took it (DraggedImageDetach).
class TClipartObj : public IClipart {
public:
    TClipartObj(const QString& imageId, IMainFrame* main);
    ~TClipartObj() override;
    TClipartObj(const TClipartObj&) = delete;
    TClipartObj& operator=(const TClipartObj&) = delete;

    QString Id() const { return fId; }
    TOrderImageBase* Image() override { return fImage; }
    TOrderImageBase* DraggedImage() override { return fImage; }
    void DraggedImageDetach(TOrderImageBase* img) override;
    void DropUseEnd() override { }
    bool ImageToFree() const { return fToFree; }

private:
    QString fId;
    TOrderImageBase* fImage = nullptr;
    bool fToFree = false;
};

class IZebguiClipartNotif {
public:
    virtual ~IZebguiClipartNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TThreadTaskQueueBase* bitmapTaskQueue() = 0;
    // Null for a position the list does not hold.
    virtual IClipartRef clipartAt(int index) = 0;
    virtual IArcList<IClipartRef> clipartList() = 0;
    // A clip-art tapped in the grid: the owner puts it on its page (or
    // refuses with EUser).
    virtual void clipartChosen(const IClipartRef& clipart) = 0;
};

class IZebguiClipartFrameNotif {
public:
    virtual ~IZebguiClipartFrameNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TThreadTaskQueueBase* bitmapTaskQueue() = 0;
    // The picture of the clip-art border at a position, null outside.
    virtual TOrderImageBase* clipartFrameAt(int index) = 0;
    // The chosen border's picture, null when the customer unselected it.
    virtual void clipartBorderChosen(TOrderImageBase* image) = 0;
    virtual IArcList<TClipartFrame*> clipartFrameList() = 0;
    virtual TCustomizedFrame* frameSelected() = 0;
};

// The clip-arts: a tap tells the owner, a horizontal drag carries the
// clip-art to the page canvas.
class TZebguiClipart : public TZebguiPictureGrid {
public:
    TZebguiClipart(IZebguiClipartNotif* notif, QWidget* parent);

    int thumbCount() override;
    bool onThumbClick(const TQzguiThumbInfo& info) override;
    bool onThumbDragStart(const TQzguiThumbInfo& info) override;
    TOrderImageBase* selected() const { return fSelected; }
    void setSelected(TOrderImageBase* image);

    // Starts the drag of a clip-art whose thumbnail is shown, through the
    // main window's drag; the page canvas takes the drop. True when the
    // drag ran.
    virtual bool clipartDragBegin(const IClipartRef& clipart, const QImage& image);

protected:
    TOrderImageBase* thumbPicture(int index) override;
    bool thumbSelected(int index) override;
    TThreadTaskQueueBase* thumbQueue() override;

private:
    IZebguiClipartNotif* fNotif;
    TOrderImageBase* fSelected = nullptr;
};

// The clip-art borders: a tap selects the border (a second tap on it
// unselects) and tells the owner.
class TZebguiClipartFrame : public TZebguiPictureGrid {
public:
    TZebguiClipartFrame(IZebguiClipartFrameNotif* notif, QWidget* parent);

    int thumbCount() override;
    bool onThumbClick(const TQzguiThumbInfo& info) override;
    TOrderImageBase* Selected() const { return fSelected; }
    // Repaints when the selection changes.
    void SetSelected(TOrderImageBase* image);

protected:
    TOrderImageBase* thumbPicture(int index) override;
    bool thumbSelected(int index) override;
    TThreadTaskQueueBase* thumbQueue() override;

private:
    IZebguiClipartFrameNotif* fNotif;
    TOrderImageBase* fSelected = nullptr;
};
