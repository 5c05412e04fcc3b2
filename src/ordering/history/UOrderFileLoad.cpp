#include "UOrderFileLoad.h"

#include "IMainFrame.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UOrderSend.h"
#include "UPrintOrder.h"
#include "UTools.h"
#include "UWorkflowSteps.h"

#include <QFileInfo>

void TOrderFileLoad::ReplaceBackup(const QString& orderFile, const QString& backupPath)
{
    if (!QFileInfo(orderFile).isFile())
        throw Exception(QStringLiteral("TOrderFileLoad: order file not found: ") + orderFile);
    const QByteArray bytes = TAppTools::LoadByteArrayFromFile(orderFile);
    TAppTools::WriteByteArrayToFile(bytes, backupPath);
}

bool TOrderFileLoad::CartOpens(const TPrintOrder* order)
{
    return order && !order->IsEmpty() && order->ImageUsedInvalidCount() <= 0 && order->ProductReloadMessage().isEmpty();
}

bool TOrderFileLoad::Load(IMainFrame* main, const QString& orderFile, TKind kind)
{
    auto* cfg = dynamic_cast<TConfig*>(main->Config());
    if (!cfg)
        throw Exception(QStringLiteral("TOrderFileLoad.Load: no configuration"));
    ReplaceBackup(orderFile, cfg->GetFileOrderBackupPath());
    LogInfo(QStringLiteral("TOrderFileLoad: order reloaded from ") + orderFile);
    main->orderReload();
    TPrintOrder* order = main->GetOrder();
    if (order && kind == TKind::OrderAgain) {
        order->SendProgress().Clear();
        order->SetWebSvcOrderReceived(nullptr);
        order->SetDirty();
    }
    const bool open = CartOpens(order);
    if (open)
        main->goWorkflowStep(&WorkflowSteps::TCtrlShoppingCart, true, true);
    return open;
}
