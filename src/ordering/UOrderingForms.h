#pragma once
// Small helpers of the forms the ordering screens build in code.
#include <QString>

class QGroupBox;
class QPushButton;
class QWidget;

// Gives a widget its object name (the name tests and style rules find it
// by) and returns it.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A form's group box, centred in the step's tab with room above and below:
// the tab gets its vertical layout here.
QGroupBox* CentredFormBox(QWidget* tab, const QString& title, const char* name, const QString& styleLookup);

// The bar under a form built by CentredFormBox, with the button that takes
// the customer back to the previous step; the step binds its click to the
// main window's Previous action.
QPushButton* BackButtonBar(QWidget* tab, const char* name);
