#pragma once
// The overview steps: every page of the product being designed as a grid of
// thumbnails. The customer reorders pages by dragging them, opens a page in
// the design editor by touching it, empties or fills the photo frames of the
// whole product, changes the thumbnail size and finishes the product. The
// base builds the frame, the bottom bar and the thumbnail-size bar in code
// when the step opens; each product kind adds its list and its two photo
// actions.
#include "UCtrlStepBase.h"

#include <QPointer>
#include <QSizeF>

class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class TZebguiOverviewBaseList;
class TZebguiOverviewAlbumList;
class TZebguiOverviewCalendarList;

class TCtrlOverviewBase : public TCtrlStepBase {
public:
    TCtrlOverviewBase(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlOverviewBase() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;

    virtual void ButtonRemoveAllClick();
    virtual void ButtonAutofillClick();
    virtual void ButtonCompleteClick();

    // The bar's scale for a parent of that size: the bar shrinks on a parent
    // narrower than the reference width (500 in the mobile design, else
    // 1200) and never takes more than a tenth of the parent's height.
    static double barScale(double parentWidth, double parentHeight, double barHeight, bool mobile);

    QWidget* layoutContainer() const { return fLayoutContainer; }
    QLabel* textTitle() const { return fTextTitle; }
    QLabel* textSubTitle() const { return fTextSubTitle; }
    QWidget* vertScrollBoxContent() const { return fVertScrollBoxContent; }
    QWidget* layoutButtons() const { return fLayoutButtons; }
    QPushButton* buttonRemoveAll() const { return fButtonRemoveAll; }
    QPushButton* buttonAutofill() const { return fButtonAutofill; }
    QPushButton* buttonComplete() const { return fButtonComplete; }
    QSlider* trackBarThumbSize() const { return fTrackBarThumbSize; }
    double barScaleNow() const { return fBarScale; }
    // The page list of the subclass (null before OnOpen).
    virtual TZebguiOverviewBaseList* overviewList() const = 0;
    // Every page's thumbnail is rendered again and the list repaints.
    void listRepaint();

protected:
    void guarded(const std::function<void()>& f);
    void layoutButtonsApply();
    // layoutButtonsApply once the events in course are handled.
    void buttonsLayoutLater();

    QSizeF fszFrm;
    QPointer<QWidget> fLayoutContainer;
    QWidget* fLayoutTitle = nullptr;
    QLabel* fTextTitle = nullptr;
    QLabel* fTextSubTitle = nullptr;
    QWidget* fVertScrollBoxContent = nullptr;
    QWidget* fLayoutButtons = nullptr;
    QPushButton* fButtonRemoveAll = nullptr;
    QPushButton* fButtonAutofill = nullptr;
    QPushButton* fButtonComplete = nullptr;
    QWidget* fLayoutThumbSize = nullptr;
    QSlider* fTrackBarThumbSize = nullptr;
    QLabel* fLabelThumbSize = nullptr;
    double fBarScale = 1;
};

class TCtrlOverviewAlbum : public TCtrlOverviewBase {
public:
    using TCtrlOverviewBase::TCtrlOverviewBase;
    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    void ButtonRemoveAllClick() override;
    void ButtonAutofillClick() override;
    TZebguiOverviewBaseList* overviewList() const override;
    TZebguiOverviewAlbumList* AlbumOverviewList() const;

private:
    QPointer<TZebguiOverviewAlbumList> fAlbumOverviewList;
};

class TCtrlOverviewCalendar : public TCtrlOverviewBase {
public:
    using TCtrlOverviewBase::TCtrlOverviewBase;
    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    void ButtonRemoveAllClick() override;
    void ButtonAutofillClick() override;
    TZebguiOverviewBaseList* overviewList() const override;
    TZebguiOverviewCalendarList* CalendarOverviewList() const;

private:
    QPointer<TZebguiOverviewCalendarList> fCalendarOverviewList;
};
