/*
 * Runs the cart step: it turns the order into product lines, keeps the sub-total and the reachable
 * checkout steps in line with it, and holds back Next until the pictures are checked. OnOpen
 * builds the lines, connects the buttons and registers as observer; OnClose undoes this. Changes
 * go into the order first and are then announced, and the announcement comes back as an event that
 * runs totalRefresh. Next passes through OnStepLeaveNext, which throws ECancel to stay on the cart
 * while pictures are being read or a photo needs an answer. Questions are answered later, so their
 * callbacks first test that the controller still exists.
 */
#include "UCtrlShoppingCart.h"

#include "UAlbumProduct.h"
#include "UAppExceptions.h"
#include "UBrokenPhotosOut.h"
#include "UCataloguePrices.h"
#include "UConfig.h"
#include "UCtrlPopupMsgBox.h"
#include "UPopupPanel.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UImageTirageData.h"
#include "ULangTexts.h"
#include "UMediaEjected.h"
#include "UOrderingForms.h"
#include "UOrderSend.h"
#include "UOrderingTexts.h"
#include "UPhotosAway.h"
#include "UPictureCheck.h"
#include "UPrintOrder.h"
#include "UShoppingCartCrossSelling.h"
#include "UTemplateProduct.h"
#include "UTirageProduct.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowDataSourceQueues.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowSteps.h"

#include "ULabPartyContracts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Annual calendars are told by their first page's template, which only
// the full template product knows.
bool isCalendar(TTemplateProduct* p)
{
    // A product that is not the full implementation is judged by its type alone, so it counts as a
    // calendar only when it is a monthly one.
    if (auto* impl = dynamic_cast<TTemplateProductImpl*>(p))
        return impl->IsCalendar();
    return p->TplType() == TTemplateType::MonthCalendar;
}

} // namespace

// The object names are part of the contract: the constructor looks for the content widget by name
// to tell whether the form exists already. The position of the spacer above the order button
// matters too, because bottomApply finds it by index.
void TCtrlShoppingCart::BuildForm(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = named(new QLabel(OrderingText("Order Summary").Text(), tab), "LabelShoppingCartTitle");
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(50);
    outer->addWidget(title);
    auto* scroll = named(new QScrollArea(tab), "VertScrollBoxShoppingCartContent");
    // The content takes the width of the view, so no horizontal bar is needed, while its height
    // cannot go under the minimum that totalRefresh sets. That minimum is what makes the vertical
    // scrolling start.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = named(new QWidget(scroll), "LayoutShoppingCartContent");
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(10, 0, 10, 0);
    lines->setSpacing(10);
    lines->addStretch(1);
    // Qt wants the content to have its layout before it is handed over, and the scroll area owns
    // the content from here on.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* bottom = named(new QWidget(tab), "LayoutShoppingCartBottom");
    // A design height for the start: bottomApply replaces it as soon as the step opens, with 300
    // or 55 times the scale.
    bottom->setFixedHeight(300);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    auto* subTotal = named(new QWidget(bottom), "LayoutShoppingCartSubTotal");
    subTotal->setFixedHeight(40);
    auto* subRow = new QHBoxLayout(subTotal);
    subRow->setContentsMargins(0, 0, 195, 0);
    subRow->addStretch(1);
    auto* subText = named(new QLabel(subTotal), "TextShoppingCartSubTotal");
    subText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subText->setMinimumWidth(300);
    subRow->addWidget(subText);
    bottomLayout->addWidget(subTotal);
    auto* checkout = named(new QWidget(bottom), "LayoutShoppingCartCheckout");
    auto* checkoutRow = new QHBoxLayout(checkout);
    checkoutRow->setContentsMargins(10, 0, 10, 10);
    auto* home = named(new QPushButton(OrderingText("Continue Shopping").Text(), checkout), "ButtonShoppingCartHome");
    // Stays hidden until OnOpen knows the design; the mobile one shows it, the others show the
    // cross-selling tiles in that room instead.
    home->hide();
    checkoutRow->addWidget(home, 0, Qt::AlignTop);
    checkoutRow->addStretch(1);
    // The button stands lower than the tiles' top: a spacer above it that
    // the bar's scale sizes.
    auto* orderColumn = named(new QWidget(checkout), "LayoutShoppingCartOrder");
    auto* orderLayout = new QVBoxLayout(orderColumn);
    orderLayout->setContentsMargins(0, 0, 0, 0);
    // Must stay the first item of this column: bottomApply takes item 0 and resizes it if it is a
    // spacer. A widget put before it would leave the gap at 110 whatever the scale.
    orderLayout->addSpacing(110);
    auto* order = named(new QPushButton(OrderingText("Next").Text(), orderColumn), "ButtonShoppingCartOrder");
    order->setProperty("primary", true);
    orderLayout->addWidget(order);
    orderLayout->addStretch(1);
    checkoutRow->addWidget(orderColumn);
    bottomLayout->addWidget(checkout, 1);
    outer->addWidget(bottom);
}

TCtrlShoppingCart::TCtrlShoppingCart(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
    // A later controller on the same tab finds the content by its name and reuses the widgets.
    // Building again would put a second set into the tab.
    if (stepTabItem && !stepTabItem->findChild<QWidget*>(QStringLiteral("LayoutShoppingCartContent")))
        BuildForm(stepTabItem);
}

// The line widgets are children of the tab's content, which can outlive this controller, and they
// were given a pointer to it. They are therefore hidden and queued for deletion here, even when
// OnClose did not run.
TCtrlShoppingCart::~TCtrlShoppingCart()
{
    linesClear();
}

// Fills the cart from the order, then sets up the bottom bar for the design, and registers as
// observer last. The lines exist and have been counted before an event can ask for a refresh.
void TCtrlShoppingCart::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    if (main->getWorkflowType() != TWorkflowNone)
        main->deleteUserStepsList();
    TPrintOrder* order = main->GetOrder();
    // Has to run before the product lists are read, so that the lines stand for the order as it is
    // afterwards.
    order->ProductsClean();

    QWidget* content = layoutShoppingCartContent;
    // The lists are read one after the other, which fixes the order on screen: prints, then
    // albums, then template products in the order's own sequence.
    for (TTirageProduct* p : order->TirageProducts())
        fShoppingCartList.emplace_back(new TShoppingCartLinePrint(main, this, content, p));
    for (TAlbumProduct* p : order->AlbumsProducts())
        fShoppingCartList.emplace_back(new TShoppingCartLineAlbum(main, this, content, p));
    for (TTemplateProduct* p : order->TemplatesProducts()) {
        // Calendars and cards come from the same list, and the line class chosen here matters
        // later: askProductTransfert picks the workflow to reopen from the class of the line.
        if (isCalendar(p))
            fShoppingCartList.emplace_back(new TShoppingCartLineCalendar(main, this, content, p));
        else
            fShoppingCartList.emplace_back(new TShoppingCartLineCard(main, this, content, p));
    }
    totalRefresh();

    // The buttons belong to the tab and stay after this step closes, so the connections are
    // collected for OnClose to let go. One left behind would call into a closed controller, and a
    // second opening would make a click act twice.
    fHandlers << QObject::connect(ButtonShoppingCartOrder.get(), &QPushButton::clicked, [this] { fMain->ActionNextClick(); });
    fHandlers << QObject::connect(ButtonShoppingCartHome.get(), &QPushButton::clicked, [this] {
        fMain->goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceHomeProducts, true, true);
    });
    KioskSetStyleLookup(ButtonShoppingCartOrder, QStringLiteral("btnfloatingblack"));
    if (main->Zebdesign() == zebd_mobile) {
        LayoutShoppingCartSubTotal->hide();
        ButtonShoppingCartHome->show();
    } else {
        // The tiles are made anew at each opening outside the mobile design. A null pointer
        // elsewhere means that there are none, which optionRefresh and OnResize test before they
        // touch them.
        fShoppingCartCrossSelling = new TShoppingCartCrossSelling(LayoutShoppingCartCheckout);
        fShoppingCartCrossSelling->setMain(main);
        fShoppingCartCrossSelling->setOptionNotif(this);
        // The cast relies on BuildForm having given this widget a horizontal box layout.
        auto* row = static_cast<QBoxLayout*>(LayoutShoppingCartCheckout->layout());
        // The button sits inside its own column, so the column is what the row knows, and the
        // tiles go just before it. Their stretch of 100 against the row's single stretch of 1
        // gives them nearly all the spare width.
        row->insertWidget(row->indexOf(ButtonShoppingCartOrder->parentWidget()), fShoppingCartCrossSelling, 100);
        fShoppingCartCrossSelling->show();
        LayoutShoppingCartSubTotal->show();
        ButtonShoppingCartHome->hide();
        fShoppingCartCrossSelling->applyStyle();
    }
    bottomApply();

    // shared_from_this needs a controller already held by a shared pointer, which is why this
    // cannot be done in the constructor. OnClose has to unregister the same object for the same
    // two events.
    auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this());
    main->EventObserverRegister(self, moe_cartEmptiedOrReloaded);
    main->EventObserverRegister(self, moe_orderChanged);
    fObserving = true;
}

// Stops the events and the clicks first, so that neither can reach the step while its widgets go.
// The widgets are deleted through the event loop because the close may have been started from a
// handler of one of them.
void TCtrlShoppingCart::OnClose()
{
    // The flag keeps a close without a finished open, or a second close, from unregistering an
    // observer that is not registered.
    if (fObserving) {
        auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this());
        fMain->EventObserverUnregister(self, moe_cartEmptiedOrReloaded);
        fMain->EventObserverUnregister(self, moe_orderChanged);
        fObserving = false;
    }
    fHandlers.clear();
    linesClear();
    for (const QPointer<TShoppingCartOptionLine>& line : fShoppingCartOptionDictionary)
        if (line)
            line->deleteLater();
    fShoppingCartOptionDictionary.clear();
    // deleteLater leaves the object alive until the event loop runs, so the pointer would still
    // look valid. It is set to null by hand to make the other methods treat the tiles as gone at
    // once.
    if (fShoppingCartCrossSelling) {
        fShoppingCartCrossSelling->hide();
        fShoppingCartCrossSelling->bitmapCacheRelease();
        fShoppingCartCrossSelling->deleteLater();
        fShoppingCartCrossSelling = nullptr;
    }
    TCtrlStepBase::OnClose();
}

QString TCtrlShoppingCart::topBarTitle()
{
    return OrderingText("Basket").Text();
}

// Gives the one text that both the label above the buttons and the top bar show, so the two cannot
// differ. Without an order the price part is left empty.
QString TCtrlShoppingCart::subTotalText()
{
    TPrintOrder* order = fMain->GetOrder();
    return OrderingText("Subtotal: %s").Text({ order ? fMain->priceToStr(order->totalPrice(), true) : QString() });
}

QString TCtrlShoppingCart::topBarSubTitle()
{
    return subTotalText();
}

// Brings everything that depends on the order's content up to date: both totals, the height of the
// scrolled content and the checkout steps. It changes nothing in the order, so it can run in
// answer to orderChanged without announcing another change.
void TCtrlShoppingCart::totalRefresh()
{
    TextShoppingCartSubTotal->setText(subTotalText());
    fMain->updateTopBarInfo();
    // Guarded pointers turn null when Qt destroys a widget, and such entries are not counted.
    // Lines being removed have already left the list or the map, so they take no height either.
    int lines = 0;
    for (const auto& l : fShoppingCartList)
        lines += l ? 1 : 0;
    int options = 0;
    for (const auto& o : fShoppingCartOptionDictionary)
        options += o ? 1 : 0;
    layoutShoppingCartContent->setMinimumHeight(
        TShoppingCartRules::contentHeight(lines, options, fMain->Zebdesign() == zebd_mobile));
    workflowStepsRefresh();
}

// Gathers what the order, the kiosk and the settings say into plain facts, lets TShoppingCartRules
// decide, and applies the decision to the main window. A new condition for a checkout step belongs
// in the facts and the rules, not here.
void TCtrlShoppingCart::workflowStepsRefresh()
{
    TPrintOrder* order = fMain->GetOrder();
    TShoppingCartRules::TCheckoutFacts facts;
    facts.readyToPrint = order->IsReadyToPrint();
    facts.kiosk = fMain->IsKiosk();
    facts.onlyDirectPrint = order->HasOnlyDirectPrint();
    // Without a photographer, as without a configuration below, the facts keep their default
    // values and the rules still get a full set.
    if (Photographe2* p = fMain->GetWebSvcPhotographer())
        facts.prixExpress = p->PrixExpress();
    facts.connectionMode = fMain->QzConnectionMode();
    if (TConfigInfo* cfg = fMain->Config()) {
        facts.showNameRef = cfg->GetShowScreenNameRef();
        facts.showTel = cfg->GetShowScreenTel();
    }
    // When Next may be used, the furthest step allowed is the one after the cart; otherwise it is
    // the cart itself. It is set again at each refresh, so an order that stops being ready closes
    // the way again.
    const TShoppingCartRules::TCheckoutSteps steps = TShoppingCartRules::checkoutSteps(facts);
    if (steps.nextReachable)
        fMain->setWorkflowStepNextMax(&WorkflowSteps::TCtrlShoppingCart);
    else
        fMain->setWorkflowStepMax(&WorkflowSteps::TCtrlShoppingCart);
    fMain->setWorkflowStepVisible(&WorkflowSteps::TCtrlOrderInfosAskExpress, steps.expressVisible);
    fMain->setWorkflowStepVisible(&WorkflowSteps::TCtrlCustomerDetails, steps.customerDetailsVisible);
}

// Settles one option into one of three states: not available (no tile, no line, and the wish taken
// out of the order), wanted (a line, no tile), or on offer (a tile, no line). The order holds the
// wish, and the widgets are made to follow it. Calling it again without a change keeps the
// existing line.
void TCtrlShoppingCart::optionRefresh(TShoppingCartOptions option)
{
    // Other options are refused before anything is read or changed.
    if (option != sco_cd && option != sco_index)
        throw EToDo(QStringLiteral("TCtrlShoppingCart.optionRefresh: option not supported"));
    TPrintOrder* order = fMain->GetOrder();
    Photographe2* p = fMain->GetWebSvcPhotographer();
    const double prixCd = p ? p->PrixCd() : 0;
    const double prixIndex = p ? p->PrixIndex() : 0;
    const Currency price = TShoppingCartRules::optionPrice(option, prixCd, prixIndex);
    TShoppingCartRules::TOptionFacts facts;
    facts.hasLabPrint = order->HasLabPrint();
    facts.design = fMain->Zebdesign();
    facts.prixCd = prixCd;
    facts.prixIndex = prixIndex;
    facts.cdBurnOnKiosk = p && p->CDburnOnKiosk();
    facts.operatorCodeSet = TCataloguePrices::OperatorCodeSet(p);
    // The test stops at the first no: the burner is asked about only when the photographer burns
    // on the kiosk and the operator code is set.
    facts.cdBurningAvailable = facts.cdBurnOnKiosk && facts.operatorCodeSet && fMain->IsCdBurningAvailable();
    const bool available = TShoppingCartRules::optionAvailable(option, facts);
    const bool wanted = option == sco_cd ? order->CdWanted() : order->IndexWanted();

    QWidget* tile = nullptr;
    QLabel* tilePrice = nullptr;
    if (fShoppingCartCrossSelling) {
        tile = option == sco_cd ? fShoppingCartCrossSelling->layoutCd() : fShoppingCartCrossSelling->layoutIndex();
        tilePrice = option == sco_cd ? fShoppingCartCrossSelling->textCd() : fShoppingCartCrossSelling->textIndex();
    }
    // take removes the entry from the map at once, so OptionLine answers null and the height no
    // longer counts the line, although the widget itself lives until the event loop deletes it.
    // Without an entry nothing happens.
    auto lineDrop = [this, option] {
        if (QPointer<TShoppingCartOptionLine> line = fShoppingCartOptionDictionary.take(option)) {
            line->hide();
            line->deleteLater();
        }
    };
    if (!available) {
        // An option chosen earlier can stop being available, for example once the lab prints are
        // gone. The wish has to leave the order as well, and the change is announced only if there
        // was one.
        if (wanted) {
            if (option == sco_cd)
                order->SetCdWanted(false);
            else
                order->SetIndexWanted(false);
            fMain->orderChanged();
        }
        if (tile)
            tile->hide();
        lineDrop();
        return;
    }
    if (wanted) {
        if (tile)
            tile->hide();
        // value gives a null pointer both when the option has no entry and when its widget was
        // destroyed, so a new line is made in either case and never a second one beside a living
        // one.
        if (!fShoppingCartOptionDictionary.value(option))
            fShoppingCartOptionDictionary.insert(
                option, new TShoppingCartOptionLine(fMain, this, layoutShoppingCartContent, option));
        fShoppingCartOptionDictionary.value(option)->setTotalPrice(price);
    } else {
        if (tile)
            tile->show();
        lineDrop();
    }
    // The price is written even while the tile is hidden, so it is right when the customer drops
    // the option and the tile comes back.
    if (tilePrice)
        tilePrice->setText(fMain->priceToStr(price, true));
    totalRefresh();
    if (fShoppingCartCrossSelling)
        fShoppingCartCrossSelling->recalcSize();
}

// Asks before the product goes. Yes removes it from the order, then its line, then announces the
// change; No puts a quantity of zero back to one.
void TCtrlShoppingCart::askProductDel(TShoppingCartLineBase* line)
{
    // The answer comes after this method has returned, and by then the line or the whole step may
    // be gone. Both are watched without being kept alive, and the plain product pointer is used
    // only once both tests have passed.
    QPointer<TShoppingCartLineBase> guard = line;
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    TProduct* product = line->product();
    fMain->ConfirmYesNo(
        OrderingText("Are you sure you want to delete product '%0:s' ?").Text({ product->ProductLabel() }),
        [this, weak, guard, product] {
            if (!weak.lock() || !guard)
                return;
            TPrintOrder* order = fMain->GetOrder();
            if (auto* album = dynamic_cast<TAlbumProduct*>(product))
                order->AlbumProductDel(album, true);
            else if (auto* tpl = dynamic_cast<TTemplateProduct*>(product))
                order->TemplateProductDel(tpl, true);
            else if (auto* print = dynamic_cast<TTirageProduct*>(product)) {
                // The availability of the options depends on whether the order has lab prints, so
                // both are judged again after the prints have left.
                order->TirageProductDel(print, true);
                optionRefresh(sco_cd);
                optionRefresh(sco_index);
            } else
                throw Exception(QStringLiteral("TCtrlShoppingCart.askProductDel/Yes: product not supported"));
            // The line goes before the announcement, so that the refresh it sets off counts and
            // sizes the cart without it.
            lineRemove(guard);
            fMain->orderChanged();
            if (order->ProductUsedCount() == 0)
                fMain->orderCancel();
        },
        [this, weak, guard, product] {
            if (!weak.lock() || !guard)
                return;
            // A count lowered to zero is a way to ask for deletion. Answering No then brings 0
            // back to 1, while a product with 3 copies keeps its 3 and nothing is announced.
            if (product->Quantity() <= 0) {
                product->SetQuantity(1);
                guard->productRefresh();
                fMain->orderChanged();
            }
        });
}

void TCtrlShoppingCart::askBrokenPhotosOut(const std::vector<TOrderImageBase*>& photos)
{
    // Ids are handed over instead of pointers, because a photo object may have left the order by
    // the time the customer answers.
    TPhotosAway::AskOut(fMain, idsOf(photos));
}

void TCtrlShoppingCart::askMediumBack(const std::vector<TOrderImageBase*>& photos)
{
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    TPhotosAway::Ask(fMain, idsOf(photos), [this, weak] {
        // Besides the controller being gone, a check already under way also ends it here: a second
        // one would wait beside the first and press Next twice.
        if (!weak.lock() || fPicturesCheckWaiting)
            return;
        picturesCheckThenNext();
    });
}

// Keeps the order of first appearance and skips null entries: photos with the ids A, B, A give A,
// B.
QStringList TCtrlShoppingCart::idsOf(const std::vector<TOrderImageBase*>& photos)
{
    QStringList ids;
    for (TOrderImageBase* photo : photos)
        if (photo && !ids.contains(photo->ImageID()))
            ids << photo->ImageID();
    return ids;
}

// Starts the reads and returns at once. The rest happens in callbacks: a timer that opens the
// waiting box, the box's Cancel, and the end of the check, which presses Next again.
// fPicturesCheckWaiting is true from here until Cancel or the end, and OnStepLeaveNext refuses to
// leave meanwhile.
void TCtrlShoppingCart::picturesCheckThenNext()
{
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fMain)->pictureCheck();
    fPicturesCheckWaiting = true;
    // The photos the order came back without are looked for first: those
    // found are read with the others.
    TPhotosAway::FindAgain(fMain);
    check->Start(true);
    check->SetUrgent(true);
    // Once the reads take longer than a moment, a box tells how many photos
    // are left to read, and lets the customer go back to the cart (the
    // reads go on beside him; his next Next waits for what is left).
    struct TWait {
        bool ended = false;
        int total = 0;
        std::shared_ptr<TCtrlPopupMsgBox> box;
        QPointer<QTimer> ticker;
    };
    // Shared by the timer, the box and the end of the check, which outlive this call. Whichever of
    // Cancel and the end comes first sets ended, and the other then does nothing.
    auto wait = std::make_shared<TWait>();
    IMainFrame* main = fMain;
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    const auto waitEnd = [wait] {
        wait->ended = true;
        if (wait->ticker)
            wait->ticker->deleteLater();
        wait->ticker = nullptr;
    };
    // The photos left to read: those of the order not known yet. The
    // check also counts its look at each file already read (to find one
    // changed since), which reads no photo: a customer who comes back after
    // most reads ended is told what is really left, not the whole order
    // again.
    const auto photosLeft = [main, check] {
        int unknown = 0;
        if (TPrintOrder* order = main->GetOrder())
            for (TOrderImageBase* img : order->usedImagesList()) {
                const TPictureState state = TPictureCheck::StateOf(img, false);
                unknown += state != TPictureState::Sound && state != TPictureState::Broken;
            }
        // The smaller count is the honest one: with 40 files still to look at but 3 photos unknown
        // it says 3, and with 2 reads left and 5 unknown it says 2.
        return std::min(check->Left(), unknown);
    };
    // Reads that end within 300 ms set ended first, so no box flashes up. The button is the
    // context object: if it is destroyed, the timer's call is dropped.
    QTimer::singleShot(300, ButtonShoppingCartOrder.get(), [this, weak, wait, main, check, waitEnd, photosLeft] {
        if (wait->ended || !weak.lock())
            return;
        // The count when the box opens becomes the total, at least 1 so that it never reads zero.
        // If more photos turn up later, the total shown rises with them: 10 at the start and 12
        // left gives 12 / 12.
        wait->total = std::max(1, photosLeft());
        const auto leftText = [wait, photosLeft] {
            const int left = photosLeft();
            return QStringLiteral("%1 / %2").arg(left).arg(std::max(wait->total, left));
        };
        IMainPopupControllerRef box = main->MessageDlgCusto(
            QStringLiteral("msgbox_info"), TLangText::Named(QStringLiteral("Loading images, please wait...")).Text(),
            leftText(), TLangText::Named(QStringLiteral("Cancel")).Text(),
            [this, weak, check, waitEnd] {
                // Back to the cart: the reads go on at their usual pace.
                waitEnd();
                check->SetUrgent(false);
                if (!weak.lock())
                    return;
                fPicturesCheckWaiting = false;
            },
            QString(), nullptr, false, nullptr);
        // The result is null if the popup is of another class; the box then stays up without a
        // counter, as each use below tests for it.
        wait->box = std::dynamic_pointer_cast<TCtrlPopupMsgBox>(box);
        // A wait, not a message: its button is the way back to the cart.
        if (wait->box && wait->box->Button1())
            wait->box->Button1()->setObjectName(QStringLiteral("ButtonPicturesWaitBack"));
        // The timer belongs to the button and is deleted by waitEnd. The shared state holds it by
        // a guarded pointer, so its destruction by either side is noticed.
        auto* ticker = new QTimer(ButtonShoppingCartOrder.get());
        wait->ticker = ticker;
        QObject::connect(ticker, &QTimer::timeout, ticker, [wait, leftText] {
            if (wait->box && !wait->ended)
                wait->box->SetMessage(leftText());
        });
        ticker->start(250);
    });
    check->WhenDone([this, weak, wait, main, check, waitEnd] {
        if (wait->ended)
            return; // the customer went back to the cart meanwhile
        waitEnd();
        check->SetUrgent(false);
        if (wait->box) {
            // (closed already when another popup took the stack down)
            try {
                main->popupClose(wait->box);
            } catch (const std::exception& e) {
                LogDebug(QStringLiteral("TCtrlShoppingCart.picturesCheckThenNext"), e);
            }
            wait->box.reset();
        }
        if (!weak.lock())
            return;
        fPicturesCheckWaiting = false;
        // Photos the reads found broken leave the order now, and the
        // customer reads which ones: he stays on the cart with the new
        // price, and his next Next goes on.
        try {
            TBrokenPhotosOut::Of(main)->Flush(true);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlShoppingCart.picturesCheckThenNext"), e);
        }
        // The customer went on with something else meanwhile: he taps Next
        // again.
        if (main->popupShownGet(0))
            return;
        // Lets the coming OnStepLeaveNext skip its look at the files. Without it, a file that
        // changes again could start a new check each time and keep the customer on the cart.
        fPicturesChecked = true;
        main->ActionNextClick();
    });
}

void TCtrlShoppingCart::photoTakenOut(const TPhotoTakenOut& out)
{
    // Lines gives a copy of the list, so lineRemove can erase from the real one during the loop.
    for (TShoppingCartLineBase* line : Lines()) {
        const TProduct* product = line->product();
        // The product of a removed line is compared by address and not read, because it has left
        // the order. Removed is tested first, so a product in both lists loses its line instead of
        // being refreshed.
        if (std::find(out.removed.begin(), out.removed.end(), product) != out.removed.end())
            lineRemove(line);
        else if (std::find(out.changed.begin(), out.changed.end(), product) != out.changed.end())
            line->productRefresh();
    }
    optionRefresh(sco_cd);
    optionRefresh(sco_index);
}

void TCtrlShoppingCart::productChanged(TShoppingCartLineBase*)
{
    fMain->orderChanged();
}

void TCtrlShoppingCart::askProductTransfert(TShoppingCartLineBase* line)
{
    // The product's workflow data is made anew around this very product:
    // the screens of its workflow edit the data's current product, which
    // is otherwise the last one made of that family (or none after a
    // reloaded order).
    TWorkflowType type;
    TWorkflowStep step;
    // Each branch does the same three things: make fresh workflow data, put the line's product
    // into it, and choose the workflow and the screen to enter. Another line class needs a branch
    // of its own, else it ends in the exception.
    if (auto* print = dynamic_cast<TShoppingCartLinePrint*>(line)) {
        WorkflowDataReset<TWorkflowDataProductPrint>();
        WorkflowData<TWorkflowDataProductPrint>()->setCurrentPrintProduct(
            dynamic_cast<TTirageProduct*>(print->product()));
        type = TWorkflowPrint;
        step = &WorkflowSteps::TCtrlPrintCropCheck;
    } else if (auto* cal = dynamic_cast<TShoppingCartLineCalendar*>(line)) {
        const bool monthly = cal->calendarProduct()->TplType() == TTemplateType::MonthCalendar;
        WorkflowDataReset<TWorkflowDataProductCalendar>();
        auto data = WorkflowData<TWorkflowDataProductCalendar>();
        data->setCurrentCalendarProduct(cal->calendarProduct());
        // The type must agree with the workflow and step chosen next: a monthly calendar opens on
        // its overview, an annual one goes straight to its design screen.
        data->setCalType(monthly ? ct_month : ct_year);
        type = monthly ? TWorkflowCalendarMonthly : TWorkflowCalendarAnnual;
        step = monthly ? &WorkflowSteps::TCtrlOverviewCalendar : &WorkflowSteps::TCtrlDesignCalendar;
    } else if (auto* album = dynamic_cast<TShoppingCartLineAlbum*>(line)) {
        WorkflowDataReset<TWorkflowDataProductAlbum>();
        WorkflowData<TWorkflowDataProductAlbum>()->setCurrentAlbumProduct(album->albumProduct());
        type = TWorkflowAlbum;
        IArcList<TCustomizedPageBase*> pages = album->albumProduct()->GetPagesList();
        // An album that has pages opens on their overview; one without pages, or without a list,
        // starts at the choice of a theme.
        step = pages && pages->GetCount() > 0 ? &WorkflowSteps::TCtrlOverviewAlbum : &WorkflowSteps::TCtrlAlbumTheme;
    } else if (auto* card = dynamic_cast<TShoppingCartLineCard*>(line)) {
        const TTemplateType mode = card->cardProduct()->TplType();
        WorkflowDataReset<TWorkflowDataProductCard>();
        auto data = WorkflowData<TWorkflowDataProductCard>();
        data->setMode(mode);
        data->setCurrentCardProduct(card->cardProduct());
        type = mode == TTemplateType::DesignerPrint ? TWorkflowDesignerPrint : TWorkflowCard;
        step = &WorkflowSteps::TCtrlDesignCard;
    } else
        throw Exception(QStringLiteral("TCtrlShoppingCart.askProductTransfert: product not supported"));
    // The data and the workflow type are in place before the move, because the screen it opens
    // works on them.
    fMain->setWorkflowType(type);
    fMain->goWorkflowStep(step, true, true);
}

void TCtrlShoppingCart::OnResize(QWidget* parent)
{
    if (!parent)
        return;
    const float scale = TShoppingCartRules::bottomScale(float(parent->width()), float(parent->height()),
                                                        fMain->Zebdesign() == zebd_mobile,
                                                        fShoppingCartCrossSelling != nullptr);
    // Window resizes come in quick succession, so the bar is laid out again only when the scale
    // really differs.
    if (scale != fBottomScale) {
        fBottomScale = scale;
        bottomApply();
    }
    // Runs even when the scale is unchanged, since the room for the tiles can still be different.
    if (fShoppingCartCrossSelling)
        fShoppingCartCrossSelling->recalcSize();
}

void TCtrlShoppingCart::bottomApply()
{
    // The bar's design sizes times its scale: the whole bar shrinks with a
    // small window instead of cutting off its button.
    const bool mobile = fMain->Zebdesign() == zebd_mobile;
    const float s = fBottomScale;
    LayoutShoppingCartBottom->setFixedHeight(int((mobile ? 55 : 300) * s));
    const float buttonScale = mobile ? 1.0f : 1.5f;
    // The results are cut to whole pixels. Outside mobile, a scale of 1 gives a bar of 300 and a
    // button of 225 by 67; a scale of 0.5 gives 150 and 112 by 33. Mobile at 1 gives 55 and 150 by
    // 45.
    ButtonShoppingCartOrder->setFixedSize(int(150 * buttonScale * s), int(45 * buttonScale * s));
    if (QLayoutItem* spacer = ButtonShoppingCartOrder->parentWidget()->layout()->itemAt(0); spacer && spacer->spacerItem()) {
        spacer->spacerItem()->changeSize(0, int((mobile ? 10 : 110) * s), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // changeSize alone does not make Qt lay the column out again; the layout has to be told
        // that its cached sizes are stale.
        ButtonShoppingCartOrder->parentWidget()->layout()->invalidate();
    }
}

// Passes a series of gates, and each one that fails throws ECancel, which keeps the customer on
// the cart. Only an order that gets through them all is checked and left for the next step.
void TCtrlShoppingCart::OnStepLeaveNext()
{
    TPrintOrder* order = fMain->GetOrder();
    // Every picture of the order is read before the recap prices it: those
    // the check beside the customer has not reached yet, and those whose
    // file changed since they were read. Next goes on at once when a look
    // at each file finds them all known, else once they are read.
    if (fPicturesCheckWaiting)
        throw ECancel();
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fMain)->pictureCheck();
    if (!fPicturesChecked && !check->AllKnown(true)) {
        picturesCheckThenNext();
        throw ECancel();
    }
    // The pass serves a single attempt. It is taken back even if a photo stops this one below, so
    // the next Next looks at the files again.
    fPicturesChecked = false;
    // A photo found broken since it was chosen (it shows the placeholder)
    // cannot be printed: it leaves the order (its prints go, its frames in
    // designed products are emptied) and the customer is told which ones,
    // all at once; he stays on the cart with the new price. A photo whose
    // file cannot be read now is not broken: its medium is asked for first.
    // A photo that no read could judge cannot be read: the customer is
    // asked whether it goes, never is it taken as sound.
    std::vector<TOrderImageBase*> broken;
    std::vector<TOrderImageBase*> unknown;
    std::vector<TOrderImageBase*> away;
    // Sorts a photo into one of three lists, and a sound one into none. A photo used in several
    // products is listed once, so the customer is not told of it twice.
    const auto photoAdd = [order, &broken, &unknown, &away](TOrderImageBase* photo) {
        if (!photo)
            return;
        const TPictureState state = TPictureCheck::StateInOrder(*order, photo);
        std::vector<TOrderImageBase*>* to = state == TPictureState::Away ? &away
            : state == TPictureState::Broken                          ? &broken
            : state == TPictureState::Unknown                         ? &unknown
                                                                      : nullptr;
        if (to && std::find(to->begin(), to->end(), photo) == to->end())
            to->push_back(photo);
    };
    for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage())
        photoAdd(group->Image());
    // Prints were covered by the loop above, so only the sub-orders of templates and albums are
    // searched here for the photos in their frames.
    for (const TSubOrder& sub : TOrderSend::SubOrders(*order))
        if (sub.kind == TSubOrderKind::sokTemplate || sub.kind == TSubOrderKind::sokAlbum)
            for (TOrderImageBase* photo : TOrderSend::Photos(*order, sub))
                photoAdd(photo);
    // One matter is raised per attempt, in the order away, broken, unknown. With one photo away
    // and two broken, the customer is first asked for the medium, and the broken ones come up at a
    // later Next.
    if (!away.empty()) {
        askMediumBack(away);
        throw ECancel();
    }
    if (!broken.empty()) {
        TBrokenPhotosOut::Of(fMain)->Found(broken);
        throw ECancel();
    }
    if (!unknown.empty()) {
        askBrokenPhotosOut(unknown);
        throw ECancel();
    }
    order->Check();
    // OnOpen tests for this same value: if it is still set when the cart opens again, the list of
    // user steps is left as it is.
    fMain->setWorkflowType(TWorkflowNone);
    TCtrlStepBase::OnStepLeaveNext();
}

void TCtrlShoppingCart::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype == moe_cartEmptiedOrReloaded) {
        // The lines hold products of the order as it was, so they go before the totals are worked
        // out. New lines are built by OnOpen, not here.
        linesClear();
        totalRefresh();
    } else if (evtype == moe_orderChanged)
        totalRefresh();
}

std::vector<TShoppingCartLineBase*> TCtrlShoppingCart::Lines() const
{
    std::vector<TShoppingCartLineBase*> out;
    for (const auto& l : fShoppingCartList)
        if (l)
            out.push_back(l);
    return out;
}

// Null when the option has no line, either because it is not wanted or because the widget is gone.
TShoppingCartOptionLine* TCtrlShoppingCart::OptionLine(TShoppingCartOptions option) const
{
    return fShoppingCartOptionDictionary.value(option);
}

// The line must not be null. Its entry is erased first, along with entries whose widget is already
// destroyed, so that a refresh before the real deletion does not count it.
void TCtrlShoppingCart::lineRemove(TShoppingCartLineBase* line)
{
    std::erase_if(fShoppingCartList, [line](const QPointer<TShoppingCartLineBase>& l) { return !l || l == line; });
    line->hide();
    line->deleteLater();
}

void TCtrlShoppingCart::linesClear()
{
    for (const QPointer<TShoppingCartLineBase>& l : fShoppingCartList) {
        if (l) {
            l->hide();
            // The images are let go now, because the widget itself stays in memory until the event
            // loop gets to delete it.
            l->bitmapCacheRelease();
            l->deleteLater();
        }
    }
    fShoppingCartList.clear();
}
