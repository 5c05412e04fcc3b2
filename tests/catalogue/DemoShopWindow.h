#pragma once
// A window connected to the lab simulator's demonstration shop with its
// whole catalogue loaded: the connection step logs in by itself, the
// catalogue's parts load in the background, and the test then works with
// the real catalogue lists through the window's IMainFrame.
#include "ConnecWindow.h"

#include "UCtrlConnec.h"

#include <QHash>
#include <gtest/gtest.h>

// The connected window with a store of the customer's workflow data, as
// the kiosk's window keeps them.
class DemoShopWindow : public ConnecWindow {
public:
    using ConnecWindow::ConnecWindow;
    ~DemoShopWindow() override { fStore.clear(); }

    void setWorkflowData(TWorkflowDataType t, IWorkflowDataRef d) override
    {
        if (d)
            fStore[t] = d;
        else
            fStore.remove(t);
    }
    IWorkflowDataRef getWorkflowData(TWorkflowDataType t) override { return fStore.value(t); }

private:
    QHash<TWorkflowDataType, IWorkflowDataRef> fStore;
};

class DemoShopSuite : public CatalogueSimSuite {
protected:
    void SetUp() override
    {
        CatalogueSimSuite::SetUp();
        fWin = std::make_unique<DemoShopWindow>(fCfg.get());
        fWin->SetAutoLogin(nullptr, true);
        fWin->show();
        fConnec = TCtrlCommonBase::Create<TCtrlConnec>(fWin.get(), fWin->StepTab());
        fConnec->OnOpen(fWin.get());
        ASSERT_TRUE(testsupport::waitFor([&] { return fWin->connected.load() == 1; }));
        ASSERT_TRUE(testsupport::waitFor([&] { return fWin->getProductVisibility(pvt_all) == pvm_visible; }));
        ASSERT_NE(fWin->GetWebSvcPrintPrices(), nullptr);
        ASSERT_NE(fWin->GetWebSvcTemplatePrices(), nullptr);
    }
    void TearDown() override
    {
        if (fConnec)
            fConnec->OnClose();
        fConnec.reset();
        fWin.reset();
        CatalogueSimSuite::TearDown();
    }

    // The demonstration account's way of paying.
    void setTariffType(Tarif_TypeTarif t) { fWin->GetWebSvcConsumerFull()->setTypeTarif(t); }

    std::unique_ptr<DemoShopWindow> fWin;
    std::shared_ptr<TCtrlConnec> fConnec;
};
