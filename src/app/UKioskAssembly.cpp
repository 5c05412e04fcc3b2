#include "UKioskAssembly.h"

#include "MainForm.h"
#include "UAlbumProduct.h"
#include "UBrokenPhotosOut.h"
#include "UCtrlAlbumFramesPerPage.h"
#include "UCtrlAlbumTheme.h"
#include "UCtrlCardBackground.h"
#include "UCtrlConnec.h"
#include "UCtrlCustomerDetails.h"
#include "UCtrlDesignAlbum.h"
#include "UCtrlDesignCalendar.h"
#include "UCtrlDesignCard.h"
#include "UCtrlHiddenSteps.h"
#include "UCtrlImageEditor.h"
#include "UCtrlImgSend.h"
#include "UCtrlMediaGuidanceAirPrintSend.h"
#include "UCtrlMediaGuidanceAppInstall.h"
#include "UCtrlMediaGuidanceAppSend.h"
#include "UCtrlMediaGuidanceBluetooth.h"
#include "UCtrlMediaGuidanceCameraCard.h"
#include "UCtrlMediaGuidanceDisc.h"
#include "UCtrlMediaGuidanceUsb.h"
#include "UCtrlMediaGuidanceUsbPhone.h"
#include "UCtrlMediaGuidanceWifiConnection.h"
#include "UCtrlMobileMenu.h"
#include "UCtrlOrderInfos.h"
#include "UCtrlOrderRecap.h"
#include "UCtrlOverview.h"
#include "UCtrlPopupBackHome.h"
#include "UCtrlPopupCgBase.h"
#include "UCtrlPopupCgu.h"
#include "UCtrlPopupHelp.h"
#include "UCtrlPopupHelpInfo.h"
#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlPopupImageJump.h"
#include "UCtrlPopupImageSort.h"
#include "UCtrlPopupMediaForgotten.h"
#include "UCtrlPopupOrderSent.h"
#include "UCtrlPopupSaveOnDisk.h"
#include "UCtrlPopupShopInfo.h"
#include "UCtrlPopupUserIdle.h"
#include "UCtrlPopupWebBrowserBase.h"
#include "UCtrlPopupWebBrowserPayment.h"
#include "UCtrlPopupWebBrowserPrivacyPolicy.h"
#include "UCtrlPrintCropCheck.h"
#include "UCtrlProductChoiceCardGroups.h"
#include "UCtrlProductChoicePrintBase.h"
#include "UCtrlProductChoicePrintBorder.h"
#include "UCtrlProductChoicePrintFront.h"
#include "UCtrlProductSizeAlbum.h"
#include "UCtrlProductSizeCalendar.h"
#include "UCtrlProductSizeCard.h"
#include "UCtrlProductSizePrint.h"
#include "UCtrlSelectImageCommon.h"
#include "UCtrlSelectImagePrint.h"
#include "UCtrlShoppingCart.h"
#include "UCtrlStartDate.h"
#include "UCtrlTileChoiceAddMedia.h"
#include "UCtrlTileChoiceAlbumTypes.h"
#include "UCtrlTileChoiceCalendarTypes.h"
#include "UCtrlTileChoiceChangeView.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UCtrlTileChoiceSourceMedia.h"
#include "UOpenPictureDialog.h"
#include "UOrderSend.h"
#include "UPopupClasses.h"
#include "UPrintOrderReceipt.h"
#include "UQzFileSystemBluetooth.h"
#include "UQzFileSystemDiskWPD.h"
#include "UQzFileSystemDrives.h"
#include "UQzFileSystemFacebook.h"
#include "UQzguiVarSizeListViewImgJump.h"
#include "USoundPlayerQt.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProducts.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"
#include "account/UCtrlPopupMyAccount.h"
#include "history/UCtrlMyOrders.h"
#include "history/UCtrlPopupLoadOrderBackup.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrinter>
#include <malloc.h>

namespace {

namespace S = WorkflowSteps;

// The desktop's save dialog (the store's tools, outside the customer's
// screens): the chosen file, nothing when cancelled.
QStringList desktopSaveDialog(const TFileDialogAsk& ask)
{
    QFileDialog dialog(QApplication::activeWindow(), ask.title, ask.fileName, ask.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (ask.defaultSuffix.startsWith(QLatin1Char('.')))
        dialog.setDefaultSuffix(ask.defaultSuffix.mid(1));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// The removable drives of the window's media layer, on which the back
// office saves its backup as the customer's "Save on a media" saves an order.
class TMediaRemovableDrives : public IRemovableDrives {
public:
    explicit TMediaRemovableDrives(IMainFrame* main)
        : fMain(main)
    {
    }
    void Refresh() override
    {
        if (std::shared_ptr<IQzfsFolder> root = TSaveOnDiskDrives::root(fMain))
            root->refreshNow();
    }
    quint32 RefreshCounter() override
    {
        std::shared_ptr<IQzfsFolder> root = TSaveOnDiskDrives::root(fMain);
        return root ? root->refreshTick() : 0;
    }
    QList<TRemovableDrive> Drives() override
    {
        QList<TRemovableDrive> drives;
        if (std::shared_ptr<IQzfsFolder> root = TSaveOnDiskDrives::root(fMain))
            for (const TSaveOnDiskDrives::TDrive& d : TSaveOnDiskDrives::of(*root))
                drives << TRemovableDrive { d.label, d.path, d.removable, d.readOnly };
        return drives;
    }

private:
    IMainFrame* fMain;
};

// A popup class whose controller needs nothing but the window and its panel.
template <class T>
void popupPlain(TPopupClass& popupClass)
{
    popupClass.Set([](IMainFrame* main, TPopupPanel* bg) {
        return IMainPopupControllerRef(TCtrlCommonBase::Create<T>(main, bg));
    });
}

void assembleSteps()
{
    // The connection and the home screen with its family choices.
    WorkflowStepRegister<TCtrlConnec>(S::TCtrlConnec);
    WorkflowStepRegister<TCtrlTileChoiceHomeProducts>(S::TCtrlTileChoiceHomeProducts);
    WorkflowStepRegister<TCtrlTileChoiceCalendarTypes>(S::TCtrlTileChoiceCalendarTypes);
    WorkflowStepRegister<TCtrlTileChoiceAlbumTypes>(S::TCtrlTileChoiceAlbumTypes);
    WorkflowStepRegister<TCtrlTileChoiceAddMedia>(S::TCtrlTileChoiceAddMedia);
    // Where the photos come from, and how to hand them to the kiosk.
    WorkflowStepRegister<TCtrlTileChoiceSourceMedia>(S::TCtrlTileChoiceSourceMedia);
    WorkflowStepRegister<TCtrlTileChoiceSourcePhone>(S::TCtrlTileChoiceSourcePhone);
    WorkflowStepRegister<TCtrlSocialLogin>(S::TCtrlSocialLogin);
    WorkflowStepRegister<TCtrlMediaGuidanceAppInstall>(S::TCtrlMediaGuidanceAppInstall);
    WorkflowStepRegister<TCtrlMediaGuidanceWifiConnection>(S::TCtrlMediaGuidanceWifiConnection);
    WorkflowStepRegister<TCtrlMediaGuidanceAppSend>(S::TCtrlMediaGuidanceAppSend);
    WorkflowStepRegister<TCtrlMediaGuidanceAirPrintSend>(S::TCtrlMediaGuidanceAirPrintSend);
    WorkflowStepRegister<TCtrlMediaGuidanceUsbPhone>(S::TCtrlMediaGuidanceUsbPhone);
    WorkflowStepRegister<TCtrlMediaGuidanceBluetooth>(S::TCtrlMediaGuidanceBluetooth);
    WorkflowStepRegister<TCtrlMediaGuidanceUsb>(S::TCtrlMediaGuidanceUsb);
    WorkflowStepRegister<TCtrlMediaGuidanceCameraCard>(S::TCtrlMediaGuidanceCameraCard);
    WorkflowStepRegister<TCtrlMediaGuidanceDisc>(S::TCtrlMediaGuidanceDisc);
    // The view choice as whole steps. The selection screens' "Change View"
    // opens the sort popup instead: nothing in the kiosk moves the workflow
    // to these two.
    WorkflowStepRegister<TCtrlTileChoiceChangeViewPrint>(S::TCtrlTileChoiceChangeViewPrint);
    WorkflowStepRegister<TCtrlTileChoiceChangeViewCommon>(S::TCtrlTileChoiceChangeViewCommon);
    // Prints: group, surface, size, finish, border, back print.
    WorkflowStepRegister<TCtrlProductChoicePrintGroup>(S::TCtrlProductChoicePrintGroup);
    WorkflowStepRegister<TCtrlProductChoicePrintSurface>(S::TCtrlProductChoicePrintSurface);
    WorkflowStepRegister<TCtrlProductSizePrint>(S::TCtrlProductSizePrint);
    WorkflowStepRegister<TCtrlProductChoicePrintFinish>(S::TCtrlProductChoicePrintFinish);
    WorkflowStepRegister<TCtrlProductChoicePrintBorder>(S::TCtrlProductChoicePrintBorder);
    WorkflowStepRegister<TCtrlProductChoicePrintFront>(S::TCtrlProductChoicePrintFront);
    // Calendars, cards and designer prints, photo books: their choices.
    WorkflowStepRegister<TCtrlProductSizeCalendar>(S::TCtrlProductSizeCalendar);
    WorkflowStepRegister<TCtrlStartDate>(S::TCtrlStartDate);
    WorkflowStepRegister<TCtrlProductChoiceCardGroups>(S::TCtrlProductChoiceCardGroups);
    WorkflowStepRegister<TCtrlProductSizeCard>(S::TCtrlProductSizeCard);
    WorkflowStepRegister<TCtrlCardBackground>(S::TCtrlCardBackground);
    WorkflowStepRegister<TCtrlProductSizeAlbum>(S::TCtrlProductSizeAlbum);
    WorkflowStepRegister<TCtrlAlbumTheme>(S::TCtrlAlbumTheme);
    WorkflowStepRegister<TCtrlAlbumFramesPerPage>(S::TCtrlAlbumFramesPerPage);
    // Picture selection, the crop check and the design editors.
    WorkflowStepRegister<TCtrlSelectImagePrint>(S::TCtrlSelectImagePrint);
    WorkflowStepRegister<TCtrlPrintCropCheck>(S::TCtrlPrintCropCheck);
    WorkflowStepRegister<TCtrlSelectImageCommon>(S::TCtrlSelectImageCommon);
    WorkflowStepRegister<TCtrlDesignAlbum>(S::TCtrlDesignAlbum);
    WorkflowStepRegister<TCtrlOverviewAlbum>(S::TCtrlOverviewAlbum);
    WorkflowStepRegister<TCtrlOverviewCalendar>(S::TCtrlOverviewCalendar);
    WorkflowStepRegister<TCtrlDesignCalendar>(S::TCtrlDesignCalendar);
    WorkflowStepRegister<TCtrlDesignCard>(S::TCtrlDesignCard);
    // The cart, the customer's details, the recap and the sending.
    WorkflowStepRegister<TCtrlShoppingCart>(S::TCtrlShoppingCart);
    WorkflowStepRegister<TCtrlOrderInfosAskExpress>(S::TCtrlOrderInfosAskExpress);
    WorkflowStepRegister<TCtrlDeliveryInformations>(S::TCtrlDeliveryInformations);
    WorkflowStepRegister<TCtrlCustomerDetails>(S::TCtrlCustomerDetails);
    WorkflowStepRegister<TCtrlOrderTransfert>(S::TCtrlOrderTransfert);
    WorkflowStepRegister<TCtrlOnlinePayment>(S::TCtrlOnlinePayment);
    WorkflowStepRegister<TCtrlOrderRecap>(S::TCtrlOrderRecap);
    WorkflowStepRegister<TCtrlImgSend>(S::TCtrlImgSend);
}

void assemblePopups()
{
    // The window's menus and the back-home question.
    popupPlain<TCtrlPopupHelp>(PopupClasses::TCtrlPopupHelp);
    popupPlain<TCtrlMobileMenu>(PopupClasses::TCtrlMobileMenu);
    popupPlain<TCtrlPopupBackHome>(PopupClasses::TCtrlPopupBackHome);
    // The countdown of an idle kiosk customer, on the window's idle timer.
    PopupClasses::TCtrlPopupUserIdle.Set([](IMainFrame* main, TPopupPanel* bg) {
        auto* navi = dynamic_cast<TMainNavi*>(main);
        return IMainPopupControllerRef(
            TCtrlCommonBase::Create<TCtrlPopupUserIdle>(main, bg, nullptr, navi ? navi->TimerUserIdle() : nullptr));
    });
    // The shop's texts for reading (no acceptance to replay), its
    // information and its privacy policy.
    popupPlain<TCtrlPopupCgu>(PopupClasses::TCtrlPopupCgu);
    PopupClasses::TCtrlPopupCgv.Set([](IMainFrame* main, TPopupPanel* bg) {
        return IMainPopupControllerRef(TCtrlCommonBase::Create<TCtrlPopupCgv>(main, bg, TProc()));
    });
    popupPlain<TCtrlPopupShopInfo>(PopupClasses::TCtrlPopupShopInfo);
    PopupClasses::TCtrlPopupWebBrowserPrivacyPolicy.Set([](IMainFrame* main, TPopupPanel* bg) {
        auto popup = TCtrlCommonBase::Create<TCtrlPopupWebBrowserPrivacyPolicy>(main, bg);
        popup->SetPolicyPhotographer(main->GetWebSvcPhotographer());
        return IMainPopupControllerRef(popup);
    });
    // The customer's account, saved to the lab through the web-service queue.
    PopupClasses::TCtrlPopupMyAccount.Set([](IMainFrame* main, TPopupPanel* bg) {
        auto* navi = dynamic_cast<TMainNavi*>(main);
        return IMainPopupControllerRef(TCtrlCommonBase::Create<TCtrlPopupMyAccount>(
            main, bg, [navi]() -> TShopInfo* { return navi ? navi->ShopInfo() : nullptr; }));
    });
    // The customer's past orders and the saved orders, brought back into
    // the cart.
    popupPlain<TCtrlMyOrders>(PopupClasses::TCtrlMyOrders);
    popupPlain<TCtrlPopupLoadOrderBackup>(PopupClasses::TCtrlPopupLoadOrderBackup);
    // The order-sent popup that the window opens after an accepted online
    // payment.
    PopupClasses::TCtrlPopupOrderSent.Set([](IMainFrame* main, TPopupPanel* bg) {
        return IMainPopupControllerRef(TCtrlCommonBase::Create<TCtrlPopupOrderSent>(main, bg, TSendType::stPayed));
    });
    // The page-order advice of the overview steps.
    popupPlain<TCtrlPopupHelpInfoPageOrder>(PopupClasses::TCtrlPopupHelpInfoPageOrder);
    // The image-jump popup of the editors (a photo for a frame or as a page
    // background), with the customer's pictures in its list.
    TCtrlPopupImageJump::ListCreate.Set(&TQzguiVarSizeListViewImgJump::New);
    ImageJumpPopupCreate.Set([](TCtrlPopupImageJumpOp op, ICtrlPopupImageJumpNotifRef notif, TPopupPanel* bg) {
        return IMainPopupControllerRef(TCtrlPopupImageJump::New(op, std::move(notif), bg));
    });
    // The image editor of the design editors' photos, and the view popups
    // of their image-select popup (they live with the selection screens).
    ImageEditorOpen.Set([](IMainFrame* main, ICtrlImageEditor* host) { TCtrlImageEditor::Open(main, host); });
    ImageSortPopupCreate.Set([](IMainFrame* main, TPopupPanel* bg, std::shared_ptr<ICtrlPopupImageSort> notif) {
        return IMainPopupControllerRef(TCtrlCommonBase::Create<TCtrlPopupImageSort>(main, bg, std::move(notif)));
    });
    ImageGoToDatePopupCreate.Set(
        [](IMainFrame* main, TPopupPanel* bg, std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif) {
            return IMainPopupControllerRef(
                TCtrlCommonBase::Create<TCtrlPopupImageGoToDate>(main, bg, std::move(notif)));
        });
    // The media reminder's sound, on the machine's sound output.
    SoundPlayerMake.Set(SoundPlayerQtMake);
    // A media popup held the language popup back until it closed.
    TCtrlPopupMediaForgotten::LanguagePopupOpen.Set([](IMainFrame* main) {
        if (auto* navi = dynamic_cast<TMainNavi*>(main))
            navi->openLanguagePopup();
    });
}

void assembleMediaSources(TMainNavi& main, const TKioskWorld& world)
{
    // The PC's folders, the removable volumes, the Bluetooth inbox, the
    // customer's albums on the social network (once logged in) and the
    // phones over MTP.
    TQzfsRootSources s = TQzfsRootSources::UserDefaults();
    s.volumes = world.volumes;
    if (!world.picturesFolder.isEmpty())
        s.pictures = world.picturesFolder;
    s.facebook = QzfsFacebookSourceCreate;
    s.bluetooth = [](IQzfsRoot* root) -> IQzfsFolderRef {
        IMainFrame* frame = root->mainFrame();
        return std::make_shared<TQzfsFolderBluetoothRoot>(frame, QStringLiteral("bt:"), frame->BluetoothPath());
    };
    const std::function<IMtpManagerRef()> mtp = world.mtpManager ? world.mtpManager : [] { return MtpCreateLibmtpManager(); };
    s.portableDevices = [mtp](IQzfsRoot* root, const IQzfsFolderRef& drives) -> IQzfsFolderRef {
        return std::make_shared<TQzfsWPDdrivesRoot>(root->mainFrame(), root->ImageCachePath(), QStringLiteral("wpd:"),
                                                    dynamic_cast<TQzfsWinDrivesRoot*>(drives.get()), mtp());
    };
    main.SetMediaSources(std::move(s));
    // The back office's backup goes on the same removable drives.
    main.SetRemovableDrives(std::make_shared<TMediaRemovableDrives>(&main));
    // Pictures used from a removable medium are copied on the photo
    // sources' copy queue, so that the medium may be pulled out.
    TWorkflowDataSource::ImageCopyQueueInstall();
}

void assembleProviders()
{
    // The cards, calendars and photo books that an order makes or loads.
    TTemplateProductImpl::InstallFactory();
    TAlbumProductImpl::InstallFactory();
    // The order's products reach the workflow data of their family; the
    // product previews show the customer's pictures; photo-book
    // backgrounds come from the lab.
    InstallOrderProductWorkflows();
    // A family tile of the home step drops the customer's earlier choices of
    // that family; cards and designer prints share their workflow data and
    // differ by its mode.
    TCtrlTileChoiceHomeProducts::FamilyDataReset.Set(&WorkflowDataFamilyReset);
    // A photo of the order that the check beside the customer finds broken
    // leaves the order, and the customer is told which one.
    TWorkflowDataSource::PhotoFoundBroken.Set(&TBrokenPhotosOut::FoundByCheck);
    TCtrlTileChoiceHomeProducts::DevicesDetected.Set([](IMainFrame* main) {
        return TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(main)->HasDevicesDetected();
    });
    // The photo sources' browse that replaces "Find Photos" in the mobile
    // design.
    S::StartMobileImageBrowse.Set(&TCtrlTileChoiceSourceMedia::StartMobileImageBrowse);
    // The start-date step works on the calendar being designed and the
    // month range of its design.
    SetStartDateCalendarProvider([](IMainFrame* main) -> std::optional<TStartDateCalendar> {
        auto wk = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(main);
        auto* product = dynamic_cast<TTemplateProductImpl*>(wk->currentCalendarProduct());
        TTemplateCalendar* grid = wk->currentCalendarGrid();
        if (!product || !grid)
            return std::nullopt;
        return TStartDateCalendar { product, grid->DateMin(), grid->DateMax(), [wk] { wk->UpdatePages(); } };
    });
}

void assembleOutsideWorld(const TKioskWorld& world)
{
    // The desktop's dialogs: the store's save dialog, and the customer's
    // picture open dialog of "Add Photos" and "+" at home.
    KioskSaveFileDialog.Set(world.saveFileDialog ? world.saveFileDialog : desktopSaveDialog);
    TDraggedFileSystemFiles::FileChooser.Set(&TOpenPictureDialog::Choose);
}

void assembleSessionClear()
{
    // The next customer of a kiosk finds none of the web pages, cookies or
    // log-ins of the previous one.
    TMainFrameSession::SessionClearHookAdd(QStringLiteral("web browser"),
                                           [] { TCtrlPopupWebBrowserBase::ClearCacheNoThrow(); });
}

// The allocator of a program that runs for days and, at each send, makes
// and frees picture buffers of tens of megabytes on several threads. Left
// to itself, glibc raises its threshold for mapping a block on its own each
// time such a buffer is freed (up to 32 MiB) and its threshold for giving
// free memory back with it (up to 64 MiB): the buffers of the next sends
// then come from the threads' heaps, and what they free stays there, held
// on the home screen long after the send. Fixed thresholds keep each large
// buffer mapped alone, given back when it is freed, and a heap's free top
// given back above 1 MiB.
void assembleMemory()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

} // namespace

void KioskAssemble(TMainNavi& main, const TKioskWorld& world)
{
    assembleMemory();
    assembleSteps();
    assemblePopups();
    assembleMediaSources(main, world);
    assembleProviders();
    assembleSessionClear();
    assembleOutsideWorld(world);
}
