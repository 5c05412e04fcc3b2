#include "UOrderingForms.h"

#include "UCtrlCommonBase.h"
#include "UOrderingTexts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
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

QPushButton* BackButtonBar(QWidget* tab, const char* name)
{
    auto* outer = qobject_cast<QVBoxLayout*>(tab->layout());
    auto* bar = new QWidget(tab);
    auto* lay = new QHBoxLayout(bar);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* back = named(new QPushButton(OrderingText("Previous").Text(), bar), name);
    KioskSetStyleLookup(back, QStringLiteral("buttonbackbig"));
    lay->addWidget(back);
    lay->addStretch(1);
    if (outer)
        outer->addWidget(bar);
    return back;
}
