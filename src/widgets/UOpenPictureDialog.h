#pragma once
// The picture open dialog of the home design ("Add Photos"): the system's
// file dialog over the main window, several existing files at once, opened
// in the customer's pictures folder and then where he last was. It is
// shown without blocking (no nested event loop): the answer comes through a
// callback when the customer closes it, and the window keeps running.
#include <QFileDialog>
#include <QSize>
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
    // The dialog's size over a window of that size: most of it, within a
    // size the dialog has a use for, and within the window.
    static QSize SizeFor(QSize window);
};
