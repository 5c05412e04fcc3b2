#pragma once
// The print size step: one button per distinct print size among the
// formats the earlier choices leave open, each a picture of the print to
// scale with its size label and its lowest price ("From ..."). A click
// stores the size in the print workflow data and moves on to the finish
// step (to the border step in the alternative print workflow).
#include "UCtrlProductSizeBase.h"

class QLabel;

// A size button whose prefix may hold a second line ("Panorama" then
// "Matt"), shown in its own part "textPrefix2" under the size label. Both
// texts stand in the part "layouttext" under the picture, each wrapped to
// the button's width and as high as its lines; "layouttext" is as high as
// the two together, so the picture keeps what they leave. When that changes
// the button's height outside its picture, the paged screen lays its pages
// out again.
class TProductSizeTextButton : public TProductSizeButton {
    Q_OBJECT
public:
    TProductSizeTextButton(QSvgRenderer* defaultImage, const QString& style, QWidget* parent = nullptr);

    void setPrefix(const QString& prefix) override;
    QString prefix2() const { return fPrefix2; }
    QLabel* prefix2Part() const { return fTTextPrefix; }
    QWidget* layoutTextPart() const { return fTLayoutText; }
    // The height a text part takes at the button's width: its words wrapped
    // within the button, its margins included; 0 when it has no text.
    int fittedHeight(QLabel* part) const;
    // Fits both texts and places them again.
    void fitTexts();
    // The texts of a size button never reach beyond the button itself.
    void setTextAndDescMinWidth(int minWidth) override;
    int captionHeightNeeded() const override;

protected:
    void placeCaption(const QRect& r) override;

private:
    QWidget* fTLayoutText;
    QLabel* fTTextPrefix;
    QString fPrefix2;
    int fTextHeight = -1;
};

class TProductPrintSizeButton : public TProductSizeTextButton {
    Q_OBJECT
public:
    explicit TProductPrintSizeButton(QWidget* parent = nullptr);
};

class TCtrlProductSizePrint : public TCtrlProductSizeBase {
public:
    using TCtrlProductSizeBase::TCtrlProductSizeBase;

    QString topBarTitle() override;
    // The sizes listed; the customer is told when the kiosk printer's are
    // left out because the print service did not answer.
    void OnOpen(IMainFrame* main) override;

protected:
    void choiceButtonsFill(TPagingButtonList& list) override;
    void choiceButtonClick(TCtrlPagingTileChoiceButton* sender) override;
};
