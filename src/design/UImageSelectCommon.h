#pragma once
// What the two photo pickers of the designed products share: the design
// editors' image-select popup and the photo selection step before the
// editor. Both list the pictures of the photo sources with a check mark
// each, show above the list what the product asks for and how many pictures
// it has, toggle a picture in the product on a tap and offer select all and
// none in a bottom bar with a thumbnail-size slider.
#include "UQzguiVarSizeListViewImgSel.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class IDragOrderImage;
class IMainFrame;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class TOrderImageBase;
class TProduct;
class TWorkflowDataProductBase;

// The computable rules of the pickers.
struct TImageSelectRules {
    // The request text: a photo book with automatic frames per page (below
    // 0) and a range asks for "Select min - max Photos", a photo book of
    // blank pages (0) for "Please select Photos", anything else for
    // "Please select min Photos".
    static QString requestText(bool photoBook, int framesPerPage, int min, int max);
    // The request text for a product kind's workflow data (empty without).
    static QString requestTextOf(TWorkflowDataProductBase* wk);
    // How many pictures the kind's current product has (0 without one).
    static int chosenCount(TWorkflowDataProductBase* wk);
    // "n Selected", empty for none.
    static QString countText(int n);
    // "1 print", "48 prints": the prints chosen, in the singular for one.
    static QString printCountText(int n);
    struct TButtonGeometry {
        QMargins margins;
        int width = 0;
    };
    // The margins and width of a bottom-bar button.
    static TButtonGeometry buttonLayout(bool mobile, bool wideLeft, bool wideRight, bool keepWidth);
    // The bottom bar's scale on a panel of w x h for a bar of barH: at most
    // 1, lowered to w / 1200 (500 in the mobile design) and further when the
    // bar would be taller than a tenth of the panel.
    static double barScale(double w, double h, double barH, bool mobile);
    // Left edges of select all, select none and the next button in the
    // bar's unscaled coordinates, for a bar of barW on screen: the buttons
    // keep their places from the bar's right end.
    static std::array<double, 3> barButtonsX(double barW, double scale);
};

// The screen behind a picker's choose list.
class IImageSelectHost {
public:
    virtual ~IImageSelectHost() = default;
    virtual bool HasImageChosen(TOrderImageBase* image) = 0;
    // Ticks or unticks a picture; the drop always ends.
    virtual void ImageChoose(IDragOrderImage* dragged) = 0;
};

// A picker's choose list: its two questions go to its screen as long as the
// screen is there (without it a tap only ends its drop); an empty list of
// the home design asks for pictures to be dropped.
class TQzguiVarSizeListViewImgSelectHosted : public TQzguiVarSizeListViewImgChoose {
public:
    TQzguiVarSizeListViewImgSelectHosted(IMainFrame* main, IImageSelectHost* host, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewImgSelectHosted() override;

    bool HasImageChosen(TOrderImageBase* image) override;
    void ImageChoose(IDragOrderImage* dragged) override;
    QString noItemText() const override;
    // The screen goes first: the list then answers nothing.
    void ctrlForget() { fHost = nullptr; }

private:
    IImageSelectHost* fHost;
};

// The information bar above a picker's list: the request text in bold and
// the count beside it, centred; the count hides while nothing is chosen and
// the bar while there is no request.
struct TImageSelectInfoBar {
    QPointer<QWidget> container;
    QPointer<QWidget> panel;
    QPointer<QLabel> text;
    QPointer<QLabel> countText;

    // Builds the bar in parent; the caller puts container into its layout.
    void build(QWidget* parent);
    void update(const QString& request, const QString& count);
    // Deletes the bar (nothing when it was never built).
    void remove();
};

// Ticks or unticks the dragged picture in product: a chosen picture is
// taken out (force as ImageUsedDel takes it), a valid one is added and
// added() is told the product's own picture. The drop ends and the order
// change is signalled in every case, so that counts and check marks follow;
// who names the caller in the log and in the error of a refused addition.
void ImageSelectToggle(IMainFrame* main, TProduct* product, IDragOrderImage* dragged, bool force,
                       const QString& who, const std::function<void(TOrderImageBase*)>& added);

// A button of the bottom bar of a picture list (never takes the focus).
QPushButton* SelectionBarButton(QWidget* bar, const char* name, const QString& text, const QString& style);

// The bottom bar's thumbnail-size slider (50 to 400 %, a double click puts
// it back to 100), centred in its row after its caption. A row too narrow
// for both drops the caption, then narrows the slider (down to 120 px),
// then drops the slider.
QSlider* SelectionThumbSlider(QWidget* row, QLabel* caption, const char* name, int width, int value);

// Puts a thumbnail-size slider back to 100 on a double click.
class TSliderDoubleClickReset : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override;
};
