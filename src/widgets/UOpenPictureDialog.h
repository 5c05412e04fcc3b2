#pragma once
// The picture open dialog of the home design ("Add Photos"): the system's
// file dialog over the main window, several existing files at once, opened
// in the customer's pictures folder and then where he last was. It is
// shown without blocking (no nested event loop): the answer comes through a
// callback when the customer closes it, and the window keeps running.
#include <QFileDialog>
#include <QStringList>

#include <functional>

class IMainFrame;

class TOpenPictureDialog : public QFileDialog {
    Q_OBJECT
public:
    TOpenPictureDialog(QWidget* parent, const QString& filter);

    // Opens the dialog over main's window with the filter given; done is
    // called once with the chosen files, empty when cancelled.
    static void Choose(IMainFrame* main, const QString& filter, std::function<void(const QStringList& files)> done);
};
