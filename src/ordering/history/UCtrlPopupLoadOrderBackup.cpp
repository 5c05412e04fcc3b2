#include "UCtrlPopupLoadOrderBackup.h"

#include "IMainFrame.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UOrderFileLoad.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UTools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kOrderExt = QStringLiteral(".qzo");

// "kB" and "MB" read the same in every language; a whole number of kB (at
// least 1) below a megabyte, one decimal above.
QString sizeText(qint64 bytes, const QLocale& locale)
{
    if (bytes >= 1'000'000)
        return locale.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(std::max<qint64>(1, (bytes + 999) / 1000)) + QStringLiteral(" kB");
}

// The language's short date and its time to the second: orders saved in the
// same minute read apart.
QString savedAtText(const QDateTime& at, const QLocale& locale)
{
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(QLatin1Char('s'))) {
        const qsizetype minutes = time.lastIndexOf(QStringLiteral("mm"));
        if (minutes >= 0)
            time.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(at.time(), time);
}

// Whether the file can hold an order: it opens, and its first character
// (after a byte-order mark and blanks) opens an XML document. An empty file
// or one of other bytes cannot be loaded.
bool orderFileReadable(const QFileInfo& info)
{
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = f.read(256);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    return head.startsWith('<');
}

} // namespace

TCtrlPopupLoadOrderBackup::TCtrlPopupLoadOrderBackup(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    fOriginalWidth = 600;
    fOriginalHeight = 300;
    if (bg)
        BuildForm(bg);
}

TCtrlPopupLoadOrderBackup::~TCtrlPopupLoadOrderBackup()
{
    for (const auto& c : fConns)
        QObject::disconnect(c);
}

void TCtrlPopupLoadOrderBackup::BuildForm(TPopupPanel* bg)
{
    if (bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupLoadOrderBackup")))
        return;
    auto* box = new QGroupBox(OrderingText("Load a saved order").Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopupLoadOrderBackup"));
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(600, 300);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(30, 70, 30, 20);
    lay->setSpacing(14);
    auto* warn = new QLabel(OrderingText("If you load an order, you will lose the current one.").Text(), box);
    warn->setObjectName(QStringLiteral("LabelPopupLoadOrderBackup"));
    warn->setAlignment(Qt::AlignCenter);
    warn->setWordWrap(true);
    lay->addWidget(warn);
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("ComboBoxPopupLoadOrderBackup"));
    combo->setMinimumHeight(48);
    lay->addWidget(combo);
    lay->addStretch(1);
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("LayoutPopupLoadOrderBackupButtons"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    auto* load = new QPushButton(OrderingText("Load").Text(), row);
    load->setObjectName(QStringLiteral("ButtonPopupLoadOrderBackupLoad"));
    KioskSetStyleLookup(load, QStringLiteral("btnfloatingblack"));
    load->setProperty("primary", true);
    auto* cancel = new QPushButton(OrderingText("Cancel").Text(), row);
    cancel->setObjectName(QStringLiteral("ButtonPopupLoadOrderBackupCancel"));
    KioskSetStyleLookup(cancel, QStringLiteral("btnfloatinglow"));
    h->addWidget(load);
    h->addSpacing(16);
    h->addWidget(cancel);
    h->addStretch(1);
    lay->addWidget(row);
    box->hide();
}

void TCtrlPopupLoadOrderBackup::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    // The box is as tall as its warning, list and buttons need.
    boxHeightFitLayout();
}

QList<TCtrlPopupLoadOrderBackup::TEntry> TCtrlPopupLoadOrderBackup::EntriesOf(const QFileInfoList& files)
{
    QFileInfoList sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    const QLocale locale;
    QList<TEntry> entries;
    for (const QFileInfo& f : sorted) {
        const QString what = orderFileReadable(f) ? sizeText(f.size(), locale) : OrderingText("cannot be read").Text();
        entries << TEntry { f.fileName().remove(kOrderExt, Qt::CaseInsensitive),
                            savedAtText(f.lastModified(), locale) + QStringLiteral("  (") + what + QLatin1Char(')') };
    }
    return entries;
}

void TCtrlPopupLoadOrderBackup::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    auto* cfg = dynamic_cast<TConfig*>(main->Config());
    if (!cfg)
        throw Exception(QStringLiteral("TCtrlPopupLoadOrderBackup: no configuration"));
    fFolder = TFileTools::MakeDirRec(cfg->CalcOrderBackupPath());
    ComboBoxPopupLoadOrderBackup->clear();
    fSelectedOrderBackupName.clear();
    const QFileInfoList files = QDir(fFolder).entryInfoList({ QStringLiteral("*") + kOrderExt }, QDir::Files, QDir::Unsorted);
    if (files.isEmpty()) {
        // Nothing to load: the popup goes away at once, after its opening.
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (auto self = std::dynamic_pointer_cast<TCtrlPopupLoadOrderBackup>(weak.lock()))
                    self->Close();
            },
            Qt::QueuedConnection);
        return;
    }
    {
        const QSignalBlocker block(ComboBoxPopupLoadOrderBackup.get());
        for (const TEntry& e : EntriesOf(files))
            ComboBoxPopupLoadOrderBackup->addItem(e.text, e.name);
        // No entry is chosen until the customer picks one.
        ComboBoxPopupLoadOrderBackup->setCurrentIndex(-1);
    }
    // Warned only when the current order would be lost.
    if (auto* warn = GroupBoxPopupLoadOrderBackup->findChild<QLabel*>(QStringLiteral("LabelPopupLoadOrderBackup")))
        warn->setVisible(!TOrderFileLoad::HeldKept(main->GetOrder()));
    GroupBoxPopupLoadOrderBackup->show();
    GroupBoxPopupLoadOrderBackup->raise();
    fConns << QObject::connect(ButtonPopupLoadOrderBackupLoad.get(), &QPushButton::clicked, [this] {
        try {
            ButtonLoadClick();
        } catch (const std::exception& e) {
            if (fMain)
                fMain->ShowEx(e, nullptr);
        }
    });
    fConns << QObject::connect(ButtonPopupLoadOrderBackupCancel.get(), &QPushButton::clicked, [this] { ButtonCancelClick(); });
    fConns << QObject::connect(ComboBoxPopupLoadOrderBackup.get(), &QComboBox::currentIndexChanged,
                               [this](int) { ComboBoxChange(); });
}

void TCtrlPopupLoadOrderBackup::OnClose()
{
    TCtrlPopupHard::OnClose();
    for (const auto& c : fConns)
        QObject::disconnect(c);
    fConns.clear();
    if (GroupBoxPopupLoadOrderBackup)
        GroupBoxPopupLoadOrderBackup->hide();
}

void TCtrlPopupLoadOrderBackup::ComboBoxChange()
{
    fSelectedOrderBackupName = ComboBoxPopupLoadOrderBackup->currentIndex() >= 0
        ? ComboBoxPopupLoadOrderBackup->currentData().toString()
        : QString();
}

void TCtrlPopupLoadOrderBackup::ButtonLoadClick()
{
    if (fSelectedOrderBackupName.isEmpty())
        return;
    IMainFrame* main = fMain;
    const QString file = QDir(fFolder).filePath(fSelectedOrderBackupName + kOrderExt);
    // A file that cannot be read leaves the current order and this popup
    // as they are; once loaded, the popup belongs to the order replaced.
    auto keep = shared_from_this();
    TOrderFileLoad::Load(main, file);
    Close();
}
