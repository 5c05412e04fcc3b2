/*
 * Decides at opening time whether a short advice still applies, then fills one shared box layout
 * with texts and buttons taken from virtual methods. A derived OnOpen makes its own check first
 * and then calls the base OnOpen, which refuses a key already recorded, records a new one, and
 * only then asks for title, messages and button texts. Whatever those methods read, such as the
 * photo minimum, must therefore be set before the base call. Facts about the current product are
 * read afresh at each question, through one function that a hook can replace. OnClose undoes the
 * click connections made by OnOpen.
 */
#include "UCtrlPopupHelpInfo.h"

#include "UAppExceptions.h"
#include "UConfig.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UProductBase.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductBase.h"
#include "UWorkflowType.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace {
TLangText& txtOK = TLangText::Create(QStringLiteral("OK"));
TLangText& txtMinCard = TLangText::Create(QStringLiteral("Please select at least %d photos for your card"));
TLangText& txtMinDesigner = TLangText::Create(QStringLiteral("Please select at least %d photos for your designer print"));
TLangText& txtMinCalendar = TLangText::Create(QStringLiteral("Please select at least %d photos for your calendar"));
TLangText& txtMinBookMulti = TLangText::Create(QStringLiteral("Please select at least %d photos for your book"));
TLangText& txtMinBookOne = TLangText::Create(QStringLiteral("Please select %d photos for your book"));
TLangText& txtMinBookBlank
    = TLangText::Create(QStringLiteral("Please select any photos you want to use in your photo book"));
TLangText& txtMinMessage = TLangText::Create(QStringLiteral(
    "We will automatically create your photo book using the date of your photos.\n\nYou can change the layout of the "
    "book afterwards."));
TLangText& txtThanks = TLangText::Create(QStringLiteral("Thank you!"));
TLangText& txtPressNext = TLangText::Create(QStringLiteral("Please press Next to continue"));
TLangText& txtCreateNow
    = TLangText::Create(QStringLiteral("We can create your book now, or you can select more photos for your book"));
TLangText& txtCreateBook = TLangText::Create(QStringLiteral("Create Book"));
TLangText& txtSelectMore = TLangText::Create(QStringLiteral("Select More Photos"));
TLangText& txtPageOrder = TLangText::Create(QStringLiteral(
    "You can change the order of the pages by dragging them.\n\nOr touch / click a page to edit the layout."));
TLangText& txtPrintSel = TLangText::Create(
    QStringLiteral("Touch / Click a photo to order a print. To view, edit, or order enlargements"));
TLangText& txtPress = TLangText::Create(QStringLiteral("Press"));

constexpr double kHelpInfoDesignW = 900;
constexpr double kDesignHTitle = 360;
constexpr double kDesignHNoTitle = 260;

// These names end up in the recorded keys, so a changed spelling makes an advice already seen
// appear again. A value without a case is written as its number.
QString workflowTypeName(TWorkflowType t)
{
    switch (t) {
    case TWorkflowNone:
        return QStringLiteral("TWorkflowNone");
    case TWorkflowPrint:
        return QStringLiteral("TWorkflowPrint");
    case TWorkflowCard:
        return QStringLiteral("TWorkflowCard");
    case TWorkflowDesignerPrint:
        return QStringLiteral("TWorkflowDesignerPrint");
    case TWorkflowCalendarMonthly:
        return QStringLiteral("TWorkflowCalendarMonthly");
    case TWorkflowCalendarAnnual:
        return QStringLiteral("TWorkflowCalendarAnnual");
    case TWorkflowAlbum:
        return QStringLiteral("TWorkflowAlbum");
    case TWorkflowGift:
        return QStringLiteral("TWorkflowGift");
    }
    return QString::number(int(t));
}

// The current product of the customer's workflow: its pictures, the
// minimum its workflow data asks, and a photo book's frames per page.
THelpInfoProductFacts workflowProductFacts(IMainFrame* main)
{
    // The defaults are what callers get without a main frame or workflow data: 0 available, 0
    // minimum, -1 frames per page. PhotoMin then cancels, since 0 >= 0.
    THelpInfoProductFacts f;
    if (!main)
        return f;
    std::shared_ptr<TWorkflowDataProductBase> data = WorkflowDataProductFor(main, int(main->getWorkflowType()));
    if (!data)
        return f;
    if (TProduct* product = data->CurrentProduct()) {
        const IArcList<TOrderImageBase*> images = product->ImgsAvailableList();
        f.available = images ? images->GetCount() : 0;
    }
    f.minimum = data->getMinPhotos();
    // For other product kinds the cast gives null and framesPerPage stays at -1, which the callers
    // only look at for albums.
    if (auto* album = dynamic_cast<TWorkflowDataProductAlbum*>(data.get()))
        f.framesPerPage = album->nbFramesPerPage();
    return f;
}

THelpInfoProductFacts productFacts(IMainFrame* main)
{
    // The hook is looked up at each call, so one installed or removed later takes effect at once.
    const auto& hook = TCtrlPopupHelpInfoPhotoMin::ProductFacts;
    return hook ? hook(main) : workflowProductFacts(main);
}

QString bookKind(int framesPerPage)
{
    // For example -1 gives ".Multi", 4 gives ".One" and 0 gives ".Blank".
    return framesPerPage < 0 ? QStringLiteral(".Multi") : framesPerPage > 0 ? QStringLiteral(".One")
                                                                            : QStringLiteral(".Blank");
}
} // namespace

// ---------------------------------------------------------------------------
// TCtrlPopupHelpInfo

TCtrlPopupHelpInfo::TCtrlPopupHelpInfo(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    fOriginalWidth = float(kHelpInfoDesignW);
    fOriginalHeight = 300;
    // The panel owns the box and may delete it first; fBox is a QPointer, so it then reads as
    // null.
    fBox = new QGroupBox(bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopupHelpInfo"));
    KioskSetStyleLookup(fBox, QStringLiteral("GroupBoxSimpleStyle"));
    auto* boxLay = new QVBoxLayout(fBox);
    boxLay->setContentsMargins(0, 0, 0, 0);
    fLayout = new QWidget(fBox);
    fLayout->setObjectName(QStringLiteral("LayoutPopupHelpInfo"));
    boxLay->addWidget(fLayout);
    auto* lay = new QVBoxLayout(fLayout);
    // The 120 at the top leaves room for the box title; OnOpen lowers it to 10 when there is none.
    lay->setContentsMargins(10, 120, 10, 10);
    fText = new QLabel(fLayout);
    fText->setObjectName(QStringLiteral("LabelPopupHelpInfoText"));
    fText->setWordWrap(true);
    fText->setAlignment(Qt::AlignCenter);
    // The stretch gives this label all the height that the second line and the buttons leave.
    lay->addWidget(fText, 1);
    fText2 = new QLabel(fLayout);
    fText2->setObjectName(QStringLiteral("LabelPopupHelpInfoText2"));
    fText2->setAlignment(Qt::AlignCenter);
    fText2->setFixedHeight(45);
    lay->addWidget(fText2);
    auto* row = new QHBoxLayout;
    row->setSpacing(30);
    row->addStretch(1);
    fCancel = new QPushButton(fLayout);
    fCancel->setObjectName(QStringLiteral("ButtonPopupHelpInfoCancel"));
    KioskSetStyleLookup(fCancel, QStringLiteral("btnfloatinglow"));
    fOk = new QPushButton(fLayout);
    fOk->setObjectName(QStringLiteral("ButtonPopupHelpInfoOk"));
    fOk->setProperty("primary", true);
    KioskSetStyleLookup(fOk, QStringLiteral("btnfloatingblack"));
    row->addWidget(fCancel);
    row->addWidget(fOk);
    row->addStretch(1);
    lay->addLayout(row);
    fBox->hide();
}

TCtrlPopupHelpInfo::~TCtrlPopupHelpInfo()
{
    // Deletion waits for the event loop, so a button of this box whose click is still being
    // handled stays alive until its handler returns.
    if (fBox)
        fBox->deleteLater();
}

QGroupBox* TCtrlPopupHelpInfo::popupGroupBox()
{
    return fBox.data();
}

QString TCtrlPopupHelpInfo::helpKey()
{
    // For the photo minimum popup in the card workflow this gives "PhotoMin.TWorkflowCard".
    // Renaming a class changes its keys.
    QString cls = ClassName();
    cls.remove(QStringLiteral("TCtrlPopupHelpInfo"));
    return cls + QLatin1Char('.') + workflowTypeName(fMain ? fMain->getWorkflowType() : TWorkflowNone);
}

QString TCtrlPopupHelpInfo::button1Text()
{
    return txtOK.Text();
}

void TCtrlPopupHelpInfo::OnOpen(IMainFrame* main)
{
    const QString key = helpKey();
    // Shown once: per order on a kiosk, per configuration elsewhere.
    if (main->Zebdesign() != zebd_kiosk) {
        TConfigInfo* cfg = main->Config();
        if (cfg) {
            if (cfg->getPopupHelpOpenedList().contains(key))
                throw ECancel(QStringLiteral("Popup ") + key + QStringLiteral(" already opened"));
            cfg->popupHelpOpenedListAdd(key);
        }
    } else if (TPrintOrder* order = main->GetOrder()) {
        if (order->getPopupHelpOpenedList().contains(key))
            throw ECancel(QStringLiteral("Popup ") + key + QStringLiteral(" already opened"));
        order->popupHelpOpenedListAdd(key);
    }
    LogDebug(key + QStringLiteral(" popup opened"));

    const QString title = helpTitle();
    auto* lay = fLayout->layout();
    QMargins m = lay->contentsMargins();
    // The height chosen here is the design height OnResize hands to BoxLayout: 360 with a title
    // and a top margin of 120, 260 without a title and a margin of 10.
    if (!title.isEmpty()) {
        KioskSetStyleLookup(fBox, QStringLiteral("GroupBoxSimpleStyle"));
        fOriginalHeight = float(kDesignHTitle);
        m.setTop(120);
    } else {
        KioskSetStyleLookup(fBox, QStringLiteral("GroupBoxSimpleStyleWithoutTitle"));
        fOriginalHeight = float(kDesignHNoTitle);
        m.setTop(10);
    }
    lay->setContentsMargins(m);
    TCtrlPopupHard::OnOpen(main);
    fBox->setTitle(title);
    fText->setText(helpMessage());
    const QString second = helpMessage2();
    fText2->setText(second);
    // A hidden label takes no room in the layout, so its 45 pixels go to the main text.
    fText2->setVisible(!second.isEmpty());
    // With a second line the main text sinks to the bottom of its label so that both read as one
    // block; alone, it is centred vertically.
    fText->setAlignment(Qt::AlignHCenter | (second.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom));
    fOk->setText(button1Text());
    fOk->setVisible(button1Visible());
    // Each opening adds a connection, so OnClose has to remove it, or one click after a reopening
    // would run button1Click twice. The button is the context object, which ends the connection if
    // the button dies first.
    QObject::connect(fOk, &QPushButton::clicked, fOk, [this] { button1Click(); });
    fCancel->setText(button2Text());
    fCancel->setVisible(button2Visible());
    QObject::connect(fCancel, &QPushButton::clicked, fCancel, [this] { button2Click(); });
    fBox->show();
    fBox->raise();
}

// Works out a size in units that OnResize later multiplies by the scale. It touches no widget, so
// it can be called with plain numbers.
TCtrlPopupHelpInfo::TBoxLayout TCtrlPopupHelpInfo::BoxLayout(double dw, double dh, double boxW, double boxH,
                                                             double panelW, double W, double H, double z,
                                                             double marginW, double marginH)
{
    TBoxLayout r;
    // The box shrinks once the panel is narrower than two thirds of the design width. With dw 900
    // the limit is 600: a panel of 450 gives 0.75, one of 800 gives 1.
    r.scale = panelW < dw * 2 / 3 ? panelW / (dw * 2 / 3) : 1;
    // A zoom of zero or less counts as 100 percent, which also keeps the divisions below valid.
    if (z <= 0)
        z = 100;
    // The client area is brought back to unzoomed units before the margins come off: W 1920 at
    // zoom 150 with a margin of 20 gives 1280 - 20 = 1260.
    const double A = W / z * 100 - marginW;
    const double B = H / z * 100 - marginH;
    // The width is divided by the scale because OnResize multiplies it back, so the box ends up
    // about A wide in a tight window and dw wide in a roomy one. With dw 900 and scale 1, A 700
    // gives 700 and A 1260 gives 900. The current width survives only when A equals dw and the
    // scaled box fits.
    r.width = boxW;
    if (boxW * r.scale > A || dw > A)
        r.width = A / r.scale;
    else if (A > dw)
        r.width = dw / r.scale;
    // The height follows the same choice but is not divided by the scale, so it shrinks with it:
    // 360 at scale 0.75 is drawn 270 high.
    r.height = boxH;
    if (boxH > B || dh > B)
        r.height = B;
    else if (B > dh)
        r.height = dh;
    return r;
}

void TCtrlPopupHelpInfo::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    if (!fBox || !fbg)
        return;
    QWidget* window = fbg->window();
    const double zoom = fMain ? fMain->GetZoomFactor() : 100;
    // The current box size goes in as well, since BoxLayout keeps it when the available space
    // equals the design size exactly.
    const TBoxLayout l = BoxLayout(fOriginalWidth, fOriginalHeight, fBox->width(), fBox->height(), fbg->width(),
                                   window->width(), window->height(), zoom, fMarginsWidth, fMarginsHeight);
    fScale = l.scale;
    const int w = int(l.width * l.scale);
    const int h = int(l.height * l.scale);
    // Centres the box in the panel, not in the window: a panel of 1200 and a box of 900 give x =
    // 150.
    fBox->setGeometry((fbg->width() - w) / 2, (fbg->height() - h) / 2, w, h);
}

void TCtrlPopupHelpInfo::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
    // Null receiver and method drop every connection of the clicked signal, whoever made it.
    QObject::disconnect(fOk, &QPushButton::clicked, nullptr, nullptr);
    QObject::disconnect(fCancel, &QPushButton::clicked, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Members

void TCtrlPopupHelpInfoPhotoMin::OnOpen(IMainFrame* main)
{
    const THelpInfoProductFacts f = productFacts(main);
    // Having exactly the minimum is enough: with a minimum of 20, 20 photos cancel and 19 open the
    // popup. The throw comes before the base call, so no key is recorded and the advice can still
    // appear later.
    if (f.available >= f.minimum)
        throw ECancel(QStringLiteral("Too much photos selected"));
    // Must precede the base OnOpen, which calls helpTitle and puts this number in the text.
    fPhotoMin = f.minimum;
    TCtrlPopupHelpInfo::OnOpen(main);
}

QString TCtrlPopupHelpInfoPhotoMin::helpKey()
{
    QString key = TCtrlPopupHelpInfo::helpKey();
    // Each kind of book has its own key, such as "PhotoMin.TWorkflowAlbum.Blank", so having seen
    // the advice for one kind does not silence it for another.
    if (fMain->getWorkflowType() == TWorkflowAlbum)
        key += bookKind(productFacts(fMain).framesPerPage);
    return key;
}

QString TCtrlPopupHelpInfoPhotoMin::helpTitle()
{
    switch (fMain->getWorkflowType()) {
    case TWorkflowCard:
        return txtMinCard.Text({ fPhotoMin });
    case TWorkflowDesignerPrint:
        return txtMinDesigner.Text({ fPhotoMin });
    case TWorkflowCalendarMonthly:
    case TWorkflowCalendarAnnual:
        return txtMinCalendar.Text({ fPhotoMin });
    // A book has three titles: a lower limit for automatic layout, a plain number for fixed pages,
    // and no number at all for blank ones.
    case TWorkflowAlbum: {
        const int fpp = productFacts(fMain).framesPerPage;
        if (fpp < 0)
            return txtMinBookMulti.Text({ fPhotoMin });
        if (fpp > 0)
            return txtMinBookOne.Text({ fPhotoMin });
        return txtMinBookBlank.Text();
    }
    default:
        // A workflow without a text ends the opening with this exception, so a new one that uses
        // this popup needs its own case.
        throw EToDo(QStringLiteral("TCtrlPopupHelpInfoPhotoMin.helpTitle: no advice for this workflow"));
    }
}

QString TCtrlPopupHelpInfoPhotoMin::helpMessage()
{
    // A blank book gets its title alone, because nothing is laid out by date for it.
    if (fMain->getWorkflowType() == TWorkflowAlbum && productFacts(fMain).framesPerPage == 0)
        return QString();
    return txtMinMessage.Text();
}

bool TCtrlPopupHelpInfoPhotoOk::fixedLayoutBook()
{
    // The texts, the button visibility and the click all ask this one question, which keeps the
    // wording in step with what the buttons do. Automatic layout (negative) and blank pages (0)
    // both give false.
    return fMain->getWorkflowType() == TWorkflowAlbum && productFacts(fMain).framesPerPage > 0;
}

void TCtrlPopupHelpInfoPhotoOk::OnOpen(IMainFrame* main)
{
    // Refused before the base call, so the key stays unrecorded and the popup can open if the book
    // later gets another layout.
    if (main->getWorkflowType() == TWorkflowAlbum && productFacts(main).framesPerPage == 0)
        throw ECancel(QStringLiteral("No ok popup if album is blank"));
    TCtrlPopupHelpInfo::OnOpen(main);
}

QString TCtrlPopupHelpInfoPhotoOk::helpKey()
{
    QString key = TCtrlPopupHelpInfo::helpKey();
    // Two endings are enough here, as OnOpen has already turned away the value 0.
    if (fMain->getWorkflowType() == TWorkflowAlbum)
        key += productFacts(fMain).framesPerPage < 0 ? QStringLiteral(".Multi") : QStringLiteral(".One");
    return key;
}

QString TCtrlPopupHelpInfoPhotoOk::helpTitle()
{
    return txtThanks.Text();
}

QString TCtrlPopupHelpInfoPhotoOk::helpMessage()
{
    return fixedLayoutBook() ? txtPressNext.Text() : txtCreateNow.Text();
}

QString TCtrlPopupHelpInfoPhotoOk::button1Text()
{
    return fixedLayoutBook() ? txtOK.Text() : txtCreateBook.Text();
}

void TCtrlPopupHelpInfoPhotoOk::button1Click()
{
    // With a fixed layout the customer presses Next on the screen, so OK just closes the popup;
    // otherwise the button itself moves the workflow on.
    if (fixedLayoutBook()) {
        Close();
        return;
    }
    // The popup closes with the step change.
    fMain->goWorkflowNext(true);
}

bool TCtrlPopupHelpInfoPhotoOk::button2Visible()
{
    return !fixedLayoutBook();
}

QString TCtrlPopupHelpInfoPhotoOk::button2Text()
{
    return fixedLayoutBook() ? QString() : txtSelectMore.Text();
}

void TCtrlPopupHelpInfoPageOrder::OnOpen(IMainFrame* main)
{
    // The check comes first so that a refusal on mobile leaves no key behind.
    if (main->Zebdesign() == zebd_mobile)
        throw ECancel(QStringLiteral("Not on mobile"));
    TCtrlPopupHelpInfo::OnOpen(main);
}

QString TCtrlPopupHelpInfoPageOrder::helpMessage()
{
    return txtPageOrder.Text();
}

QString TCtrlPopupHelpInfoPrintSelection::helpMessage()
{
    // This sentence runs on into the second line, "Press", and ends with the button picture drawn
    // beside it.
    return txtPrintSel.Text();
}

QString TCtrlPopupHelpInfoPrintSelection::helpMessage2()
{
    return txtPress.Text();
}

void TCtrlPopupHelpInfoPrintSelection::OnOpen(IMainFrame* main)
{
    // The base goes first because it sets the text of fText2, whose width decides where the
    // picture stands.
    TCtrlPopupHelpInfo::OnOpen(main);
    // The very button of the photos it speaks of, drawn the same way.
    fButtonFullscreen = new QLabel(fText2);
    fButtonFullscreen->setObjectName(QStringLiteral("ButtonHelpInfoFullscreen"));
    fButtonFullscreen->setFixedSize(35, 35);
    {
        // The pixmap is made in device pixels and painted in logical ones: at a ratio of 2 it
        // holds 70 x 70 pixels for a label of 35 x 35.
        const qreal dpr = fButtonFullscreen->devicePixelRatioF();
        QPixmap mark(QSize(35, 35) * dpr);
        mark.setDevicePixelRatio(dpr);
        // A new pixmap has undefined content, so it is cleared before painting.
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        TQzguiVarSizeListViewPrintCtrlImg::paintFullScreenButton(p, QRectF(1, 1, 33, 33));
        // The painter has to let go of the pixmap before the label takes it.
        p.end();
        fButtonFullscreen->setPixmap(mark);
    }
    fButtonFullscreen->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stays hidden until OnLabelResize has found its place and shows it.
    fButtonFullscreen->hide();
    struct TWatcher : QObject {
        TCtrlPopupHelpInfoPrintSelection* popup;
        explicit TWatcher(TCtrlPopupHelpInfoPrintSelection* p) : popup(p) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                popup->OnLabelResize();
            return false;
        }
    };
    // The watcher has no parent and keeps a bare pointer to the popup, so OnClose must delete it.
    // Its filter returns false, which lets the labels handle their own resize.
    auto* watcher = new TWatcher(this);
    fWatcher = watcher;
    fText->installEventFilter(watcher);
    fText2->installEventFilter(watcher);
    // The labels may have reached their size before the filter was installed, so the first
    // placement cannot wait for an event.
    OnLabelResize();
}

void TCtrlPopupHelpInfoPrintSelection::OnLabelResize()
{
    // OnResize can come before OnOpen has made the picture or after OnClose has deleted it.
    if (!fButtonFullscreen || !fText2)
        return;
    // Applies the style to the label first, so that the font measured is the one drawn.
    fText2->ensurePolished();
    // A label 400 wide with a word of 60 puts the picture at 170 + 60 + 10 = 240; at 45 high, the
    // picture of 35 sits 5 from the top.
    const double w = QFontMetricsF(fText2->font()).horizontalAdvance(fText2->text());
    // Just right of the centred word.
    fButtonFullscreen->move(int((fText2->width() - w) / 2 + w + 10),
                            (fText2->height() - fButtonFullscreen->height()) / 2);
    fButtonFullscreen->show();
    LogDebugFmt(QStringLiteral("TCtrlPopupHelpInfoPrintSelection.OnLabelResize: textWidth=%.2f"), { w });
}

void TCtrlPopupHelpInfoPrintSelection::OnResize(QWidget* parent)
{
    TCtrlPopupHelpInfo::OnResize(parent);
    OnLabelResize();
}

void TCtrlPopupHelpInfoPrintSelection::OnClose()
{
    TCtrlPopupHelpInfo::OnClose();
    // Deleting the watcher also takes it off both labels. The QPointers turn null, so closing
    // again deletes nothing, and the next OnOpen makes new objects.
    delete fWatcher.data();
    delete fButtonFullscreen.data();
}
