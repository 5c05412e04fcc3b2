#pragma once
// Base of the media guidance steps: pictures and short texts that show the
// customer how to hand the photos to the kiosk (plug in a USB key, insert a
// memory card or a disc, connect a phone, send over Bluetooth). Nothing is
// confirmed: while the step is open it watches the devices, and a new
// removable drive (or social-network log-in) in the media root moves the
// workflow on to the next step, where the pictures are browsed.
//
// Each step draws its design on a TGuidanceLayout of a fixed design size,
// which the base scales uniformly to the step's area and centres.
#include "UCtrlStepBase.h"
#include "UMainObservers.h"
#include "UWorkflowDataSource.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

#include <vector>

#include <QLabel>
#include <QPushButton>

#include "UQzguiButton.h"

class QSvgRenderer;

// The uniform factor that fits a design into an area: the smaller of the
// two ratios (it may exceed 1). 0 for an empty design or area.
double GuidanceLayoutScale(const QSizeF& area, const QSizeF& design);

// A panel drawn at a design size: each part keeps its design rectangle and
// font size, and setScale places and sizes them all by one factor. A group
// is a nested panel whose parts are given in its own coordinates.
class TGuidanceLayout : public QWidget {
    Q_OBJECT
public:
    TGuidanceLayout(const QString& name, const QSizeF& design, QWidget* parent = nullptr);

    QSizeF designSize() const { return fDesign; }
    double scale() const { return fScale; }
    // Sizes the panel to design x s and every part to its rectangle x s.
    void setScale(double s);

    QLabel* addText(const QString& name, const QString& text, const QRectF& rect, int fontPx, bool bold = false,
                    Qt::Alignment align = Qt::AlignCenter);
    TSvgImagePart* addImage(const QString& name, QSvgRenderer* doc, const QRectF& rect);
    QPushButton* addButton(const QString& name, const QString& text, const QRectF& rect, int fontPx = 20);
    TGuidanceLayout* addGroup(const QString& name, const QRectF& rect);

private:
    struct Part {
        QPointer<QWidget> widget;
        QRectF rect;
        int fontPx;
        bool bold;
    };
    Part& add(QWidget* w, const QRectF& rect, int fontPx, bool bold = false);
    void placePart(Part& p);

    QSizeF fDesign;
    double fScale = 1;
    std::vector<Part> fParts;
};

class TCtrlMediaGuidanceBase : public TCtrlStepBase, public IMainObserver {
public:
    TCtrlMediaGuidanceBase(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlMediaGuidanceBase() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;

    // The centred design layout of the step.
    virtual TGuidanceLayout* guidanceLayout() = 0;

    QSizeF lastFrameSize() const { return fszFrm; }

    // The drawings of an Apple, an Android and a Windows phone.
    QSvgRenderer* svgDocAppleIphone5;
    QSvgRenderer* svgDocAndroidPhone;
    QSvgRenderer* svgDocWindowsPhone;

protected:
    // Builds the step's design layout in its tab (called by OnOpen, before
    // the device watch starts).
    virtual void buildLayout() = 0;
    // The new layout of a step, placed in its tab.
    TGuidanceLayout* layoutCreate(const QString& name, const QSizeF& design);
    std::shared_ptr<TWorkflowDataSource> source() const;
    // The drawing of the customer's kind of phone.
    QSvgRenderer* phoneDocument() const;
    // Every image shows the customer's kind of phone; with androidWindowsOnly
    // an Apple phone keeps the design's Android drawing.
    void phonePicturesApply(const std::vector<TSvgImagePart*>& images, bool androidWindowsOnly = false);
    // A click handler that reports its errors through the main window.
    void hookButton(QPushButton* button, std::function<void()> action);

private:
    IMainObserverRef observerRef();
    void centre();

    QSizeF fszFrm;
    QPointer<TGuidanceLayout> fLayout;
    std::vector<QPointer<QPushButton>> fHooked;
    bool fObserving = false;
};
