#include "UImageSelectCommon.h"

#include "UCaptionFit.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlCommonBase.h"
#include "UDebug.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UProductBase.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductBase.h"
#include "UWidgetTexts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

// ---------------------------------------------------------------------------
// Rules

namespace {
// A count of one reads in the singular ("Seleccione 1 foto", "1 seleccionada").
TLangText& txtSelectPhotoOne = TLangText::Create(QStringLiteral("Please select %1d Photo"));
TLangText& txtSelectedOne = TLangText::Create(QStringLiteral("%d __Selected"));
} // namespace

QString TImageSelectRules::requestText(bool photoBook, int framesPerPage, int min, int max)
{
    if (photoBook && framesPerPage < 0 && max > 0 && min != max)
        return LangTexts::Design::SelectPhotos.Text({ min, max });
    if (photoBook && framesPerPage == 0)
        return LangTexts::Design::PleaseSelectPhotos.Text();
    return (min == 1 ? txtSelectPhotoOne : LangTexts::Design::PleaseSelectPhotosFmt).Text({ min });
}

QString TImageSelectRules::requestTextOf(TWorkflowDataProductBase* wk)
{
    if (!wk)
        return QString();
    auto* album = dynamic_cast<TWorkflowDataProductAlbum*>(wk);
    return requestText(album != nullptr, album ? album->nbFramesPerPage() : 0, wk->getMinPhotos(), wk->getMaxPhotos());
}

int TImageSelectRules::chosenCount(TWorkflowDataProductBase* wk)
{
    TProduct* p = wk ? wk->CurrentProduct() : nullptr;
    if (!p)
        return 0;
    const IArcList<TOrderImageBase*> images = p->ImgsAvailableList();
    return images ? images->GetCount() : 0;
}

QString TImageSelectRules::countText(int n)
{
    if (n <= 0)
        return QString();
    return (n == 1 ? txtSelectedOne : LangTexts::Design::Selected).Text({ n });
}

QString TImageSelectRules::printCountText(int n)
{
    if (n == 0)
        return QString();
    return (n == 1 ? LangTexts::Screens::Print : LangTexts::Screens::PrintsFmt).Text({ n });
}

TImageSelectRules::TButtonGeometry TImageSelectRules::buttonLayout(bool mobile, bool wideLeft, bool wideRight,
                                                                   bool keepWidth)
{
    const int m = mobile ? 2 : 10;
    TButtonGeometry g;
    g.margins = QMargins(wideLeft && !mobile ? 2 * m : m, mobile ? 4 : 10, wideRight && !mobile ? 2 * m : m,
                         mobile ? 0 : 10);
    g.width = mobile && !keepWidth ? 180 : 200;
    return g;
}

double TImageSelectRules::barScale(double w, double h, double barH, bool mobile)
{
    const double r = mobile ? 500 : 1200;
    double s = 1;
    if (w < r && r > 0)
        s = w / r;
    if (barH > 0 && barH * s > h / 10)
        s = (h / 10) / barH;
    return std::max(0.0, s);
}

std::array<double, 3> TImageSelectRules::barButtonsX(double barW, double scale)
{
    // Slots of 170 for select all and none and 240 for the next button,
    // whose text ("Return to Editor") is the longest of the bar.
    const double u = scale > 0 ? barW / scale : barW;
    return { u - 580, u - 410, u - 240 };
}

// ---------------------------------------------------------------------------
// Choose list

TQzguiVarSizeListViewImgSelectHosted::TQzguiVarSizeListViewImgSelectHosted(IMainFrame* main, IImageSelectHost* host,
                                                                           QWidget* parent)
    : TQzguiVarSizeListViewImgChoose(main, parent)
    , fHost(host)
{
}

TQzguiVarSizeListViewImgSelectHosted::~TQzguiVarSizeListViewImgSelectHosted()
{
    fHost = nullptr;
    detachForDestruction();
}

bool TQzguiVarSizeListViewImgSelectHosted::HasImageChosen(TOrderImageBase* image)
{
    return fHost && fHost->HasImageChosen(image);
}

void TQzguiVarSizeListViewImgSelectHosted::ImageChoose(IDragOrderImage* dragged)
{
    if (fHost)
        fHost->ImageChoose(dragged);
    else if (dragged)
        dragged->DropUseEnd();
}

QString TQzguiVarSizeListViewImgSelectHosted::noItemText() const
{
    if (!isFeedInProgress() && fMainFrame && fMainFrame->Zebdesign() == zebd_home)
        return LangTexts::Design::DragDropPicturesHere.Text();
    return TQzguiVarSizeListViewImgChoose::noItemText();
}

// ---------------------------------------------------------------------------
// Information bar

void TImageSelectInfoBar::build(QWidget* parent)
{
    container = new QWidget(parent);
    container->setObjectName(QStringLiteral("NbImgSelectionInfoContainer"));
    container->setFixedHeight(50);
    auto* hl = new QHBoxLayout(container);
    hl->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(container);
    frame->setObjectName(QStringLiteral("panelnbimgselection"));
    KioskSetStyleLookup(frame, QStringLiteral("panelnbimgselection"));
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel = frame;
    auto* pl = new QHBoxLayout(frame);
    pl->setContentsMargins(20, 0, 20, 0);
    text = new QLabel(frame);
    text->setObjectName(QStringLiteral("txtnbimgselection"));
    QFont f = text->font();
    f.setPixelSize(24);
    f.setBold(true);
    text->setFont(f);
    countText = new QLabel(frame);
    countText->setObjectName(QStringLiteral("txtnbimgselectioncount"));
    f.setBold(false);
    f.setPixelSize(20);
    countText->setFont(f);
    pl->addStretch(1);
    pl->addWidget(text);
    pl->addSpacing(20);
    pl->addWidget(countText);
    pl->addStretch(1);
    hl->addWidget(frame);
}

void TImageSelectInfoBar::update(const QString& request, const QString& count)
{
    if (text) {
        text->setText(request);
        if (panel)
            panel->setVisible(!request.isEmpty());
    }
    if (countText) {
        countText->setText(count);
        countText->setVisible(!count.isEmpty());
    }
}

void TImageSelectInfoBar::remove()
{
    text = nullptr;
    countText = nullptr;
    panel = nullptr;
    delete container.data();
}

// ---------------------------------------------------------------------------
// Toggle

void ImageSelectToggle(IMainFrame* main, TProduct* product, IDragOrderImage* dragged, bool force,
                       const QString& who, const std::function<void(TOrderImageBase*)>& added)
{
    if (!dragged)
        return;
    struct Always {
        IDragOrderImage* d;
        IMainFrame* m;
        const QString& who;
        ~Always()
        {
            try {
                d->DropUseEnd();
                if (m)
                    m->orderChanged();
            } catch (const std::exception& e) {
                LogError(who + QStringLiteral(".ImageChoose"), e);
            }
        }
    } always { dragged, main, who };
    TOrderImageBase* image = dragged->DraggedImage();
    if (!image || !product)
        return;
    if (product->IsImageUsed(image)) {
        product->ImageUsedDel(main, image, force);
        return;
    }
    // A picture known broken (its file cannot be decoded) is never chosen:
    // the customer reads why.
    if (!image->IsImageValid()) {
        if (main)
            main->ShowWarning(WidgetTexts::PhotoCannotBePrinted().Text({ image->ImageLabel() }), nullptr);
        return;
    }
    TOrderImageBase* kept = product->ImageUsedAdd(image);
    if (!kept)
        throw EUser(WidgetTexts::PhotoCannotBePrinted().Text({ image->ImageLabel() }));
    // The product owns the very picture now: the list cell gives it up.
    if (kept == image)
        dragged->DraggedImageDetach(image);
    if (added)
        added(kept);
}

// ---------------------------------------------------------------------------
// Bottom bar

QPushButton* SelectionBarButton(QWidget* bar, const char* name, const QString& text, const QString& style)
{
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QString::fromLatin1(name));
    KioskSetStyleLookup(b, style);
    b->setFocusPolicy(Qt::NoFocus);
    CaptionFitKeep(b);
    return b;
}

namespace {

// The thumbnail size is a comfort: where the bar is short of room (1280
// pixels, a long language) its row gives way to the captions of the
// buttons, which then read in full, and shows again when there is room.
class TThumbRowGiveWay : public QObject {
public:
    TThumbRowGiveWay(QWidget* row, QLabel* caption, QSlider* slider)
        : QObject(row)
        , fRow(row)
        , fCaption(caption)
        , fSlider(slider)
        , fSliderWidth(slider->width())
    {
        row->setSizePolicy(QSizePolicy::Ignored, row->sizePolicy().verticalPolicy());
        row->installEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            // The caption goes first (a long one, "Размер миниатюр:", would
            // otherwise take the slider with it); the slider narrows down to
            // a width a finger still moves along, and goes last.
            const int spacing = std::max(0, fRow->layout()->spacing());
            const int room = fRow->width();
            const bool captionShown = room >= fCaption->sizeHint().width() + spacing + fSliderWidth;
            const int sliderWidth = std::min(fSliderWidth, room);
            const bool sliderShown = sliderWidth >= std::min(fSliderWidth, kSliderLeast);
            if (sliderShown && fSlider->width() != sliderWidth)
                fSlider->setFixedWidth(sliderWidth);
            if (fCaption->isVisibleTo(fRow) != captionShown)
                fCaption->setVisible(captionShown);
            if (fSlider->isVisibleTo(fRow) != sliderShown)
                fSlider->setVisible(sliderShown);
        }
        return QObject::eventFilter(o, e);
    }

private:
    static constexpr int kSliderLeast = 120;
    QWidget* fRow;
    QLabel* fCaption;
    QSlider* fSlider;
    const int fSliderWidth;
};

} // namespace

QSlider* SelectionThumbSlider(QWidget* row, QLabel* caption, const char* name, int width, int value)
{
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addStretch(1);
    box->addWidget(caption);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setFixedSize(width, 30);
    slider->setRange(50, 400);
    slider->setValue(value);
    slider->installEventFilter(new TSliderDoubleClickReset(slider));
    box->addWidget(slider);
    box->addStretch(1);
    new TThumbRowGiveWay(row, caption, slider);
    return slider;
}

bool TSliderDoubleClickReset::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (auto* s = qobject_cast<QSlider*>(o))
            s->setValue(100);
        return true;
    }
    return false;
}
