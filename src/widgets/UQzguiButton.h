#pragma once
// The buttons of the screens: a floating button with an SVG picture, the
// large tile button (caption, description, price) and its two product
// styles. Appearance comes from the application style sheet through the
// "styleLookup" property and the named parts ("image", "text",
// "description", "pricetext", "layoutresize"); the classes keep the texts and
// pictures the screens give them and hide the parts that are empty.
//
// A press is a click only when the button is still where it was at the
// press: a press that scrolled the page fires no clicked() signal.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>


class TTileButton;

// The part that shows an SVG document, turned by a multiple of any angle.
class TSvgImagePart : public QWidget {
    Q_OBJECT
public:
    explicit TSvgImagePart(QWidget* parent = nullptr);
    void setDocument(QSvgRenderer* doc);
    QSvgRenderer* document() const { return fDoc; }
    void setRotation(int degrees);
    int rotation() const { return fRotation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QSvgRenderer> fDoc;
    int fRotation = 0;
};

// The default picture of new tiles (a mountain), built into the program.
QSvgRenderer* DefaultTileImage();

class TFloatingButtonImage : public QPushButton {
    Q_OBJECT
public:
    // defaultImage: shown while no image is set (not owned, may be null).
    explicit TFloatingButtonImage(QSvgRenderer* defaultImage,
                                  const QString& style = QStringLiteral("btnfloatingblackimage"), QWidget* parent = nullptr);

    QSvgRenderer* image() const { return fImage; }
    void setImage(QSvgRenderer* image);
    int imageRotation() const { return fImageRotation; }
    void setImageRotation(int degrees);
    TSvgImagePart* imagePart() const { return fSVGImage; }

protected:
    virtual void updateImage();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Top-left corner in global coordinates.
    QPoint absoluteTop() const { return mapToGlobal(QPoint(0, 0)); }

    TSvgImagePart* fSVGImage;
    QPointer<QSvgRenderer> fImage;
    int fImageRotation = 0;
    QPointer<QSvgRenderer> fDefaultImage;
    QPoint fPtClickTop;
};

// A picture button of the phone-sized tool bars: the picture centred at the
// top, the caption under it on up to two lines, its font made smaller until
// the caption fits (the bars' buttons keep their width in every language).
class TFloatingButtonSubtitle : public TFloatingButtonImage {
    Q_OBJECT
public:
    using TFloatingButtonImage::TFloatingButtonImage;

    // Where the caption is drawn, and the font that makes it fit there (never
    // below kMinCaptionPixels; a caption that does not fit even then is cut).
    QRect captionRect() const;
    QFont captionFont() const;
    static constexpr int kMinCaptionPixels = 7;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Told after every style application of a tile, so a screen can size its
// tiles from them.
class ICtrlToResize {
public:
    virtual ~ICtrlToResize() = default;
    virtual void CtrlResize(TTileButton* button) = 0;
};

class TTileButton : public TFloatingButtonImage {
    Q_OBJECT
public:
    explicit TTileButton(QSvgRenderer* defaultImage, const QString& style = QStringLiteral("btntilewhite"),
                         QWidget* parent = nullptr);

    QString description() const { return fDescription; }
    void setDescription(const QString& text);
    QString priceTxt() const { return fPriceTxt; }
    void setPriceTxt(const QString& text);
    Qt::Alignment descriptionAlign() const { return fTTextDescriptionAlign; }
    void setDescriptionAlign(Qt::Alignment align);
    void setCtrlToResize(ICtrlToResize* ctrl) { fCtrlToResize = ctrl; }
    // The caption (the button's text) shows in the "text" part.
    void setCaption(const QString& text);
    QString caption() const { return text(); }
    // The height the caption needs at the tile's present width, its words
    // wrapped onto as many lines as it takes (0 without caption).
    virtual int captionHeightNeeded() const;
    // Keeps at least that height for the caption: the tiles of a screen give
    // their captions the same room, so their pictures stay alike.
    void setCaptionMinHeight(int height);
    // The height of what the "layoutresize" part does not cover, 0 without it.
    int getExternalHeight() const;
    // Lets the texts overflow a narrow button equally on both sides.
    virtual void setTextAndDescMinWidth(int minWidth);
    float textMargins() const { return fMargins; }

    QLabel* textPart() const { return fTTextText; }
    QLabel* descriptionPart() const { return fTTextDescription; }
    QLabel* pricePart() const { return fTTextPrice; }
    QWidget* resizePart() const { return fTLayoutResize; }

protected:
    // The room kept around the parts inside the tile.
    static constexpr int kTilePad = 8;

    virtual void descriptionUpdate();
    virtual void priceUpdate();
    virtual void applyTextMargins();
    // Places the parts: the texts from the bottom up, the picture above.
    void layoutParts();
    // Puts the caption block (as high as captionHeightNeeded) at r.
    virtual void placeCaption(const QRect& r);
    // The height outside "layoutresize" changed other than by a style: the
    // screen that sizes its tiles from it is told once the parts are laid
    // out (placeCaption runs while they are being placed).
    void outsideHeightChanged();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QLabel* fTTextText;
    float fMargins = 0;
    QLabel* fTTextDescription;
    QLabel* fTTextPrice;
    Qt::Alignment fTTextDescriptionAlign = Qt::AlignHCenter;
    QString fDescription;
    QString fPriceTxt;
    ICtrlToResize* fCtrlToResize = nullptr;
    QWidget* fTLayoutResize;
    int fCaptionMinHeight = 0;
    bool fOutsideHeightChangePending = false;
};

class TProductButton : public TTileButton {
    Q_OBJECT
public:
    explicit TProductButton(QSvgRenderer* defaultImage, QWidget* parent = nullptr)
        : TTileButton(defaultImage, QStringLiteral("btnimage"), parent) { }
};

class TProductButtonText3lines : public TTileButton {
    Q_OBJECT
public:
    explicit TProductButtonText3lines(QSvgRenderer* defaultImage, QWidget* parent = nullptr)
        : TTileButton(defaultImage, QStringLiteral("btnImageTxt3line"), parent) { }
};
