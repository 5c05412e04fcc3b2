#include "UOrderFileLoad.h"

#include "IMainFrame.h"
#include "UConfig.h"
#include "UAppExceptions.h"
#include "UDebug.h"
#include "UOrderSend.h"
#include "UOrderingTexts.h"
#include "UPrintOrder.h"
#include "UTools.h"
#include "UWorkflowSteps.h"

#include <QFileInfo>

void TOrderFileLoad::Check(IMainFrame* main, const QString& orderFile)
{
    try {
        if (!QFileInfo(orderFile).isFile())
            throw Exception(QStringLiteral("TOrderFileLoad: order file not found: ") + orderFile);
        // Read whole, as the reload will read it; the order made here only
        // tells whether it can be.
        if (!TPrintOrder::TryLoadCreate(main, orderFile))
            throw Exception(QStringLiteral("TOrderFileLoad: order file not found: ") + orderFile);
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TOrderFileLoad.Check: cannot load ") + orderFile, e);
        throw EUser(OrderingText("The saved order \"%s\" cannot be read. It was not loaded, and your current order is kept.")
                        .Text({ QFileInfo(orderFile).completeBaseName() }));
    }
}

void TOrderFileLoad::ReplaceBackup(const QString& orderFile, const QString& backupPath)
{
    if (!QFileInfo(orderFile).isFile())
        throw Exception(QStringLiteral("TOrderFileLoad: order file not found: ") + orderFile);
    const QByteArray bytes = TAppTools::LoadByteArrayFromFile(orderFile);
    TAppTools::WriteByteArrayToFile(bytes, backupPath);
    // The uploads' journal of the order the backup held is not this one's.
    TOrderSendJournal::Remove(backupPath);
}

bool TOrderFileLoad::HeldKept(TPrintOrder* order)
{
    return order && order->SendProgress().AnyHeld();
}

bool TOrderFileLoad::CartOpens(const TPrintOrder* order)
{
    return order && !order->IsEmpty() && order->ImageUsedInvalidCount() <= 0 && order->ProductReloadMessage().isEmpty();
}

bool TOrderFileLoad::Load(IMainFrame* main, const QString& orderFile)
{
    auto* cfg = dynamic_cast<TConfig*>(main->Config());
    if (!cfg)
        throw Exception(QStringLiteral("TOrderFileLoad.Load: no configuration"));
    Check(main, orderFile);
    // An order a send held a part of is kept among the saved orders when the
    // window lets it go: it goes as when its customer leaves it, never only
    // replaced.
    if (HeldKept(main->GetOrder()))
        main->orderCancel();
    ReplaceBackup(orderFile, cfg->GetFileOrderBackupPath());
    main->orderReload();
    LogInfo(QStringLiteral("TOrderFileLoad: order reloaded from ") + orderFile);
    TPrintOrder* order = main->GetOrder();
    // An order whose send ended (each of its sub-orders confirmed and paid
    // at the lab, none held) loaded again is a new order: its record goes.
    // The record of a send that stopped midway (between sub-orders too)
    // stays, as the backup's would: the send checks at the lab what it says
    // (TOrderSend::ReadBackCheck) and posts again nothing the lab holds of
    // it.
    if (order && !order->SendProgress().IsEmpty()) {
        const bool ended = order->SendProgress().Ended(TOrderSend::SubOrders(*order));
        if (ended) {
            LogInfo(QStringLiteral("TOrderFileLoad: the record of an earlier send of the order is dropped"));
            order->SendProgress().Clear();
            order->SetWebSvcOrderReceived(nullptr);
            order->SetDirty();
        } else {
            LogInfo(QStringLiteral("TOrderFileLoad: the record of a send that stopped midway is kept, to be checked "
                                   "at the lab"));
        }
    }
    const bool open = CartOpens(order);
    if (open)
        main->goWorkflowStep(&WorkflowSteps::TCtrlShoppingCart, true, true);
    return open;
}
