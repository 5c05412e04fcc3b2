#include "UCtrlTileChoiceBase.h"

#include "UCaptionFit.h"

#include "IMainFrame.h"
#include "UMainFrameTypes.h"
#include "UQzguiButton.h"
#include "UQzguiTouchScroll.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// TTileChoiceCore

TTileChoiceCore::TTileChoiceCore(bool popup)
    : svgDocMountain(DefaultTileImage())
    , fPopup(popup)
{
}

void TTileChoiceCore::designSizeComplete()
{
    if (fButtonList.empty() || !fButtonList.front())
        return;
    const QAbstractButton* first = fButtonList.front();
    const double fw = first->width();
    const double fh = first->height();
    if (fButtonWidth == 0 && fButtonHeight == 0) {
        fButtonWidth = float(fw);
        fButtonHeight = float(fh);
    } else if (fButtonWidth == 0 && fh > 0) {
        fButtonWidth = float(fButtonHeight / fh * fw);
    } else if (fButtonHeight == 0 && fw > 0) {
        fButtonHeight = float(fButtonWidth / fw * fh);
    }
}

void TTileChoiceCore::layout(const QSizeF& area)
{
    if (fButtonList.empty() || !fLayoutContainer)
        return;
    TTileLayoutInput in;
    in.area = area;
    in.count = int(fButtonList.size());
    in.design = QSizeF(fButtonWidth, fButtonHeight);
    in.heightUsed = fHeightAlreadyUsed;
    in.addHeight = fPopup ? 0 : fButtonMarginAddHeight;
    in.widthMin = fButtonWidthMin;
    in.widthMax = fButtonWidthMax;
    in.heightMin = fButtonHeightMin;
    in.marginHorz = fButtonMarginHorz;
    in.marginHorzMax = fButtonMarginHorzMax;
    in.marginVert = fButtonMarginVert;
    in.marginHorzDiv = fButtonMarginHorzDiv;
    in.perRowMax = fBtnPerRowMax;
    in.popup = fPopup;
    TTileLayoutResult r = TileLayoutCompute(in);
    // The area is the scroll area's whole width. Tiles taller than the
    // scroll area bring its scroll bar: they are laid out again in the
    // width the bar leaves, so that they stay centred in what the customer
    // sees. Showing or hiding the bar then never changes the area, and never
    // lays the tiles out again.
    if (const QScrollArea* box = fVertScrollBoxContainer;
        box && !r.rects.empty() && std::ceil(r.containerHeight) > box->height()) {
        in.area.setWidth(area.width() - box->verticalScrollBar()->sizeHint().width());
        r = TileLayoutCompute(in);
    }
    if (r.rects.empty())
        return;
    fLayoutContainer->resize(int(in.area.width()), int(std::ceil(r.containerHeight)));
    for (size_t i = 0; i < fButtonList.size() && i < r.rects.size(); ++i) {
        QAbstractButton* b = fButtonList[i];
        if (!b)
            continue;
        if (b->parentWidget() != fLayoutContainer)
            b->setParent(fLayoutContainer);
        b->setGeometry(r.rects[i].toRect());
        if (!fPopup)
            b->setVisible(true);
    }
    // The tiles' captions get the room the longest needs at the tiles'
    // width: every caption reads in full, on as many lines as it takes, and
    // the pictures above them stay of one size.
    int captionH = 0;
    for (const auto& b : fButtonList)
        if (auto* t = qobject_cast<TTileButton*>(b.data()))
            captionH = std::max(captionH, t->captionHeightNeeded());
    for (const auto& b : fButtonList)
        if (auto* t = qobject_cast<TTileButton*>(b.data()))
            t->setCaptionMinHeight(captionH);
}

void TTileChoiceCore::buildIn(QWidget* parent)
{
    auto* box = new QScrollArea(parent);
    box->setObjectName(QStringLiteral("VertScrollBoxTiles"));
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWidgetResizable(false);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("LayoutTiles"));
    box->setWidget(container);
    TQzguiTouchScroll::Enable(box);
    if (QLayout* l = parent->layout())
        l->addWidget(box);
    else
        box->setGeometry(parent->rect());
    box->installEventFilter(this);
    fVertScrollBoxContainer = box;
    fLayoutContainer = container;
    box->show();
}

void TTileChoiceCore::close()
{
    for (const auto& b : fButtonList)
        if (b)
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
    fButtonList.clear();
    fButtonListMade = false;
    fszFrm = QSizeF();
    delete fVertScrollBoxContainer.data();
}

TTileButton* TTileChoiceCore::addTileButton(const QString& caption, QSvgRenderer* svg)
{
    auto* b = new TTileButton(svgDocMountain, QStringLiteral("btntilewhite"), fLayoutContainer);
    b->setCaption(caption);
    b->setImage(svg);
    return b;
}

bool TTileChoiceCore::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && fVertScrollBoxContainer && watched == fVertScrollBoxContainer
        && onAreaResized)
        onAreaResized();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TCtrlTileChoiceBase

TCtrlTileChoiceBase::TCtrlTileChoiceBase(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
}

TCtrlTileChoiceBase::~TCtrlTileChoiceBase()
{
    delete fPageTitle.data();
    delete fPageSubtitle.data();
}

void TCtrlTileChoiceBase::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    QWidget* tab = StepTabItem();
    if (!tab->layout()) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    c.buildIn(tab);
    // The main window tells the step of a resize of its tab control before
    // the tab's own layout has resized the scroll area: once it has, the
    // tiles are laid out again in the area's new size, even when the tab's
    // size is the one already seen.
    c.onAreaResized = [this] {
        c.fszFrm = QSizeF();
        OnResize(StepTabItem());
    };
}

void TCtrlTileChoiceBase::OnResize(QWidget* area)
{
    TCtrlStepBase::OnResize(area);
    if (!area)
        return;
    const QSizeF size = area->size();
    if (size == c.fszFrm)
        return;
    c.fszFrm = size;
    layoutTiles();
}

void TCtrlTileChoiceBase::layoutTiles()
{
    buttonListGet();
    // A header added or removed since the last resize: lay out in the
    // step's present size.
    if (!c.fszFrm.isValid() && StepTabItem())
        c.fszFrm = StepTabItem()->size();
    const QScrollArea* box = c.fVertScrollBoxContainer;
    const double w = box ? box->width() : c.fszFrm.width();
    c.layout(QSizeF(w, c.fszFrm.height()));
}

const TTileButtonList& TCtrlTileChoiceBase::buttonListGet()
{
    if (!c.fButtonListMade) {
        c.fButtonListMade = true;
        c.fButtonWidth = 0;
        c.fButtonHeight = 0;
        createButtons();
        c.designSizeComplete();
    }
    return c.fButtonList;
}

TTileButton* TCtrlTileChoiceBase::AddTileButton(const QString& caption, QSvgRenderer* svg)
{
    return c.addTileButton(caption, svg);
}

void TCtrlTileChoiceBase::OnClose()
{
    // The headers go first: removing one lays the tiles out again, which
    // after c.close() would build the step's buttons anew from data that
    // may be gone by then.
    c.onAreaResized = nullptr;
    SetPageTitle(QString());
    SetPageSubtitle(QString());
    TCtrlStepBase::OnClose();
    c.close();
}

void TCtrlTileChoiceBase::SetPageTitle(const QString& text)
{
    setHeader(fPageTitle, text, true);
}

void TCtrlTileChoiceBase::SetPageSubtitle(const QString& text)
{
    setHeader(fPageSubtitle, text, false);
}

void TCtrlTileChoiceBase::setHeader(QPointer<QLabel>& label, const QString& text, bool title)
{
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    if (text.isEmpty()) {
        if (label) {
            c.fHeightAlreadyUsed -= float(label->height());
            delete label.data();
            c.fszFrm = QSizeF(); // the tiles take the room back
            layoutTiles();
        }
        return;
    }
    if (!label) {
        QWidget* tab = StepTabItem();
        label = new QLabel(tab);
        label->setObjectName(title ? QStringLiteral("PageTitle") : QStringLiteral("PageSubtitle"));
        label->setAlignment(Qt::AlignCenter);
        const int h = title ? (mobile ? 80 : 50) : (mobile ? 45 : 50);
        QFont f = label->font();
        f.setPixelSize(title ? (mobile ? 30 : 40) : (mobile ? 20 : 30));
        f.setBold(false);
        f.setItalic(false);
        label->setFont(f);
        label->setFixedHeight(h);
        // A long German title, or a CJK face's taller line, takes a smaller
        // step of the font within the header's height.
        CaptionFitKeep(label, title ? 20 : 14);
        if (auto* l = qobject_cast<QVBoxLayout*>(tab->layout())) {
            // Above the scroll area (the title before the subtitle).
            const int at = title ? 0 : (fPageTitle ? 1 : 0);
            l->insertWidget(at, label);
        }
        label->show();
        c.fHeightAlreadyUsed += float(h);
        if (c.fButtonListMade) {
            c.fszFrm = QSizeF(); // the tiles give the header its room
            layoutTiles();
        }
    }
    label->setText(text);
}

// ---------------------------------------------------------------------------
// TCtrlPopupTileChoiceBase

TCtrlPopupTileChoiceBase::TCtrlPopupTileChoiceBase(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus)
    : TCtrlPopupHard(main, bg, newFocus)
{
}

TCtrlPopupTileChoiceBase::~TCtrlPopupTileChoiceBase() = default;

void TCtrlPopupTileChoiceBase::OnOpen(IMainFrame* main)
{
    fOriginalWidth = 840;
    fOriginalHeight = 420;
    TCtrlPopupHard::OnOpen(main);
    QWidget* parent = tilesParent();
    if (!parent->layout()) {
        auto* l = new QVBoxLayout(parent);
        l->setContentsMargins(0, 0, 0, 0);
    }
    c.buildIn(parent);
    c.onAreaResized = [this] { layoutTiles(); };
}

void TCtrlPopupTileChoiceBase::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    layoutTiles();
}

void TCtrlPopupTileChoiceBase::layoutTiles()
{
    buttonListGet();
    const QScrollArea* box = c.fVertScrollBoxContainer;
    if (!box)
        return;
    c.layout(QSizeF(box->size()));
}

const TTileButtonList& TCtrlPopupTileChoiceBase::buttonListGet()
{
    if (!c.fButtonListMade) {
        c.fButtonListMade = true;
        c.fButtonWidth = 0;
        c.fButtonHeight = 0;
        createButtons();
        c.designSizeComplete();
    }
    return c.fButtonList;
}

TTileButton* TCtrlPopupTileChoiceBase::AddTileButton(const QString& caption, QSvgRenderer* svg)
{
    return c.addTileButton(caption, svg);
}

void TCtrlPopupTileChoiceBase::OnClose()
{
    TCtrlPopupHard::OnClose();
    c.onAreaResized = nullptr;
    c.close();
}
