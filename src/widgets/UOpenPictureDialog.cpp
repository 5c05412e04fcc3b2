#include "UOpenPictureDialog.h"

#include "IMainFrame.h"
#include "ULangTexts.h"

#include <QStandardPaths>

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent, const QString& filter)
    : QFileDialog(parent, LangTexts::Design::AddPhotos.Text(),
                  QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), filter)
{
    setObjectName(QStringLiteral("OpenPictureDialog"));
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TOpenPictureDialog::Choose(IMainFrame* main, const QString& filter,
                                std::function<void(const QStringList& files)> done)
{
    auto* dialog = new TOpenPictureDialog(dynamic_cast<QWidget*>(main), filter);
    // Exactly one answer, whichever way the dialog ends.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        if (done)
            done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}
