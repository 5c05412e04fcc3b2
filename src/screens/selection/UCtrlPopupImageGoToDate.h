#pragma once
// The "Go to Date:" popup of the image selection steps: the date folders of
// the opener's list in a list of their own, newest first, each as
// "<date> (<n> images)". A date touched brings its folder into view in the
// opener's list (expanded and focused); the popup then closes through the
// GUI queue.
#include "UCtrlPopupBase.h"
#include "UImageViewPopupsNotif.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UQzguiVarSizeTree.h"

#include <QPointer>
#include <QScrollArea>

#include <memory>

class QGroupBox;
class TCtrlPopupImageGoToDate;

// One date of the popup: a collapsed folder standing for a date folder of
// the opener's list, whose date object (not owned) is its data and whose
// title counts that folder's pictures. It holds the opener's folder, so the
// date stays readable when the opener's list is filled anew meanwhile (the
// opener then no longer finds it).
class TQzguiVarSizeImgFolderGoToDate : public TQzguiVarSizeImgFolderDesignSel {
public:
    // Created collapsed: a date is a row, never opened.
    TQzguiVarSizeImgFolderGoToDate(TQzguiVarSizeFolderBase* parent, const QString& id);

    // The date folder of the opener's list it stands for: its date and the
    // number of its pictures.
    void SetDate(const std::shared_ptr<TQzguiVarSizeImgFolderBase>& source);
    TQzguiVarSizeImgFolderDate* Date() const { return fDateRef; }
    int ImgCnt() const { return fImgCnt; }

    // "%0:s (%1:d images)" with the date's label and the count.
    QString GetTitle() const override;
    // The title follows the date: setting it raises "unexpected call".
    void SetTitle(const QString& title) override;
    // The data is the date object given to SetDate; anything else raises
    // "unexpected data type".
    void SetData(void* data) override;
    // A row of its own, never laid out inline.
    bool ToExpandInline() const override { return false; }

private:
    std::shared_ptr<TQzguiVarSizeImgFolderBase> fSource;
    TQzguiVarSizeImgFolderDate* fDateRef = nullptr;
    int fImgCnt = 0;
};

// The list of the popup: one date folder per date of the opener's list,
// newest first; nothing is dragged out of it; a touch on a date tells the
// popup.
class TQzguiVarSizeListViewImgDates : public TQzguiVarSizeListViewImgDesignSel {
public:
    TQzguiVarSizeListViewImgDates(TCtrlPopupImageGoToDate* ctrl, QWidget* parent);
    ~TQzguiVarSizeListViewImgDates() override;

    // One folder per date folder directly under source (other children are
    // left out), each with the number of that folder's children.
    void fill(const IQzguiVarSizeRoot& source);
    // The date folders, in the list's order.
    std::vector<std::shared_ptr<TQzguiVarSizeImgFolderGoToDate>> dateFolders() const;

protected:
    void elementTap(const TQzguiVarThumbInfo& info) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TCtrlPopupImageGoToDate* fctrl;
};

class TCtrlPopupImageGoToDate : public TCtrlPopupHard {
public:
    // notif: the opener, kept alive while the popup is open.
    TCtrlPopupImageGoToDate(IMainFrame* main, TPopupPanel* bg, std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif);
    ~TCtrlPopupImageGoToDate() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnDateClick(TQzguiVarSizeImgFolderDate* date);

    TQzguiVarSizeListViewImgDates* CtrlLst() const { return fCtrlLst.data(); }
    // The content's scale: 1.5 outside the mobile design (larger rows for a
    // finger on a kiosk screen).
    double ContentScale() const { return fContentScale; }

    QPointer<QGroupBox> GroupBoxPopupImageGoToDate;
    QPointer<QWidget> ContainerPopupImageGoToDate;

private:
    static void BuildForm(TPopupPanel* bg);

    std::shared_ptr<ICtrlPopupImageGoToDateNotif> fNotif;
    QPointer<QScrollArea> fVertScrollBoxContainer;
    QPointer<TQzguiVarSizeListViewImgDates> fCtrlLst;
    double fContentScale = 1;
    bool fClosePending = false;
};
