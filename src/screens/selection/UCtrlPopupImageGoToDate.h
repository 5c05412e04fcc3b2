#pragma once
// The "Go to Date:" popup of the image selection steps: the date folders of
// the opener's list, newest first, each as "<date> (<n> images)". A date
// touched brings its folder into view in the opener's list (expanded and
// focused); the popup then closes through the GUI queue.
#include "UCtrlPopupBase.h"
#include "UImageViewPopupsNotif.h"
#include "UQzguiVarSizeTree.h"

#include <QPointer>
#include <QScrollArea>

#include <memory>
#include <vector>

class QGroupBox;
class QPushButton;
class TQzguiVarSizeImgFolderDate;

// One date of the popup: its label, its picture count and the opener's
// date object (not owned).
struct TImageGoToDateEntry {
    QString key;
    QString label;
    int imgCnt = 0;
    TQzguiVarSizeImgFolderDate* date = nullptr;
};
// The date folders directly under a root, newest first (by their
// "yyyymmdd" key); other children are left out.
std::vector<TImageGoToDateEntry> ImageGoToDateEntries(const IQzguiVarSizeRoot& root);
// "%0:s (%1:d images)" filled with the label and the count.
QString ImageGoToDateTitle(const TImageGoToDateEntry& entry);

class TCtrlPopupImageGoToDate : public TCtrlPopupHard {
public:
    // notif: the opener, kept alive while the popup is open.
    TCtrlPopupImageGoToDate(IMainFrame* main, TPopupPanel* bg, std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif);
    ~TCtrlPopupImageGoToDate() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnDateClick(TQzguiVarSizeImgFolderDate* date);

    const std::vector<QPointer<QPushButton>>& DateButtons() const { return fButtons; }

    QPointer<QGroupBox> GroupBoxPopupImageGoToDate;
    QPointer<QWidget> ContainerPopupImageGoToDate;

private:
    static void BuildForm(TPopupPanel* bg);

    std::shared_ptr<ICtrlPopupImageGoToDateNotif> fNotif;
    QPointer<QScrollArea> fVertScrollBoxContainer;
    std::vector<QPointer<QPushButton>> fButtons;
    bool fClosePending = false;
};
