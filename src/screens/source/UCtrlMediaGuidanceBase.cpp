/*
 * Gives the guidance steps their scaled drawing panel and their common life cycle. Opening a step
 * builds its layout and then registers for device events; each new frame size rescales and centres
 * the layout. A device event goes to the workflow's source data, whose answer decides whether the
 * workflow moves on. Closing undoes this in turn: the observer is unregistered, the buttons are
 * disconnected and the layout is deleted, which also clears the steps' QPointers to its widgets.
 */
#include "UCtrlMediaGuidanceBase.h"

#include "UCtrlScreenBase.h"
#include "UQzFileSystemRoot.h"
#include "UQzguiButton.h"
#include "UScreensResources.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

// For example, a 600 x 500 design in a 1200 x 800 area gives min(2, 1.6) = 1.6, so the panel
// becomes 960 x 800 and 240 pixels of width are left for centring.
double GuidanceLayoutScale(const QSizeF& area, const QSizeF& design)
{
    if (design.width() <= 0 || design.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return 0;
    return std::min(area.width() / design.width(), area.height() / design.height());
}

// ---------------------------------------------------------------------------
// TGuidanceLayout

TGuidanceLayout::TGuidanceLayout(const QString& name, const QSizeF& design, QWidget* parent)
    : QWidget(parent)
    , fDesign(design)
{
    setObjectName(name);
    resize(design.toSize());
}

// The returned reference points into fParts, so the next add may invalidate it when the vector
// grows.
TGuidanceLayout::Part& TGuidanceLayout::add(QWidget* w, const QRectF& rect, int fontPx, bool bold)
{
    fParts.push_back({ w, rect, fontPx, bold });
    placePart(fParts.back());
    // A child added to a panel already shown stays hidden unless shown.
    w->show();
    return fParts.back();
}

// Works from the design rectangle and not from the current geometry, so rounding errors don't
// build up over repeated resizes.
void TGuidanceLayout::placePart(Part& p)
{
    // The QPointer is null once the widget has been deleted; its entry stays in the list and is
    // skipped.
    if (!p.widget)
        return;
    const QRectF r(p.rect.x() * fScale, p.rect.y() * fScale, p.rect.width() * fScale, p.rect.height() * fScale);
    p.widget->setGeometry(r.toRect());
    // Images and groups are added with 0 and so get no style sheet. A text of 18 at scale 0.8
    // gives 14.4, rounded to 14, and the size never falls below 1.
    if (p.fontPx > 0) {
        // The widget's own sheet: the application's sheet sets one font size
        // for every widget, and buttons a least size a scaled design may
        // go below.
        const int px = std::max(1, int(std::lround(p.fontPx * fScale)));
        QString sheet = QStringLiteral("font-size: %1px;").arg(px);
        if (p.bold)
            sheet += QStringLiteral(" font-weight: bold;");
        if (qobject_cast<QPushButton*>(p.widget.data()))
            sheet += QStringLiteral(" min-height: 0px; min-width: 0px; padding: 0px;");
        p.widget->setStyleSheet(sheet);
    }
    // A group takes the same factor as its parent. Its design size equals its rectangle's size, so
    // its own resize agrees with the geometry just set.
    if (auto* group = qobject_cast<TGuidanceLayout*>(p.widget.data()))
        group->setScale(fScale);
}

// A factor of zero or less is ignored and the former scale stays in force.
void TGuidanceLayout::setScale(double s)
{
    if (s <= 0)
        return;
    fScale = s;
    resize(QSizeF(fDesign.width() * s, fDesign.height() * s).toSize());
    for (Part& p : fParts)
        placePart(p);
}

QLabel* TGuidanceLayout::addText(const QString& name, const QString& text, const QRectF& rect, int fontPx, bool bold,
                                 Qt::Alignment align)
{
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(align);
    add(l, rect, fontPx, bold);
    return l;
}

TSvgImagePart* TGuidanceLayout::addImage(const QString& name, QSvgRenderer* doc, const QRectF& rect)
{
    auto* img = new TSvgImagePart(this);
    img->setObjectName(name);
    img->setDocument(doc);
    // Clicks on a picture go through to the panel beneath it.
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
    add(img, rect, 0);
    return img;
}

QPushButton* TGuidanceLayout::addButton(const QString& name, const QString& text, const QRectF& rect, int fontPx)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    KioskSetStyleLookup(b, QStringLiteral("btnfloatingblacklarge"));
    add(b, rect, fontPx, true);
    return b;
}

TGuidanceLayout* TGuidanceLayout::addGroup(const QString& name, const QRectF& rect)
{
    auto* g = new TGuidanceLayout(name, rect.size(), this);
    add(g, rect, 0);
    return g;
}

// ---------------------------------------------------------------------------
// TCtrlMediaGuidanceBase

TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
    , svgDocAppleIphone5(TScreensResources::Svg(QStringLiteral("phone_apple")))
    , svgDocAndroidPhone(TScreensResources::Svg(QStringLiteral("phone_android")))
    , svgDocWindowsPhone(TScreensResources::Svg(QStringLiteral("phone_windows")))
{
}

// Covers a step destroyed without OnClose. If the tab has already deleted the layout, the QPointer
// is null and the delete does nothing.
TCtrlMediaGuidanceBase::~TCtrlMediaGuidanceBase()
{
    delete fLayout.data();
}

// Relies on shared_from_this, so a shared_ptr must already own the step; it can't be called from
// the constructor.
IMainObserverRef TCtrlMediaGuidanceBase::observerRef()
{
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

std::shared_ptr<TWorkflowDataSource> TCtrlMediaGuidanceBase::source() const
{
    return WorkflowData<TWorkflowDataSource>(MainFrame());
}

TGuidanceLayout* TCtrlMediaGuidanceBase::layoutCreate(const QString& name, const QSizeF& design)
{
    // At most one layout exists per step: a leftover one is deleted before its successor is made.
    delete fLayout.data();
    fLayout = new TGuidanceLayout(name, design, StepTabItem());
    fLayout->show();
    return fLayout;
}

void TCtrlMediaGuidanceBase::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    buildLayout();
    // The new layout starts at scale 1. Forgetting the last size, here set to an invalid one,
    // makes the next OnResize scale it even if the frame hasn't changed.
    fszFrm = QSizeF();
    main->EventObserverRegister(observerRef(), moe_devices);
    fObserving = true;
}

void TCtrlMediaGuidanceBase::OnClose()
{
    // The flag keeps the unregistering paired with the registering in OnOpen, so a second close
    // doesn't repeat it.
    if (fObserving && MainFrame()) {
        fObserving = false;
        MainFrame()->EventObserverUnregister(observerRef(), moe_devices);
    }
    for (const auto& b : fHooked)
        if (b)
            QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
    fHooked.clear();
    delete fLayout.data();
    TCtrlStepBase::OnClose();
}

void TCtrlMediaGuidanceBase::OnResize(QWidget* parent)
{
    if (!parent)
        return;
    const QSizeF size = parent->size();
    if (size == fszFrm)
        return;
    // Stored before the layout is looked up, since centre reads it.
    fszFrm = size;
    TGuidanceLayout* layout = guidanceLayout();
    if (!layout)
        return;
    const double s = GuidanceLayoutScale(size, layout->designSize());
    if (s > 0)
        layout->setScale(s);
    centre();
}

void TCtrlMediaGuidanceBase::centre()
{
    TGuidanceLayout* layout = guidanceLayout();
    if (!layout)
        return;
    const QSize area = fszFrm.toSize();
    layout->move((area.width() - layout->width()) / 2, (area.height() - layout->height()) / 2);
}

void TCtrlMediaGuidanceBase::OnMainObservedEvent(TMainObservedEvent evtype, void* data)
{
    if (evtype != moe_devices || !MainFrame())
        return;
    // For moe_devices the data is read as a pointer to an IQzfsRootRef; a null pointer is passed
    // on as an empty reference.
    const IQzfsRootRef root = data ? *static_cast<IQzfsRootRef*>(data) : IQzfsRootRef();
    if (source()->OnDevicesChangesDetected(root))
        MainFrame()->goWorkflowNext(true);
}

QSvgRenderer* TCtrlMediaGuidanceBase::phoneDocument() const
{
    switch (source()->photoSourcePhone()) {
    case psp_iphone:
        return svgDocAppleIphone5;
    case psp_android:
        return svgDocAndroidPhone;
    case psp_windows:
        return svgDocWindowsPhone;
    }
    // Reached only by a value outside the three cases.
    return svgDocAndroidPhone;
}

void TCtrlMediaGuidanceBase::phonePicturesApply(const std::vector<TSvgImagePart*>& images, bool androidWindowsOnly)
{
    if (androidWindowsOnly && source()->photoSourcePhone() == psp_iphone)
        return;
    QSvgRenderer* doc = phoneDocument();
    for (TSvgImagePart* img : images)
        if (img)
            img->setDocument(doc);
}

void TCtrlMediaGuidanceBase::hookButton(QPushButton* button, std::function<void()> action)
{
    if (!button)
        return;
    fHooked.emplace_back(button);
    // The button is the context object, so the connection ends with the button and not with the
    // step. The handler uses the step, which is why OnClose disconnects and the destructor deletes
    // the layout.
    QObject::connect(button, &QPushButton::clicked, button, [this, action = std::move(action)] {
        // An exception must not escape into Qt's event handling, so standard ones are caught here
        // and shown.
        try {
            action();
        } catch (const std::exception& e) {
            if (MainFrame())
                MainFrame()->ShowEx(e, nullptr);
        }
    });
}
