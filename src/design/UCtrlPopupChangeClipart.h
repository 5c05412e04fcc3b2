#pragma once
// The clip-art popup of the mobile design, where the design editor's options
// column is hidden: a grid of the shop's clip-arts; a tap puts the clip-art
// on the editor's selected page and closes the popup. The popup holds no
// clip-art of its own: every question of its grid goes to the editor that
// opened it.
#include "UCtrlPopupBase.h"
#include "UZebguiClipartGrids.h"

#include <QPointer>

class QScrollArea;
class TPopupPanel;

class TCtrlPopupChangeClipart : public TCtrlPopupHard, public IZebguiClipartNotif {
public:
    // The group box and its content area on the panel, when missing.
    static void BuildForm(TPopupPanel* bg);

    // Built with TCtrlCommonBase::Create<TCtrlPopupChangeClipart>(main,
    // notif, bg); notif (the opener) outlives the popup.
    TCtrlPopupChangeClipart(IMainFrame* main, IZebguiClipartNotif* notif, TPopupPanel* bg);
    ~TCtrlPopupChangeClipart() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    bool imagesWorkingIndicator() override { return true; }

    // --- IZebguiClipartNotif: answered by the opener; a chosen clip-art
    // goes to the opener, then the popup closes from the GUI queue.
    IMainFrame* mainFrame() override;
    TThreadTaskQueueBase* bitmapTaskQueue() override { return fNotif->bitmapTaskQueue(); }
    IClipartRef clipartAt(int index) override { return fNotif->clipartAt(index); }
    IArcList<IClipartRef> clipartList() override { return fNotif->clipartList(); }
    void clipartChosen(const IClipartRef& clipart) override;

    // The grid, while open.
    TZebguiClipart* CtrlClipart() const { return fCtrlClipart; }
    QWidget* LayoutPopUpChangeClipart() const { return fLayout; }
    // Whether the close is queued.
    bool closeQueued() const { return fCloseQueued; }

private:
    IZebguiClipartNotif* fNotif;
    QPointer<QScrollArea> fVertScrollBoxPresentationLayoutListClipart;
    TZebguiClipart* fCtrlClipart = nullptr;
    QPointer<QWidget> fLayout;
    bool fCloseQueued = false;
};
