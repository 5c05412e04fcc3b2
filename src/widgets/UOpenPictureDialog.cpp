#include "UOpenPictureDialog.h"

#include "IMainFrame.h"
#include "ULangTexts.h"

#include <QDir>
#include <QRect>

#include <algorithm>
#include <QPointer>
#include <QStandardPaths>

namespace {

// Where the window's last dialog was left: a property of the window, so it
// lasts as long as the window and no longer.
const char* const kLastFolder = "OpenPictureDialogFolder";

// The customer's pictures folder (the desktop's own setting), or the home
// folder when there is none.
QString picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

} // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent, const QString& filter)
    : QFileDialog(parent, LangTexts::Design::AddPhotos.Text(), picturesFolder(), filter)
{
    setObjectName(QStringLiteral("OpenPictureDialog"));
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        const QString last = parent->property(kLastFolder).toString();
        if (!last.isEmpty() && QDir(last).exists())
            setDirectory(last);
        // Room for the folder bar, the side bar and the files' columns:
        // the dialog's own size is a desk's, small on a kiosk's screen.
        const QRect over = parent->window()->geometry();
        const QSize size = SizeFor(over.size());
        resize(size);
        move(over.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

QSize TOpenPictureDialog::SizeFor(QSize window)
{
    // Four fifths of the window, up to a size where the columns have all
    // the room they use, and never less than the dialog needs to read
    // whole, when the window has that room.
    constexpr int kMaxW = 1500, kMaxH = 950, kMinW = 900, kMinH = 600;
    const int w = std::min(window.width(), std::max(std::min(window.width() * 4 / 5, kMaxW), kMinW));
    const int h = std::min(window.height(), std::max(std::min(window.height() * 4 / 5, kMaxH), kMinH));
    return { w, h };
}

void TOpenPictureDialog::Choose(IMainFrame* main, const QString& filter,
                                std::function<void(const QStringList& files)> done)
{
    auto* window = dynamic_cast<QWidget*>(main);
    auto* dialog = new TOpenPictureDialog(window, filter);
    // Exactly one answer, whichever way the dialog ends.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, window = QPointer<QWidget>(window), done = std::move(done)](int result) {
                         if (window)
                             window->setProperty(kLastFolder, dialog->directory().absolutePath());
                         if (done)
                             done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
                     });
    dialog->open();
}
