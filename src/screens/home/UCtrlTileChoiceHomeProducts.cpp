/*
 * Runs the home screen: one tile per product family, plus a shop box in the home design. A table
 * of families drives it; OnOpen builds the tiles from its rows, createButtons gives each tile its
 * family's state, and a click starts the row's workflow. Visibility events from the main window
 * repeat the state update and the layout while the screen is open. Clicks first pass the check of
 * the conditions of use, which may put up a popup and replay the click later. OnClose undoes the
 * registration, the connections and the shop box.
 */
#include "UCtrlTileChoiceHomeProducts.h"

#include "LumLabService.h"
#include "UAniIndicator.h"
#include "UAppExceptions.h"
#include "UCtrlPopupCgBase.h"
#include "UCtrlPopupMediaForgotten.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameBase.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UResImagePart.h"
#include "UScreensResources.h"
#include "UShopContact.h"
#include "UWorkflowSteps.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {
TLangText& txtHomePrints = TLangText::Create(QStringLiteral("Prints"));
TLangText& txtPhotoBooks = TLangText::Create(QStringLiteral("Photo Books"));
TLangText& txtCalendars = TLangText::Create(QStringLiteral("Calendars"));
TLangText& txtCards = TLangText::Create(QStringLiteral("Cards"));
TLangText& txtDesignerPrints = TLangText::Create(QStringLiteral("Designer Prints"));
TLangText& txtWelcome = TLangText::Create(QStringLiteral("Welcome to {APP}!"));
TLangText& txtHomeLoading = TLangText::Create(QStringLiteral("Loading..."));
TLangText& txtHomeLoadError = TLangText::Create(QStringLiteral("Load error !"));
TLangText& txtHomePackBalance = TLangText::Create(QStringLiteral("Pack balance : "));
TLangText& txtPhotographerMessage = TLangText::Create(QStringLiteral("Photographer message : "));

// The tiles keep the ratio of their 800 x 560 pictures.
constexpr float kTileWidthMax = 800;
constexpr float kTileHeightMax = 560;
constexpr int kShopInfoHeight = 190;
constexpr int kShopInfoMargin = 10;
constexpr int kShopTextBoxWidth = 420;
constexpr int kShopRectMargin = 10;

// The object name matters beyond styling: shopText finds the labels of the shop box by it.
QLabel* makeText(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}
} // namespace

// ---------------------------------------------------------------------------
// THomeButton

THomeButton::THomeButton(QWidget* parent)
    : TTileButton(nullptr, QStringLiteral("btntileblack"), parent)
{
    // Placed on the base's picture part, whose size it then follows by itself.
    fDrawLayout = new TResImagePart(QStringLiteral("THomeButton"), QStringLiteral("THomeButton.layoutHomeButtonPaint"),
                                    resizePart());
    fLoadingLayout = new QWidget(this);
    fLoadingLayout->setObjectName(QStringLiteral("layoutloading"));
    // Lets clicks through to the button. The error layer does the same, and homeButtonClick
    // decides what a click in these states means.
    fLoadingLayout->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ll = new QVBoxLayout(fLoadingLayout);
    fLoadingAni = new TAniIndicator(fLoadingLayout);
    fLoadingAni->setObjectName(QStringLiteral("aniloading"));
    fLoadingAni->setFixedSize(64, 64);
    fLoadingText = new QLabel(txtHomeLoading.Text(), fLoadingLayout);
    fLoadingText->setObjectName(QStringLiteral("textloading"));
    fLoadingText->setAlignment(Qt::AlignCenter);
    ll->addStretch(1);
    ll->addWidget(fLoadingAni, 0, Qt::AlignHCenter);
    ll->addWidget(fLoadingText);
    ll->addStretch(1);
    fErrorLayout = new QWidget(this);
    fErrorLayout->setObjectName(QStringLiteral("layouterror"));
    fErrorLayout->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* el = new QVBoxLayout(fErrorLayout);
    fErrorText = new QLabel(txtHomeLoadError.Text(), fErrorLayout);
    fErrorText->setObjectName(QStringLiteral("texterror"));
    fErrorText->setAlignment(Qt::AlignCenter);
    el->addWidget(fErrorText);
    // A new tile starts hidden. This class only ever hides itself; setVisibilityMode does not show
    // it again.
    setVisible(false);
    // Needed once here because setVisibilityMode returns early when the mode does not change,
    // which would leave the layers of the initial mode unset.
    statePartsUpdate();
    updateImage();
}

THomeButton::~THomeButton() = default;

void THomeButton::setMain(IMainFrame* main)
{
    fMain = main;
    fDrawLayout->setMain(main);
}

// Loads the tile's picture. setMain has to come first: the id is stored before the load, so an id
// given without a main window, or one whose load failed, is not tried again when the same id is
// set.
void THomeButton::setResId(const QString& resId)
{
    if (resId == fResId)
        return;
    fResId = resId;
    fHomeImg = nullptr;
    try {
        if (fMain)
            fHomeImg = fMain->GetResImg(resId, QStringLiteral("jpg"));
    } catch (const std::exception& e) {
        fHomeImg = nullptr;
        LogError(QStringLiteral("THomeButton.sethomeId"), e);
    }
    // Runs after a failure as well, so the old picture is dropped and updateImage can fall back on
    // the base's image.
    fDrawLayout->setImage(fHomeImg);
    updateImage();
}

// Shows either the resource picture or the base's own image document, never both. The early return
// covers a call that comes before the drawing layer exists.
void THomeButton::updateImage()
{
    TTileButton::updateImage();
    if (!fDrawLayout)
        return;
    fDrawLayout->setVisible(fHomeImg != nullptr);
    imagePart()->setVisible(fHomeImg == nullptr && imagePart()->document() != nullptr);
}

void THomeButton::setVisibilityMode(TProductVisibilityMode mode)
{
    if (mode == fVisibilityMode)
        return;
    fVisibilityMode = mode;
    statePartsUpdate();
    if (mode == pvm_hidden)
        setVisible(false);
}

void THomeButton::statePartsUpdate()
{
    const bool loading = fVisibilityMode == pvm_loading;
    fLoadingAni->setEnabled(loading);
    fLoadingLayout->setVisible(loading);
    fErrorLayout->setVisible(fVisibilityMode == pvm_error);
    setProperty("IsLoading", loading);
    setProperty("IsError", fVisibilityMode == pvm_error);
    // Style sheet rules that test IsLoading or IsError are not evaluated again when a property
    // changes; removing and reapplying the style forces it.
    style()->unpolish(this);
    style()->polish(this);
}

void THomeButton::resizeEvent(QResizeEvent* event)
{
    // The base goes first, so that the picture part's geometry read below belongs to the new size.
    TTileButton::resizeEvent(event);
    // The state parts cover the picture part.
    const QRect r = resizePart()->geometry();
    fLoadingLayout->setGeometry(r);
    fErrorLayout->setGeometry(r);
}

// ---------------------------------------------------------------------------
// TCtrlTileChoiceHomeProducts

struct TCtrlTileChoiceHomeProducts::TFamily {
    TLangText& caption;
    const char* resId;
    TProductVisibilityType family;
    TWorkflowType workflow;
};

// The row number is the family's index everywhere: familyButton, the object names in OnOpen,
// homeButtonClick and the loop in OnClose rely on this order. A new or moved row means changing
// all of them.
const TCtrlTileChoiceHomeProducts::TFamily* TCtrlTileChoiceHomeProducts::families(int& count)
{
    static const TFamily table[] = {
        { txtHomePrints, "home_prints", pvt_print, TWorkflowPrint },
        { txtPhotoBooks, "home_photobooks", pvt_book, TWorkflowAlbum },
        { txtCalendars, "home_calendars", pvt_calendar, TWorkflowCalendarMonthly },
        { txtCards, "home_cards", pvt_card, TWorkflowCard },
        { txtDesignerPrints, "home_designer_prints", pvt_photoprod, TWorkflowDesignerPrint },
    };
    count = int(std::size(table));
    return table;
}

QStringList TCtrlTileChoiceHomeProducts::TilePictureNames()
{
    // The pictures are resources of this library: registered before anyone
    // reads them by name.
    TScreensResources::Init();
    int count = 0;
    const TFamily* table = families(count);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QLatin1String(table[i].resId);
    return names;
}

// Returns the member pointer by reference, so OnOpen can store a tile and OnClose can clear it.
// There is no range check: any index other than 0 to 3 means the designer prints.
THomeButton*& TCtrlTileChoiceHomeProducts::familyButton(int index)
{
    switch (index) {
    case 0:
        return ButtonHomePrints;
    case 1:
        return ButtonHomePhotoBooks;
    case 2:
        return ButtonHomeCalendars;
    case 3:
        return ButtonHomeCards;
    default:
        return ButtonHomeDesignerPrints;
    }
}

TCtrlTileChoiceHomeProducts::TCtrlTileChoiceHomeProducts(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlTileChoiceBase(main, stepTabItem)
{
    // Has to happen before OnOpen creates the tiles, which load their pictures by name.
    TScreensResources::Init();
}

TCtrlTileChoiceHomeProducts::~TCtrlTileChoiceHomeProducts()
{
    delete fShopInfo.data();
}

IMainObserverRef TCtrlTileChoiceHomeProducts::observerRef()
{
    // The same control block as the controller: the table keeps it alive
    // while registered, and unregistering finds it again.
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

namespace {
// Looks up a button that belongs to the main window. An unknown name, or a value that is not a
// push button, gives null, so the callers test the pointer before each use.
QPushButton* windowButton(IMainFrame* main, const QString& name)
{
    QVariant v;
    if (!main->GetFieldValueByName(name, v))
        return nullptr;
    return qobject_cast<QPushButton*>(v.value<QObject*>());
}
} // namespace

// Builds the screen in an order that matters: the base opens first, then the shop box reserves its
// height, then the tiles are made. The observer is registered last, because its events reach for
// the tiles and the box.
void TCtrlTileChoiceHomeProducts::OnOpen(IMainFrame* main)
{
    TCtrlTileChoiceBase::OnOpen(main);
    ButtonMobileCart = windowButton(main, QStringLiteral("ButtonMobileCart"));
    ButtonMobileShopInfo = windowButton(main, QStringLiteral("ButtonMobileShopInfo"));
    main->deleteUserStepsList();
    if (main->Zebdesign() == zebd_home) {
        SetPageTitle(txtWelcome.Text());
        shopInfoBuild();
        // Reserves 190 + 2 x 10 = 210, the same fixed height that shopInfoBuild gives the box. The
        // reserve is made even when the box starts hidden, and does not change when an event shows
        // or hides it.
        c.fHeightAlreadyUsed += float(kShopInfoHeight + 2 * kShopInfoMargin);
        if (main->getProductVisibility(pvt_common) == pvm_visible) {
            shopInfoFill();
            fShopInfo->setVisible(true);
            fTextBox->setVisible(true);
        } else {
            fShopInfo->setVisible(false);
            fTextBox->setVisible(false);
        }
    }

    int count = 0;
    const TFamily* table = families(count);
    for (int i = 0; i < count; ++i) {
        THomeButton* b = homeButtonCreate(table[i].caption.Text(), QLatin1String(table[i].resId));
        b->setObjectName(QStringLiteral("ButtonHome%1").arg(QLatin1String(
            i == 0 ? "Prints" : i == 1 ? "PhotoBooks" : i == 2 ? "Calendars" : i == 3 ? "Cards" : "DesignerPrints")));
        // Stored before any layout lists the tiles, since createButtons skips families whose
        // pointer is null.
        familyButton(i) = b;
        // The lambda keeps a plain this, so OnClose must disconnect it: a tile could otherwise
        // still call a controller that is closed.
        QObject::connect(b, &QAbstractButton::clicked, b, [this, i] {
            // Qt does not support exceptions passing through its event dispatch, so a failing
            // click is shown to the customer here.
            try {
                homeButtonClick(i);
            } catch (const std::exception& e) {
                if (MainFrame())
                    MainFrame()->ShowEx(e, nullptr);
            }
        });
    }

    // The shop box may have made the base lay out before the tiles existed:
    // the next resize lists them.
    c.fButtonListMade = false;
    c.fszFrm = QSizeF();

    // Coming home drops the earlier choice: no workflow is active until a tile is clicked, and the
    // products of the current order are cleaned.
    main->setWorkflowType(TWorkflowNone);
    if (TPrintOrder* order = main->GetOrder())
        order->ProductsClean();
    mobileButtonsUpdate();
    main->setWorkflowStepMax(&WorkflowSteps::TCtrlTileChoiceHomeProducts);

    if (main->Zebdesign() == zebd_kiosk) {
        TPrintOrder* order = main->GetOrder();
        // The reminder appears only while no order is in use. The device hook is optional, and
        // without one nothing is asked.
        if (!(order && order->isUsed()) && DevicesDetected && DevicesDetected(main)) {
            auto* base = dynamic_cast<TMainFrameBase*>(main);
            if (TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopupMediaForgotten")) : nullptr)
                main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupMediaForgotten>(main, panel, nullptr));
        }
    }

    main->EventObserverRegister(observerRef(), moe_productVisibility);
    // Remembered so that OnClose unregisters only what was registered, and only once.
    fObserving = true;
}

THomeButton* TCtrlTileChoiceHomeProducts::homeButtonCreate(const QString& caption, const QString& resName)
{
    auto* b = new THomeButton(tilesContainer());
    b->setCaption(caption);
    // Before setResId, which needs the main window to load the picture.
    b->setMain(MainFrame());
    b->setResId(resName);
    return b;
}

// Rebuilds the list of tiles to lay out from the current family states. OnMainObservedEvent clears
// the list flag and runs the layout so that a changed state takes effect.
void TCtrlTileChoiceHomeProducts::createButtons()
{
    c.fButtonList.clear();
    int count = 0;
    const TFamily* table = families(count);
    for (int i = 0; i < count; ++i) {
        THomeButton* b = familyButton(i);
        if (!b)
            continue;
        const TProductVisibilityMode mode = MainFrame()->getProductVisibility(table[i].family);
        // Families that are loading or failed stay in the list and keep their place, with the
        // matching layer on top. Only hidden ones give up their place.
        if (mode != pvm_hidden)
            c.fButtonList.push_back(b);
        b->setVisibilityMode(mode);
    }
    c.fButtonWidthMax = kTileWidthMax;
    c.fButtonHeightMax = kTileHeightMax;
    // The design size comes from the prints tile; a tile without width
    // (never laid out) falls back on the pictures' size rather than giving
    // the layout a zero to divide by.
    const float w = ButtonHomePrints ? float(ButtonHomePrints->width()) : 0;
    c.fButtonWidth = w > 0 ? w : kTileWidthMax;
    // Keeps the ratio of the pictures: a width of 400 gives a height of 400 x 560 / 800 = 280.
    c.fButtonHeight = c.fButtonWidth * kTileHeightMax / kTileWidthMax;
}

void TCtrlTileChoiceHomeProducts::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype != moe_productVisibility || !MainFrame())
        return;
    mobileButtonsUpdate();
    if (MainFrame()->Zebdesign() == zebd_home && fShopInfo) {
        // isHidden tells whether the box itself was hidden. isVisible would also be false whenever
        // a parent is not shown, and the box would be filled again for nothing.
        const bool common = MainFrame()->getProductVisibility(pvt_common) == pvm_visible;
        if (!common && !fShopInfo->isHidden()) {
            fShopInfo->setVisible(false);
            fTextBox->setVisible(false);
        } else if (common && fShopInfo->isHidden()) {
            // The details are read again only when the box comes back; one already showing keeps
            // its texts.
            shopInfoFill();
            fShopInfo->setVisible(true);
            fTextBox->setVisible(true);
        }
    }
    // Every tile takes its family's state; the layout runs again at the
    // same size.
    c.fButtonListMade = false;
    layoutTiles();
}

void TCtrlTileChoiceHomeProducts::mobileButtonsUpdate()
{
    IMainFrame* main = MainFrame();
    // Both buttons belong to the mobile design alone. The shop button follows the common data,
    // while the cart waits for all families.
    const bool mobile = main->Zebdesign() == zebd_mobile;
    if (ButtonMobileShopInfo)
        ButtonMobileShopInfo->setVisible(mobile && main->getProductVisibility(pvt_common) == pvm_visible);
    if (ButtonMobileCart)
        ButtonMobileCart->setVisible(mobile && main->getProductVisibility(pvt_all) == pvm_visible);
}

// Returns true when the click may go on at once. On false a popup has been put up and given
// acceptProc to call later, so the caller must stop. Kiosks and other installations have separate
// conditions, and the kiosk branch returns on every path.
bool TCtrlTileChoiceHomeProducts::checkConditionsAccepted(TProc acceptProc)
{
    IMainFrame* main = MainFrame();
    TPrintOrder* order = main->GetOrder();
    auto* base = dynamic_cast<TMainFrameBase*>(main);
    if (main->IsKiosk()) {
        const ConditionsKioskUse2* cond = main->GetWebSvcCondKioskUse();
        if (!cond || !cond->ConditionsEnabled())
            return true;
        // Acceptance is recorded on the order. Without an order there is nothing to ask about, and
        // once accepted the popup is not shown again for it.
        if (!order || order->acceptedCgv())
            return true;
        TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopupCondKioskUse")) : nullptr;
        main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupCondKioskUse>(main, panel, acceptProc));
        return false;
    }
    if (main->GetWebSvcPhotographerCgv().isEmpty())
        return true;
    if (!order || order->acceptedCgv())
        return true;
    // Tested last: texts that exist but are not mandatory do not hold the customer up.
    if (!main->isCguMandatory())
        return true;
    TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopUpCgv")) : nullptr;
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupCgv>(main, panel, acceptProc));
    return false;
}

void TCtrlTileChoiceHomeProducts::homeButtonClick(int index)
{
    THomeButton* b = familyButton(index);
    // A family still loading or failed to load has nothing to start yet.
    if (!b || b->VisibilityMode() != pvm_visible) {
        LogDebug(QStringLiteral("TCtrlTileChoiceHomeProducts.homeButtonClick: family not ready"));
        return;
    }
    // The popup may outlive this screen, so the replay holds a weak reference and does nothing
    // once the controller is gone.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    TProc replay = [weak, index] {
        // Starts again from the top, so the family's state and the conditions are both checked
        // anew at that moment.
        if (auto self = std::dynamic_pointer_cast<TCtrlTileChoiceHomeProducts>(weak.lock()))
            self->homeButtonClick(index);
    };
    if (!checkConditionsAccepted(replay))
        return;
    int count = 0;
    const TFamily& f = families(count)[index];
    IMainFrame* main = MainFrame();
    // An optional hook that clears the family's data. It runs after the conditions are accepted,
    // so a click stopped by the popup loses nothing.
    if (FamilyDataReset)
        FamilyDataReset(main, f.family);
    main->setWorkflowType(f.workflow);
    // Takes no workflow argument, so the type has to be set on the line before.
    main->goWorkflowNext(true);
}

// Creates the widgets of the shop box without any shop data; shopInfoFill puts the texts in. The
// text column has a fixed width, and the pack and message column takes the rest.
void TCtrlTileChoiceHomeProducts::shopInfoBuild()
{
    QWidget* tab = StepTabItem();
    fShopInfo = new QWidget(tab);
    fShopInfo->setObjectName(QStringLiteral("LayoutHomeProductsShopInfo"));
    fShopInfo->setFixedHeight(kShopInfoHeight + 2 * kShopInfoMargin);
    fShopInfo->setContentsMargins(0, kShopInfoMargin, 0, kShopInfoMargin);
    // Not put into a layout of the box: shopInfoResize sets its geometry by hand, so that it can
    // be centred at a limited width.
    fInfosContent = new QWidget(fShopInfo);
    fInfosContent->setObjectName(QStringLiteral("LayoutHomeProductsInfosContent"));
    auto* contentLay = new QVBoxLayout(fInfosContent);
    contentLay->setContentsMargins(0, 0, 0, 0);
    contentLay->setSpacing(0);
    contentLay->addWidget(makeText(fInfosContent, "TextHomeProductsShopName"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    contentLay->addLayout(row, 1);

    auto* textBox = new QFrame(fInfosContent);
    textBox->setObjectName(QStringLiteral("RectangleHomeProductsTextBox"));
    textBox->setFixedWidth(kShopTextBoxWidth);
    auto* tl = new QVBoxLayout(textBox);
    tl->setSpacing(0);
    // The order of the names is the order on screen. A renamed label must also be renamed in
    // shopInfoFill, where an unknown name is silently skipped.
    for (const char* name : { "TextHomeProductsContact", "TextHomeProductsAddress", "TextHomeProductsZipCode",
                              "TextHomeProductsCity", "TextHomeProductsPhone", "TextHomeProductsEmail" })
        tl->addWidget(makeText(textBox, name));
    tl->addStretch(1);
    fTextBox = textBox;

    auto* pack = new QFrame(fInfosContent);
    pack->setObjectName(QStringLiteral("RectangleHomeProductsPack"));
    auto* pl = new QVBoxLayout(pack);
    fPackBalance = new QWidget(pack);
    fPackBalance->setObjectName(QStringLiteral("LayoutInfosPackBalance"));
    auto* bl = new QHBoxLayout(fPackBalance);
    bl->setContentsMargins(0, 0, 0, 0);
    auto* packLabel = makeText(fPackBalance, "LabelInfosPackBalance");
    packLabel->setText(txtHomePackBalance.Text());
    packLabel->setWordWrap(false);
    bl->addWidget(packLabel);
    bl->addWidget(makeText(fPackBalance, "TextHomeProductsPackBalance"), 1);
    fMessage = new QWidget(pack);
    fMessage->setObjectName(QStringLiteral("LayoutInfosMessage"));
    auto* ml = new QVBoxLayout(fMessage);
    ml->setContentsMargins(0, 0, 0, 0);
    auto* msgLabel = makeText(fMessage, "LabelInfosMessage");
    msgLabel->setText(txtPhotographerMessage.Text());
    ml->addWidget(msgLabel);
    ml->addWidget(makeText(fMessage, "TextHomeProductsMessage"), 1);
    pl->addWidget(fPackBalance);
    pl->addWidget(fMessage, 1);
    fPackBox = pack;

    row->addSpacing(kShopRectMargin);
    row->addWidget(textBox);
    row->addSpacing(kShopRectMargin * 2);
    row->addWidget(pack, 1);
    row->addSpacing(kShopRectMargin);

    // The box joins the page only when the tab uses a vertical layout; with another kind it stays
    // a free child of the tab.
    if (auto* lay = qobject_cast<QVBoxLayout*>(tab->layout()))
        lay->addWidget(fShopInfo);

    // shopInfoResize follows the size of the box.
    struct TWatcher : QObject {
        // A small QObject that passes the box's events on to the controller. It is a child of the
        // box, so it cannot outlive it.
        TCtrlTileChoiceHomeProducts* home;
        TWatcher(TCtrlTileChoiceHomeProducts* h, QObject* parent) : QObject(parent), home(h) { }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            return home->eventFilterShopInfo(watched, event);
        }
    };
    auto* watcher = new TWatcher(this, fShopInfo);
    fShopInfo->installEventFilter(watcher);
    fShopInfoWatcher = watcher;
}

bool TCtrlTileChoiceHomeProducts::eventFilterShopInfo(QObject* watched, QEvent* event)
{
    // Show is handled as well as Resize, so the content is placed when the box appears without a
    // change of size. Returning false lets the box process the event itself.
    if (watched == fShopInfo && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        shopInfoResize();
    return false;
}

QLabel* TCtrlTileChoiceHomeProducts::shopText(const char* name) const
{
    return fShopInfo ? fShopInfo->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

void TCtrlTileChoiceHomeProducts::shopInfoFill()
{
    if (!fShopInfo)
        return;
    IMainFrame* main = MainFrame();
    // Sets one label and hides it when its text is empty, so a missing phone number or street
    // leaves no blank line.
    auto set = [this](const char* name, const QString& text) {
        if (QLabel* l = shopText(name)) {
            l->setText(text);
            l->setVisible(!text.isEmpty());
        }
    };
    const TShopContact shop = TShopContact::Read(main);
    set("TextHomeProductsContact", shop.contact);
    set("TextHomeProductsAddress", shop.street);
    set("TextHomeProductsCity", shop.city);
    set("TextHomeProductsZipCode", shop.zipCode);
    set("TextHomeProductsPhone", shop.phone);
    set("TextHomeProductsEmail", shop.email);
    set("TextHomeProductsShopName", shop.shopName);
    // The right-hand column exists for the message and the pack balance; with neither it is hidden
    // and shopInfoResize narrows the content.
    fPackBox->setVisible(!shop.message.isEmpty() || shop.packsTariff);
    fMessage->setVisible(!shop.message.isEmpty());
    set("TextHomeProductsMessage", shop.message);
    fPackBalance->setVisible(shop.packsTariff);
    set("TextHomeProductsPackBalance", QString::number(shop.packBalance));
    // Needed here because showing or hiding the pack column does not resize the box, so the
    // watcher would not report it.
    shopInfoResize();
}

void TCtrlTileChoiceHomeProducts::shopInfoResize()
{
    if (!fShopInfo || !fInfosContent)
        return;
    // 420 + 2 x 10 = 440 for the text box alone, and 880 with the pack column. In an area 1280
    // wide, the content of 880 starts (1280 - 880) / 2 = 200 from the left. An area no wider than
    // needed is used whole.
    int needed = kShopTextBoxWidth + 2 * kShopRectMargin;
    // The pack area gets as much width as the text box.
    if (fPackBox && !fPackBox->isHidden())
        needed += kShopTextBoxWidth + 2 * kShopRectMargin;
    const QRect area = fShopInfo->contentsRect();
    if (area.width() > needed)
        fInfosContent->setGeometry(area.x() + (area.width() - needed) / 2, area.y(), needed, area.height());
    else
        fInfosContent->setGeometry(area);
}

// Takes the screen down roughly in reverse of OnOpen. Events are stopped first, so that none
// arrives while the tiles and the box are going away.
void TCtrlTileChoiceHomeProducts::OnClose()
{
    if (fObserving && MainFrame()) {
        MainFrame()->EventObserverUnregister(observerRef(), moe_productVisibility);
        fObserving = false;
    }
    // The 5 must match the number of rows in families(). The tiles are only let go here, not
    // deleted.
    for (int i = 0; i < 5; ++i) {
        if (THomeButton* b = familyButton(i))
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        familyButton(i) = nullptr;
    }
    TCtrlTileChoiceBase::OnClose();
    // These two buttons belong to the window and stay alive, so they are hidden rather than
    // deleted.
    if (ButtonMobileCart)
        ButtonMobileCart->setVisible(false);
    if (ButtonMobileShopInfo)
        ButtonMobileShopInfo->setVisible(false);
    // Goes before the box, so events sent while the box is destroyed no longer reach this
    // controller.
    delete fShopInfoWatcher.data();
    delete fShopInfo.data();
}
