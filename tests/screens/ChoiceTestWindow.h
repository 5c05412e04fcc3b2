/*
 * Answers what the choice screens ask of their main frame from members the test fills, and records
 * what they do in return. A test adds prints and groups, opens a step, then looks at the counters
 * and the questions asked. A question stays pending until Answer runs the chosen callback, so the
 * test decides when the user replies. The lists are handed out as pointers to members, so the
 * active step has to close before they go. StepRegistration replaces the controller factory of a
 * step for the length of a scope.
 */
#pragma once
// A window with the workflow of screens and a small print catalogue in
// memory, for the product-choice screens: its order, prices with readable
// texts, print formats, groups and surfaces, message boxes answered by the
// test, and the waiting indicator counted.
#include "OrderFakes.h"
#include "WorkflowTestSupport.h"

#include "UCatalogueLists.h"
#include "UPrintOrder.h"

#include <QApplication>

class ChoiceTestWindow : public TestWorkflowWindow {
public:
    explicit ChoiceTestWindow(TZebdesign design = zebd_kiosk)
        : TestWorkflowWindow(design)
    {
        // Created before workflowInit, so that a GetOrder call made during it does not return
        // null.
        fOrder = std::make_unique<TPrintOrder>(this);
        workflowInit();
    }
    ~ChoiceTestWindow() override
    {
        // The screen goes before the catalogue and the order it points into.
        activeStepClose();
        // The order was built with this window, so it is released while the other members still
        // exist.
        fOrder.reset();
    }

    TPrintOrder* GetOrder() override { return fOrder.get(); }
    void orderChanged() override { ++OrderChanges; }
    TConfigInfo* Config() override { return &fConfig; }
    QString priceToStr(Currency price, bool seeSymbol) override
    {
        // The value counts ten-thousandths: 12500 gives "1.25 EUR" with the symbol and "1.25"
        // without.
        return QString::number(double(price) / 10000.0, 'f', 2) + (seeSymbol ? QStringLiteral(" EUR") : QString());
    }
    QString pricePackToStr(int price, bool seeSymbol) override
    {
        return seeSymbol ? QStringLiteral("%1 packs").arg(price) : QString::number(price);
    }
    QString printFmtSizeLabel(Tirage2* pr, ZebtemplateVelmora2*, TProductLabelMode) override
    {
        return QStringLiteral("%1 x %2").arg(pr->Largeur()).arg(pr->Longueur());
    }
    // No customer account: prices are shown as the shop lists them.
    Consommateur2* GetWebSvcConsumerFull() override { return nullptr; }
    TTirageList* GetWebSvcPrintProducts() override { return &Prints; }
    TPrintTarifList* GetWebSvcPrintPrices() override { return &Prices; }
    TProductGroupList* GetWebSvcPrintGroups() override { return &Groups; }
    TProductGroupList* GetWebSvcPrintSurfaces() override { return &Surfaces; }
    bool GetWebSvcFrontPrintActivated() override { return FrontPrint; }
    quint8 QzConnectionMode() override { return 20; }
    void ConfirmYesNo(const QString& text, TProc yesProc, TProc noProc) override
    {
        // Nothing runs here. A second question before an answer replaces the pending callbacks,
        // while Questions keeps both texts.
        Questions << text;
        fYes = std::move(yesProc);
        fNo = std::move(noProc);
    }
    void Answer(bool yes)
    {
        // Both callbacks are cleared before the chosen one runs, so it may ask a new question
        // without losing it. With nothing pending, Answer does nothing.
        TProc p = yes ? std::move(fYes) : std::move(fNo);
        fYes = nullptr;
        fNo = nullptr;
        if (p)
            p();
    }
    IMainControllerRef ActiveStep() { return activeStepController(); }
    // A balance rather than a total: it is back at 0 once each lock has been released.
    void GuiWaitLock() override { ++WaitLocks; }
    void GuiWaitUnlock() override { --WaitLocks; }
    // No picture is provided here; windows that need real ones override these four methods.
    IOrderBitmapRef BitmapCache(TImageSource*, int, int, TOrderBitmapMode) override { return nullptr; }
    void BitmapCacheCtrlStartUse(QObject*) override { }
    void BitmapCacheCtrlEndUse(QObject*, bool) override { }
    void BitmapCacheCtrlDestroyed(QObject*) override { }

    Tirage2* AddPrint(qint32 id, qint32 w, qint32 l, qint32 group, qint32 paper, double price, bool border = false)
    {
        // The pointer leaves its unique_ptr to go into Prints, and is returned so that the test
        // can adjust the print further.
        auto* t = orderfakes::makeTirage(id, w, l).release();
        t->setNumeroGroupeFormat(group);
        t->setNumeroGroupePapier(paper);
        t->setAvecMarges(border);
        // Read before the Add below, so positions start at 1.
        t->setPositionAffichage(int(Prints.Count()) + 1);
        t->setTypeDeTarif(Tarif_TypeTarif::EurosMagasin);
        Prints.Add(t);
        // One price tier for the print, with 0 packs. The last argument differs from print to
        // print: 30 for id 3.
        Prices.AddRow(orderfakes::makeTier(id, 1, 9999, price, 0, Tarif_TypeTarif::EurosMagasin, id * 10).release(),
                      true);
        return t;
    }
    // Serves both Groups and Surfaces; positions count from 1 within the list given.
    void AddGroup(TProductGroupList& list, qint32 id)
    {
        auto* g = new GroupeProduitPhotographe2();
        g->setNumeroRessource(id);
        g->setPositionAffichage(list.Count() + 1);
        list.Add(g);
    }

    TTirageList Prints { true };
    TPrintTarifList Prices;
    TProductGroupList Groups { true };
    TProductGroupList Surfaces { true };
    bool FrontPrint = false;
    int OrderChanges = 0;
    int WaitLocks = 0;
    QStringList Questions;

private:
    orderfakes::TestConfig fConfig;
    std::unique_ptr<TPrintOrder> fOrder;
    TProc fYes;
    TProc fNo;
};

// Registers the controller class T for its step while it lives.
template <class T>
class StepRegistration {
public:
    // The old factory is copied in the initializer list, before the body registers T over it. The
    // step is held by reference and must outlive this object.
    explicit StepRegistration(TWorkflowStepClass& step)
        : fStep(step)
        , fSaved(step.Create)
    {
        WorkflowStepRegister<T>(step);
    }
    // Two registrations of the same step must end in reverse order, as nested scopes do, or the
    // wrong factory stays behind.
    ~StepRegistration() { fStep.Create = fSaved; }

private:
    TWorkflowStepClass& fStep;
    TStepControllerFactory fSaved;
};
