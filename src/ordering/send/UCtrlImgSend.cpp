#include "UCtrlImgSend.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UBrokenPhotosOut.h"
#include "UConfig.h"
#include "UCtrlPopupCDBurner.h"
#include "UCtrlPopupOrderSent.h"
#include "UCtrlPopupWaitForCode.h"
#include "UCtrlSessionNotif.h"
#include "UDebug.h"
#include "UFormat.h"
#include "UImageTirageData.h"
#include "ULocalOrderFolder.h"
#include "ULabPartyContracts.h"
#include "UMainFrameBase.h"
#include "UNetTransfer.h"
#include "UOrderingTexts.h"
#include "UPayment.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UPrintOrderReceipt.h"
#include "UPrintService.h"
#include "UShopContact.h"
#include "UThreadTaskQueue.h"
#include "UAlbumProduct.h"
#include "UTemplateProduct.h"
#include "UTools.h"
#include "UOrderingForms.h"
#include "UWorkflowSteps.h"

#include <QFile>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QMetaObject>
#include <QVBoxLayout>

namespace {

TPopupPanel* popupPanel(IMainFrame* main, const char* name)
{
    auto* base = dynamic_cast<TMainFrameBase*>(main);
    TPopupPanel* panel = base ? base->PopupPanel(QString::fromLatin1(name)) : nullptr;
    if (!panel)
        throw Exception(QStringLiteral("TCtrlImgSend: no popup panel ") + QString::fromLatin1(name));
    return panel;
}

// Runs proc on the main thread and waits for it (at once on the main thread).
void onMain(const TProc& proc)
{
    TThreadTaskQueueWithoutThread::MainThreadSynchro(proc);
}

} // namespace

TCtrlImgSend::TCtrlImgSend(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
    if (stepTabItem && !stepTabItem->findChild<QWidget*>(QStringLiteral("GroupBoxSendImg")))
        BuildForm(stepTabItem);
}

TCtrlImgSend::~TCtrlImgSend() = default;

void TCtrlImgSend::BuildForm(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* page = named(new QGroupBox(tab), "GroupBoxSendImg");
    KioskSetStyleLookup(page, QStringLiteral("GroupBoxPanelSimpleStyle"));
    auto* pageLay = new QVBoxLayout(page);
    pageLay->addStretch(1);
    auto* box = named(new QGroupBox(OrderingText("Connecting...").Text(), page), "GroupBoxSendImgContent");
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxPanelSimpleSmallStyle"));
    box->setFixedWidth(560);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(30, 50, 30, 30);
    lay->setSpacing(16);
    auto* bar = named(new QProgressBar(box), "ProgressBarSendImg");
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setMinimumHeight(18);
    lay->addWidget(bar);
    auto* percent = named(new QLabel(QStringLiteral("..."), box), "LabelProgressBarSendImg");
    percent->setAlignment(Qt::AlignCenter);
    KioskSetStyleLookup(percent, QStringLiteral("textBold"));
    lay->addWidget(percent);
    auto* info = named(new QLabel(OrderingText("Please wait while we prepare your order.").Text(), box),
                       "LabelMainInfoSendImg");
    info->setAlignment(Qt::AlignCenter);
    info->setWordWrap(true);
    lay->addWidget(info);
    // Centred in a row of its own: the row lays the box out at its own
    // width, so that its wrapped text gets the height it takes there (set
    // aligned in the page, it got the height the text would take across
    // the whole page, and a second line was cut).
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(box);
    row->addStretch(1);
    pageLay->addLayout(row);
    pageLay->addStretch(2);
    outer->addWidget(page);
}

// ------------------------------------------------------------ opening

void TCtrlImgSend::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    fState = TImgSendState::issIdle;
    fNeedAuthorization = true;
    fHaveDirectPrint = false;
    fHaveOrderPrint = false;
    fNotif = dynamic_cast<ICtrlImgSendNotif*>(main);
    forder = main->GetOrder();
    if (forder) {
        fHaveDirectPrint = forder->HasDirectPrint();
        fHaveOrderPrint = forder->HasLabPrint();
        // The recap makes the order's receipt; an order reloaded after a
        // restart comes without one.
        if (!receipt()) {
            auto r = std::make_unique<TReceipt>(main);
            const quint8 mode = main->QzConnectionMode();
            if (mode == TImgSendMachine::kModeKioskLocal || mode == TImgSendMachine::kModeKioskOffline) {
                r->setCustomerName(forder->ConsumerName());
                r->setCustomerPhone(forder->ConsumerPhone());
            }
            try {
                forder->calcPrintPrice(nullptr, r.get());
                forder->calcAlbumPrice(r.get());
                forder->calcTemplatePrice(r.get());
                forder->SetSendReceipt(std::move(r));
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TCtrlImgSend.OnOpen: receipt"), e);
            }
        }
    }
    textsApply();
    KioskSetStyleLookup(GroupBoxSendImg, main->Zebdesign() == zebd_mobile
                            ? QStringLiteral("GroupBoxPanelSimpleMobileStyle")
                            : QStringLiteral("GroupBoxPanelSimpleStyle"));
    StartSend();
}

void TCtrlImgSend::textsApply()
{
    LabelMainInfoSendImg->setText(fMain->Zebdesign() == zebd_mobile
                                      ? OrderingText("Please keep this app open while we prepare your order.").Text()
                                      : OrderingText("Please wait while we prepare your order.").Text());
}

bool TCtrlImgSend::OnLangChanged()
{
    // The progress title comes with the run's next stage.
    textsApply();
    return true;
}

void TCtrlImgSend::OnResize(QWidget* parent)
{
    // The progress box shrinks with a window narrower than 450.
    if (!parent)
        return;
    const double scale = parent->width() < 450 ? parent->width() / 450.0 : 1.0;
    GroupBoxSendImgContent->setFixedWidth(std::max(200, int(560 * scale)));
}

void TCtrlImgSend::StartSend()
{
    try {
        if (!fNotif)
            throw Exception(QStringLiteral("TCtrlImgSend.StartSend: the main window takes no send notification"));
        if (!forder)
            throw Exception(QStringLiteral("TCtrlImgSend.StartSend: no order"));
        // The order as it goes: a kiosk that stops before the lab has it
        // finds it in its backup.
        fNotif->onCtrlImgSendBackup();
        waitStart();
        status(OrderingText("Sending...").Text());
        std::shared_ptr<TCtrlImgSend> self = std::static_pointer_cast<TCtrlImgSend>(shared_from_this());
        fMain->WebSvcAddCall([self] { self->AsyncSend(); });
    } catch (const std::exception&) {
        sendFailed(std::current_exception());
    }
}

void TCtrlImgSend::waitShow()
{
    ProgressTitleSet(OrderingText("Connecting...").Text());
    if (fNotif)
        fNotif->onCtrlImgSendStart();
}

void TCtrlImgSend::statusShow(const QString& text)
{
    LogInfo(QStringLiteral("TCtrlImgSend: status=") + text);
}

// ------------------------------------------------------------ progress

QString TCtrlImgSend::ProgressTitleText(const QString& title, int no, int count)
{
    if (count <= 1)
        return title;
    return Format(OrderingText("Order %d/%d :").Text(), { no + 1, count }) + QLatin1Char(' ') + title;
}

void TCtrlImgSend::SubOrderSet(int no, int count)
{
    fLumorderNo = no;
    fLumorderCount = count;
}

void TCtrlImgSend::ProgressTitleSet(const QString& title)
{
    const QString text = ProgressTitleText(title, fLumorderNo, fLumorderCount);
    LogDebugFmt(QStringLiteral("TCtrlImgSend.ProgressTitleSet(%d/%d): title=%s"),
                { fLumorderNo.load(), fLumorderCount.load(), text });
    onMain([this, text] {
        GroupBoxSendImgContent->setTitle(text);
        ProgressBarSendImg->setValue(0);
        ProgressBarSendImg->setMaximum(100);
        fLabelProgressBarSendImg.clear();
        LabelProgressBarSendImg->setText(QStringLiteral("..."));
    });
}

void TCtrlImgSend::ProgressMaxSet(int cnt)
{
    LogDebugFmt(QStringLiteral("TCtrlImgSend.ProgressMaxSet: cnt=%d"), { cnt });
    onMain([this, cnt] {
        ProgressBarSendImg->setValue(0);
        ProgressBarSendImg->setMaximum(std::max(cnt, 1));
        fLabelProgressBarSendImg.clear();
        LabelProgressBarSendImg->setText(QStringLiteral("..."));
    });
}

void TCtrlImgSend::ProgressSet(int cnt)
{
    LogDebugFmt(QStringLiteral("TCtrlImgSend.ProgressSet: cnt=%d"), { cnt });
    onMain([this, cnt] {
        ProgressBarSendImg->setValue(cnt);
        progressLabelRefresh();
    });
}

void TCtrlImgSend::ProgressLabelSet(const QString& lbl)
{
    LogDebugFmt(QStringLiteral("TCtrlImgSend.ProgressLabelSet: lbl=%s"), { lbl });
    onMain([this, lbl] {
        fLabelProgressBarSendImg = lbl;
        progressLabelRefresh();
    });
}

void TCtrlImgSend::progressLabelRefresh()
{
    const int max = std::max(ProgressBarSendImg->maximum(), 1);
    LabelProgressBarSendImg->setText(QString::number(qRound(ProgressBarSendImg->value() * 100.0 / max))
                                     + QLatin1Char('%'));
}

// ------------------------------------------------------------ the run

void TCtrlImgSend::stateSet(TImgSendState s)
{
    fState = s;
    LogDebug(QStringLiteral("TCtrlImgSend: stage ") + TImgSendMachine::StateName(s));
}

bool TCtrlImgSend::OperatorActionNeeded(IMainFrame* main) const
{
    if (!forder)
        return false;
    if (forder->HasDirectPrint())
        return true;
    const Photographe2* phot = main->GetWebSvcPhotographer();
    return forder->CdWanted() && phot && phot->CDburnOnKiosk();
}

bool TCtrlImgSend::PaymentDue(IMainFrame* main) const
{
    if (!forder || forder->sendType() == TSendType::stSave)
        return false;
    const Consommateur2* consumer = main->GetWebSvcConsumerFull();
    return consumer && consumer->TypeTarif() == Tarif_TypeTarif::EurosCB;
}

bool TCtrlImgSend::kioskPrintsFailed() const
{
    for (const TOrderSendProgressItem* item : forder->SendProgress().Items())
        if (item->held && item->sub.kind == TSubOrderKind::sokDirectPrints && item->PrintFailed())
            return true;
    return false;
}

TReceipt* TCtrlImgSend::receipt() const
{
    return forder ? dynamic_cast<TReceipt*>(forder->sendReceipt()) : nullptr;
}

void TCtrlImgSend::AsyncSend()
{
    // Whatever stage fails, in whichever run, leaves by sendFailed.
    try {
        TThreadTaskQueueWithoutThread* queue = TThreadTaskQueueWithoutThread::Current();
        asyncSendDo(queue ? queue->mainFrame() : fMain);
    } catch (const std::exception&) {
        sendFailed(std::current_exception());
    }
}

void TCtrlImgSend::asyncSendDo(IMainFrame* q)
{
    // A run queued for an order the main window has replaced since (the
    // send ended, the customer left) has nothing left to send.
    if (!forder || q->GetOrder() != forder) {
        LogInfo(QStringLiteral("TCtrlImgSend: the order changed, run dropped"));
        forder = nullptr;
        waitEnd();
        return;
    }
    // The worker owns the order until the run ends or waits for the
    // operator: the automatic backup leaves it alone meanwhile, and the run
    // has it written where it must (the main thread writing it while the
    // worker waits).
    std::unique_lock<std::mutex> owner(TOrderSend::OrderHold());
    TImgSendFacts facts;
    facts.mode = q->QzConnectionMode();
    facts.sendType = forder->sendType();
    facts.operatorNeeded = OperatorActionNeeded(q);
    facts.needAuthorization = fNeedAuthorization;
    facts.paymentDue = PaymentDue(q);
    if (!TImgSendMachine::ModeSupported(facts.mode))
        throw Exception(QStringLiteral("TCtrlImgSend: ConnectionMode not supported"));
    fMachine.Start(facts);
    stateSet(fMachine.State());
    // The print files are rendered into the order's transfer folder.
    forder->tempFolderGet();

    std::unique_ptr<TNetTransfer> transfer;
    if (TImgSendMachine::TransferNeeded(facts.mode, facts.sendType)) {
        const Photographe2* phot = q->GetWebSvcPhotographer();
        if (!phot)
            throw Exception(QStringLiteral("TCtrlImgSend: the shop's record is not loaded"));
        transfer = std::make_unique<TNetTransfer>(phot->ProtoFtp(), phot->ServeurFtpOrHttp(), phot->LoginFtp(),
                                                  phot->PasswordFtp());
        // The customer waits at this step: a lab that goes silent is a lost
        // connection after the store's short idle time, not after the
        // transport's minutes. The order stays and a new send resumes it.
        if (TConfigInfo* cfg = q->Config()) {
            transfer->SetIdleTimeoutSec(cfg->GetLabIdleTimeoutS());
            transfer->SetRequestMaxSec(cfg->GetLabRequestMaxS());
        }
    }

    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    TImgSendContext ctx;
    ctx.main = q;
    ctx.order = forder;
    ctx.mode = facts.mode;
    ctx.sendType = facts.sendType;
    ctx.transfer = transfer.get();
    ctx.progress = this;
    ctx.receipt = receipt();
    ctx.localNumberNext = [this, q] {
        TConfigInfo* cfg = q->Config();
        if (!fNotif || !cfg)
            throw Exception(QStringLiteral("TCtrlImgSend.LocalOrderNumberNext: unexpected context"));
        return fNotif->LocalOrderNumberNext(q, cfg->CalcLocalOrdersPath());
    };
    ctx.backup = [this] { fNotif->onCtrlImgSendBackup(); };
    if (auto* cfg = dynamic_cast<TConfig*>(q->Config())) {
        const QString backupPath = cfg->GetFileOrderBackupPath();
        ctx.journal = [backupPath](const QByteArray& line) { TOrderSendJournal::Append(backupPath, line); };
    }
    fPrinterStopped = false;
    ctx.printJob = [this](const QString& folder, const TDirectPrintJob& job,
                          const std::function<void(const TPrintJobTicket&)>& created) {
        // The customer reads what the kiosk does now, not the rendering's
        // last figure.
        const QString printing = OrderingText("Printing on the kiosk printer...").Text();
        status(printing);
        ProgressTitleSet(printing);
        TPrintDocument document;
        try {
            onMain([this, folder, &job, &document] { document = forder->SendDirectPrint(job, folder); });
            // Handed over and asked on this thread: the screen stays live
            // while the print service answers, each exchange bounded.
            const TPrintJobOutcome outcome = TPrintService::Print(document, created);
            if (outcome.printerStopped)
                fPrinterStopped = true;
            return outcome;
        } catch (const EPrintServiceSilent&) {
            fPrinterStopped = true;
            throw;
        }
    };
    std::unique_ptr<TImgSendOutput> output;

    for (;;) {
        const TImgSendState state = fMachine.Advance();
        stateSet(state);
        switch (state) {
        case TImgSendState::issConnecTest:
            connecTest(q, *transfer);
            if (facts.mode == TImgSendMachine::kModeUserOffline)
                facts.mode = TImgSendMachine::kModeUserOnline;
            ctx.mode = facts.mode;
            break;
        case TImgSendState::issOperatorStage:
            output = std::make_unique<TImgSendOutput>(ctx);
            fMachine.SetOperatorCode(operatorStage(q, *output));
            break;
        case TImgSendState::issWaitOperator:
            // The popup holds the send; its code starts the next run, its
            // Cancel ends the wait.
            return;
        case TImgSendState::issSubOrders: {
            const bool online = TImgSendMachine::PostsRecords(facts.mode, facts.sendType);
            // A payment of 0 is refused by the lab: better before any post.
            if (online && (forder->HasLabPrint() || forder->TemplatesProducts().Count() > 0
                           || forder->AlbumsProducts().Count() > 0))
                TPayment::CheckTotal(*forder);
            ctx.mode = facts.mode;
            output = std::make_unique<TImgSendOutput>(ctx);
            try {
                TOrderSend::Run(*forder, q, *output, online);
            } catch (const EOrderHeld&) {
                // Part of the order may be at the lab and could not be
                // confirmed: nothing of it is sent again, the order stays
                // (its backup names what is held, the log says it once) and
                // the customer reads what to do where he is. The parts that
                // went are paid as any order: their payment is recorded at
                // the lab, and a customer who pays by card is offered the
                // payment of what the lab has.
                const QString text = fPrinterStopped ? PrinterStoppedText()
                    : kioskPrintsFailed()
                    ? OrderingText("Some of your photos could not be printed at the kiosk. Your order is kept at "
                                   "the kiosk: please ask the staff.")
                          .Text()
                    : HeldText(q);
                const bool payWhatWent = facts.paymentDue
                    && (facts.mode == TImgSendMachine::kModeUserOnline || facts.mode == TImgSendMachine::kModeKioskOnline)
                    && forder->FirstCmdId() > 0;
                if (!payWhatWent)
                    throw EUser(text);
                transfer.reset();
                output.reset();
                stateSet(TImgSendState::issEnded);
                LogInfo(QStringLiteral("TCtrlImgSend: send held in part, the parts that went are paid"));
                owner.unlock();
                ICtrlImgSendNotif* notif = fNotif;
                onMain([this, text, notif] {
                    fMain->ShowWarning(text, [notif] { notif->onCtrlImgSendEnd(true); });
                });
                waitEnd();
                return;
            } catch (const EKioskPrintFailed&) {
                // Nothing of the kiosk prints came out (the log says why):
                // the order stays on the recap and a new send prints them.
                if (fPrinterStopped)
                    throw EUser(PrinterStoppedText());
                throw EUser(OrderingText("Your photos could not be printed at the kiosk: nothing was printed. "
                                         "Please ask the staff."));
            }
            if (online)
                receiptNumbersFromLab();
            break;
        }
        case TImgSendState::issOutputEnd:
            outputEnd(q);
            status(facts.sendType == TSendType::stSave ? OrderingText("Order saved !").Text()
                                                       : OrderingText("Order posted !").Text());
            break;
        case TImgSendState::issOrderSent: {
            const TSendType sendType = facts.sendType;
            onMain([this, sendType] {
                auto sent = TCtrlCommonBase::Create<TCtrlPopupOrderSent>(fMain, popupPanel(fMain, "PanelPopupOrderSent"),
                                                                         sendType);
                if (!fReceiptNotPrinted.isEmpty())
                    sent->ReceiptNotPrinted(fReceiptNotPrinted);
                fMain->popupAdd(sent);
            });
            break;
        }
        case TImgSendState::issEnded:
            transfer.reset();
            output.reset();
            LogInfo(QStringLiteral("TCtrlImgSend: send ended"));
            // The card payment page needs the lab's order: on line modes
            // only, and once the lab gave the first sub-order its id.
            {
                const bool paymentToDo
                    = facts.paymentDue && (facts.mode == 10 || facts.mode == 20) && forder->FirstCmdId() > 0;
                // The end lets the order go: it is no longer the send's.
                owner.unlock();
                fNotif->onCtrlImgSendEnd(paymentToDo);
            }
            waitEnd();
            return;
        case TImgSendState::issIdle:
        case TImgSendState::issFailed:
            throw Exception(QStringLiteral("TCtrlImgSend: unexpected stage ") + TImgSendMachine::StateName(state));
        }
    }
}

QString TCtrlImgSend::PrinterStoppedText()
{
    return OrderingText("The kiosk printer cannot print now and needs the staff. Your order is kept at the kiosk: "
                        "please ask the staff.")
        .Text();
}

QString TCtrlImgSend::HeldText(IMainFrame* main)
{
    if (main->IsKiosk())
        return OrderingText("Your order could not be sent completely. It is kept at the kiosk: please ask the staff.")
            .Text();
    QString text
        = OrderingText("Your order could not be sent completely. It is kept on this computer: please try again later.")
              .Text();
    const TShopContact shop = TShopContact::Read(main);
    QStringList contact;
    for (const QString& part : { shop.shopName, shop.phone, shop.email })
        if (!part.trimmed().isEmpty())
            contact << part.trimmed();
    if (!contact.isEmpty())
        text += QLatin1Char('\n')
            + OrderingText("If it still cannot be sent, please contact the shop: %0:s").Text({ contact.join(QStringLiteral(", ")) });
    return text;
}

void TCtrlImgSend::connecTest(IMainFrame* q, TNetTransfer& transfer)
{
    const quint8 mode = q->QzConnectionMode();
    try {
        status(OrderingText("Testing http transfer...").Text());
        transfer.CheckConnec();
        status(OrderingText("Testing web service...").Text());
        std::unique_ptr<Zebconsumer2> consumer
            = q->GetWebSvcLum()->GetZebconsumerByLogin(q->GetWebSvcAsker(), q->GetWebSvcAskerClearLogin());
        const Photographe2* phot = q->GetWebSvcPhotographer();
        const Zebconsumer2* boot = q->GetWebSvcConsumerBoot();
        if (!consumer || !phot || !boot || consumer->PhotographeId() != phot->Id() || consumer->Id() != boot->Id())
            throw ESystem(QStringLiteral("Web service available but consumer account has changed"));
        if (mode == TImgSendMachine::kModeUserOffline)
            fNotif->onCtrlImgSendChangeConnectionMode(TImgSendMachine::kModeUserOnline);
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        if (mode == TImgSendMachine::kModeUserOnline)
            fNotif->onCtrlImgSendChangeConnectionMode(TImgSendMachine::kModeUserOffline);
        LogError(QStringLiteral("TCtrlImgSend: web service or http transfer not available"), e);
        throw EUser(OrderingText("Connection to {APP} server not available.\nPlease connect to internet."));
    }
}

bool TCtrlImgSend::operatorStage(IMainFrame* q, TImgSendOutput& output)
{
    const quint8 mode = q->QzConnectionMode();
    // The receipt's blocks take their local numbers now: in local mode they
    // name the order folders.
    if (TReceipt* r = receipt()) {
        // A send resumed after a stop keeps the numbers its folders took
        // (a number of another form names no folder of the kiosk: its
        // sub-order is held when its turn comes, and the receipt never
        // shows it).
        for (const TOrderSendProgressItem* item : forder->SendProgress().Items())
            if (TLocalOrderFolder::NameValid(item->localNumber))
                if (TReceiptOrder* block = output.ReceiptOrderOf(item->sub))
                    block->setNumber(item->localNumber);
        auto number = [&](TReceiptOrder* block) {
            if (block && block->number().isEmpty())
                block->setNumber(output.LocalOrderNumberNext());
        };
        if (forder->HasDirectPrint())
            number(r->getDirectPrintOrder());
        if (forder->HasLabPrint())
            number(r->getPrintOrder());
        for (TTemplateProduct* p : forder->TemplatesProducts())
            number(r->getTemplateOrderByTemplate(p));
        for (TAlbumProduct* p : forder->AlbumsProducts())
            number(r->getAlbumOrderByAlbum(p));
        // On line the lab's numbers replace the local ones: the receipt is
        // printed once they are known, at the end.
        if (mode == TImgSendMachine::kModeKioskLocal || mode == TImgSendMachine::kModeKioskOffline) {
            // The numbers the receipt gives the customer are the ones the
            // order's folders take, also in a send resumed after a stop:
            // they are in the backup before the receipt is printed.
            for (const TSubOrder& sub : TOrderSend::SubOrders(*forder)) {
                TReceiptOrder* block = output.ReceiptOrderOf(sub);
                TOrderSendProgressItem& item = forder->SendProgress().Get(sub);
                if (block && !block->number().isEmpty() && item.localNumber.isEmpty()) {
                    item.localNumber = block->number();
                    forder->SetDirty();
                }
            }
            // The receipt an earlier attempt of the send printed is the
            // customer's already: a resumed send does not print a second.
            bool printedBefore = true;
            for (const TSubOrder& sub : TOrderSend::SubOrders(*forder))
                printedBefore = printedBefore && forder->SendProgress().Get(sub).receiptPrinted;
            if (printedBefore) {
                LogInfo(QStringLiteral("TCtrlImgSend: the receipt was printed by an earlier attempt: not printed again"));
            } else {
                fNotif->onCtrlImgSendBackup();
                receiptPrint();
                if (fReceiptNotPrinted.isEmpty()) {
                    for (const TSubOrder& sub : TOrderSend::SubOrders(*forder))
                        forder->SendProgress().Get(sub).receiptPrinted = true;
                    forder->SetDirty();
                }
            }
            fNotif->onCtrlImgSendBackup();
        }
    }
    // An empty code switches the authorization off; a shop without any
    // code refuses kiosk printing and burning (no built-in code).
    const QString code = q->PasswordForDirectPrintOrBurn();
    fNeedAuthorization = false;
    if (code.isEmpty()) {
        LogDebug(QStringLiteral("TCtrlImgSend: direct print or burn: no password -> no authorization request"));
        return false;
    }
    status(OrderingText("Waiting photographer authorization...").Text());
    std::shared_ptr<TCtrlImgSend> self = std::static_pointer_cast<TCtrlImgSend>(shared_from_this());
    onMain([this, self] {
        auto again = [self] {
            IMainFrame* main = self->fMain;
            main->WebSvcAddCall([self] { self->AsyncSend(); });
        };
        auto cancel = [self] { self->sendCancelledByOperator(); };
        fMain->popupAdd(TCtrlCommonBase::Create<TCtrlPopupWaitForCode>(
            fMain, popupPanel(fMain, "PanelPopupWaitForCode"), nullptr, again, cancel));
    });
    return true;
}

void TCtrlImgSend::receiptNumbersFromLab()
{
    // The lab's numbers, also of sub-orders posted by an earlier run.
    TReceipt* r = receipt();
    if (!r)
        return;
    TImgSendOutput lookup([&] {
        TImgSendContext c;
        c.main = fMain;
        c.order = forder;
        c.progress = this;
        c.receipt = r;
        return c;
    }());
    // A held sub-order's number is not confirmed: the receipt keeps its own.
    for (TOrderSendProgressItem* item : forder->SendProgress().Items())
        if (!item->numero.isEmpty() && !item->held)
            if (TReceiptOrder* block = lookup.ReceiptOrderOf(item->sub))
                block->setNumber(item->numero);
}

void TCtrlImgSend::receiptPrint()
{
    TReceipt* r = receipt();
    if (!r)
        return;
    status(OrderingText("Printing the receipt...").Text());
    // The order is in the lab whatever the printer does: a receipt that
    // cannot be printed is never a reason to send the customer back. It is
    // told in the log for the store, and on the closing popup with the
    // order's number for the customer, who leaves with it.
    QStringList numbers;
    bool printed = true;
    QList<TPrintDocument> documents;
    onMain([&] {
        for (const TReceiptOrder* block : r->orderList())
            if (block && !block->number().isEmpty() && !numbers.contains(block->number()))
                numbers << block->number();
        try {
            r->print();
            documents = r->printDocuments();
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlImgSend: the receipt was not printed"), e);
            printed = false;
        }
    });
    // Each copy handed over and asked about on this thread: a refused,
    // held or paused receipt is one the customer does not get; one on a
    // printer that cannot print is cancelled (it would come out for
    // another customer).
    for (const TPrintDocument& document : documents) {
        try {
            const TPrintJobOutcome outcome = TPrintService::Print(document);
            if (outcome.printerStopped)
                TPrintService::Cancel({ document.queue, outcome.title, outcome.jobId });
            if (outcome.fate != TPrintJobFate::pjfPrinted) {
                LogError(QStringLiteral("TCtrlImgSend: the receipt was not printed: the print service did not print \"")
                         + outcome.title + QStringLiteral("\": ") + outcome.why);
                printed = false;
            }
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlImgSend: the receipt was not printed"), e);
            printed = false;
        }
    }
    fReceiptNotPrinted.clear();
    if (!printed)
        fReceiptNotPrinted = numbers.isEmpty() ? QStringList { QString() } : numbers;
}

void TCtrlImgSend::outputEnd(IMainFrame* q)
{
    const quint8 mode = q->QzConnectionMode();
    const bool operatorNeeded = fMachine.Facts().operatorNeeded;
    // Kiosk prints went to the kiosk printer when the lab accepted them;
    // the disc is burnt now.
    const Photographe2* phot = q->GetWebSvcPhotographer();
    if (forder->CdWanted() && phot && phot->CDburnOnKiosk()) {
        onMain([this] {
            fMain->popupAdd(TCtrlCommonBase::Create<TCtrlPopupCDBurner>(fMain, popupPanel(fMain, "PanelPopupCdBurner")));
        });
    }
    // Kiosks print the receipt: on line always now, with the lab's numbers;
    // in the local modes here unless the operator stage printed it.
    if (TImgSendMachine::ReceiptPrinted(mode) && forder->sendType() != TSendType::stSave
        && (mode == TImgSendMachine::kModeKioskOnline || !operatorNeeded))
        receiptPrint();
    onMain([this] { forder->SetSendReceipt(nullptr); });
}

// ------------------------------------------------------------ the way out

void TCtrlImgSend::sendFailed(std::exception_ptr ex)
{
    fMachine.Fail();
    stateSet(TImgSendState::issFailed);
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlImgSend: send failed"), e);
    }
    // Posted, not synchronised: a cancelled task may not wait for the main
    // thread any more, and the way out must run all the same - unless the
    // window went meanwhile (a send cancelled by the window closing): then
    // there is no screen to go back to. The controller is held weakly: its
    // waiting state keeps it until the way out ends it, and a controller
    // kept by this call alone would outlive its window.
    std::weak_ptr<TCtrlImgSend> weak = std::static_pointer_cast<TCtrlImgSend>(shared_from_this());
    QPointer<QObject> window = dynamic_cast<QObject*>(fMain);
    auto fail = [weak, window, ex] {
        auto self = weak.lock();
        if (!self || !window)
            return;
        try {
            if (self->fNotif)
                self->fNotif->onCtrlImgSendCancel();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlImgSend.onCtrlImgSendCancel"), e);
        }
        try {
            std::rethrow_exception(ex);
        } catch (const EPhotosBroken& e) {
            // Photos found broken before anything was posted: the customer
            // is back at the cart, they leave the order there and he reads
            // which ones (one message), with the new price.
            self->waitEnd();
            IMainFrame* main = self->fMain;
            if (main->WorkflowStep() != &WorkflowSteps::TCtrlShoppingCart)
                main->goWorkflowStep(&WorkflowSteps::TCtrlShoppingCart, true, true);
            try {
                TBrokenPhotosOut::Of(main)->Found(e.PhotoIds());
            } catch (const std::exception& found) {
                LogError(QStringLiteral("TCtrlImgSend.sendFailed"), found);
            }
        } catch (const ECancel& e) {
            if (e.Message().isEmpty())
                self->waitEnd();
            else
                self->waitEndEx(e, nullptr);
        } catch (const std::exception& e) {
            self->waitEndEx(e, nullptr);
        }
    };
    if (isMainThread())
        fail();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), fail, Qt::QueuedConnection);
}

void TCtrlImgSend::sendCancelledByOperator()
{
    LogInfo(QStringLiteral("TCtrlImgSend: send cancelled at the operator code"));
    stateSet(TImgSendState::issFailed);
    try {
        if (fNotif)
            fNotif->onCtrlImgSendCancel();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlImgSend.onCtrlImgSendCancel"), e);
    }
    waitEnd();
}
