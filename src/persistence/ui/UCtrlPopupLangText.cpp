/*
 * Shows the offered languages as buttons, hands the chosen one to the host, and stays waiting
 * until the host reports that the background load has ended. OnOpen either builds the buttons or
 * goes straight to the load, depending on the mode. A choice arrives through OnLanguageChosen,
 * which switches the mode to LangLoad, so the later steps see a popup that is loading. Layout runs
 * in two stages: OnResize settles the number of columns and the heights, then buttonsPlace sets
 * each button's geometry from them. The static functions at the end use no popup state and work on
 * a widget tree or a developer dictionary.
 */
#include "UCtrlPopupLangText.h"

#include "UKioskFileDialog.h"
#include "ULangText.h"

#include <QAbstractButton>
#include <QEvent>
#include <QSet>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kButtonHeight = 70;
// Distance from the top of one button to the top of the next: 70 of button and 10 of gap.
constexpr int kButtonStep = 80;
constexpr int kSideMargin = 150;
// Height kept for everything in the popup that is not buttons. OnResize subtracts it to find the
// room for rows and adds it back for the group box, so both uses must stay the same.
constexpr int kGroupChrome = 130;
// Between columns, and beside them when there are several.
constexpr int kColumnGap = 20;
constexpr int kColumnsMargin = 40;
} // namespace

TCtrlPopupLangText::TCtrlPopupLangText(TLangPopupHost host, QWidget* background, TCtrlPopupLangMode mode)
    : QWidget(background), fHost(std::move(host)), fMode(mode)
{
    fLG.LangNotif = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    fPanel = new QFrame(this);
    fPanel->setObjectName(QStringLiteral("PanelPopupLangText"));
    fPanel->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(fPanel);
    auto* panelLayout = new QVBoxLayout(fPanel);
    fGroupBox = new QGroupBox(fPanel);
    fGroupBox->setObjectName(QStringLiteral("GroupBoxPopupLangText"));
    panelLayout->addWidget(fGroupBox);
    auto* groupLayout = new QVBoxLayout(fGroupBox);
    fScrollBox = new QScrollArea(fGroupBox);
    fScrollBox->setObjectName(QStringLiteral("VertScrollBoxPopupLangText"));
    fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fScrollBox->setWidgetResizable(true);
    fScrollBox->setFrameShape(QFrame::NoFrame);
    groupLayout->addWidget(fScrollBox);
    // Made without a parent because setWidget below gives it to the scroll area, which then owns
    // and deletes it.
    fLayout = new QWidget;
    fLayout->setObjectName(QStringLiteral("LayoutPopUpLangText"));
    fScrollBox->setWidget(fLayout);
    // The scroll area resizes this box to its own width after OnResize has run; the filter places
    // the buttons again when that happens.
    fLayout->installEventFilter(this);
}

TCtrlPopupLangText::~TCtrlPopupLangText()
{
    // fLG is a member and outlives this destructor body, so its pointer back to the popup is
    // cleared first.
    fLG.LangNotif = nullptr;
}

void TCtrlPopupLangText::OnOpen()
{
    if (fMode == TCtrlPopupLangMode::LangChoose || fMode == TCtrlPopupLangMode::LangChooseForKiosk) {
        fGroupBox->show();
        BuildPopupLangTextChoice();
    } else {
        fGroupBox->hide();
        StartAsyncLoad();
    }
}

void TCtrlPopupLangText::OnClose()
{
    fLG.LangNotif = nullptr;
}

void TCtrlPopupLangText::ClearPopupLangText()
{
    fLayout->hide();
    // The buttons are deleted at once, not with deleteLater: OnResize and buttonsPlace count the
    // direct children and would otherwise include the old ones. For the same reason this must not
    // run from inside a button's own click.
    const auto buttons = fLayout->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton* b : buttons)
        delete b;
}

void TCtrlPopupLangText::BuildPopupLangTextChoice()
{
    ClearPopupLangText();
    const auto& langs = fLG.getLanguages();
    for (const TLangChoice& c : langs) {
        auto* b = new QPushButton(c.DisplayName, fLayout);
        b->setObjectName(QStringLiteral("btnLang_") + c.IsoCode);
        b->setProperty("noTranslate", true); // display names are shown as such
        b->setProperty("styleLookup", QStringLiteral("btnfloatinglow"));
        b->setProperty("tagString", c.IsoCode);
        // Copied so that the click handler holds its own code and not a reference into the
        // language list.
        const QString code = c.IsoCode;
        connect(b, &QPushButton::clicked, this, [this, code] { fLG.BtnLangClick(code); });
    }
    // A child added to a visible parent stays hidden until it is shown itself. Since the box was
    // hidden before the buttons were made, showing it shows them too.
    fLayout->show();
    OnResize();
}

void TCtrlPopupLangText::OnResize()
{
    // isHidden tells whether the box was hidden explicitly, so the sizes are also worked out
    // before the popup itself is on screen, but not during a load.
    if (fGroupBox->isHidden())
        return;
    const int count = int(fLayout->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly).size());
    const int available = height() - kGroupChrome;
    // Fifteen languages in one column are taller than the screen: the list
    // takes as many columns as it needs to stand whole, so that a customer
    // sees their language without scrolling. (It scrolls only on a screen too
    // low for a single row.)
    const int rowsFit = available > 0 ? std::max(1, available / kButtonStep) : count;
    // Rounded up. With 15 languages and a height of 770, 640 is available, 8 rows fit, and (15 +
    // 7) / 8 gives 2 columns of 8 rows. With 9 languages the same height gives 2 columns of 5
    // rows, as the rows are then shared out evenly.
    fColumns = count > 0 ? std::max(1, (count + rowsFit - 1) / rowsFit) : 1;
    const int rows = count > 0 ? (count + fColumns - 1) / fColumns : 0;
    const int buttonsHeight = rows * kButtonStep;
    fLayout->setMinimumHeight(buttonsHeight);
    fLayout->setFixedHeight(buttonsHeight);
    int h = buttonsHeight + kGroupChrome;
    // Reached when less than one step (80) is available: the single row is then taller than the
    // room, and the group box is held to the popup's height.
    if (buttonsHeight > available && available > 0)
        h = available + kGroupChrome;
    fGroupBox->setFixedHeight(h);
    buttonsPlace();
}

// Relies on fColumns from the last OnResize; the rows are derived again from the current number of
// buttons.
void TCtrlPopupLangText::buttonsPlace()
{
    const auto buttons = fLayout->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (buttons.isEmpty())
        return;
    const int columns = std::max(1, fColumns);
    const int rows = (int(buttons.size()) + columns - 1) / columns;
    const int side = columns == 1 ? kSideMargin : kColumnsMargin;
    // The lower bound keeps the column width positive while the box has no real width yet. At a
    // width of 1000, two columns are (1000 - 80 - 20) / 2 = 450 wide and start at 40 and 510.
    const int width = std::max(fLayout->width(), 2 * side + 200);
    const int columnW = std::max((width - 2 * side - (columns - 1) * kColumnGap) / columns, 100);
    // Down each column, then across: the offered order reads as a list.
    for (int i = 0; i < buttons.size(); ++i) {
        const int col = i / rows;
        const int row = i % rows;
        buttons[i]->setGeometry(side + col * (columnW + kColumnGap), row * kButtonStep, columnW, kButtonHeight);
    }
}

bool TCtrlPopupLangText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fLayout && event->type() == QEvent::Resize)
        buttonsPlace();
    // The event is passed on, not consumed, so the box still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TCtrlPopupLangText::OnLanguageChosen(const QString& isoCode)
{
    if (fHost.languageSet)
        fHost.languageSet(isoCode, fMode == TCtrlPopupLangMode::LangChooseForKiosk);
    // Both this flag and the save argument above depend on the mode in which the choice was made,
    // so they must be taken before fMode is overwritten. A kiosk choice is saved and closes this
    // popup alone; a plain choice closes all popups.
    fPopupCloseAll = fMode == TCtrlPopupLangMode::LangChoose;
    fMode = TCtrlPopupLangMode::LangLoad;
    StartAsyncLoad();
}

void TCtrlPopupLangText::StartAsyncLoad()
{
    // Set before startLoad, so that a LoadEnded called from within it is still accepted.
    fWaiting = true;
    fGroupBox->hide();
    if (fHost.startLoad)
        fHost.startLoad(fMode);
}

void TCtrlPopupLangText::LoadEnded()
{
    // A repeated or unexpected end of load is ignored, so the close callbacks run once per wait.
    if (!fWaiting)
        return;
    fWaiting = false;
    if (fPopupCloseAll) {
        if (fHost.closeAll)
            fHost.closeAll();
    } else if (fHost.closeSelf) {
        fHost.closeSelf();
    }
}

void TCtrlPopupLangText::OnBackgroundClick()
{
    // After a choice the mode is LangLoad, so a click on the background cannot close the popup
    // during the load.
    if (fMode == TCtrlPopupLangMode::LangChoose || fMode == TCtrlPopupLangMode::LangChooseForKiosk) {
        if (fHost.closeSelf)
            fHost.closeSelf();
    }
}

void TCtrlPopupLangText::RetranslateWidgets(QWidget* root)
{
    if (!root)
        return;
    // A widget takes its locale from its parent when it is made, not from
    // the language in force: the window passes the language's number format
    // on to every widget (a spin box's decimal separator), those made later
    // too.
    root->setLocale(QLocale());
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        // The mark covers this widget alone; its children are in the list in their own right and
        // are still translated.
        if (w->property("noTranslate").toBool())
            continue;
        if (!w->windowTitle().isEmpty())
            w->setWindowTitle(TLangTextBase::Translate(w->windowTitle()));
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
            b->setText(TLangTextBase::Translate(b->text()));
        else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
            l->setText(TLangTextBase::Translate(l->text()));
        else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty())
            g->setTitle(TLangTextBase::Translate(g->title()));
    }
}

// ------------------------------------------------------- developer tools

QString TCtrlPopupLangText::DevLangCheck(const QString& text, QHash<QString, QString>& seen)
{
    // Letters and digits of ASCII, and the punctuation a dictionary keeps.
    static const QString allowed = QStringLiteral("\n\r !\"%&'()*+,-./:;<=>?[_{}") + QChar(0x00A7) + QChar(0x00B0);
    QString problems;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!plain && !allowed.contains(c))
            problems += QStringLiteral("\n- [") + text + QStringLiteral("]: invalid character '") + c + QLatin1Char('\'');
    }
    // The first spelling met is kept as the reference. After "Photo", a later "photo" is reported
    // against it, while a second "Photo" passes silently.
    const QString lower = text.toLower();
    const auto earlier = seen.constFind(lower);
    if (earlier != seen.constEnd() && *earlier != text)
        problems += QStringLiteral("\n- [") + text + QStringLiteral("]: found with another character case: [") + *earlier
            + QLatin1Char(']');
    else if (earlier == seen.constEnd())
        seen.insert(lower, text);
    return problems;
}

QString TCtrlPopupLangText::ExportDevLangToXmlFile(const QString& langCachePath, const TLangSwitch::TRestyle& restyle)
{
    const TFileDialogAsk ask { QStringLiteral("Translations export"), QStringLiteral("langapp_dev.xml"),
                               QStringLiteral(".xml"), QStringLiteral("XML translation files (*.xml);;All files (*)") };
    const QString path = KioskSaveFileAsk(ask, QStringLiteral("Translations export cancelled !"),
                                          QStringLiteral("Translations export cancelled: invalid result for save dialog !"));
    // When the English common part cannot be found this set stays empty, and no text is left out
    // on its account.
    QSet<QString> known;
    if (auto en = TLangTools::LoadLangFromXmlFile(langCachePath, QStringLiteral("en"), TLangTools::KindCommon))
        for (const TLangTranslation& t : en->Translations)
            known.insert(t.InitialString);
    const QStringList collected = TLangSwitch::Collect(restyle);
    TLangDico dico;
    dico.IsoCode = QStringLiteral("xx");
    QHash<QString, QString> seen;
    QString errors;
    for (const QString& text : collected) {
        if (text.isEmpty() || known.contains(text) || text.startsWith(QStringLiteral("Common.")))
            continue;
        errors += DevLangCheck(text, seen);
        TLangTools::AddTranslation(dico, { text, text });
    }
    // Raised after the loop, so one message lists the problems of all texts, and before the save,
    // so the chosen file is not written.
    if (!errors.isEmpty())
        throw Exception(QStringLiteral("Some translation entries are invalid :") + errors);
    TLangTools::XmlSaveLang(dico, path);
    return path;
}

void TCtrlPopupLangText::RestoreDevLang(const TLangSwitch::TRestyle& restyle)
{
    TLangSwitch::Restore(restyle);
}
