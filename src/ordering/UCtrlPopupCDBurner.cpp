/*
 * Builds the burning popup's controls in code and ties them to one burning job for each opening.
 * OnOpen makes the burner and the job, OnPopupModalWait starts the job, and its reports come back
 * through SetButtonStartVisible, UpdateInterface and Close. UpdateInterface first works each
 * report into fDisplay and then copies the result to the labels and the bar. OnClose only tells
 * the job to stop; the job object stays until the next OnOpen replaces it or the destructor ends
 * it, and both wait for its thread.
 */
#include "UCtrlPopupCDBurner.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UPopupPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The button bar's design height (the style sheet's touch-sized buttons) and
// the buttons' design width, scaled with the box when it is narrower than 350.
constexpr int kButtonBarHeight = 76;
constexpr int kButtonWidth = 200;
constexpr double kBurnerFullScaleBoxWidth = 350.0;

QLabel* label(const QString& name, const QString& text, QWidget* parent, const QString& lookup = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (!lookup.isEmpty())
        KioskSetStyleLookup(l, lookup);
    return l;
}

// The popup's controls on its panel, built once.
void buildBurnerForm(TPopupPanel* bg)
{
    // A panel that already carries the box keeps it: a second popup object on the same panel would
    // otherwise add a second set of controls under the same names.
    if (bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopUpCdBurner")))
        return;
    auto* box = new QGroupBox(bg);
    box->setObjectName(QStringLiteral("GroupBoxPopUpCdBurner"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(24, 40, 24, 16);
    lay->setSpacing(12);

    auto* bar = new QProgressBar(box);
    bar->setObjectName(QStringLiteral("ProgressBarPopUpCdBurner"));
    bar->setRange(0, 100);
    bar->setValue(0);
    lay->addWidget(bar);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(16);
    auto* picture = label(QStringLiteral("ImagePopUpCdBurner"), QString(), box);
    picture->setPixmap(QPixmap(QStringLiteral(":/ordering/disc.svg")).scaled(128, 128, Qt::KeepAspectRatio,
                                                                                  Qt::SmoothTransformation));
    picture->setFixedSize(128, 128);
    middle->addWidget(picture, 0, Qt::AlignTop);
    auto* text = label(QStringLiteral("TextPopUpCdBurner"), CdBurnerLangText(u"Please insert a CD"), box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    middle->addWidget(text, 1);
    lay->addLayout(middle);

    auto* figures = new QGridLayout();
    figures->setHorizontalSpacing(12);
    const struct {
        const char16_t* caption;
        const char* name;
        const char* initial;
    } rows[] = {
        { u"Detected Media", "LabelMediaDetect", "-" },
        { u"Media Required", "LabelNbMediaRequired", "0" },
        { u"Time elapsed", "LabelTimeElapsed", "0" },
        { u"Time left", "LabelTimeLeft", "0" },
    };
    int row = 0;
    for (const auto& r : rows) {
        figures->addWidget(label(QString(), CdBurnerLangText(r.caption), box), row / 2, (row % 2) * 2);
        figures->addWidget(label(QLatin1String(r.name), QLatin1String(r.initial), box, QStringLiteral("textBold")),
                           row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    lay->addLayout(figures);
    lay->addStretch(1);

    auto* buttons = new QWidget(box);
    buttons->setObjectName(QStringLiteral("LayoutButtonCdBurner"));
    auto* btnLay = new QHBoxLayout(buttons);
    btnLay->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new QPushButton(CdBurnerLangText(u"Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("ButtonCdBurnerCancel"));
    KioskSetStyleLookup(cancel, QStringLiteral("BackBtnPrevious"));
    auto* start = new QPushButton(CdBurnerLangText(u"Start burn"), buttons);
    start->setObjectName(QStringLiteral("ButtonCdBurnerStart"));
    KioskSetStyleLookup(start, QStringLiteral("BackBtnNext"));
    btnLay->addWidget(cancel, 0, Qt::AlignVCenter);
    btnLay->addStretch(1);
    btnLay->addWidget(start, 0, Qt::AlignVCenter);
    lay->addWidget(buttons);
}

} // namespace

// The comma expression builds the controls while the base's arguments are evaluated, so they exist
// before the base class and the members of this class are constructed.
TCtrlPopupCDBurner::TCtrlPopupCDBurner(IMainFrame* main, TPopupPanel* bg, TBurnerFactory burnerFactory)
    : TCtrlPopupHard((buildBurnerForm(bg), main), bg)
    , fBurnerFactory(std::move(burnerFactory))
{
    // Room for the kiosk's touch-sized buttons and texts below the picture.
    fOriginalWidth = 729;
    fOriginalHeight = 440;
}

TCtrlPopupCDBurner::~TCtrlPopupCDBurner()
{
    // The job's thread is joined (a running write cancelled) before the
    // burner and the labels it reports to are gone.
    fProcess.reset();
    QObject::disconnect(fCancelConn);
    if (fCdb) {
        // The burner is shared and may outlive the popup, for instance in a message box callback
        // that still holds the job's state, so its callbacks are cleared here.
        fCdb->SetUpdate(nullptr);
        fCdb->SetUpdateInterface(nullptr);
    }
}

void TCtrlPopupCDBurner::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    GroupBoxPopUpCdBurner->setTitle(CdBurnerLangText(u"CD Burner"));
    fOrder = main->GetOrder();
    fCdb = fBurnerFactory ? fBurnerFactory() : std::make_shared<CDBurner>();
    fProcess = std::make_unique<TCdBurnProcess>(main, fCdb, this);
    // Reset before the first update, so that no figure of an earlier opening is carried over.
    fDisplay = TCdBurnerDisplay();
    UpdateInterface(CdBurnerLangText(u"Please insert a CD"), QString(), -1, -1, -1, 0, 0);
    // The same object can be opened again: without this, a second opening would leave two
    // connections and one click would run the handler twice.
    QObject::disconnect(fCancelConn);
    fCancelConn = QObject::connect(ButtonCdBurnerCancel.get(), &QPushButton::clicked, GroupBoxPopUpCdBurner.get(),
                                   [this] { ButtonCdBurnerCancelClick(); });
    // Start burn only tells the customer the disc is in: the job goes on by
    // itself as soon as it detects a usable disc.
    applyButtonScale();
}

void TCtrlPopupCDBurner::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fProcess)
        fProcess->Stop();
}

void TCtrlPopupCDBurner::OnPopupModalWait()
{
    if (fProcess)
        fProcess->Start();
}

void TCtrlPopupCDBurner::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    applyButtonScale();
}

void TCtrlPopupCDBurner::applyButtonScale()
{
    const int boxWidth = GroupBoxPopUpCdBurner->width();
    // A box 280 wide gives 280 / 350 = 0.8, so the bar becomes 61 high (60.8 rounded) and each
    // button 160 wide. The lower bound of 1 below keeps the sizes above zero when the box has no
    // width.
    const double scale = boxWidth >= kBurnerFullScaleBoxWidth ? 1.0 : boxWidth / kBurnerFullScaleBoxWidth;
    fButtonScale = scale;
    LayoutButtonCdBurner->setFixedHeight(qMax(1, qRound(kButtonBarHeight * scale)));
    for (QPushButton* b : { ButtonCdBurnerStart.get(), ButtonCdBurnerCancel.get() })
        b->setFixedWidth(qMax(1, qRound(kButtonWidth * scale)));
}

void TCtrlPopupCDBurner::ButtonCdBurnerCancelClick()
{
    if (fProcess)
        fProcess->ButtonCdBurnerCancelClick();
}

void TCtrlPopupCDBurner::SetButtonStartVisible(bool visible)
{
    ButtonCdBurnerStart->setVisible(visible);
}

void TCtrlPopupCDBurner::UpdateInterface(const QString& Texte, const QString& Media, int RemainingTime,
                                         int elapsedTime, int NbMedia, int PrgBarValue, int PrgBarMax)
{
    fDisplay.apply(Texte, Media, RemainingTime, elapsedTime, NbMedia, PrgBarValue, PrgBarMax);
    TextPopUpCdBurner->setText(fDisplay.text);
    LabelMediaDetect->setText(fDisplay.media);
    LabelTimeLeft->setText(fDisplay.timeLeft);
    LabelTimeElapsed->setText(fDisplay.timeElapsed);
    LabelNbMediaRequired->setText(fDisplay.nbMedia);
    // The maximum goes first because QProgressBar ignores a value outside its range: with the
    // maximum still at 100, a value of 250 out of 300 would be lost. qMin serves the same rule:
    // 120 out of 100 shows a full bar instead of leaving the old value in place.
    ProgressBarPopUpCdBurner->setMaximum(fDisplay.progressMax);
    ProgressBarPopUpCdBurner->setValue(qMin(fDisplay.progressValue, fDisplay.progressMax));
}

void TCtrlPopupCDBurner::Close()
{
    // The qualified name is needed: a plain Close() would call this override again without end.
    TCtrlPopupBase::Close();
}
