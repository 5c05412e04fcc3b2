#pragma once
// One print size in the right column of the image editor: the size's name,
// its quantity field and a less and a more button. Raising a quantity adds
// the photo to the print product of that size (creating the product when
// the order has none); a size left at 0 is taken out again when the row is
// freed (the photo changes or the editor closes), with its product when no
// photo is left in it. Entering the row makes that size's print the one
// being edited: every size has its own crop and effects.
#include "UCtrlImageEditorActions.h"

class TCtrlImageEditor;
class TImageTirageData;
class TTirageProduct;
class Tirage2;

class TCtrlImageEditorTirageQty : public TCtrlImageEditorActionBase {
    Q_OBJECT
public:
    TCtrlImageEditorTirageQty(TCtrlImageEditor* editor, TImageTirageData* tirDta, TTirageProduct* prod, Tirage2* tir,
                              QWidget* parent = nullptr);
    ~TCtrlImageEditorTirageQty() override;

    // The size's name in short form ("???" without a format).
    void textUpdate() override;

    int Qty() const;
    // Clamped to 0 .. 9999; above 0 the print and its product are made.
    void SetQty(int v);
    QString QtyText() const;
    void editRefresh();
    void editChangeTracking();
    void editChange();
    // Makes the product (in the order and the visit's list) and the photo's
    // print of this size when missing.
    void productAndDataEnsure();
    // Takes out a print left at 0 and a product left without photos.
    void productAndDataRelease();
    // The row's size becomes the edited one.
    void sizeSelect();

    Tirage2* TirageRecord() const { return fTirage; }
    TImageTirageData* TirageData() const { return fTirageData; }
    TTirageProduct* Product() const { return fProduct; }
    QPushButton* BtnLess() const { return fBtnLess; }
    QPushButton* BtnMore() const { return fBtnMore; }
    QLineEdit* Edit() const { return fEdit; }

protected:
    void applyStyleParts(const QString& lookup) override;
    void freeStyleParts() override;
    void focusInEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The size's name on its one line: a smaller font for a long name
    // ("20x30 Poster large Glossy"), never below kMinNamePixels.
    void nameFit();
    static constexpr int kMinNamePixels = 11;

    template <class F>
    void guarded(F&& f);

    QPointer<QPushButton> fBtnLess;
    QPointer<QPushButton> fBtnMore;
    QPointer<QLineEdit> fEdit;
    TCtrlImageEditor* fCtrl;
    Tirage2* fTirage;
    TImageTirageData* fTirageData;
    TTirageProduct* fProduct;
    QMetaObject::Connection fEditTracking;
    QMetaObject::Connection fEditChanged;
};
