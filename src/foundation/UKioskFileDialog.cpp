#include "UKioskFileDialog.h"

TKioskHook<QStringList(const TFileDialogAsk& ask)> KioskSaveFileDialog { "KioskSaveFileDialog" };

QString KioskSaveFileAsk(const TFileDialogAsk& ask, const QString& cancelledText, const QString& invalidText)
{
    const QStringList files = KioskSaveFileDialog(ask);
    if (files.isEmpty())
        throw EUser(cancelledText);
    if (files.size() != 1 || files.first().isEmpty())
        throw Exception(invalidText);
    return files.first();
}
