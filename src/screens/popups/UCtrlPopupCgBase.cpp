/*
 * Shows a long text in a scrolling box above a row of buttons, and can also print it or save it.
 * The base class builds the frame, measures and paints the text; the two derived classes supply
 * the buttons and what accepting or refusing does. A derived constructor calls frameBuild before
 * addButton, since the buttons are children of the row built there. On screen, a paint measures
 * the text, asks through the GUI queue for a fitting height, and the resize that follows leads to
 * a new paint. Measuring and painting share fFont and, for the screen, the rectangle cached in
 * fTextRect.
 */
#include "UCtrlPopupCgBase.h"

#include "LumLabService.h"
#include "UAppExceptions.h"
#include "UCaptionFit.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "ULangText.h"
#include "ULangTexts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {
TLangText& txtTermsOfSales = TLangText::Create(QStringLiteral("Terms of sales"));
TLangText& txtSaveToS = TLangText::Create(QStringLiteral("Save ToS"));
TLangText& txtPrintToS = TLangText::Create(QStringLiteral("Print ToS"));
TLangText& txtAccept = TLangText::Create(QStringLiteral("Accept"));
TLangText& txtCgClose = TLangText::Create(QStringLiteral("Close"));
TLangText& txtRefuse = TLangText::Create(QStringLiteral("Refuse"));
TLangText& txtNote = TLangText::Create(QStringLiteral("Note"));
TLangText& txtCgAgree = TLangText::Create(QStringLiteral("Agree"));
TLangText& txtDisagree = TLangText::Create(QStringLiteral("Disagree"));
// The default conditions are the dictionaries' text of the key
// "Common.ConditionsKioskUse.Default"; this English text stands in while no
// dictionary has been loaded.
const QString kCondDefaultEnglish = QStringLiteral(
    "Have you made a back up copy of the images on your media?\n"
    "      - We suggest that you make a back up copy of the images on your media before outputting them.\n"
    "      - We cannot be held responsible in the rare event that image data is lost or damaged due to a problem "
    "with the media.\n"
    "      - Please be aware that there may be some cases where your media cannot be processed, depending on the "
    "media type, media capacity, and condition of the images.");

constexpr int kButtonW = 150;
constexpr int kButtonH = 57;
constexpr int kAgreeW = 175;
// Text left below the visible part beyond this keeps Accept paging.
constexpr double kAcceptSlack = 5;

// The layout the text is painted on.
class TTextLayout : public QWidget {
public:
    TTextLayout(QWidget* parent, std::function<void(QPainter&, const QRectF&)> paint)
        : QWidget(parent)
        , fPaint(std::move(paint))
    {
    }
    // Called after the base class has handled a size change; frameBuild uses it to drop the cached
    // text rectangle.
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        fPaint(p, QRectF(rect()));
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (onResize)
            onResize();
    }

private:
    std::function<void(QPainter&, const QRectF&)> fPaint;
};

// The row's buttons keep their design sizes times the scale.
QRect scaled(double x, double y, double w, double h, double s)
{
    // Position and size are rounded separately. At a scale of 0.9 a button of 150 x 57 becomes 135
    // x 51.
    return QRect(int(std::lround(x * s)), int(std::lround(y * s)), int(std::lround(w * s)), int(std::lround(h * s)));
}
} // namespace

// ---------------------------------------------------------------------------
// TCtrlPopupCgBase

TCtrlPopupCgBase::TCtrlPopupCgBase(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus)
    : TCtrlPopupHard(main, bg, newFocus)
{
    // A derived class may choose another size in its constructor, as TCtrlPopupCondKioskUse does,
    // before anything is measured.
    fFont.setPointSizeF(12);
}

TCtrlPopupCgBase::~TCtrlPopupCgBase()
{
    if (fBox)
        fBox->deleteLater();
}

void TCtrlPopupCgBase::frameBuild(const QString& boxName, const QString& title, const QString& scrollName,
                                  const QString& layoutName, const QString& rowName)
{
    fBox = new QGroupBox(title, Background());
    fBox->setObjectName(boxName);
    fBox->setProperty("cgPopup", true);
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(20, 60, 20, 16);
    lay->setSpacing(12);
    fScrollBox = new QScrollArea(fBox);
    fScrollBox->setObjectName(scrollName);
    fScrollBox->setFrameShape(QFrame::NoFrame);
    fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not size the text widget itself: OnResize sets its width, and the
    // painting sets its height through the queue.
    fScrollBox->setWidgetResizable(false);
    // shownText() is asked at each paint, so the widget holds no copy of the text. The null last
    // argument selects the cached rectangle for the screen.
    auto* text = new TTextLayout(nullptr, [this](QPainter& p, const QRectF& r) {
        paintTextOnCanvas(p, r, shownText(), fTextLayout, 1, nullptr);
    });
    text->setObjectName(layoutName);
    text->onResize = [this] { textRectReset(); };
    fTextLayout = text;
    // The scroll area takes ownership of the widget, which was created without a parent.
    fScrollBox->setWidget(text);
    lay->addWidget(fScrollBox, 1);
    fButtonRow = new QWidget(fBox);
    fButtonRow->setObjectName(rowName);
    // Only a starting height; buttonsLayout sets it again for two rows or a scaled row.
    fButtonRow->setFixedHeight(kButtonH);
    lay->addWidget(fButtonRow);
    fBox->hide();
}

QPushButton* TCtrlPopupCgBase::addButton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, fButtonRow);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    // The buttons have a fixed width: a longer word ("Schließen") takes a
    // smaller step of the font.
    CaptionFitKeep(b);
    return b;
}

QGroupBox* TCtrlPopupCgBase::popupGroupBox()
{
    return fBox.data();
}

bool TCtrlPopupCgBase::resizeTaskPending() const
{
    return fResizeTask && fResizeTask->IsWaitingForExec();
}

// Measures the wrapped text and remembers the result. With rect null the cache is fTextRect, valid
// for one paintRect; otherwise the caller's own rectangle is the cache and the one for the screen
// stays untouched. Text and font are not part of the key, so a change of either needs
// textRectReset() or a fresh rectangle.
QRectF TCtrlPopupCgBase::textRectCalc(const QRectF& paintRect, const QString& text, QRectF* rect)
{
    QRectF* r = rect;
    if (!r) {
        r = &fTextRect;
        if (paintRect != fTextRectRef) {
            fTextRect = QRectF();
            fTextRectRef = paintRect;
        }
    }
    // A null rectangle means "not measured yet".
    if (r->isNull()) {
        const QFontMetricsF fm(fFont);
        // The huge height leaves the width as the one limit, so the text wraps but is not bounded
        // below.
        const QRectF bounds(paintRect.left(), paintRect.top(), paintRect.width(), 5000000);
        const QRectF used = fm.boundingRect(bounds, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        // Two font heights are added under the last line. With a pixel size of 16, text ending at
        // 300 gives a rectangle ending at 332.
        const double fontSize = QFontInfo(fFont).pixelSize();
        *r = QRectF(QPointF(paintRect.left(), paintRect.top()),
                    QPointF(paintRect.right(), used.bottom() + 2 * fontSize));
    }
    return *r;
}

void TCtrlPopupCgBase::textRectReset()
{
    fTextRect = QRectF();
}

// Draws one page of the text into paintRect, for the screen as well as for the printer. An
// exception is logged here rather than passed on, because Qt does not support exceptions that
// leave an event handler such as paintEvent.
void TCtrlPopupCgBase::paintTextOnCanvas(QPainter& canvas, const QRectF& paintRect, const QString& text,
                                         QWidget* textLayout, int page, QRectF* rect)
{
    try {
        QRectF r = textRectCalc(paintRect, text, rect);
        canvas.save();
        canvas.setClipRect(paintRect);
        // Rounded up so that the widget is never a fraction shorter than the text. Once its height
        // equals this value no further request is queued. The height depends on the width but not
        // on the widget's height, so the cycle of paint and resize comes to rest.
        const int wanted = int(std::ceil(r.bottom()));
        if (textLayout && textLayout->height() != wanted && fMain) {
            // Never inside a paint: the layout takes the text's height from
            // the GUI queue, replacing an older request.
            if (fResizeTask)
                fResizeTask->CancelAsk(ttwm_wait);
            // The widget may be deleted before the queue reaches the call; the QPointer is then
            // null and nothing is resized.
            QPointer<QWidget> target(textLayout);
            fResizeTask = fMain->GuiQueueAddCall(
                [target, wanted] {
                    if (target)
                        target->resize(target->width(), wanted);
                },
                false, nullptr);
        }
        canvas.setFont(fFont);
        canvas.setPen(Qt::black);
        // Later pages draw the same text moved up, and the clip cuts off what belongs to other
        // pages. With an area 1000 high, page 3 moves it by 2000 and shows the stretch from 2000
        // to 3000.
        if (page > 1)
            r.translate(0, -(page - 1) * paintRect.height());
        canvas.setOpacity(1);
        canvas.drawText(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        canvas.restore();
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TCtrlPopupCgBase.paintTextOnCanvas"), e);
    }
}

// Prints the text and returns the number of pages. It throws when the printer cannot be opened,
// and passes on errors from the printing after ending the painter.
int TCtrlPopupCgBase::printText(QPrinter& printer, const QString& text)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("TCtrlPopupCgBase.printText: the printer cannot be used"));
    int pages = 0;
    try {
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        // A margin of 5 percent on each side of the printable area: 4000 x 6000 pixels leave 3600
        // x 5400, starting at (200, 300).
        const QRectF area(page.width() * 0.05, page.height() * 0.05, page.width() * 0.90, page.height() * 0.90);
        // The printer's own resolution: the font keeps its physical size.
        QFont saved = fFont;
        // Starts null, so the call below measures and the pages reuse the result. The rectangle
        // cached for the screen is not involved.
        QRectF measured;
        // Both textRectCalc and paintTextOnCanvas read fFont, so the printer's font has to stand
        // in that member while the pages are drawn.
        fFont = QFont(saved, &printer);
        textRectCalc(area, text, &measured);
        // A measured height of 12000 over an area of 5400 gives 2.2 and therefore 3 pages; the
        // least is one page.
        pages = std::max(1, int(std::ceil((measured.height()) / area.height())));
        for (int n = 1; n <= pages; ++n) {
            // The painter begins on the first page, so a page break is due only from the second
            // on.
            if (n > 1)
                printer.newPage();
            // Without a text widget no resize is requested, since the page's size is fixed.
            paintTextOnCanvas(painter, area, text, nullptr, n, &measured);
        }
        fFont = saved;
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
    return pages;
}

void TCtrlPopupCgBase::viewportTop()
{
    if (fScrollBox) {
        fScrollBox->verticalScrollBar()->setValue(0);
        fScrollBox->horizontalScrollBar()->setValue(0);
    }
}

void TCtrlPopupCgBase::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    textRectReset();
    // Applies the box's new size to its children at once; the viewport's width and the row's width
    // read below would otherwise still be the old ones.
    if (fBox && fBox->layout())
        fBox->layout()->activate();
    // The next paint corrects the height to the text's.
    if (fTextLayout && fScrollBox)
        fTextLayout->resize(fScrollBox->viewport()->width(), std::max(fTextLayout->height(),
                                                                       fScrollBox->viewport()->height()));
    if (fBox && fButtonRow)
        buttonsLayout(fBox->width());
}

void TCtrlPopupCgBase::OnClose()
{
    // A height request still waiting in the queue has no purpose once the popup closes.
    if (fResizeTask) {
        fResizeTask->CancelAsk(ttwm_wait);
        fResizeTask.reset();
    }
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
}

// ---------------------------------------------------------------------------
// TCtrlPopupCgv

TCtrlPopupCgv::TCtrlPopupCgv(IMainFrame* main, TPopupPanel* bg, TProc acceptProc)
    : TCtrlPopupCgBase(main, bg)
    , fAcceptProc(std::move(acceptProc))
{
    frameBuild(QStringLiteral("GroupBoxPopUpCgv"), txtTermsOfSales.Text(), QStringLiteral("VertScrollBoxPopUpCgvContent"),
               QStringLiteral("LayoutPopUpCgvDetails"), QStringLiteral("LayoutPopUpCgvButtons"));
    ButtonPopUpCgvSave = addButton(QStringLiteral("ButtonPopUpCgvSave"), txtSaveToS.Text());
    ButtonPopUpCgvPrint = addButton(QStringLiteral("ButtonPopUpCgvPrint"), txtPrintToS.Text());
    ButtonPopUpCgvRefuse = addButton(QStringLiteral("ButtonPopUpCgvRefuse"), txtRefuse.Text());
    ButtonPopUpCgvAccept = addButton(QStringLiteral("ButtonPopUpCgvAccept"), txtAccept.Text());
    ButtonPopUpCgvAccept->setProperty("primary", true);
}

QString TCtrlPopupCgv::shownText()
{
    return fMain ? fMain->GetWebSvcPhotographerCgv() : QString();
}

void TCtrlPopupCgv::OnOpen(IMainFrame* main)
{
    TCtrlPopupCgBase::OnOpen(main);
    ConnectClickGuarded(ButtonPopUpCgvAccept, fMain, this, &TCtrlPopupCgv::ButtonPopUpCgvAcceptClick);
    ConnectClickGuarded(ButtonPopUpCgvRefuse, fMain, this, &TCtrlPopupCgv::ButtonPopUpCgvRefuseClick);
    ConnectClickGuarded(ButtonPopUpCgvPrint, fMain, this, &TCtrlPopupCgv::ButtonPopUpCgvPrintClick);
    ConnectClickGuarded(ButtonPopUpCgvSave, fMain, this, &TCtrlPopupCgv::ButtonPopUpCgvSaveClick);
    // When acceptance is not mandatory the popup is merely for reading: one button remains,
    // captioned Close.
    const bool mandatory = main->isCguMandatory();
    ButtonPopUpCgvSave->setVisible(mandatory);
    ButtonPopUpCgvPrint->setVisible(mandatory);
    ButtonPopUpCgvRefuse->setVisible(mandatory);
    ButtonPopUpCgvAccept->setText(mandatory ? txtAccept.Text() : txtCgClose.Text());
    if (popupGroupBox()) {
        popupGroupBox()->show();
        popupGroupBox()->raise();
    }
    viewportTop();
}

void TCtrlPopupCgv::OnResize(QWidget* parent)
{
    TCtrlPopupCgBase::OnResize(parent);
}

void TCtrlPopupCgv::buttonsLayout(int w)
{
    if (!buttonRow())
        return;
    // The arrangement follows the group box's width w; the buttons are
    // placed in the row, which spans the box less its side margins.
    const int rw = buttonRow()->width();
    double s = 1;
    // Print is hidden together with Save and Refuse, so this test tells the arrangement of four
    // buttons from that of the single one.
    if (!ButtonPopUpCgvPrint->isHidden()) {
        // One row, with Save and Print at the left end and Refuse and Accept at the right. With a
        // row 760 wide, Refuse starts at 460 and Accept at 610.
        if (w >= 600) {
            buttonRow()->setFixedHeight(kButtonH);
            KioskSetStyleLookup(ButtonPopUpCgvPrint, QStringLiteral("BackBtnNext"));
            KioskSetStyleLookup(ButtonPopUpCgvRefuse, QStringLiteral("BackBtnPrevious"));
            ButtonPopUpCgvSave->setGeometry(0, 0, kButtonW, kButtonH);
            ButtonPopUpCgvPrint->setGeometry(kButtonW, 0, kButtonW, kButtonH);
            ButtonPopUpCgvRefuse->setGeometry(rw - 2 * kButtonW, 0, kButtonW, kButtonH);
            ButtonPopUpCgvAccept->setGeometry(rw - kButtonW, 0, kButtonW, kButtonH);
            return;
        }
        // Two rows: save and print on the left, refuse and accept on the right.
        KioskSetStyleLookup(ButtonPopUpCgvPrint, QStringLiteral("BackBtnPrevious"));
        KioskSetStyleLookup(ButtonPopUpCgvRefuse, QStringLiteral("BackBtnNext"));
        if (w < 300)
            s = w / 300.0;
        // The row's width is taken back to design units because scaled() multiplies by s again.
        // With w = 240 and rw = 200, s is 0.8 and right is 100; the button then lies from 80 to
        // 200, flush with the row's end.
        const double right = rw / s - kButtonW;
        buttonRow()->setFixedHeight(int(std::lround(2 * kButtonH * s)));
        ButtonPopUpCgvSave->setGeometry(scaled(0, 0, kButtonW, kButtonH, s));
        ButtonPopUpCgvPrint->setGeometry(scaled(0, kButtonH, kButtonW, kButtonH, s));
        ButtonPopUpCgvRefuse->setGeometry(scaled(right, 0, kButtonW, kButtonH, s));
        ButtonPopUpCgvAccept->setGeometry(scaled(right, kButtonH, kButtonW, kButtonH, s));
        return;
    }
    // Here Accept alone is visible, as Close, at the right end. Refuse is placed too although it
    // is hidden.
    if (w < 300)
        s = w / 300.0;
    const double right = rw / s - kButtonW;
    buttonRow()->setFixedHeight(int(std::lround(kButtonH * s)));
    ButtonPopUpCgvRefuse->setGeometry(scaled(0, 0, kButtonW, kButtonH, s));
    ButtonPopUpCgvAccept->setGeometry(scaled(right, 0, kButtonW, kButtonH, s));
}

void TCtrlPopupCgv::ButtonPopUpCgvAcceptClick()
{
    // As a plain Close button it leaves the order's acceptance alone and does not run the
    // procedure.
    if (!fMain->isCguMandatory()) {
        Close();
        return;
    }
    // The customer pages through the whole text before accepting it.
    QScrollBar* bar = scrollBox()->verticalScrollBar();
    const double boxH = scrollBox()->viewport()->height();
    const double textH = textLayout()->height();
    const double pos = bar->value();
    // With a text of 1000 and a viewport of 400, the first click scrolls to 400. The second would
    // reach 800 but is held at 600, where the end of the text shows. The third finds nothing left
    // below and accepts.
    if (textH > boxH + pos + kAcceptSlack) {
        const double next = pos + boxH;
        bar->setValue(int(std::lround(next + boxH > textH ? textH - boxH : next)));
        return;
    }
    // Closing releases the procedure and may free the popup: both are held.
    auto self = shared_from_this();
    TProc proc = fAcceptProc;
    // Acceptance is recorded before the procedure runs, so the procedure finds it already set on
    // the order.
    if (TPrintOrder* order = fMain->GetOrder())
        order->SetAcceptedCgv(true);
    // OnClose empties fAcceptProc, which is why the copy taken above is what runs afterwards.
    Close();
    if (proc)
        proc();
}

void TCtrlPopupCgv::ButtonPopUpCgvRefuseClick()
{
    // Withdraws an earlier acceptance as well; the accept procedure is dropped without being run.
    if (TPrintOrder* order = fMain->GetOrder())
        order->SetAcceptedCgv(false);
    Close();
}

void TCtrlPopupCgv::ButtonPopUpCgvPrintClick()
{
    // No print dialog is shown: a QPrinter made this way stands for the system's default printer.
    QPrinter printer(QPrinter::HighResolution);
    printText(printer, shownText());
}

QString TCtrlPopupCgv::LineEndsToCrLf(const QString& text)
{
    QString t = text;
    // Existing pairs are first reduced to a bare line feed; otherwise the second replacement would
    // double their carriage return. "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

QString TCtrlPopupCgv::SaveTermsToFile(const QString& text, const QString& path)
{
    QString target = path;
    // "terms" is written as "terms.txt", while "terms.doc" keeps its name. The caller gets back
    // the path that was really used.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".txt");
    std::unique_ptr<TStreamWriter> w = TFileTools::StreamWriterCreate(target, false, QStringConverter::Utf8, 4096);
    w->Write(LineEndsToCrLf(text));
    w->Close();
    return target;
}

void TCtrlPopupCgv::ButtonPopUpCgvSaveClick()
{
    // A window-modal dialog that answers through its signal: no nested loop.
    auto* dlg = new QFileDialog(popupGroupBox(), popupGroupBox() ? popupGroupBox()->title() : QString());
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setNameFilter(QStringLiteral("*.txt"));
    dlg->setDefaultSuffix(QStringLiteral("txt"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // The popup may be gone by the time a file is chosen. The weak pointer does not keep it alive,
    // and when the lock fails nothing is written.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    IMainFrame* main = fMain;
    QObject::connect(dlg, &QFileDialog::fileSelected, dlg, [weak, main](const QString& file) {
        auto self = std::dynamic_pointer_cast<TCtrlPopupCgv>(weak.lock());
        if (!self || file.isEmpty())
            return;
        // The signal arrives outside the guarded click that opened the dialog, so errors in
        // writing are caught and shown here.
        try {
            SaveTermsToFile(self->shownText(), file);
        } catch (const std::exception& e) {
            main->ShowEx(e, nullptr);
        }
    });
    dlg->open();
}

void TCtrlPopupCgv::OnClose()
{
    TCtrlPopupCgBase::OnClose();
    for (QPushButton* b : { ButtonPopUpCgvAccept, ButtonPopUpCgvRefuse, ButtonPopUpCgvPrint, ButtonPopUpCgvSave })
        QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
    // Releases whatever the procedure has captured, even if the popup object lives on.
    fAcceptProc = nullptr;
}

// ---------------------------------------------------------------------------
// TCtrlPopupCondKioskUse

TCtrlPopupCondKioskUse::TCtrlPopupCondKioskUse(IMainFrame* main, TPopupPanel* bg, TProc acceptProc)
    : TCtrlPopupCgBase(main, bg)
    , fAcceptProc(std::move(acceptProc))
{
    fFont.setPointSizeF(16);
    // The text is settled once, here: first the conditions from the web service, then the
    // dictionary's default.
    if (const ConditionsKioskUse2* cond = main ? main->GetWebSvcCondKioskUse() : nullptr)
        fTxt = cond->ConditionsText();
    if (fTxt.isEmpty()) {
        TLangText& key = LangTexts::Screens::CommonConditionsKioskUseDefault;
        // Text() giving back the key itself is the sign that no translation is loaded.
        fTxt = key.Text() == QLatin1String("Common.ConditionsKioskUse.Default") ? kCondDefaultEnglish : key.Text();
    }
    frameBuild(QStringLiteral("GroupBoxPopUpCondKioskUse"), txtNote.Text(),
               QStringLiteral("VertScrollBoxPopUpCondKioskUseContent"), QStringLiteral("LayoutPopUpCondKioskUseDetails"),
               QStringLiteral("LayoutPopUpCondKioskUseButtons"));
    ButtonPopUpCondKioskUseDisagree = addButton(QStringLiteral("ButtonPopUpCondKioskUseDisagree"), txtDisagree.Text());
    ButtonPopUpCondKioskUseAgree = addButton(QStringLiteral("ButtonPopUpCondKioskUseAgree"), txtCgAgree.Text());
    ButtonPopUpCondKioskUseAgree->setProperty("primary", true);
}

void TCtrlPopupCondKioskUse::OnOpen(IMainFrame* main)
{
    TCtrlPopupCgBase::OnOpen(main);
    ConnectClickGuarded(ButtonPopUpCondKioskUseAgree, fMain, this, &TCtrlPopupCondKioskUse::ButtonPopUpCondKioskUseAgreeClick);
    ConnectClickGuarded(ButtonPopUpCondKioskUseDisagree, fMain, this, &TCtrlPopupCondKioskUse::ButtonPopUpCondKioskUseDisagreeClick);
    // Without a procedure there is nothing to agree to, so the popup only informs and its one
    // button reads Close.
    const bool withProc = bool(fAcceptProc);
    ButtonPopUpCondKioskUseDisagree->setVisible(withProc);
    ButtonPopUpCondKioskUseAgree->setText(withProc ? txtCgAgree.Text() : txtCgClose.Text());
    if (popupGroupBox()) {
        popupGroupBox()->show();
        popupGroupBox()->raise();
    }
    viewportTop();
}

void TCtrlPopupCondKioskUse::OnResize(QWidget* parent)
{
    TCtrlPopupCgBase::OnResize(parent);
}

void TCtrlPopupCondKioskUse::buttonsLayout(int w)
{
    if (!buttonRow())
        return;
    const double s = w >= 205 ? 1 : w / 205.0;
    const int rw = buttonRow()->width();
    buttonRow()->setFixedHeight(int(std::lround(kButtonH * s)));
    ButtonPopUpCondKioskUseDisagree->setGeometry(scaled(0, 0, kButtonW, kButtonH, s));
    // Agree ends flush with the row's right edge: in an unscaled row of 760 it starts at 585.
    ButtonPopUpCondKioskUseAgree->setGeometry(scaled(rw / s - kAgreeW, 0, kAgreeW, kButtonH, s));
}

void TCtrlPopupCondKioskUse::ButtonPopUpCondKioskUseAgreeClick()
{
    // Holds the popup while the procedure runs, since that may itself close it; the copy of the
    // procedure survives for the same reason.
    auto self = shared_from_this();
    TProc proc = fAcceptProc;
    if (proc) {
        if (TPrintOrder* order = fMain->GetOrder())
            order->SetAcceptedCgv(true);
        // Runs before Close, the reverse of the order in TCtrlPopupCgv. If it throws, Close is
        // skipped and the popup stays open.
        proc();
    }
    Close();
}

void TCtrlPopupCondKioskUse::ButtonPopUpCondKioskUseDisagreeClick()
{
    // Neither the order nor the procedure is touched.
    Close();
}
