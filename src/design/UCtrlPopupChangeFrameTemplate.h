#pragma once
// The "Choose a Layout" popup of the photo-book editor: the page models of
// the book's size as a grid. A model touched in it goes to the editor,
// which asks before applying it to the selected page and then closes the
// popup; answered Cancel, the popup stays open and the page unchanged.
#include "UCtrlPopupBase.h"
#include "UZebguiPageModel.h"

#include <QPointer>

#include <memory>

class QGroupBox;
class QScrollArea;

class TCtrlPopupChangeFrameTemplate : public TCtrlPopupHard, public IZebguiPageModelNotif {
public:
    // notif: the editor, kept alive while the popup is open.
    TCtrlPopupChangeFrameTemplate(IMainFrame* main, std::shared_ptr<IZebguiPageModelNotif> notif, TPopupPanel* bg);
    ~TCtrlPopupChangeFrameTemplate() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    // The main window may show its waiting indicator over this popup.
    bool imagesWorkingIndicator() override { return true; }

    // --- IZebguiPageModelNotif: the grid's calls, passed on to the editor
    IMainFrame* mainFrame() override;
    TThreadTaskQueueBase* bitmapTaskQueue() override;
    // The editor is told, with this popup as the one to close.
    void onPageModelSelectedChanged(QObject* sender, PageModeleZeb* model, TCtrlPopupBase* popup) override;
    PageModeleZeb* pageModelByIndex(int index) override;
    IArcList<PageModeleZeb*> pageModelList() override;

    TZebguiPageModel* CtrlPageModel() const { return fCtrlPageModel.data(); }
    QScrollArea* VertScrollBox() const { return VertScrollBoxPresentationLayoutListPageModel.data(); }

    QPointer<QGroupBox> GroupBoxPopUpChangeFrameTemplate;
    QPointer<QWidget> LayoutPopUpChangeFrameTemplate;

private:
    static void BuildForm(TPopupPanel* bg);

    std::shared_ptr<IZebguiPageModelNotif> fNotif;
    QPointer<QScrollArea> VertScrollBoxPresentationLayoutListPageModel;
    QPointer<TZebguiPageModel> fCtrlPageModel;
};
