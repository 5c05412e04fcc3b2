// The popups opened by class name, one line each:
//
//   KIOSK_POPUP_CLASS(controller class, background panel)
//
// No include guard: the includer defines KIOSK_POPUP_CLASS first.
KIOSK_POPUP_CLASS(TCtrlPopupHelp, "PanelPopUpHelp")
KIOSK_POPUP_CLASS(TCtrlMobileMenu, "PanelMobileMenuPopup")
KIOSK_POPUP_CLASS(TCtrlPopupBackHome, "PanelPopupBackHome")
KIOSK_POPUP_CLASS(TCtrlPopupUserIdle, "PanelPopupUserIdle")
KIOSK_POPUP_CLASS(TCtrlPopupMyAccount, "PanelPopupMyAccount")
KIOSK_POPUP_CLASS(TCtrlPopupCgu, "PanelPopUpCgu")
KIOSK_POPUP_CLASS(TCtrlPopupCgv, "PanelPopUpCgv")
KIOSK_POPUP_CLASS(TCtrlPopupLoadOrderBackup, "PanelPopupLoadOrderBackup")
KIOSK_POPUP_CLASS(TCtrlMyOrders, "PanelPopupMyOrders")
KIOSK_POPUP_CLASS(TCtrlPopupShopInfo, "PanelPopUpShopInfo")
KIOSK_POPUP_CLASS(TCtrlPopupWebBrowserPrivacyPolicy, "PanelPopUpWebBrowser")
KIOSK_POPUP_CLASS(TCtrlPopupOrderSent, "PanelPopupOrderSent")
KIOSK_POPUP_CLASS(TCtrlPopupHelpInfoPageOrder, "PanelPopupHelpInfo")
