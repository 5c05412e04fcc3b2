#include "UCtrlPopupImageGoToDate.h"

#include "IMainFrame.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UQzguiTouchScroll.h"
#include "UQzguiVarSizeListViewImgSel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
TLangText& txtGoToDate = TLangText::Create(QStringLiteral("Go to Date:"));
TLangText& txtDateImages = TLangText::Create(QStringLiteral("%0:s (%1:d images)"));
} // namespace

std::vector<TImageGoToDateEntry> ImageGoToDateEntries(const IQzguiVarSizeRoot& root)
{
    std::vector<TImageGoToDateEntry> out;
    if (!root)
        return out;
    for (int i = 0; i < root->GetCount(); ++i) {
        auto folder = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(root->GetItem(i));
        TQzguiVarSizeImgFolderDate* date = folder ? folder->DateData() : nullptr;
        if (!date)
            continue;
        out.push_back({ date->DateToStrID(), date->DateToStrLabel(), folder->GetCount(), date });
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TImageGoToDateEntry& a, const TImageGoToDateEntry& b) { return a.key > b.key; });
    return out;
}

QString ImageGoToDateTitle(const TImageGoToDateEntry& entry)
{
    return txtDateImages.Text({ entry.label, entry.imgCnt });
}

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
    TQzguiTouchScroll::Enable(box);
    fVertScrollBoxContainer = box;
    if (container && container->layout())
        container->layout()->addWidget(box);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("ListPopupImageGoToDate"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(main->Zebdesign() == zebd_mobile ? 2 : 6);
    const std::vector<TImageGoToDateEntry> entries = ImageGoToDateEntries(fNotif ? fNotif->RootFolder() : nullptr);
    for (const TImageGoToDateEntry& e : entries) {
        auto* b = new QPushButton(ImageGoToDateTitle(e), list);
        b->setObjectName(QStringLiteral("ButtonGoToDate") + e.key);
        KioskSetStyleLookup(b, QStringLiteral("btnfloatingwhite"));
        b->setMinimumHeight(50);
        b->setFocusPolicy(Qt::NoFocus);
        TQzguiVarSizeImgFolderDate* date = e.date;
        QObject::connect(b, &QPushButton::clicked, b, [this, date] { OnDateClick(date); });
        rows->addWidget(b);
        fButtons.emplace_back(b);
    }
    rows->addStretch(1);
    box->setWidget(list);
    box->show();
}

void TCtrlPopupImageGoToDate::OnDateClick(TQzguiVarSizeImgFolderDate* date)
{
    // A second tap before the popup has gone acts no more.
    if (fClosePending || !fNotif)
        return;
    fClosePending = true;
    IMainFrame* main = MainFrame();
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    main->GuiQueueAddCall(
        [weak] {
            if (auto self = std::static_pointer_cast<TCtrlPopupImageGoToDate>(weak.lock()))
                self->Close();
        },
        true, nullptr);
    fNotif->SeekToDate(date);
}

void TCtrlPopupImageGoToDate::OnClose()
{
    for (const auto& b : fButtons)
        if (b)
            QObject::disconnect(b, nullptr, nullptr, nullptr);
    fButtons.clear();
    delete fVertScrollBoxContainer.data();
    TCtrlPopupHard::OnClose();
}
