/*
 * Shows the consumer's last orders in a popup and reloads one from its local archive. Opening the
 * popup queues a web service call; its records come back through the GUI queue to rowsBuild, which
 * creates one label per text column and a load button where an archive exists. The centre method
 * then gives these widgets their places, and runs again whenever the sizes change. The records
 * belong to fHisto while the buttons only point into it, so the row widgets must go before the
 * records do.
 */
#include "UCtrlMyOrders.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UConfig.h"
#include "UCaptionFit.h"
#include "UDebug.h"
#include "UMainFrameTypes.h"
#include "UOrderFileLoad.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UProductPrice.h"
#include "UThreadTaskQueue.h"
#include "UFileName.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLocale>
#include <QShortcut>
#include <cmath>
#include <numeric>

namespace {

// The order is shared: kHeaders follows it, and so do the texts and column arrays in rowsBuild for
// the first five. The last column holds the load buttons and has an empty heading.
const char* const kColumns[] = { "LayoutMyOrdersColDate",   "LayoutMyOrdersColOrderNumber", "LayoutMyOrdersColReference",
                                 "LayoutMyOrdersColStatus", "LayoutMyOrdersColPrice",       "LayoutMyOrdersColActions" };
const char* const kHeaders[] = { "Date", "Order Number", "Reference", "Status", "Total", "" };
constexpr int kColumnCount = 6;
constexpr int kTextColumns = 5;
// The popup's card: its title at the top (drawn by the box, as on every
// popup), the list under it and Close below the list.
constexpr int kMyOrdersTitleH = 56;
constexpr int kMyOrdersMargin = 16;
constexpr int kMyOrdersCloseW = 200;
constexpr int kMyOrdersCloseH = 56;
// A heading's room inside its column, either side.
constexpr int kHeaderInset = 4;

// Runs the centring when the content area changes size.
class ResizeFilter : public QObject {
public:
    // The parent owns the filter, but OnClose deletes it earlier, which also removes it from the
    // watched widget.
    ResizeFilter(QObject* parent, std::function<void()> onResize)
        : QObject(parent)
        , fOnResize(std::move(onResize))
    {
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && fOnResize)
            fOnResize();
        // The event is passed on, so the content still handles its own resize.
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> fOnResize;
};

// The date format of the dictionary ("dd/mm/yyyy": mm is the month) as Qt
// writes it.
QString historyDateFormat()
{
    QString f = OrderingText("dd/mm/yyyy").Text();
    // Qt reads mm as minutes, so "dd/mm/yyyy" has to become "dd/MM/yyyy" to show the month.
    return f.replace(QStringLiteral("mm"), QStringLiteral("MM"));
}

} // namespace

// ------------------------------------------------------------- layout

int TMyOrdersLayout::ContentHeight(int rows, int scrollBoxHeight)
{
    // The rows start under the headings and the columns sit inside the
    // content's top and bottom margins: the last row's text is whole.
    return rows > 0 ? TextY(rows) + kContentMargins : scrollBoxHeight;
}

// Returns either a side margin or a scale. Six columns of 150 in a box of 1000 leave a margin of
// 50 and no scale; in a box of 720 the margin would be -90, so it becomes 0 and the scale is 720 /
// 900 = 0.8.
TMyOrdersLayout::Centring TMyOrdersLayout::Centre(int scrollBoxWidth, const std::vector<int>& columnWidths)
{
    const int total = std::accumulate(columnWidths.begin(), columnWidths.end(), 0);
    const int margin = (scrollBoxWidth - total) / 2;
    if (margin >= 0)
        return { margin, std::nullopt };
    // scroll box width / (scroll box width - 2 x margin), that is the
    // columns' total width brought down to the box's.
    return { 0, total > 0 ? double(scrollBoxWidth) / total : 1.0 };
}

// The result is a dictionary key, which rowsBuild passes to OrderingText. A value outside the
// listed ones falls through the switch to "Unknown".
const char* TMyOrdersLayout::StatusText(HistoConsoCommande_StatutCommande status)
{
    switch (status) {
    case HistoConsoCommande_StatutCommande::Creee: return "Created";
    case HistoConsoCommande_StatutCommande::Recue: return "Received";
    case HistoConsoCommande_StatutCommande::TirageDebute: return "Started";
    case HistoConsoCommande_StatutCommande::TirageFini: return "Ended";
    case HistoConsoCommande_StatutCommande::Annulee: return "Canceled";
    }
    return "Unknown";
}

// The record is borrowed, not owned: it must outlive the button.
TLoadButton::TLoadButton(QWidget* owner, const HistoConsoCommande2* record)
    : QPushButton(OrderingText("Load Order").Text(), owner)
    , fHistoConsoCommande(record)
{
    setObjectName(QStringLiteral("ButtonMyOrdersLoad"));
    KioskSetStyleLookup(this, QStringLiteral("btnfloatinglow"));
    // "Charger la commande" takes a smaller step of the font within the
    // button rather than losing its ends (down to 10 pixels: at 11 it is
    // still wider than the button the list gives it).
    CaptionFitKeep(this, 10);
}

// ------------------------------------------------------------- popup

TCtrlMyOrders::TCtrlMyOrders(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    if (bg)
        BuildForm(bg);
}

TCtrlMyOrders::~TCtrlMyOrders()
{
    // The row widgets are children of the panel's columns, not of this object, and the buttons'
    // click handlers capture this. They are deleted here so that none is left to call a destroyed
    // popup.
    rowsClear();
}

void TCtrlMyOrders::BuildForm(TPopupPanel* bg)
{
    // The form is built once per panel; a later popup on the same panel finds the list and uses
    // it.
    if (bg->findChild<QScrollArea*>(QStringLiteral("VertScrollBoxMyOrder")))
        return;
    auto* box = new QGroupBox(OrderingText("My Orders").Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxMyOrders"));
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->hide();
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("VertScrollBoxMyOrder"));
    KioskSetStyleLookup(scroll, QStringLiteral("panelPopupStepStyle"));
    // The content's size is set by centre, so the scroll area must not stretch it.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("LayoutMyOrdersContent"));
    auto* row = new QHBoxLayout(content);
    // Half of kContentMargins above and half below add up to the amount that ContentHeight adds
    // under the last row.
    row->setContentsMargins(0, TMyOrdersLayout::kContentMargins / 2, 0, TMyOrdersLayout::kContentMargins / 2);
    row->setSpacing(0);
    for (int c = 0; c < kColumnCount; ++c) {
        auto* col = new QWidget(content);
        col->setObjectName(QString::fromLatin1(kColumns[c]));
        col->setFixedWidth(TMyOrdersLayout::kColumnWidth);
        auto* header = new QLabel(kHeaders[c][0] ? OrderingText(kHeaders[c]).Text() : QString(), col);
        header->setObjectName(QString::fromLatin1(kColumns[c]) + QStringLiteral("Header"));
        header->setAlignment(Qt::AlignCenter);
        // A heading too long for its column ("Numéro de commande") takes a
        // second line of its cell rather than losing its ends.
        header->setWordWrap(true);
        KioskSetStyleLookup(header, QStringLiteral("textBold"));
        header->setGeometry(0, 0, TMyOrdersLayout::kColumnWidth, TMyOrdersLayout::kTextTop);
        // Room either side: a heading never touches the column's line.
        header->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
        if (c < kColumnCount - 1) {
            auto* line = new QFrame(col);
            line->setObjectName(QStringLiteral("LineMyOrdersColumn"));
            line->setStyleSheet(QStringLiteral("background: #AAAAAA; border: none;"));
            // The line is clipped by its column, so the large height simply means down to the
            // bottom, whatever the number of rows.
            line->setGeometry(TMyOrdersLayout::kColumnWidth - 1, 0, 1, 100000);
        }
        row->addWidget(col, 0, Qt::AlignLeft);
    }
    // The stretch takes the width left over, which keeps the columns packed together; their
    // centring comes from the side margins set in centre.
    row->addStretch(1);
    // A long heading ("Numéro de commande", "Bestellnummer") takes a smaller
    // step of the font within its column rather than losing its ends, and
    // the other headings take the same step: headings of one size read as
    // one row of headings (down to 10 pixels: "Numéro de commande" needs it
    // in its column).
    CaptionFitKeepTogether(content, [content] {
        std::vector<QLabel*> headers;
        for (const char* name : kColumns)
            if (auto* h = content->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Header")))
                headers.push_back(h);
        return headers;
    }, 10);
    // The content was created without a parent; from here the scroll area owns it.
    scroll->setWidget(content);
    auto* close = new QPushButton(OrderingText("Close").Text(), box);
    close->setObjectName(QStringLiteral("ButtonMyOrdersClose"));
    KioskSetStyleLookup(close, QStringLiteral("BackBtnPrevious"));
    close->setFocusPolicy(Qt::NoFocus);
}

QString TCtrlMyOrders::archivePath(const HistoConsoCommande2* record) const
{
    // Without this type of configuration or without a record the path is empty. No file exists
    // under an empty path, so the callers treat it as an archive that is not there.
    auto* cfg = fMain ? dynamic_cast<TConfig*>(fMain->Config()) : nullptr;
    if (!cfg || !record)
        return QString();
    // Named as the archive named it: the lab's number made one file name.
    return QDir(cfg->CalcOrderArchivePath()).filePath(TFileName::SafeFileNamePart(record->Numero()) + QStringLiteral(".qzo"));
}

void TCtrlMyOrders::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    fControlList.clear();
    // The reference column is left out on mobile. The centre method looks at this state to count
    // five columns instead of six, so it must be set before OnResize below.
    LayoutMyOrdersColReference->setVisible(main->Zebdesign() != zebd_mobile);
    GroupBoxMyOrders->show();
    GroupBoxMyOrders->raise();
    fCloseHandler = QObject::connect(ButtonMyOrdersClose.get(), &QPushButton::clicked, [this] { Close(); });
    // Esc leaves the list as Close does, unless a box above it has the
    // customer's attention.
    fEscape = new QShortcut(QKeySequence(Qt::Key_Escape), fbg, [this] {
        if (Opened() && fMain->popupShownGet(0).get() == this)
            Close();
    });
    fEscape->setContext(Qt::WindowShortcut);
    // The card and list get their sizes before the filter is installed and before any row arrives.
    OnResize(fbg);
    if (!fResizeFilter) {
        fResizeFilter = new ResizeFilter(LayoutMyOrdersContent.get(), [this] { centre(); });
        LayoutMyOrdersContent->installEventFilter(fResizeFilter);
    }
    // Comes last because the load may throw or deliver rows, and both need the popup fully set up.
    startLoad();
}

// Undoes OnOpen: the request is stopped first, then the rows, the records, the filter and the
// handlers go, and the base class closes last.
void TCtrlMyOrders::OnClose()
{
    if (fLoadTask) {
        try {
            fLoadTask->CancelAsk(ttwm_wait);
        } catch (const std::exception& e) {
            // A failed cancel is only logged, so that the rest of the closing still takes place.
            LogError(QStringLiteral("TCtrlMyOrders.OnClose / request cancel"), e);
        }
        fLoadTask.reset();
    }
    // The rows go before fHisto, since the load buttons point to its records.
    rowsClear();
    fHisto.reset();
    if (fResizeFilter) {
        delete fResizeFilter;
        fResizeFilter = nullptr;
    }
    if (GroupBoxMyOrders)
        GroupBoxMyOrders->hide();
    QObject::disconnect(fCloseHandler);
    delete fEscape.data();
    TCtrlPopupHard::OnClose();
}

void TCtrlMyOrders::OnResize(QWidget* parent)
{
    // The card fills the background panel; in it the list under the
    // title and Close at the bottom right.
    if (fbg && GroupBoxMyOrders && VertScrollBoxMyOrder) {
        GroupBoxMyOrders->setGeometry(fbg->rect().adjusted(20, 20, -20, -20));
        // The top is not inset because the title strip takes it. QRect's right and bottom are the
        // last pixels inside, hence the + 1 below. In a card of 1000 x 700, Close is at 784, 628
        // and the list covers 56 to 617, which leaves 10 pixels between them.
        const QRect r = GroupBoxMyOrders->rect().adjusted(kMyOrdersMargin, 0, -kMyOrdersMargin, -kMyOrdersMargin);
        if (ButtonMyOrdersClose)
            ButtonMyOrdersClose->setGeometry(r.right() + 1 - kMyOrdersCloseW, r.bottom() + 1 - kMyOrdersCloseH,
                                             kMyOrdersCloseW, kMyOrdersCloseH);
        VertScrollBoxMyOrder->setGeometry(r.adjusted(0, kMyOrdersTitleH, 0, -(kMyOrdersCloseH + 10)));
    }
    // The margins and the scale depend on the viewport's width, which has just changed.
    centre();
}

bool TCtrlMyOrders::isTaskWaiting()
{
    return fLoadTask && fLoadTask->IsWaitingForExec();
}

// Cancels a request only while it waits for its turn and does not wait for the result. One that is
// already running is left alone and the answer is false.
bool TCtrlMyOrders::taskCancel()
{
    if (!isTaskWaiting())
        return false;
    fLoadTask->CancelAsk(ttwm_nowait);
    return true;
}

void TCtrlMyOrders::waitShow()
{
    // Disabling the panel also disables its children, so the list, the load buttons and Close take
    // no clicks until waitHide.
    TopToolBar->setEnabled(false);
    if (fbg)
        fbg->setEnabled(false);
}

void TCtrlMyOrders::waitHide()
{
    TopToolBar->setEnabled(true);
    if (fbg)
        fbg->setEnabled(true);
}

// Queues the request for the last kOrderCount orders. The queued calls hold the popup by a weak
// pointer, so a request still in the queue does not keep a closed popup alive.
void TCtrlMyOrders::startLoad()
{
    taskCancel();
    waitStart();
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    try {
        Zebconsumer2* boot = fMain->GetWebSvcConsumerBoot();
        // Read here and passed by value, so the task needs only the number; it is 0 when there is
        // no consumer.
        const qint32 consumerId = boot ? boot->Id() : 0;
        fLoadTask = fMain->WebSvcAddCall([weak, consumerId] {
            auto self = std::dynamic_pointer_cast<TCtrlMyOrders>(weak.lock());
            if (!self)
                return;
            try {
                // The call uses the main frame of the current queue when there is one, and
                // otherwise the popup's own.
                TThreadTaskQueueWithoutThread* queue = TThreadTaskQueueWithoutThread::Current();
                IMainFrame* q = queue ? queue->mainFrame() : self->fMain;
                // The shared pointer lets the closure below be copied without copying the records.
                auto records = std::make_shared<HistoConsoCommande2List>(
                    q->GetWebSvcLum()->GetConsumerLastOrders(q->GetWebSvcAsker(), consumerId, kOrderCount));
                // Qt widgets may only be created in the GUI thread, so the rows are built from a
                // call put in its queue.
                q->GuiQueueAddCall(
                    [weak, records] {
                        auto ctrl = std::dynamic_pointer_cast<TCtrlMyOrders>(weak.lock());
                        // The popup may have been freed or closed between the answer and this
                        // call; its records are then dropped.
                        if (!ctrl || !ctrl->Opened())
                            return;
                        ctrl->rowsBuild(std::make_unique<HistoConsoCommande2List>(std::move(*records)));
                        ctrl->waitEnd();
                    },
                    true, nullptr);
            } catch (const ECancel&) {
                // A cancelled request ends the wait without a message, while other exceptions are
                // passed on to waitEndEx.
                self->waitEnd();
            } catch (const std::exception& e) {
                self->waitEndEx(e, nullptr);
            }
        });
    } catch (const std::exception&) {
        // Reached when the request could not be queued: no task will end the wait, so it is ended
        // here before the error goes on to the caller.
        status(QString());
        waitEnd();
        throw;
    }
}

void TCtrlMyOrders::rowsClear()
{
    for (const QPointer<QWidget>& w : fControlList) {
        // The pointer is null when the widget was already destroyed elsewhere, for instance
        // together with its column.
        if (!w)
            continue;
        if (auto* button = qobject_cast<QPushButton*>(w.data()))
            QObject::disconnect(button, nullptr, nullptr, nullptr);
        delete w.data();
    }
    fControlList.clear();
}

void TCtrlMyOrders::rowsBuild(std::unique_ptr<HistoConsoCommande2List> records)
{
    // The old buttons must be gone before the assignment below frees the records they point to.
    rowsClear();
    fHisto = std::move(records);
    const QString format = historyDateFormat();
    QWidget* cols[] = { LayoutMyOrdersColDate, LayoutMyOrdersColOrderNumber, LayoutMyOrdersColReference,
                        LayoutMyOrdersColStatus, LayoutMyOrdersColPrice };
    for (int i = 0; i < int(fHisto->size()); ++i) {
        const HistoConsoCommande2* rec = (*fHisto)[i].get();
        // An order without a date gets an empty cell rather than an invalid date.
        const QString date = rec->DateCommande() ? QLocale().toString(rec->DateCommande()->AsDateTime().date(), format)
                                                 : QString();
        const QString texts[] = { date, rec->Numero(), rec->Reference(),
                                  OrderingText(TMyOrdersLayout::StatusText(rec->Statut())).Text(),
                                  fMain->priceToStr(Money::FromDouble(rec->Montant()), true) };
        for (int c = 0; c < kTextColumns; ++c) {
            auto* text = new QLabel(texts[c], cols[c]);
            text->setObjectName(QStringLiteral("TextMyOrders%1_%2").arg(c).arg(i));
            text->setAlignment(Qt::AlignCenter);
            // The row number is kept on the widget, since centre computes the position from it
            // again at each size change.
            text->setProperty("row", i);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            text->show();
            fControlList.emplace_back(text);
        }
        // Only orders whose archive is on this machine's archive path get a button; the others are
        // listed without one.
        if (QFileInfo::exists(archivePath(rec))) {
            auto* button = new TLoadButton(LayoutMyOrdersColActions, rec);
            button->setProperty("row", i);
            // Exceptions are caught inside the handler because they must not pass through Qt's
            // event loop.
            QObject::connect(button, &QPushButton::clicked, [this, button] {
                try {
                    buttonLoadOrderClick(button);
                } catch (const std::exception& e) {
                    fMain->ShowEx(e, nullptr);
                }
            });
            button->show();
            fControlList.emplace_back(button);
        }
    }
    // The new labels and buttons have no position until this call.
    centre();
}

QList<TLoadButton*> TCtrlMyOrders::LoadButtons() const
{
    QList<TLoadButton*> list;
    for (const QPointer<QWidget>& w : fControlList)
        if (auto* b = dynamic_cast<TLoadButton*>(w.data()))
            list << b;
    return list;
}

// Places everything from the current viewport width: margins or scale first, then columns,
// headings, rows and finally the content's own size. It starts from the unscaled constants each
// time, so repeated calls do not add up rounding errors.
void TCtrlMyOrders::centre()
{
    if (!VertScrollBoxMyOrder || !LayoutMyOrdersContent)
        return;
    // isHidden tells whether the column itself was hidden. isVisible would also be false while the
    // popup around it is not on screen, and the column would then be missed in the count.
    const bool referenceShown = !LayoutMyOrdersColReference->isHidden();
    std::vector<int> widths(referenceShown ? kColumnCount : kColumnCount - 1, TMyOrdersLayout::kColumnWidth);
    // The viewport's width leaves out a vertical scroll bar that takes up room beside the list.
    const int boxWidth = VertScrollBoxMyOrder->viewport()->width();
    const TMyOrdersLayout::Centring c = TMyOrdersLayout::Centre(boxWidth, widths);
    // With room again the columns take their own size back.
    fScale = c.scale.value_or(1.0);
    auto scaled = [this](int v) { return int(std::lround(v * fScale)); };
    auto* lay = qobject_cast<QHBoxLayout*>(LayoutMyOrdersContent->layout());
    if (lay) {
        // Only the sides change; the top and bottom margins from BuildForm are kept.
        QMargins m = lay->contentsMargins();
        m.setLeft(c.margin);
        m.setRight(c.margin);
        lay->setContentsMargins(m);
    }
    for (const char* name : kColumns)
        if (auto* col = LayoutMyOrdersContent->findChild<QWidget*>(QString::fromLatin1(name)))
            col->setFixedWidth(scaled(TMyOrdersLayout::kColumnWidth));
    // The headings share their column's width: one wider than a narrowed
    // column would run under the next column's heading.
    for (int c = 0; c < kColumnCount; ++c)
        if (auto* header = LayoutMyOrdersContent->findChild<QLabel*>(QString::fromLatin1(kColumns[c]) + QStringLiteral("Header")))
            header->setGeometry(0, 0, scaled(TMyOrdersLayout::kColumnWidth), scaled(TMyOrdersLayout::kTextTop));
    for (const QPointer<QWidget>& w : fControlList) {
        if (!w)
            continue;
        const int row = w->property("row").toInt();
        if (dynamic_cast<TLoadButton*>(w.data()))
            w->setGeometry(scaled(TMyOrdersLayout::kButtonX), scaled(TMyOrdersLayout::ButtonY(row)),
                           scaled(TMyOrdersLayout::kButtonWidth), scaled(TMyOrdersLayout::kButtonHeight));
        else
            w->setGeometry(0, scaled(TMyOrdersLayout::TextY(row)), scaled(TMyOrdersLayout::kColumnWidth),
                           scaled(TMyOrdersLayout::kRowHeight));
    }
    const int height = TMyOrdersLayout::ContentHeight(RowCount(), VertScrollBoxMyOrder->viewport()->height());
    // With rows the height is in unscaled units and shrinks with them. Without rows it is the
    // viewport's real height, which must not be scaled again.
    const QSize size(boxWidth, RowCount() > 0 ? scaled(height) : height);
    // Resizing the content makes ResizeFilter call centre again; the comparison ends that loop
    // once the size is right.
    if (LayoutMyOrdersContent->size() != size)
        LayoutMyOrdersContent->resize(size);
}

void TCtrlMyOrders::buttonLoadOrderClick(QObject* sender)
{
    auto* button = dynamic_cast<TLoadButton*>(sender);
    // The click handler set in rowsBuild catches this and shows it.
    if (!button)
        throw Exception(QStringLiteral("TCtrlMyOrders.buttonLoadOrderClick: This button should not load any order"));
    const QString archive = archivePath(button->HistoConsoCommande());
    // Tested again at the click, because the file may have been removed since rowsBuild looked for
    // it.
    if (QFileInfo::exists(archive)) {
        // Nothing of an order held in part is lost: nothing to confirm.
        if (TOrderFileLoad::HeldKept(fMain->GetOrder())) {
            loadOrder(archive);
            return;
        }
        // The answer may come after the popup has gone, so the callback holds a weak pointer and
        // its own copy of the path.
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        fMain->ConfirmOkCancel(OrderingText("Please caution : by loading this order, you will loose the current one").Text(),
                               [weak, archive] {
                                   if (auto self = std::dynamic_pointer_cast<TCtrlMyOrders>(weak.lock()))
                                       self->loadOrder(archive);
                               },
                               nullptr);
        return;
    }
    // The archive went away since the list was built.
    fControlList.erase(std::remove_if(fControlList.begin(), fControlList.end(),
                                      [button](const QPointer<QWidget>& w) { return w.data() == button; }),
                       fControlList.end());
    // The button has left fControlList by now, so centre and LoadButtons no longer see it, and no
    // second click can reach the handler.
    QObject::disconnect(button, nullptr, nullptr, nullptr);
    // Gone from the screen at once; freed once its click has returned.
    button->hide();
    button->deleteLater();
    fMain->ShowInfo(OrderingText("The archive of this ordre was not found").Text(), nullptr);
}

void TCtrlMyOrders::loadOrder(const QString& archive)
{
    // Both are taken before Close, which may drop the last other reference to this popup: the
    // object stays alive until the method returns, and the main frame can still be reached in the
    // catch.
    IMainFrame* main = fMain;
    auto keep = shared_from_this();
    try {
        TOrderFileLoad::Load(main, archive);
        // Closed only after a successful load; when Load throws, the error is shown and the list
        // stays open for another choice.
        Close();
    } catch (const std::exception& e) {
        main->ShowEx(e, nullptr);
    }
}
