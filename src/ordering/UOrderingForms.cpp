#include "UOrderingForms.h"

#include <QGroupBox>
#include <QVBoxLayout>

QGroupBox* CentredFormBox(QWidget* tab, const QString& title, const char* name, const QString& styleLookup)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(20, 20, 20, 10);
    outer->addStretch(1);
    auto* box = named(new QGroupBox(title, tab), name);
    box->setProperty("styleLookup", styleLookup);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    // Built when its step opens, the tab already on screen: a child made
    // under a shown widget stays hidden until shown itself.
    box->show();
    return box;
}
