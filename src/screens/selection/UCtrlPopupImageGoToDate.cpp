#include "UCtrlPopupImageGoToDate.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UGuardedCall.h"
#include "UListTheme.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UQzguiVarSizeListViewImgCtrl.h"

#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
TLangText& txtGoToDate = TLangText::Create(QStringLiteral("Go to Date:"));
TLangText& txtDateImages = TLangText::Create(QStringLiteral("%0:s (%1:d images)"));

// The content of the popup is larger outside the mobile design.
constexpr double kKioskScale = 1.5;
// The height of a date row at scale 1: a finger's width.
constexpr int kRowHeight = 48;

// A date of the list: a row with its title, larger by the popup's scale.
class TDateRowPainter : public TQzguiVarSizeListViewImgFolderDesignSelCtrl {
public:
    explicit TDateRowPainter(double scale) : fScale(scale) { }

    void paint(QPainter& p, TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgFolderBase& folder, const QRectF& rect,
               bool) override
    {
        const TListTheme& theme = TListTheme::Current();
        const qreal pad = 3 * fScale;
        p.save();
        p.setPen(QPen(theme.folderLine, 1));
        p.setBrush(theme.folderHeader);
        p.drawRoundedRect(rect.adjusted(pad, pad, -pad, -pad), 6, 6);
        QFont f = p.font();
        f.setPixelSize(int(std::lround(theme.folderPixelSize * fScale)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(theme.folderText);
        p.drawText(rect.adjusted(4 * pad, 0, -4 * pad, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   folder.GetTitle());
        p.restore();
    }

private:
    double fScale;
};
} // namespace

// ---------------------------------------------------------------------------
// TQzguiVarSizeImgFolderGoToDate

TQzguiVarSizeImgFolderGoToDate::TQzguiVarSizeImgFolderGoToDate(TQzguiVarSizeFolderBase* parent, const QString& id)
    : TQzguiVarSizeImgFolderDesignSel(parent, id)
{
    fExpanded = false;
}

void TQzguiVarSizeImgFolderGoToDate::SetDate(const std::shared_ptr<TQzguiVarSizeImgFolderBase>& source)
{
    fSource = source;
    fDateRef = source ? source->DateData() : nullptr;
    fImgCnt = source ? source->GetCount() : 0;
    TQzguiVarSizeImgFolderDesignSel::SetData(fDateRef);
}

QString TQzguiVarSizeImgFolderGoToDate::GetTitle() const
{
    return txtDateImages.Text({ fDateRef ? fDateRef->DateToStrLabel() : QString(), fImgCnt });
}

void TQzguiVarSizeImgFolderGoToDate::SetTitle(const QString&)
{
    throw Exception(QStringLiteral("TQzguiVarSizeImgFolderGoToDate.SetTitle: unexpected call"));
}

void TQzguiVarSizeImgFolderGoToDate::SetData(void* data)
{
    // A void pointer tells no type: only the date given to SetDate is a date.
    if (!data || data != fDateRef)
        throw Exception(QStringLiteral("TQzguiVarSizeImgFolderGoToDate.SetData: unexpected data type"));
    TQzguiVarSizeImgFolderDesignSel::SetData(data);
}

// ---------------------------------------------------------------------------
// TQzguiVarSizeListViewImgDates

TQzguiVarSizeListViewImgDates::TQzguiVarSizeListViewImgDates(TCtrlPopupImageGoToDate* ctrl, QWidget* parent)
    : TQzguiVarSizeListViewImgDesignSel(ctrl->MainFrame(), parent)
    , fctrl(ctrl)
{
    setObjectName(QStringLiteral("ListViewImageDates"));
    setElementClasses<TQzguiVarSizeImgDesignSel, TQzguiVarSizeImgFolderGoToDate>();
    const bool mobile = ctrl->MainFrame() && ctrl->MainFrame()->Zebdesign() == zebd_mobile;
    const double scale = ctrl->ContentScale();
    setPainters(std::make_shared<TQzguiVarSizeListViewImgDesignSelCtrl>(), std::make_shared<TDateRowPainter>(scale));
    // A date is only touched here: a finger moved over the list scrolls it.
    SetVarDragMode(vdm_dragOff);
    if (mobile)
        SetSpacesDefault(QSizeF(2, 2));
    fMinFolderHeight = int(std::lround(kRowHeight * scale));
    // Newest first: the date keys are "yyyymmdd".
    RootFolder()->SetItemsSortMode(vdm_sortDesc);
}

TQzguiVarSizeListViewImgDates::~TQzguiVarSizeListViewImgDates()
{
    fctrl = nullptr;
    detachForDestruction();
}

void TQzguiVarSizeListViewImgDates::fill(const IQzguiVarSizeRoot& source)
{
    IQzguiVarSizeRoot root = RootFolder();
    if (!source || !root)
        return;
    for (int i = 0; i < source->GetCount(); ++i) {
        auto folder = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(source->GetItem(i));
        TQzguiVarSizeImgFolderDate* date = folder ? folder->DateData() : nullptr;
        if (!date)
            continue;
        auto mine = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderGoToDate>(
            root->folderByPath(date->DateToStrID(), vf_createIfNot));
        if (!mine)
            continue;
        mine->SetDate(folder);
        mine->InitializationEnd();
    }
    askRecalc();
}

std::vector<std::shared_ptr<TQzguiVarSizeImgFolderGoToDate>> TQzguiVarSizeListViewImgDates::dateFolders() const
{
    std::vector<std::shared_ptr<TQzguiVarSizeImgFolderGoToDate>> out;
    IQzguiVarSizeRoot root = RootFolder();
    for (int i = 0; root && i < root->GetCount(); ++i)
        if (auto f = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderGoToDate>(root->GetItem(i)))
            out.push_back(f);
    return out;
}

void TQzguiVarSizeListViewImgDates::elementTap(const TQzguiVarThumbInfo& info)
{
    auto* folder = dynamic_cast<TQzguiVarSizeImgFolderGoToDate*>(info.item.get());
    if (!folder || !fctrl) {
        TQzguiVarSizeListViewImgDesignSel::elementTap(info);
        return;
    }
    folder->Focus();
    TCtrlPopupImageGoToDate* ctrl = fctrl;
    TQzguiVarSizeImgFolderDate* date = folder->Date();
    GuardedCall(ctrl->MainFrame(), [ctrl, date] { ctrl->OnDateClick(date); });
}

// A tap closes the popup from the GUI queue; it must not also reach the
// popup's panel as a tap beside the popup.
void TQzguiVarSizeListViewImgDates::mousePressEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgDesignSel::mousePressEvent(e);
    e->accept();
}

void TQzguiVarSizeListViewImgDates::mouseReleaseEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgDesignSel::mouseReleaseEvent(e);
    e->accept();
}

// ---------------------------------------------------------------------------
// TCtrlPopupImageGoToDate

void TCtrlPopupImageGoToDate::BuildForm(TPopupPanel* bg)
{
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupImageGoToDate")))
        return;
    auto* box = new QGroupBox(txtGoToDate.Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopupImageGoToDate"));
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(500, 600);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(10, 60, 10, 10);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("ContainerPopupImageGoToDate"));
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content, 1);
    box->hide();
}

TCtrlPopupImageGoToDate::TCtrlPopupImageGoToDate(IMainFrame* main, TPopupPanel* bg,
                                                 std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif)
    : TCtrlPopupHard(main, bg, nullptr), fNotif(std::move(notif))
{
    BuildForm(bg);
    if (bg) {
        GroupBoxPopupImageGoToDate = bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupImageGoToDate"));
        ContainerPopupImageGoToDate = bg->findChild<QWidget*>(QStringLiteral("ContainerPopupImageGoToDate"));
    }
    fOriginalWidth = 550;
    fOriginalHeight = 700;
}

TCtrlPopupImageGoToDate::~TCtrlPopupImageGoToDate()
{
    delete fVertScrollBoxContainer.data();
}

void TCtrlPopupImageGoToDate::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    fClosePending = false;
    fContentScale = main->Zebdesign() == zebd_mobile ? 1 : kKioskScale;
    if (GroupBoxPopupImageGoToDate) {
        GroupBoxPopupImageGoToDate->setTitle(txtGoToDate.Text());
        GroupBoxPopupImageGoToDate->show();
    }
    QWidget* container = ContainerPopupImageGoToDate ? ContainerPopupImageGoToDate.data() : Background();
    auto* box = new QScrollArea(container);
    box->setObjectName(QStringLiteral("VertScrollBoxPopupImageGoToDate"));
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fVertScrollBoxContainer = box;
    if (container && container->layout())
        container->layout()->addWidget(box);
    auto* list = new TQzguiVarSizeListViewImgDates(this, box);
    fCtrlLst = list;
    box->setWidget(list);
    list->fill(fNotif ? fNotif->RootFolder() : nullptr);
    box->show();
}

void TCtrlPopupImageGoToDate::OnDateClick(TQzguiVarSizeImgFolderDate* date)
{
    // A second tap before the popup has gone acts no more.
    if (fClosePending || !fNotif)
        return;
    // A date the opener's list no longer holds raises here: the popup then
    // stays open.
    fNotif->SeekToDate(date);
    fClosePending = true;
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    MainFrame()->GuiQueueAddCall(
        [weak] {
            if (auto self = std::static_pointer_cast<TCtrlPopupImageGoToDate>(weak.lock()))
                self->Close();
        },
        true, nullptr);
}

void TCtrlPopupImageGoToDate::OnClose()
{
    // The list was never fed by the photo sources: nothing to unregister.
    if (fVertScrollBoxContainer)
        fVertScrollBoxContainer->takeWidget();
    delete fCtrlLst.data();
    delete fVertScrollBoxContainer.data();
    TCtrlPopupHard::OnClose();
}
