#include "UOpenPictureDialog.h"

#include "IMainFrame.h"
#include "ULangTexts.h"

#include <QDir>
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
    }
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
