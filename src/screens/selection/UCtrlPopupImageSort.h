#pragma once
// The "Sort photos by:" popup of the image selection steps: three tiles,
// by date, by folder and by file name. A tile stores the grouping in the
// photo-source workflow data, tells the opener, and closes the popup
// through the GUI queue (never inside the tile's own click).
#include "UCtrlTileChoiceBase.h"
#include "UImageViewPopupsNotif.h"

#include <QPointer>
#include <QScrollArea>

#include <memory>

class QGroupBox;
class QSvgRenderer;

class TCtrlPopupImageSort : public TCtrlPopupTileChoiceBase {
public:
    // notif: the opener, kept alive while the popup is open (may be null).
    TCtrlPopupImageSort(IMainFrame* main, TPopupPanel* bg, std::shared_ptr<ICtrlPopupImageSort> notif);
    ~TCtrlPopupImageSort() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;

    virtual void buttonDateClick();
    virtual void buttonFolderClick();
    virtual void buttonFilenameClick();

    TTileButton* ButtonPhotoViewDate = nullptr;
    TTileButton* ButtonPhotoViewFolder = nullptr;
    TTileButton* ButtonPhotoViewFilename = nullptr;
    QPointer<QGroupBox> GroupBoxPopupImageSort;
    QPointer<QWidget> ContainerPopupImageSort;
    QSvgRenderer* svgDocClock;
    QSvgRenderer* svgDocFolder;
    QSvgRenderer* svgDocFileImage;

protected:
    QWidget* tilesParent() override;
    void createButtons() override;

private:
    static void BuildForm(TPopupPanel* bg);
    void groupBy(int grouping);

    std::shared_ptr<ICtrlPopupImageSort> fNotif;
    bool fClosePending = false;
};
