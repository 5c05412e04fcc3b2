#pragma once
// The desktop's file dialogs, process-wide: the program's assembly fills
// them with the platform's dialogs (a test answers them as the outside
// world). Maintenance tools of the store ask them for a file to write.
#include "UKioskHook.h"

#include <QString>
#include <QStringList>

struct TFileDialogAsk {
    QString title;
    // The proposed file name.
    QString fileName;
    // The extension added to a name typed without one (".xml").
    QString defaultSuffix;
    // "Description (*.ext);;All files (*)".
    QString filter;
};

// A save dialog: the chosen files (empty when the user cancelled); an
// existing file is confirmed before it is chosen.
extern TKioskHook<QStringList(const TFileDialogAsk& ask)> KioskSaveFileDialog;

// The single file of a save dialog: a cancelled dialog raises EUser
// cancelledText, any result but one file raises invalidText.
QString KioskSaveFileAsk(const TFileDialogAsk& ask, const QString& cancelledText, const QString& invalidText);
