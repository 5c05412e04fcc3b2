/*
 * Fills a form in the popup's panel with a check box, a photo button and a background grid, and
 * empties it again on close. The constructor builds or finds the form, which stays in the panel;
 * OnOpen creates the widgets inside it, and OnClose or the destructor deletes them. A choice in
 * the grid ends in closeQueued and a click on the photo button in ButtonPhotoBackgroundClick. Both
 * leave Close to a GUI-queue task, because OnClose deletes the very widgets whose click is still
 * being handled.
 */
#include "UCtrlPopupChangeBackground.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCaptionFit.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "ULangTexts.h"
#include "UPopupPanel.h"
#include "UPopupPressStop.h"
#include "UQzguiTouchScroll.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The form is recognised by its object name, so a second popup on the same panel reuses the first
// one's form. A null panel builds nothing, and OnOpen then throws.
void TCtrlPopupChangeBackgroundBase::BuildForm(TPopupPanel* bg)
{
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopUpChangeBackground")))
        return;
    auto* box = new QGroupBox(LangTexts::Design::ChooseBackground.Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopUpChangeBackground"));
    // Opaque: the page under the popup does not show through.
    box->setAutoFillBackground(true);
    // Same size as fOriginalWidth and fOriginalHeight in the constructor; change them together.
    box->resize(900, 300);
    TPopupPressStop::Install(box);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 30, 0, 10);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("LayoutPopUpChangeBackground"));
    content->setContentsMargins(0, 10, 0, 0);
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    v->addWidget(content, 1);
}

TCtrlPopupChangeBackgroundBase::TCtrlPopupChangeBackgroundBase(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg, nullptr)
{
    // Must come before the lookup below, which finds the content area on a new panel only once the
    // form exists.
    BuildForm(bg);
    if (bg)
        fLayoutPopUpChangeBackground = bg->findChild<QWidget*>(QStringLiteral("LayoutPopUpChangeBackground"));
    fOriginalWidth = 900;
    fOriginalHeight = 300;
}

// Cleans up after a popup destroyed without OnClose. After OnClose the guarded pointers are
// already null and the deletes do nothing.
TCtrlPopupChangeBackgroundBase::~TCtrlPopupChangeBackgroundBase()
{
    delete fLayoutPresentationCheckBoxBackgroundAll.data();
    if (fButtonPhotoBackground)
        delete fButtonPhotoBackground->parentWidget();
    delete fVertScrollBoxPresentationLayoutListBackground.data();
}

void TCtrlPopupChangeBackgroundBase::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    QWidget* content = fLayoutPopUpChangeBackground;
    if (!content || !content->layout())
        throw Exception(QStringLiteral("TCtrlPopupChangeBackground.OnOpen: the popup has no form"));
    // BuildForm gives the content area a QVBoxLayout, which this cast relies on; addSpacing and
    // the stretch factors below need that type.
    auto* v = static_cast<QVBoxLayout*>(content->layout());
    // "Apply to all pages", unchecked.
    fLayoutPresentationCheckBoxBackgroundAll = new QWidget(content);
    fLayoutPresentationCheckBoxBackgroundAll->setObjectName(QStringLiteral("LayoutPresentationCheckBoxBackgroundAll"));
    fLayoutPresentationCheckBoxBackgroundAll->setFixedHeight(35);
    auto* row = new QVBoxLayout(fLayoutPresentationCheckBoxBackgroundAll);
    row->setContentsMargins(10, 0, 10, 0);
    fCheckBoxBackgroundAll = new QCheckBox(LangTexts::Design::ApplyAllPages.Text(), fLayoutPresentationCheckBoxBackgroundAll);
    fCheckBoxBackgroundAll->setObjectName(QStringLiteral("CheckBoxBackgroundAll"));
    fCheckBoxBackgroundAll->setChecked(false);
    row->addWidget(fCheckBoxBackgroundAll);
    v->addWidget(fLayoutPresentationCheckBoxBackgroundAll);
    v->addSpacing(10);
    // "Choose a photo as background".
    auto* buttonRow = new QWidget(content);
    buttonRow->setObjectName(QStringLiteral("LayoutPresentationButtonPhotoBackground"));
    buttonRow->setFixedHeight(35);
    auto* bl = new QHBoxLayout(buttonRow);
    bl->setContentsMargins(10, 0, 10, 0);
    fButtonPhotoBackground = new QPushButton(LangTexts::Design::ChoosePhotoAsBackground.Text(), buttonRow);
    fButtonPhotoBackground->setObjectName(QStringLiteral("ButtonPhotoBackground"));
    KioskSetStyleLookup(fButtonPhotoBackground, QStringLiteral("btnfloatinglow"));
    fButtonPhotoBackground->setFocusPolicy(Qt::NoFocus);
    fButtonPhotoBackground->setFixedHeight(35);
    // A long-worded language takes a smaller step of the font, not a cut.
    CaptionFitKeep(fButtonPhotoBackground);
    // The button is also the context object, so the connection ends with it. The lambda holds a
    // bare this, which is valid because the destructor deletes the button too.
    QObject::connect(fButtonPhotoBackground, &QPushButton::clicked, fButtonPhotoBackground,
                     [this] { GuardedCall(MainFrame(), [this] { ButtonPhotoBackgroundClick(); }); });
    bl->addWidget(fButtonPhotoBackground);
    v->addWidget(buttonRow);
    v->addSpacing(10);
    // The grid.
    fVertScrollBoxPresentationLayoutListBackground = new QScrollArea(content);
    fVertScrollBoxPresentationLayoutListBackground->setObjectName(
        QStringLiteral("VertScrollBoxPresentationLayoutListBackground"));
    fVertScrollBoxPresentationLayoutListBackground->setFrameShape(QFrame::NoFrame);
    fVertScrollBoxPresentationLayoutListBackground->setWidgetResizable(true);
    TQzguiTouchScroll::Enable(fVertScrollBoxPresentationLayoutListBackground);
    // gridCreate is virtual and implemented by the subclass, so it can be called here but not from
    // the base constructor. setWidget then makes the scroll box the grid's owner.
    QWidget* grid = gridCreate(fVertScrollBoxPresentationLayoutListBackground);
    fVertScrollBoxPresentationLayoutListBackground->setWidget(grid);
    // The stretch of 1 gives the grid the height left below the fixed rows and gaps, which take 35
    // + 10 + 35 + 10 = 90.
    v->addWidget(fVertScrollBoxPresentationLayoutListBackground, 1);
    // Comes last because the calendar popup's OnResize also sizes the photo button, which has to
    // exist by now.
    OnResize(Background());
}

bool TCtrlPopupChangeBackgroundBase::allPagesChecked() const
{
    // Without a check box, before OnOpen or after OnClose, the answer is false, meaning this page
    // only.
    return fCheckBoxBackgroundAll && fCheckBoxBackgroundAll->isChecked();
}

void TCtrlPopupChangeBackgroundBase::closeQueued()
{
    // A weak reference, so the queued task does not keep the popup alive; if the popup is gone by
    // then, lock gives null and nothing happens.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    MainFrame()->GuiQueueAddCall(
        [weak] {
            if (auto self = std::static_pointer_cast<TCtrlPopupChangeBackgroundBase>(weak.lock()))
                self->Close();
        },
        true, nullptr);
}

void TCtrlPopupChangeBackgroundBase::ButtonPhotoBackgroundClick()
{
    IMainFrame* main = MainFrame();
    // The panel arrives as a QObject in a variant. An unknown field or another type leaves bg
    // null, and the throw below comes before anything is queued, so this popup stays open.
    QVariant v;
    QPointer<TPopupPanel> bg;
    if (main->GetFieldValueByName(QStringLiteral("PanelPopUpImageJump"), v))
        bg = qobject_cast<TPopupPanel*>(v.value<QObject*>());
    ICtrlPopupImageJumpNotifRef notif = jumpNotif();
    if (!bg || !notif)
        throw Exception(QStringLiteral("TCtrlPopupChangeBackground.ButtonPhotoBackgroundClick: no image-jump panel or editor"));
    // Read now and not in the task: OnClose deletes the check box, after which allPagesChecked
    // would answer false even for a ticked box.
    const TCtrlPopupImageJumpOp op = allPagesChecked() ? cpijo_changeBackgroundAllPages : cpijo_changeBackgroundThisPage;
    // The task holds the popup while it runs. This popup goes first: closing
    // it would also close every popup above it.
    auto self = std::static_pointer_cast<TCtrlPopupChangeBackgroundBase>(shared_from_this());
    main->GuiQueueAddCall(
        [self, op, main, bg, notif] {
            self->Close();
            // The panel may be destroyed between the click and the task; this popup then closes
            // and no chooser opens.
            if (bg)
                main->popupAdd(ImageJumpPopupCreate(op, notif, bg));
        },
        true, nullptr);
}

void TCtrlPopupChangeBackgroundBase::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fButtonPhotoBackground)
        QObject::disconnect(fButtonPhotoBackground, nullptr, nullptr, nullptr);
    // Clears the subclass's grid pointer before the scroll box, the grid's owner, is deleted
    // below.
    gridForget();
    // The row has no member of its own and is reached through its button; deleting the row deletes
    // the button and nulls the pointer.
    if (fButtonPhotoBackground)
        delete fButtonPhotoBackground->parentWidget();
    delete fLayoutPresentationCheckBoxBackgroundAll.data();
    delete fVertScrollBoxPresentationLayoutListBackground.data();
    // The spacings and the button row go with them.
    if (fLayoutPopUpChangeBackground && fLayoutPopUpChangeBackground->layout()) {
        // Spacings are layout items, not widgets, so the deletes above leave them behind. Each
        // opening adds two of 10; without this loop a third opening on the same form would start
        // with 40 of empty height.
        QLayout* l = fLayoutPopUpChangeBackground->layout();
        while (QLayoutItem* item = l->takeAt(0))
            delete item;
    }
}

// ---------------------------------------------------------------------------
// Calendar

void TCtrlPopupChangeBackground::OnResize(QWidget* parent)
{
    // The button exists only between OnOpen and OnClose; a resize at another time gets the base's
    // handling alone.
    TCtrlPopupChangeBackgroundBase::OnResize(parent);
    // The photo button keeps 300 of the row, at its left.
    if (fButtonPhotoBackground) {
        fButtonPhotoBackground->setFixedWidth(300);
        if (QWidget* row = fButtonPhotoBackground->parentWidget())
            row->layout()->setAlignment(fButtonPhotoBackground, Qt::AlignLeft);
    }
}
