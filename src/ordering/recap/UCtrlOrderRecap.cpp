#include "UCtrlOrderRecap.h"

#include "UAppExceptions.h"
#include "UAppStyle.h"
#include "UCtrlPopupSaveOnDisk.h"
#include "UCtrlSessionNotif.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "UMainFrameBase.h"
#include "UOrderingForms.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UPrintOrderReceipt.h"
#include "UWorkflowSteps.h"

#include "ULabPartyContracts.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>

namespace {

// Connection modes of a kiosk that prints locally and of an off-line kiosk.
constexpr quint8 kModeKioskLocal = 21;
constexpr quint8 kModeKioskOffline = 22;
// Buttons of the bottom bar: touch-sized.
constexpr int kBarButtonH = 64;
constexpr int kBarOneRowH = 80;
constexpr int kBarTwoRowsH = 146;
// Design sizes of the top area, scaled with it on small windows.
constexpr int kTopBoxMargin = 12;
constexpr int kTopBoxTitleRoom = 36;
constexpr int kCommentHeight = 80;
constexpr int kTouchHeight = 48;

// The layout the summary is painted on, and the bottom bar that places its
// blocks by hand: both hand their event to the controller through a
// callback.
class TPaintedLayout : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QPainter&, const QRectF&)> onPaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!onPaint)
            return;
        QPainter p(this);
        onPaint(p, QRectF(rect()));
    }
};

class TResizedLayout : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (onResize)
            onResize();
    }
};

// A label that reports its clicks.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        if (onClick)
            onClick();
    }
};

// Dates typed and shown in the short format of the program's locale, with
// a four-digit year: a two-digit year would read back as a year of the
// last century and silently become today.
QString dateFormat()
{
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QLocale().toDate(t, dateFormat());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

QString dateText(const QDate& d)
{
    return QLocale().toString(d, dateFormat());
}

} // namespace

TCtrlOrderRecap::TCtrlOrderRecap(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
    , fTimerGuiEffect(std::make_unique<QTimer>())
{
    if (stepTabItem && !stepTabItem->findChild<QWidget*>(QStringLiteral("GroupBoxRecapOrder")))
        BuildForm(stepTabItem);
    fTimerGuiEffect->setObjectName(QStringLiteral("TimerGuiEffect"));
    fOrder = main->GetOrder();
    if (!fOrder)
        return;
    // A new receipt for this recap: the price computations fill its lines,
    // and it stays with the order for the sending step.
    auto receipt = std::make_unique<TReceipt>(main);
    const quint8 mode = main->QzConnectionMode();
    if (mode == kModeKioskLocal || mode == kModeKioskOffline) {
        receipt->setCustomerName(fOrder->ConsumerName());
        receipt->setCustomerPhone(fOrder->ConsumerPhone());
    }
    fOrder->calcPrintPrice(nullptr, receipt.get());
    fOrder->calcAlbumPrice(receipt.get());
    fOrder->calcTemplatePrice(receipt.get());
    fOrder->SetSendReceipt(std::move(receipt));
}

TCtrlOrderRecap::~TCtrlOrderRecap()
{
    fTimerGuiEffect->stop();
    unhook();
}

void TCtrlOrderRecap::unhook()
{
    // The form outlives the controller: its callbacks must not reach it.
    fHandlers.clear();
    if (auto* painted = dynamic_cast<TPaintedLayout*>(fHooked[0].data()))
        painted->onPaint = nullptr;
    if (auto* bar = dynamic_cast<TResizedLayout*>(fHooked[1].data()))
        bar->onResize = nullptr;
    if (auto* label = dynamic_cast<TClickLabel*>(fHooked[2].data()))
        label->onClick = nullptr;
    if (auto* viewport = dynamic_cast<TResizedLayout*>(fHooked[3].data()))
        viewport->onResize = nullptr;
}

void TCtrlOrderRecap::BuildForm(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(10, 10, 10, 0);
    outer->setSpacing(0);
    auto* frame = named(new QGroupBox(OrderingText("Checkout").Text(), tab), "GroupBoxRecapOrder");
    KioskSetStyleLookup(frame, QStringLiteral("GroupBoxPanelSimpleStyle"));
    outer->addWidget(frame, 1);
    auto* frameLay = new QVBoxLayout(frame);
    frameLay->setContentsMargins(10, 10, 10, 0);
    auto* scroll = named(new QScrollArea(frame), "VertScrollBoxRecapOrderContainer");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A viewport that reports its size: the room left for an on-screen
    // keyboard follows it.
    scroll->setViewport(new TResizedLayout);
    frameLay->addWidget(scroll, 1);
    auto* container = named(new QWidget, "LayoutRecapOrderContainer");
    scroll->setWidget(container);
    auto* cont = new QVBoxLayout(container);
    cont->setContentsMargins(0, 0, 0, 0);
    cont->setSpacing(10);

    auto* top = named(new QWidget(container), "LayoutTopRecapOrder");
    auto* topLay = new QHBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    topLay->setSpacing(10);
    cont->addWidget(top);

    // Order information.
    auto* left = named(new QGroupBox(OrderingText("Order Information").Text(), top), "GroupBoxTopLeftRecapOrder");
    KioskSetStyleLookup(left, QStringLiteral("GroupBoxPanelSimpleSmallStyle"));
    topLay->addWidget(left, 1);
    auto* leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(kTopBoxMargin, kTopBoxTitleRoom, kTopBoxMargin, kTopBoxMargin);
    auto* consumer = named(new QWidget(left), "LayoutTopLeftRecapOrderConsumer");
    auto* cg = new QGridLayout(consumer);
    cg->setContentsMargins(0, 0, 0, 0);
    cg->setVerticalSpacing(8);
    auto label = [](const char* text, QWidget* parent, const char* name = nullptr) {
        auto* l = new QLabel(OrderingText(text).Text(), parent);
        if (name)
            l->setObjectName(QString::fromLatin1(name));
        KioskSetStyleLookup(l, QStringLiteral("lblFieldStyle"));
        return l;
    };
    cg->addWidget(label("Withdrawal date", consumer, "lblPanelOrderRecapConsDate"), 0, 0);
    cg->addWidget(named(new QLineEdit(consumer), "editPanelOrderRecapConsDate"), 0, 1);
    cg->addWidget(label("Reference", consumer, "lblPanelOrderRecapConsRef"), 1, 0);
    cg->addWidget(named(new QLineEdit(consumer), "editPanelOrderRecapConsRef"), 1, 1);
    cg->addWidget(label("Comment", consumer, "lblPanelOrderRecapConsComment"), 2, 0, Qt::AlignTop);
    auto* commentBox = named(new QFrame(consumer), "RectanglePanelOrderRecapConsComment");
    auto* commentLay = new QVBoxLayout(commentBox);
    commentLay->setContentsMargins(0, 0, 0, 0);
    auto* memo = named(new QPlainTextEdit(commentBox), "memoPanelOrderRecapConsComment");
    memo->setFixedHeight(kCommentHeight);
    commentLay->addWidget(memo);
    cg->addWidget(commentBox, 2, 1);
    auto* calibRow = new QHBoxLayout;
    calibRow->addWidget(named(new QCheckBox(OrderingText("Calibrating photo").Text(), consumer),
                              "chkPanelOrderRecapConsCalibration"));
    auto* readMore = named(new QPushButton(OrderingText("Read more").Text(), consumer), "btnCalibrationReadMore");
    KioskSetStyleLookup(readMore, QStringLiteral("btnfloatinglow"));
    calibRow->addWidget(readMore);
    calibRow->addStretch(1);
    cg->addLayout(calibRow, 3, 0, 1, 2);
    cg->setColumnStretch(1, 1);
    leftLay->addWidget(consumer);
    auto* kiosk = named(new QWidget(left), "LayoutTopLeftRecapOrderKiosk");
    auto* kg = new QGridLayout(kiosk);
    kg->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* text;
        const char* edit;
    } kioskRows[] = { { "Name", "editPanelOrderRecapKioskName" },
                      { "Phone number", "editPanelOrderRecapKioskPhone" },
                      { "Reference", "editPanelOrderRecapKioskRef" } };
    int row = 0;
    for (const auto& r : kioskRows) {
        kg->addWidget(label(r.text, kiosk), row, 0);
        auto* e = named(new QLineEdit(kiosk), r.edit);
        e->setReadOnly(true);
        e->setEnabled(false);
        kg->addWidget(e, row++, 1);
    }
    kg->setColumnStretch(1, 1);
    leftLay->addWidget(kiosk);
    leftLay->addStretch(1);

    // Delivery.
    auto* right = named(new QGroupBox(OrderingText("Delivery").Text(), top), "GroupBoxTopRightRecapOrder");
    KioskSetStyleLookup(right, QStringLiteral("GroupBoxPanelSimpleSmallStyle"));
    topLay->addWidget(right, 1);
    auto* rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(kTopBoxMargin, kTopBoxTitleRoom, kTopBoxMargin, kTopBoxMargin);
    auto* postRow = new QHBoxLayout;
    postRow->addWidget(named(new QCheckBox(OrderingText("Delivery by post").Text(), right),
                             "chkPanelOrderRecapConsPostDelivery"));
    auto* combo = named(new QComboBox(right), "CbOrderRecapAddressChoose");
    combo->setMinimumHeight(kTouchHeight);
    postRow->addWidget(combo, 1);
    rightLay->addLayout(postRow);
    auto* address = named(new QWidget(right), "layoutRecapOrderAddress");
    auto* ag = new QGridLayout(address);
    ag->setContentsMargins(0, 0, 0, 0);
    ag->setVerticalSpacing(6);
    const struct {
        const char* text;
        const char* label;
        const char* edit;
    } fields[] = {
        { "Label", "lblLayoutRecapOrderAddressLabel", "editLayoutRecapOrderAddressLabel" },
        { "Name, firstname *", "lblLayoutRecapOrderAddressName", "editLayoutRecapOrderAddressName" },
        { "Line 1 *", "lblLayoutRecapOrderAddressAdr1", "editLayoutRecapOrderAddressAdr1" },
        { "Line 2", "lblLayoutRecapOrderAddressAdr2", "editLayoutRecapOrderAddressAdr2" },
        { "Line 3", "lblLayoutRecapOrderAddressAdr3", "editLayoutRecapOrderAddressAdr3" },
        { "Postal code *", "lblLayoutRecapOrderAddressPostcode", "editLayoutRecapOrderAddressPostcode" },
        { "PO", "lblLayoutRecapOrderAddressPostbox", "editLayoutRecapOrderAddressPostbox" },
        { "City *", "lblLayoutRecapOrderAddressCity", "editLayoutRecapOrderAddressCity" },
        { "Country *", "lblLayoutRecapOrderAddressCountry", "editLayoutRecapOrderAddressCountry" },
    };
    // Two fields a row, each label above its edit: the form fits beside the
    // order information and every edit shows its whole text.
    int i = 0;
    for (const auto& f : fields) {
        auto* l = label(f.text, address, f.label);
        l->setWordWrap(true);
        auto* e = named(new QLineEdit(address), f.edit);
        e->setReadOnly(true);
        KioskSetStyleLookup(e, QStringLiteral("editFieldStyle"));
        ag->addWidget(l, (i / 2) * 2, i % 2);
        ag->addWidget(e, (i / 2) * 2 + 1, i % 2);
        ++i;
    }
    rightLay->addWidget(address);
    auto* noForm = named(new QLabel(OrderingText("Your order will be soon available. You can collect it at our shop.").Text(),
                                    right),
                         "layoutRecapOrderAddressNoForm");
    noForm->setWordWrap(true);
    rightLay->addWidget(noForm);
    rightLay->addStretch(1);

    // The summary.
    auto* bottom = named(new QWidget(container), "LayoutBottomRecapOrder");
    auto* bottomLay = new QVBoxLayout(bottom);
    bottomLay->setContentsMargins(0, 0, 0, 0);
    auto* summary = named(new QGroupBox(OrderingText("Order Summary").Text(), bottom), "GroupBoxRecapOrderSummary");
    KioskSetStyleLookup(summary, QStringLiteral("GroupBoxPanelSimpleSmallStyle"));
    bottomLay->addWidget(summary);
    auto* summaryLay = new QVBoxLayout(summary);
    summaryLay->setContentsMargins(12, 36, 12, 12);
    auto* summaryScroll = named(new QScrollArea(summary), "VertScrollBoxRecapOrder");
    summaryScroll->setFrameShape(QFrame::NoFrame);
    summaryScroll->setWidgetResizable(true);
    summaryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    summaryScroll->setMinimumHeight(200);
    summaryLay->addWidget(summaryScroll);
    summaryScroll->setWidget(named(new TPaintedLayout, "LayoutRecapOrder"));
    cont->addWidget(bottom, 1);

    // The bottom bar: its blocks are placed by buttonsLayout.
    auto* bar = named(new TResizedLayout(tab), "LayoutBottomRecapButtons");
    bar->setFixedHeight(kBarOneRowH);
    outer->addWidget(bar);
    auto* leftBlock = named(new QWidget(bar), "LayoutPanelBottomRecapLeft");
    auto* prev = named(new QPushButton(OrderingText("Previous").Text(), leftBlock), "btnPanelBottomRecapPrevious");
    KioskSetStyleLookup(prev, QStringLiteral("buttonbackbig"));
    auto* cgu = named(new QWidget(leftBlock), "LayoutPanelBottomRecapCgu");
    auto* cguLay = new QHBoxLayout(cgu);
    cguLay->setContentsMargins(0, 0, 0, 0);
    cguLay->addWidget(named(new QCheckBox(cgu), "checkBoxCguAccept"));
    auto* cguLabel = named(new TClickLabel(OrderingText("I accept the Terms and Conditions").Text(), cgu),
                           "labelCguAccept");
    cguLabel->setCursor(Qt::PointingHandCursor);
    cguLabel->setWordWrap(true);
    cguLay->addWidget(cguLabel, 1);
    auto* rightBlock = named(new QWidget(bar), "LayoutPanelBottomRecapRight");
    auto* save = named(new QPushButton(OrderingText("Save on a media").Text(), rightBlock), "btnSaveOnMedia");
    KioskSetStyleLookup(save, QStringLiteral("buttonbighigh"));
    auto* next = named(new QPushButton(OrderingText("Place Order").Text(), rightBlock), "btnPanelBottomRecapNext");
    KioskSetStyleLookup(next, QStringLiteral("buttonbighigh"));
    next->setProperty("primary", true);
}

TReceipt* TCtrlOrderRecap::Receipt() const
{
    return fOrder ? dynamic_cast<TReceipt*>(fOrder->sendReceipt()) : nullptr;
}

QString TCtrlOrderRecap::topBarTitle()
{
    return OrderingText(TOrderRecapLayout::titleOf(fSubStep)).Text();
}

void TCtrlOrderRecap::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    if (!fOrder)
        throw Exception(QStringLiteral("TCtrlOrderRecap.OnOpen: no order"));
    fOrder->Check();
    fOrder->SetSendType(TSendType::stUpload);
    fSubStep = corss_full;
    fLastWidth = 0;

    auto click = [this](QAbstractButton* b, void (TCtrlOrderRecap::*handler)()) {
        fHandlers << QObject::connect(b, &QAbstractButton::clicked, [this, handler] {
            GuardedCall(fMain, [this, handler] { (this->*handler)(); });
        });
    };
    fHandlers << QObject::connect(chkPanelOrderRecapConsPostDelivery.get(), &QCheckBox::toggled,
                                  [this](bool) { chkPanelOrderRecapConsPostDeliveryChange(); });
    fHandlers << QObject::connect(chkPanelOrderRecapConsCalibration.get(), &QCheckBox::toggled, [this](bool on) {
        fOrder->SetCalibrationImage(on);
        // The calibration popup's box says the same.
        if (auto* window = dynamic_cast<QWidget*>(fMain))
            if (auto* box = window->findChild<QCheckBox*>(QStringLiteral("chkAddCalibratingPhoto"))) {
                const QSignalBlocker block(box);
                box->setChecked(on);
            }
    });
    fHandlers << QObject::connect(CbOrderRecapAddressChoose.get(), &QComboBox::currentIndexChanged,
                                  [this](int) { GuardedCall(fMain, [this] { addressShow(); }); });
    fHandlers << QObject::connect(btnCalibrationReadMore.get(), &QPushButton::clicked, [this] {
        if (auto* notif = dynamic_cast<ICtrlOrderRecapNotif*>(fMain))
            GuardedCall(fMain, [notif] { notif->onCtrlOrderRecapCalibrationReadMore(); });
    });
    click(btnSaveOnMedia, &TCtrlOrderRecap::btnSaveOnMediaClick);
    click(btnPanelBottomRecapNext, &TCtrlOrderRecap::btnPanelBottomRecapNextClick);
    click(checkBoxCguAccept, &TCtrlOrderRecap::checkBoxCguAcceptClick);
    fHandlers << QObject::connect(btnPanelBottomRecapPrevious.get(), &QPushButton::clicked,
                                  [this] { GuardedCall(fMain, [this] { fMain->ActionPreviousClick(); }); });
    for (QLineEdit* e : { editLayoutRecapOrderAddressName.get(), editLayoutRecapOrderAddressAdr1.get(),
                          editLayoutRecapOrderAddressPostcode.get(), editLayoutRecapOrderAddressCity.get(),
                          editLayoutRecapOrderAddressCountry.get() })
        fHandlers << QObject::connect(e, &QLineEdit::textEdited, [this](const QString&) { addressCheck(); });
    fHandlers << QObject::connect(editPanelOrderRecapConsDate.get(), &QLineEdit::editingFinished,
                                  [this] { GuardedCall(fMain, [this] { editPanelOrderRecapConsDateChange(); }); });
    fHandlers << QObject::connect(memoPanelOrderRecapConsComment.get(), &QPlainTextEdit::textChanged,
                                  [this] { fOrder->SetComments(memoPanelOrderRecapConsComment->toPlainText()); });
    fHandlers << QObject::connect(editPanelOrderRecapConsRef.get(), &QLineEdit::textEdited,
                                  [this](const QString& t) { fOrder->SetConsumerReference(t); });
    fHooked[0] = LayoutRecapOrder.get();
    fHooked[1] = LayoutBottomRecapButtons.get();
    fHooked[2] = labelCguAccept.get();
    fHooked[3] = VertScrollBoxRecapOrderContainer->viewport();
    if (auto* painted = dynamic_cast<TPaintedLayout*>(fHooked[0].data()))
        painted->onPaint = [this](QPainter& p, const QRectF& r) { displayOrderDetails(p, r); };
    if (auto* bar = dynamic_cast<TResizedLayout*>(fHooked[1].data()))
        bar->onResize = [this] { buttonsLayout(); };
    if (auto* label = dynamic_cast<TClickLabel*>(fHooked[2].data()))
        label->onClick = [this] { GuardedCall(fMain, [this] { labelCguAcceptClick(); }); };
    if (auto* viewport = dynamic_cast<TResizedLayout*>(fHooked[3].data()))
        viewport->onResize = [this] { keyboardRoomApply(false); };
    fHandlers << QObject::connect(fTimerGuiEffect.get(), &QTimer::timeout, [this] { timerGuiEffectTick(); });

    const bool kiosk = main->IsKiosk();
    if (kiosk) {
        btnSaveOnMedia->setVisible(false);
        LayoutTopLeftRecapOrderConsumer->setVisible(false);
        LayoutTopLeftRecapOrderKiosk->setVisible(true);
        LayoutTopRecapOrder->setVisible(!fOrder->HasOnlyDirectPrint());
        editPanelOrderRecapKioskName->setText(fOrder->ConsumerName());
        editPanelOrderRecapKioskPhone->setText(fOrder->ConsumerPhone());
        editPanelOrderRecapKioskRef->setText(fOrder->ConsumerReference());
    } else {
        btnSaveOnMedia->setVisible(main->Zebdesign() != zebd_mobile);
        LayoutTopLeftRecapOrderConsumer->setVisible(true);
        LayoutTopLeftRecapOrderKiosk->setVisible(false);
        LayoutTopRecapOrder->setVisible(true);
    }

    // The terms of use: asked here from a customer at home only (a kiosk
    // customer accepted the kiosk-use conditions on the home screen).
    fCguToAccept = !kiosk && !main->GetWebSvcPhotographerCgu().isEmpty();
    checkBoxCguAccept->setVisible(fCguToAccept);
    checkBoxCguAccept->setChecked(!fCguToAccept);
    labelCguAccept->setVisible(fCguToAccept);
    LayoutPanelBottomRecapCgu->setVisible(fCguToAccept);
    cguColour(false);

    // The order information as the order holds it.
    {
        const QSignalBlocker block(chkPanelOrderRecapConsPostDelivery.get());
        chkPanelOrderRecapConsPostDelivery->setChecked(fOrder->PostalShipping());
    }
    addressesFill();
    chkPanelOrderRecapConsPostDeliveryChange();
    // The fields belong to the window and outlive the order: each opening
    // shows what this order holds, so that nothing a previous customer typed
    // is shown to the next one, and the date is written in the format of the
    // language chosen now.
    {
        const QSignalBlocker block(memoPanelOrderRecapConsComment.get());
        memoPanelOrderRecapConsComment->setPlainText(fOrder->Comments());
    }
    editPanelOrderRecapConsRef->setText(fOrder->ConsumerReference());
    {
        const QDate asked = fOrder->DateWithdrawal().isValid() ? fOrder->DateWithdrawal().date() : QDate();
        const QDate shown = TOrderRecapLayout::withdrawalDate(asked, QDate::currentDate());
        if (shown != asked)
            fOrder->SetDateWithdrawal(QDateTime(shown, QTime(0, 0)));
        dateShow(shown);
    }
    editPanelOrderRecapConsDateChange();
    {
        const QSignalBlocker block(chkPanelOrderRecapConsCalibration.get());
        chkPanelOrderRecapConsCalibration->setChecked(fOrder->CalibrationImage());
    }

    main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlOrderRecap);

    const bool mobile = main->Zebdesign() == zebd_mobile;
    GroupBoxRecapOrder->setTitle(mobile ? QString() : OrderingText("Checkout").Text());
    KioskSetStyleLookup(GroupBoxRecapOrder,
                        mobile ? QStringLiteral("GroupBoxPanelSimpleMobileStyle") : QStringLiteral("GroupBoxPanelSimpleStyle"));
    if (auto* lay = GroupBoxRecapOrder->layout())
        lay->setContentsMargins(10, mobile ? 0 : 10, 10, 0);
    chkPanelOrderRecapConsCalibration->setVisible(!mobile);
    btnCalibrationReadMore->setVisible(!mobile);
    viewModeApply();
}

void TCtrlOrderRecap::OnClose()
{
    cguBlinkStop();
    unhook();
    fOrder = nullptr;
    TCtrlStepBase::OnClose();
}

// ------------------------------------------------------------ order information

void TCtrlOrderRecap::editPanelOrderRecapConsDateChange()
{
    const QString text = editPanelOrderRecapConsDate->text().trimmed();
    if (text.isEmpty())
        return;
    const QDate typed = dateTyped();
    if (!typed.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(editPanelOrderRecapConsDate->text()));
    const QDate kept = TOrderRecapLayout::withdrawalDate(typed, QDate::currentDate());
    if (kept != fDateShown || text != fDateShownText)
        dateShow(kept);
    fOrder->SetDateWithdrawal(QDateTime(kept, QTime(0, 0)));
}

void TCtrlOrderRecap::dateShow(const QDate& date)
{
    fDateShown = date;
    fDateShownText = dateText(date);
    editPanelOrderRecapConsDate->setText(fDateShownText);
}

QDate TCtrlOrderRecap::dateTyped() const
{
    // The text written for a date stands for that date whatever the
    // language since: only what the customer typed is read.
    const QString text = editPanelOrderRecapConsDate->text().trimmed();
    if (fDateShown.isValid() && text == fDateShownText)
        return fDateShown;
    return parseDate(text);
}

bool TCtrlOrderRecap::dateCheck()
{
    // An unreadable date counts as a missing one.
    const bool readable = dateTyped().isValid();
    return fieldCheck(lblPanelOrderRecapConsDate, editPanelOrderRecapConsDate, 0, readable ? 1 : INT_MAX, QString(),
                      false);
}

// ------------------------------------------------------------ delivery

Adresse2* TCtrlOrderRecap::addressById(qint32 id) const
{
    if (TAdresseList* list = fMain->GetWebSvcAddressesDelivery())
        if (Adresse2* a = list->findById(id))
            return a;
    if (Adresse2* a = fMain->GetWebSvcAddressInvoice(); a && a->Id() == id)
        return a;
    if (Adresse2* a = fMain->GetWebSvcAddressHome(); a && a->Id() == id)
        return a;
    return nullptr;
}

QList<QLineEdit*> TCtrlOrderRecap::addressEdits() const
{
    return { editLayoutRecapOrderAddressLabel.get(),    editLayoutRecapOrderAddressName.get(),
             editLayoutRecapOrderAddressAdr1.get(),     editLayoutRecapOrderAddressAdr2.get(),
             editLayoutRecapOrderAddressAdr3.get(),     editLayoutRecapOrderAddressPostcode.get(),
             editLayoutRecapOrderAddressPostbox.get(),  editLayoutRecapOrderAddressCity.get(),
             editLayoutRecapOrderAddressCountry.get() };
}

void TCtrlOrderRecap::addressesFill()
{
    const QSignalBlocker block(CbOrderRecapAddressChoose.get());
    CbOrderRecapAddressChoose->clear();
    Photographe2* photographer = fMain->GetWebSvcPhotographer();
    const bool postAllowed = photographer && photographer->RetourDesCommandesParPoste();
    if (!postAllowed) {
        layoutRecapOrderAddress->setVisible(false);
        CbOrderRecapAddressChoose->setVisible(false);
        chkPanelOrderRecapConsPostDelivery->setVisible(false);
        const QSignalBlocker blockBox(chkPanelOrderRecapConsPostDelivery.get());
        chkPanelOrderRecapConsPostDelivery->setChecked(false);
        return;
    }
    Consommateur2* consumer = fMain->GetWebSvcConsumerFull();
    const bool mandatory = consumer && consumer->TypeTarif() == Tarif_TypeTarif::EurosCB
        && photographer->RetourDesCommandesParPosteObligatoire();
    if (mandatory) {
        const QSignalBlocker blockBox(chkPanelOrderRecapConsPostDelivery.get());
        chkPanelOrderRecapConsPostDelivery->setChecked(true);
    }
    chkPanelOrderRecapConsPostDelivery->setEnabled(!mandatory);
    const bool ticked = chkPanelOrderRecapConsPostDelivery->isChecked();
    layoutRecapOrderAddress->setVisible(ticked);
    layoutRecapOrderAddressNoForm->setVisible(!ticked);
    CbOrderRecapAddressChoose->setVisible(true);
    chkPanelOrderRecapConsPostDelivery->setVisible(true);

    CbOrderRecapAddressChoose->addItem(OrderingText("New").Text(), -1);
    Adresse2* home = fMain->GetWebSvcAddressHome();
    Adresse2* invoice = fMain->GetWebSvcAddressInvoice();
    if (home)
        CbOrderRecapAddressChoose->addItem(OrderingText("Main address").Text(), home->Id());
    if (invoice)
        CbOrderRecapAddressChoose->addItem(OrderingText("Invoicing address").Text(), invoice->Id());
    int unnamed = 0;
    if (TAdresseList* list = fMain->GetWebSvcAddressesDelivery()) {
        for (Adresse2* a : *list) {
            if (!a || (home && a->Id() == home->Id()) || (invoice && a->Id() == invoice->Id()))
                continue;
            const QString text = a->Libelle().isEmpty() ? QString::number(++unnamed) : a->Libelle();
            CbOrderRecapAddressChoose->addItem(text, a->Id());
        }
    }
    int selected = 0;
    if (CbOrderRecapAddressChoose->count() >= 2) {
        Adresse2* ordered = fOrder->PostalAddress();
        if (ordered && ordered->Id() != 0)
            selected = CbOrderRecapAddressChoose->findData(ordered->Id());
        else
            selected = 1;
    }
    CbOrderRecapAddressChoose->setCurrentIndex(selected);
}

void TCtrlOrderRecap::chkPanelOrderRecapConsPostDeliveryChange()
{
    const bool ticked = chkPanelOrderRecapConsPostDelivery->isChecked();
    fOrder->SetPostalShipping(ticked);
    CbOrderRecapAddressChoose->setEnabled(ticked);
    const bool postAllowed = !chkPanelOrderRecapConsPostDelivery->isHidden();
    layoutRecapOrderAddress->setVisible(ticked && postAllowed);
    layoutRecapOrderAddressNoForm->setVisible(!ticked);
    addressShow();
    updateShippingFees();
}

void TCtrlOrderRecap::addressShow()
{
    if (CbOrderRecapAddressChoose->count() == 0)
        return;
    if (!chkPanelOrderRecapConsPostDelivery->isChecked() || CbOrderRecapAddressChoose->currentIndex() < 0) {
        const QSignalBlocker block(CbOrderRecapAddressChoose.get());
        CbOrderRecapAddressChoose->setCurrentIndex(std::min(1, CbOrderRecapAddressChoose->count() - 1));
    }
    const qint32 tag = CbOrderRecapAddressChoose->currentData().toInt();
    const QList<QLineEdit*> edits = addressEdits();
    if (tag == -1) {
        for (QLineEdit* e : edits) {
            e->clear();
            e->setReadOnly(false);
        }
        addressCheck();
        return;
    }
    Adresse2* a = addressById(tag);
    const QStringList values = a ? QStringList { a->Libelle(),           a->Identite(), a->Rue(),
                                                 a->ComplementAdresse1(), a->ComplementAdresse2(),
                                                 a->CodePostal(),         a->BoitePostale(), a->Ville(), a->Pays() }
                                 : QStringList();
    for (int i = 0; i < edits.size(); ++i) {
        edits[i]->setText(values.value(i));
        edits[i]->setReadOnly(true);
    }
    addressCheck();
    if (a && chkPanelOrderRecapConsPostDelivery->isChecked())
        fOrder->SetPostalAddressId(tag);
}

bool TCtrlOrderRecap::addressCheck()
{
    fieldCheckStart();
    fieldCheck(lblLayoutRecapOrderAddressName, editLayoutRecapOrderAddressName, 0, 1, QString(), false);
    fieldCheck(lblLayoutRecapOrderAddressAdr1, editLayoutRecapOrderAddressAdr1, 0, 1, QString(), false);
    fieldCheck(lblLayoutRecapOrderAddressPostcode, editLayoutRecapOrderAddressPostcode, 0, 1, QString(), false);
    fieldCheck(lblLayoutRecapOrderAddressCity, editLayoutRecapOrderAddressCity, 0, 1, QString(), false);
    fieldCheck(lblLayoutRecapOrderAddressCountry, editLayoutRecapOrderAddressCountry, 0, 1, QString(), false);
    return FieldCheckOk();
}

void TCtrlOrderRecap::updateShippingFees()
{
    try {
        if (TReceipt* receipt = Receipt())
            receipt->updateShippingFees();
        LayoutRecapOrder->update();
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TCtrlOrderRecap.updateShippingFees"), e);
    }
}

// ------------------------------------------------------------ terms of use

void TCtrlOrderRecap::cguCheck()
{
    if (checkBoxCguAccept->isHidden() || checkBoxCguAccept->isChecked())
        return;
    cguBlinkStart();
    throw EUser(checkBoxCguAccept.get(), OrderingText("You must accept the Terms and Conditions"));
}

void TCtrlOrderRecap::cguColour(bool orange)
{
    const QString value = orange ? QStringLiteral("orange") : QStringLiteral("black");
    for (QWidget* w : { static_cast<QWidget*>(checkBoxCguAccept.get()), static_cast<QWidget*>(labelCguAccept.get()) }) {
        if (w->property("cguColour").toString() == value)
            continue;
        w->setProperty("cguColour", value);
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

void TCtrlOrderRecap::cguBlinkStart()
{
    cguColour(true);
    fTimerGuiEffectCount = 7;
    fTimerGuiEffect->start(200);
}

void TCtrlOrderRecap::cguBlinkStop()
{
    fTimerGuiEffect->stop();
    fTimerGuiEffectCount = 0;
    cguColour(false);
}

void TCtrlOrderRecap::timerGuiEffectTick()
{
    // The count only runs down once the warning box is closed: the terms
    // blink behind it, then seven ticks more.
    if (fTimerGuiEffectCount > 0 && !fMain->popupShownGet(0))
        --fTimerGuiEffectCount;
    if (fTimerGuiEffectCount <= 0)
        fTimerGuiEffect->stop();
    const bool black = labelCguAccept->property("cguColour").toString() != QLatin1String("orange");
    cguColour(fTimerGuiEffectCount > 0 && black);
}

void TCtrlOrderRecap::checkBoxCguAcceptClick()
{
    cguBlinkStop();
}

void TCtrlOrderRecap::labelCguAcceptClick()
{
    auto* base = dynamic_cast<TMainFrameBase*>(fMain);
    TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopUpCgu")) : nullptr;
    auto self = std::dynamic_pointer_cast<TCtrlOrderRecap>(shared_from_this());
    fMain->popupAdd(TCtrlCommonBase::Create<TCtrlPopupCgu>(fMain, panel, std::weak_ptr<ICtrlPopupCguNotif>(self)));
}

void TCtrlOrderRecap::onCguAgree()
{
    checkBoxCguAccept->setChecked(true);
    checkBoxCguAcceptClick();
}

void TCtrlOrderRecap::onCguDisagree()
{
    checkBoxCguAccept->setChecked(false);
}

// ------------------------------------------------------------ the ways forward

void TCtrlOrderRecap::btnPanelBottomRecapNextClick()
{
    if (onActionNextClick(nullptr))
        return;
    cguCheck();
    if (fMain->QzConnectionMode() == kModeKioskOffline) {
        const QString folder = fMain->KioskOfflinePath().trimmed();
        if (folder.isEmpty()) {
            btnSaveOnMediaClick();
            return;
        }
        if (!QDir(folder).exists())
            throw Exception(QStringLiteral("Directory %1 not found").arg(folder));
    }
    fOrder->SetDateOrder(QDateTime::currentDateTime());
    fieldCheckStart();
    if (fMain->IsKiosk()) {
        fOrder->SetConsumerReference(editPanelOrderRecapKioskRef->text());
        fOrder->SetConsumerName(editPanelOrderRecapKioskName->text());
        fOrder->SetConsumerPhone(editPanelOrderRecapKioskPhone->text());
    } else {
        const bool post = chkPanelOrderRecapConsPostDelivery->isChecked();
        fOrder->SetPostalShipping(post);
        bool ok = true;
        if (post)
            ok = addressCheck();
        ok = dateCheck() && ok;
        if (!ok)
            return;
        fOrder->SetDateWithdrawal(QDateTime(dateTyped(), QTime(0, 0)));
        fOrder->SetComments(memoPanelOrderRecapConsComment->toPlainText());
        fOrder->SetConsumerReference(editPanelOrderRecapConsRef->text());
        fOrder->SetCalibrationImage(chkPanelOrderRecapConsCalibration->isChecked());
        if (post) {
            const qint32 tag = CbOrderRecapAddressChoose->currentData().toInt();
            if (tag == -1) {
                auto address = std::make_unique<Adresse2>();
                address->setId(-1);
                address->setLibelle(editLayoutRecapOrderAddressLabel->text());
                address->setIdentite(editLayoutRecapOrderAddressName->text());
                address->setRue(editLayoutRecapOrderAddressAdr1->text());
                address->setComplementAdresse1(editLayoutRecapOrderAddressAdr2->text());
                address->setComplementAdresse2(editLayoutRecapOrderAddressAdr3->text());
                address->setCodePostal(editLayoutRecapOrderAddressPostcode->text());
                address->setBoitePostale(editLayoutRecapOrderAddressPostbox->text());
                address->setVille(editLayoutRecapOrderAddressCity->text());
                address->setPays(editLayoutRecapOrderAddressCountry->text());
                fOrder->SetPostalAddress(std::move(address));
            } else {
                fOrder->SetPostalAddressId(tag);
            }
        }
    }
    fMain->goWorkflowNext(true);
}

void TCtrlOrderRecap::btnSaveOnMediaClick()
{
    cguCheck();
    if (fOrder->HasDirectPrint())
        throw Exception(QStringLiteral("SaveOnMedia: Order with direct print not supported"));
    auto* base = dynamic_cast<TMainFrameBase*>(fMain);
    TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopupSaveOnDisk")) : nullptr;
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    IMainFrame* main = fMain;
    fMain->popupAdd(TCtrlCommonBase::Create<TCtrlPopupSaveOnDisk>(fMain, panel, nullptr, [weak, main] {
        if (auto self = std::dynamic_pointer_cast<TCtrlOrderRecap>(weak.lock()))
            GuardedCall(main, [&self] { self->saveOnMediaSendOrder(); });
    }));
}

void TCtrlOrderRecap::saveOnMediaSendOrder()
{
    cguCheck();
    fOrder->SetDateOrder(QDateTime::currentDateTime());
    fOrder->SetPostalShipping(false);
    fOrder->SetSendType(TSendType::stSave);
    fMain->goWorkflowNext(true);
}

void TCtrlOrderRecap::OnStepLeaveNext()
{
    cguCheck();
    TCtrlStepBase::OnStepLeaveNext();
}

// ------------------------------------------------------------ sub-steps

bool TCtrlOrderRecap::onActionNextClick(QObject*)
{
    if (fSubStep == corss_full || fSubStep == corss_orderRecap)
        return false;
    fieldCheckStart();
    if (fSubStep == corss_orderInfo) {
        if (!fMain->IsKiosk() && !dateCheck())
            return true;
    } else if (fSubStep == corss_orderDelivery) {
        if (!fMain->IsKiosk() && chkPanelOrderRecapConsPostDelivery->isChecked() && !addressCheck())
            return true;
    }
    fSubStep = TOrderRecapLayout::nextOf(fSubStep);
    viewModeApply();
    fMain->updateTopBarInfo();
    return true;
}

bool TCtrlOrderRecap::onActionPreviousClick(QObject*)
{
    const TCtrlOrderRecapSubStep previous = TOrderRecapLayout::previousOf(fSubStep);
    if (previous == fSubStep)
        return false;
    fSubStep = previous;
    viewModeApply();
    fMain->updateTopBarInfo();
    return true;
}

void TCtrlOrderRecap::viewModeSwitch(bool compact)
{
    const bool kioskOnlyDirect = fMain->IsKiosk() && fOrder && fOrder->HasOnlyDirectPrint();
    const TCtrlOrderRecapSubStep target = TOrderRecapLayout::viewFor(compact, fSubStep, kioskOnlyDirect);
    if (target != fSubStep) {
        LogInfo(QStringLiteral("TCtrlOrderRecap.viewModeSwitch: substep=") + QString::number(int(target)));
        fSubStep = target;
        viewModeApply();
        fMain->updateTopBarInfo();
        StepTabItem()->update();
    } else {
        viewModeApply();
    }
}

void TCtrlOrderRecap::viewModeApply()
{
    const bool kioskOnlyDirect = fMain->IsKiosk() && fOrder && fOrder->HasOnlyDirectPrint();
    switch (fSubStep) {
    case corss_full:
        LayoutTopRecapOrder->setVisible(!kioskOnlyDirect);
        GroupBoxTopLeftRecapOrder->setVisible(true);
        GroupBoxTopRightRecapOrder->setVisible(true);
        LayoutBottomRecapOrder->setVisible(true);
        break;
    case corss_orderInfo:
        LayoutBottomRecapOrder->setVisible(false);
        LayoutTopRecapOrder->setVisible(true);
        GroupBoxTopLeftRecapOrder->setVisible(true);
        GroupBoxTopRightRecapOrder->setVisible(false);
        break;
    case corss_orderDelivery:
        LayoutBottomRecapOrder->setVisible(false);
        LayoutTopRecapOrder->setVisible(true);
        GroupBoxTopLeftRecapOrder->setVisible(false);
        GroupBoxTopRightRecapOrder->setVisible(true);
        break;
    case corss_orderRecap:
        LayoutTopRecapOrder->setVisible(false);
        LayoutBottomRecapOrder->setVisible(true);
        break;
    }
    keyboardRoomApply(true);
    const bool summaryView = fSubStep == corss_full || fSubStep == corss_orderRecap;
    const bool termsVisible = summaryView && fCguToAccept;
    LayoutPanelBottomRecapCgu->setVisible(termsVisible);
    checkBoxCguAccept->setVisible(termsVisible);
    labelCguAccept->setVisible(termsVisible);
    btnPanelBottomRecapNext->setText(summaryView ? OrderingText("Place Order").Text() : OrderingText("Next").Text());
    buttonsLayout();
}

void TCtrlOrderRecap::keyboardRoomApply(bool toTop)
{
    // On the phone-sized design the form sub-steps get half a screen of room
    // below their fields, so that the field being typed in can be scrolled
    // above the on-screen keyboard.
    QScrollArea* box = VertScrollBoxRecapOrderContainer;
    QWidget* container = LayoutRecapOrderContainer;
    QLayout* lay = container->layout();
    const bool room = fMain->Zebdesign() == zebd_mobile
                      && (fSubStep == corss_orderInfo || fSubStep == corss_orderDelivery);
    if (room) {
        const int h = box->viewport()->height();
        lay->setContentsMargins(0, 0, 0, h / 2);
        container->setMinimumHeight(h + h / 2);
        if (toTop)
            box->verticalScrollBar()->setValue(0);
    } else {
        lay->setContentsMargins(0, 0, 0, 0);
        container->setMinimumHeight(0);
    }
}

void TCtrlOrderRecap::OnResize(QWidget* parent)
{
    if (!parent || !fOrder)
        return;
    const int W = parent->width();
    viewModeSwitch(W <= TOrderRecapLayout::CompactWidth);
    topScaleApply(TOrderRecapLayout::topScale(fSubStep, float(W), float(parent->height())));
    // The summary keeps a readable width in the middle of a wide window.
    if (auto* lay = GroupBoxRecapOrderSummary->parentWidget()->layout()) {
        // (The frame and its scroll box take 20 on each side already.)
        const int side = fSubStep == corss_full && W >= int(fMain->limitToZoom(640)) ? std::max(10, (W - 600) / 2 - 20)
                                                                                     : 10;
        lay->setContentsMargins(side, 0, side, 0);
    }
    fLastWidth = W;
    buttonsLayout();
}

void TCtrlOrderRecap::topScaleApply(float s)
{
    if (s == fTopScale)
        return;
    fTopScale = s;
    // The order information and delivery forms shrink as a whole on a small
    // window: texts, fields and the sizes set here alike.
    TAppStyle::ScaleWidget(LayoutTopRecapOrder, s, 0);
    const int titleRoom = qRound(kTopBoxTitleRoom * s);
    const int margin = qRound(kTopBoxMargin * s);
    for (QGroupBox* box : { GroupBoxTopLeftRecapOrder.get(), GroupBoxTopRightRecapOrder.get() })
        if (QLayout* lay = box->layout())
            lay->setContentsMargins(margin, titleRoom, margin, margin);
    memoPanelOrderRecapConsComment->setFixedHeight(qRound(kCommentHeight * s));
    CbOrderRecapAddressChoose->setMinimumHeight(qRound(kTouchHeight * s));
    LayoutTopRecapOrder->updateGeometry();
}

void TCtrlOrderRecap::buttonsLayout()
{
    QWidget* bar = LayoutBottomRecapButtons;
    const int W = bar->width();
    if (W <= 0)
        return;
    const bool terms = !LayoutPanelBottomRecapCgu->isHidden();
    const bool save = !btnSaveOnMedia->isHidden();
    // The buttons take the width their captions need when the row has it,
    // else they go on two rows. The bar grows with buttons the style makes
    // taller than the design, so that they never touch the window's edge.
    int hint = 0;
    int h = kBarButtonH;
    for (QPushButton* button : { btnPanelBottomRecapPrevious.get(), btnSaveOnMedia.get(), btnPanelBottomRecapNext.get() })
        if (!button->isHidden()) {
            hint = std::max(hint, button->sizeHint().width());
            h = std::max(h, button->minimumSizeHint().height());
        }
    const TOrderRecapLayout::TButtonsLayout b = TOrderRecapLayout::buttons(float(W), terms, save, float(hint));
    const int oneRowH = kBarOneRowH + (h - kBarButtonH);
    const int twoRowsH = kBarTwoRowsH + 2 * (h - kBarButtonH);
    const int places = 2 + int(terms) + int(save);
    const int bw = std::max(int(b.buttonWidth), std::min(hint, (W - 30) / places));
    if (b.oneRow) {
        bar->setFixedHeight(oneRowH);
        const int top = (oneRowH - h) / 2;
        const int rightW = save ? 2 * bw + 10 : bw + 5;
        LayoutPanelBottomRecapRight->setGeometry(W - 10 - rightW, 0, rightW, oneRowH);
        LayoutPanelBottomRecapLeft->setGeometry(10, 0, std::max(0, W - 20 - rightW - 5), oneRowH);
        btnPanelBottomRecapPrevious->setGeometry(0, top, bw, h);
        const int termsX = bw + int(b.termsLeftMargin);
        LayoutPanelBottomRecapCgu->setGeometry(termsX, top, std::max(0, LayoutPanelBottomRecapLeft->width() - termsX), h);
        if (save) {
            btnSaveOnMedia->setGeometry(0, top, bw, h);
            btnPanelBottomRecapNext->setGeometry(bw + 10, top, bw, h);
        } else {
            btnPanelBottomRecapNext->setGeometry(rightW - bw, top, bw, h);
        }
    } else {
        bar->setFixedHeight(twoRowsH);
        const int col = int(b.columnWidth * b.scale);
        LayoutPanelBottomRecapLeft->setGeometry(10, 0, col, twoRowsH);
        LayoutPanelBottomRecapRight->setGeometry(W - 10 - col, 0, col, twoRowsH);
        btnPanelBottomRecapPrevious->setGeometry(0, 6, col, h);
        // Without Save the terms text may run under the right column.
        LayoutPanelBottomRecapCgu->setGeometry(0, 6 + h + 6, save ? col : W - 20, h);
        if (save) {
            btnSaveOnMedia->setGeometry(0, 6, col, h);
            btnPanelBottomRecapNext->setGeometry(0, 6 + h + 6, col, h);
        } else {
            btnPanelBottomRecapNext->setGeometry(0, 6, col, h);
        }
        // The terms block reaches under the right column: that column is
        // only as high as its one button then.
        if (!save)
            LayoutPanelBottomRecapRight->setGeometry(W - 10 - col, 0, col, 6 + h);
    }
}

void TCtrlOrderRecap::displayOrderDetails(QPainter& canvas, const QRectF& rect)
{
    try {
        TReceipt* receipt = Receipt();
        if (!receipt)
            return;
        canvas.save();
        fSummaryHeight = receipt->paintOrderRecap(canvas, rect);
        canvas.restore();
        const int wanted = int(std::ceil(fSummaryHeight));
        if (LayoutRecapOrder->minimumHeight() != wanted) {
            // Never inside a paint: the layout takes its height afterwards.
            QPointer<QWidget> target(LayoutRecapOrder.get());
            QMetaObject::invokeMethod(
                target, [target, wanted] {
                    if (target)
                        target->setMinimumHeight(wanted);
                },
                Qt::QueuedConnection);
        }
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TCtrlOrderRecap.displayOrderDetails"), e);
    }
}
