/*
 * Puts a test in the place of the main frame: the window owns an order and a small catalogue, and
 * the workflow screens run inside it. The screens ask their questions through the main frame
 * overrides, which answer from public fields that the test fills or changes. A test adds products
 * and price tiers, puts pictures in the order, calls Go to open a screen and lets the queue
 * settle, then looks at the active step. What the screens report comes back through the counters
 * and text lists, and a confirmation stays open until Answer runs one of its two procedures.
 */
#pragma once
// A window with the workflow of screens and a current order over a small
// catalogue, for the tests of the cart, order-information and recap
// screens: prices print as "1.50 €", message boxes and confirmations are
// recorded (a test answers the confirmation), the lab's store record and
// the configuration are the test's.
#include "OrderHooksKept.h"
#include "OrderFakes.h"
#include "MainFrameStub.h"
#include "UAppStyle.h"
#include "UMainFrameWorkflow.h"
#include "UMainObservers.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowSteps.h"

#include "ULabPartyContracts.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QStringList>
#include <map>
#include <gtest/gtest.h>

class OrderingWindow : public TMainFrameStub<TMainFrameWorkflow> {
    // Declared first: the order's hooks are put back after the rest went.
    orderfakes::OrderHooksKept fHooksKept;

public:
    explicit OrderingWindow(TZebdesign design = zebd_kiosk)
        : TMainFrameStub(nullptr)
    {
        fZebdesign = design;
        consumer.setTypeTarif(Tarif_TypeTarif::EurosMagasin);
        photographer.setResolutionDpi(300);
        // The lambda holds its own shared pointer to the workflows, so they outlive the window's
        // member for as long as the provider is installed. Provider and factories are in place
        // before the order is made, so nothing the order does can meet the previous ones.
        TPrintOrder::SetProductWorkflowsProvider([wf = workflows](IMainFrame*) { return wf; });
        TTemplateProduct::SetFactory([](TPrintOrder* o) { return std::make_unique<orderfakes::TestTemplateProduct>(o); });
        TAlbumProduct::SetFactory([](TPrintOrder* o) { return std::make_unique<orderfakes::TestAlbumProduct>(o); });
        order = std::make_unique<TPrintOrder>(this);
        resize(1280, 800);
        // Comes last, once the design, the tariff type, the hooks and the order that the screens
        // may ask for are set.
        workflowInit();
    }
    ~OrderingWindow() override
    {
        // The screen and the popups go while the order still exists, and the deferred deletions
        // are flushed here because no event loop may run again to do it.
        activeStepClose();
        popupCloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Members are destroyed in reverse order of declaration, and the order is declared before
        // the catalogue. Without this reset the products and prices would go first, leaving the
        // order to be destroyed after what it was built on.
        order.reset();
    }

    // Runs the GUI Queue until it has nothing left (bounded), then the
    // deferred deletions.
    void RunQueue()
    {
        // The bound of 50 rounds ends the loop even when a task keeps queuing another one.
        for (int i = 0; i < 50 && GuiTaskQueue()->hasTasks(); ++i)
            TimerQueueTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Go(TWorkflowStep step)
    {
        goWorkflowStep(step, false, true);
        RunQueue();
    }
    QString ActiveTabName() const { return TabControlMain()->currentWidget()->objectName(); }
    template <class T>
    T* Active() const
    {
        // Null when the active step is of another type, so a test checks it before use. The
        // pointer is borrowed from the step.
        return dynamic_cast<T*>(ActiveStep().get());
    }
    // Answers the pending confirmation.
    void Answer(bool yes)
    {
        // A failed assertion here leaves Answer, not the calling test.
        ASSERT_FALSE(confirmations.empty());
        auto [y, n] = pending;
        // Emptied before the procedure runs, so that a new confirmation asked from inside it is
        // kept for the next Answer.
        pending = {};
        if (yes && y)
            y();
        if (!yes && n)
            n();
    }

    // --- the catalogue
    Tirage2* addTirage(qint32 id, qint32 largeurCm, qint32 longueurCm)
    {
        Tirage2* t = orderfakes::makeTirage(id, largeurCm, longueurCm).release();
        prints.Add(t);
        return t;
    }
    void addTier(qint32 tirageId, qint32 min, qint32 max, double prix, qint32 packs = 0,
                 Tarif_TypeTarif type = Tarif_TypeTarif::EurosMagasin)
    {
        prices.AddRow(orderfakes::makeTier(tirageId, min, max, prix, packs, type).release(), true);
    }
    orderfakes::TestImage* addPrint(TTirageProduct* product, const QString& id)
    {
        auto* img = new orderfakes::TestImage(id);
        // The product may keep another object than the one offered. The new one is then deleted
        // and the kept one returned, which the cast below requires to be a TestImage too.
        TOrderImageBase* own = product->ImageUsedAdd(img);
        if (own != img)
            delete img;
        return static_cast<orderfakes::TestImage*>(own);
    }

    // --- IMainFrame
    TPrintOrder* GetOrder() override { return order.get(); }
    TConfigInfo* Config() override { return &config; }
    bool IsKiosk() override { return kiosk; }
    quint8 QzConnectionMode() override { return connectionMode; }
    bool IsCdBurningAvailable() override { return cdBurner; }
    QString KioskOfflinePath() override { return offlinePath; }
    QString GetWebSvcPhotographerCgu() override { return cgu; }
    void orderChanged() override
    {
        // Counted before the observers are told, so one that reads the counter sees this change
        // included.
        ++orderChangedCount;
        EventObservedRaise(moe_orderChanged, nullptr);
    }
    void orderCancel() override
    {
        ++orderCancelCount;
        goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceHomeProducts, false, false);
    }
    bool checkPhotographer() override { return true; }
    // Prices pass unrounded, so the amounts a test expects follow directly from its tiers.
    Currency priceRound(Currency price) override { return price; }
    void priceRound(TProductPrice&) override { }
    // Amounts are in ten-thousandths: 15000 is divided to 1.5 and printed as "1.50 €".
    QString priceToStr(Currency price, bool) override { return QString::number(price / 10000.0, 'f', 2) + QStringLiteral(" €"); }
    QString priceToStr(const TProductPrice& price, bool seeSymbol) override
    {
        // A price in packs uses the same scale, so 30000 prints as "3 packs", whereas
        // pricePackToStr takes the plain count 3.
        if (PriceTypeIsPacks(price.priceType))
            return QString::number(price.price / 10000) + QStringLiteral(" packs");
        return priceToStr(price.price, seeSymbol);
    }
    QString pricePackToStr(int price, bool) override { return QString::number(price) + QStringLiteral(" packs"); }
    Consommateur2* GetWebSvcConsumerFull() override { return &consumer; }
    Photographe2* GetWebSvcPhotographer() override { return &photographer; }
    TTirageList* GetWebSvcPrintProducts() override { return &prints; }
    TPrintTarifList* GetWebSvcPrintPrices() override { return &prices; }
    TChannelList* GetWebSvcChannels() override { return &channels; }
    TOrderImageBase* GetImgNotFound() override { return &notFound; }
    TOrderImageBase* GetImgTooBig() override { return &tooBig; }
    TOrderImageBase* GetResImg(const QString&, const QString&) override { return nullptr; }
    Adresse2* GetWebSvcAddressHome() override { return home.get(); }
    Adresse2* GetWebSvcAddressInvoice() override { return invoice.get(); }
    TAdresseList* GetWebSvcAddressesDelivery() override { return &delivery; }
    TProductVisibilityMode getProductVisibility(TProductVisibilityType prod) override
    {
        auto it = visibility.find(prod);
        // A product type without an entry is hidden; by default just the prints are visible.
        return it == visibility.end() ? pvm_hidden : it->second;
    }
    IOrderBitmapRef BitmapCache(TImageSource*, int, int, TOrderBitmapMode) override { return nullptr; }
    void BitmapCacheCtrlStartUse(QObject*) override { }
    void BitmapCacheCtrlEndUse(QObject*, bool) override { }
    void BitmapCacheCtrlDestroyed(QObject*) override { }
    QString AppMemoryUsageStr() override { return QString(); }
    void ShowEx(const std::exception& ex, TProc closeProc) override
    {
        // Exceptions, errors and warnings share one list, in the order they came. The closing
        // procedure runs at once, as if the customer had closed the box immediately.
        errors << QString::fromUtf8(ex.what());
        if (closeProc)
            closeProc();
    }
    void ShowError(const QString& text, TProc closeProc) override
    {
        errors << text;
        if (closeProc)
            closeProc();
    }
    void ShowWarning(const QString& text, TProc closeProc) override
    {
        errors << text;
        if (closeProc)
            closeProc();
    }
    void ConfirmYesNo(const QString& text, TProc yesProc, TProc noProc) override
    {
        confirmations << text;
        // One pair is held: a second confirmation before an answer replaces the procedures of the
        // first, though both texts stay recorded.
        pending = { std::move(yesProc), std::move(noProc) };
    }

    std::unique_ptr<TPrintOrder> order;
    std::shared_ptr<orderfakes::TestWorkflows> workflows = std::make_shared<orderfakes::TestWorkflows>();
    orderfakes::TestConfig config;
    bool kiosk = true;
    quint8 connectionMode = 21;
    bool cdBurner = false;
    QString offlinePath;
    QString cgu;
    Consommateur2 consumer;
    Photographe2 photographer;
    TTirageList prints { true };
    TPrintTarifList prices;
    TChannelList channels { true };
    orderfakes::TestImage notFound { QStringLiteral("res\\notfound.png") };
    orderfakes::TestImage tooBig { QStringLiteral("res\\toobig.png") };
    std::unique_ptr<Adresse2> home;
    std::unique_ptr<Adresse2> invoice;
    TAdresseList delivery { true };
    // Photo-book models of the order's books.
    std::vector<std::unique_ptr<AlbumPhotographe2>> albums;
    std::map<TProductVisibilityType, TProductVisibilityMode> visibility { { pvt_print, pvm_visible } };
    int orderChangedCount = 0;
    int orderCancelCount = 0;
    QStringList errors;
    QStringList confirmations;
    std::pair<TProc, TProc> pending;
};

// Saves a screenshot of a widget under /tmp/shots when KIOSK_SHOTS is set.
inline void shot(QWidget* w, const QString& name)
{
    // A variable set to an empty text counts as not set.
    if (qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
        return;
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    TAppStyle::Apply(*qApp);
    // A few rounds of events let the new style and layout take effect before the widget is
    // grabbed. The style is applied to the whole application and stays for later widgets.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    w->grab().save(QStringLiteral("/tmp/shots/") + name + QStringLiteral(".png"));
}
