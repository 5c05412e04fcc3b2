/*
 * Offers two kinds of photo book as tiles with a caption and a description. OnOpen creates both
 * tiles, connects their clicks and sets the page title; createButtons then lists them, same-day
 * books first. The kind clicked is not stored, so the size step that follows cannot learn it from
 * here.
 */
#include "UCtrlTileChoiceAlbumTypes.h"

#include "ULangText.h"
#include "UQzguiButton.h"
#include "UWorkflowSteps.h"

namespace {
TLangText& txt1Day = TLangText::Create(QStringLiteral("Same-day photo books"));
TLangText& txt1DayDesc = TLangText::Create(QStringLiteral("Made on-site for your convenience."));
TLangText& txtPremium = TLangText::Create(QStringLiteral("Premium photo books"));
TLangText& txtPremiumDesc = TLangText::Create(
    QStringLiteral("Our highest-quality books. Made by specialist photo finishers, available for collection in 3 days."));
TLangText& txtAlbumTypesTitle = TLangText::Create(QStringLiteral("Some-day books or Premium books?"));
} // namespace

void TCtrlTileChoiceAlbumTypes::OnOpen(IMainFrame* main)
{
    TCtrlTileChoiceBase::OnOpen(main);
    ButtonAlbumTypes1Day = AddTileButton(txt1Day.Text(), c.svgDocMountain);
    ButtonAlbumTypes1Day->setObjectName(QStringLiteral("ButtonAlbumTypes1Day"));
    ButtonAlbumTypes1Day->setDescription(txt1DayDesc.Text());
    ButtonAlbumTypesPremium = AddTileButton(txtPremium.Text(), c.svgDocMountain);
    ButtonAlbumTypesPremium->setObjectName(QStringLiteral("ButtonAlbumTypesPremium"));
    ButtonAlbumTypesPremium->setDescription(txtPremiumDesc.Text());
    // Both kinds lead to the same size step and record nothing.
    for (TTileButton* b : { ButtonAlbumTypes1Day, ButtonAlbumTypesPremium })
        QObject::connect(b, &QAbstractButton::clicked, b, [main] {
            // The lambda holds the main frame pointer itself and not this screen, so the frame
            // must outlive the tile; the connection ends with the tile, which is its context
            // object.
            main->goWorkflowStep(&WorkflowSteps::TCtrlProductSizeAlbum, true, true);
        });
    SetPageTitle(txtAlbumTypesTitle.Text());
}

void TCtrlTileChoiceAlbumTypes::createButtons()
{
    c.fButtonList.clear();
    // Both pointers are null until OnOpen has run; the checks keep null entries out of the list.
    if (ButtonAlbumTypes1Day)
        c.fButtonList.push_back(ButtonAlbumTypes1Day);
    if (ButtonAlbumTypesPremium)
        c.fButtonList.push_back(ButtonAlbumTypesPremium);
}
