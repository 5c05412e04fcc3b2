#include "UPopupPanel.h"

#include <QMouseEvent>

TPopupPanel::TPopupPanel(const QString& name, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(name);
    setProperty("popupBackground", true);
    // The style sheet paints the dimming; without this a plain QFrame child
    // draws no background of its own.
    setAttribute(Qt::WA_StyledBackground, true);
    hide();
}

void TPopupPanel::mousePressEvent(QMouseEvent* e)
{
    // A press that a control of the popup left unhandled reaches the panel
    // too: only a press on the panel itself, outside the popup's box, may
    // close the popup.
    fPressed = childAt(e->position().toPoint()) == nullptr;
    e->accept();
}

void TPopupPanel::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = fPressed && rect().contains(e->position().toPoint());
    fPressed = false;
    e->accept();
    if (click)
        emit backgroundClicked();
}
