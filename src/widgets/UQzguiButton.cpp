#include "UQzguiButton.h"

#include "UCaptionFit.h"

#include "UCtrlCommonBase.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSvgRenderer>

#include <algorithm>
#include <mutex>

// ---------------------------------------------------------------------------
// TSvgImagePart

TSvgImagePart::TSvgImagePart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("image"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TSvgImagePart::setDocument(QSvgRenderer* doc)
{
    fDoc = doc;
    update();
}

void TSvgImagePart::setRotation(int degrees)
{
    fRotation = degrees;
    update();
}

void TSvgImagePart::paintEvent(QPaintEvent*)
{
    if (!fDoc || !fDoc->isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    p.translate(box.center());
    p.rotate(fRotation);
    // A quarter turn swaps the box the picture must fit.
    const bool swapped = (qAbs(fRotation) / 90) % 2 == 1;
    const QSizeF room = swapped ? box.size().transposed() : box.size();
    const QSizeF size = QSizeF(fDoc->defaultSize()).scaled(room, Qt::KeepAspectRatio);
    fDoc->render(&p, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size));
}

QSvgRenderer* DefaultTileImage()
{
    static std::once_flag once;
    static QSvgRenderer* doc = nullptr;
    std::call_once(once, [] {
        Q_INIT_RESOURCE(widgets);
        doc = new QSvgRenderer(QStringLiteral(":/widgets/mountain.svg"));
    });
    return doc;
}

// ---------------------------------------------------------------------------
// TFloatingButtonImage

TFloatingButtonImage::TFloatingButtonImage(QSvgRenderer* defaultImage, const QString& style, QWidget* parent)
    : QPushButton(parent)
    , fSVGImage(new TSvgImagePart(this))
    , fDefaultImage(defaultImage)
{
    resize(150, 35);
    if (!style.isEmpty())
        KioskSetStyleLookup(this, style);
    fSVGImage->setGeometry(4, 4, 27, 27);
    updateImage();
}

void TFloatingButtonImage::setImage(QSvgRenderer* image)
{
    fImage = image;
    updateImage();
}

void TFloatingButtonImage::setImageRotation(int degrees)
{
    fImageRotation = degrees;
    updateImage();
}

void TFloatingButtonImage::updateImage()
{
    QSvgRenderer* doc = fImage ? fImage.data() : fDefaultImage.data();
    fSVGImage->setDocument(doc);
    fSVGImage->setVisible(doc != nullptr);
    fSVGImage->setRotation(fImageRotation);
}

void TFloatingButtonImage::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    fPtClickTop = absoluteTop();
}

void TFloatingButtonImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (absoluteTop() != fPtClickTop) {
        // The page scrolled under the finger: no click.
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// TFloatingButtonSubtitle

namespace {
constexpr int kSubtitleImage = 20;
constexpr int kSubtitleMargin = 2;
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

QRect TFloatingButtonSubtitle::captionRect() const
{
    const int top = kSubtitleMargin + kSubtitleImage + 1;
    return QRect(kSubtitleMargin, top, std::max(0, width() - 2 * kSubtitleMargin),
                 std::max(0, height() - top - kSubtitleMargin));
}

QFont TFloatingButtonSubtitle::captionFont() const
{
    QFont f = font();
    const QRect room = captionRect();
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    for (; px > kMinCaptionPixels; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(room, kCaptionFlags, text());
        if (need.width() <= room.width() && need.height() <= room.height())
            return f;
    }
    f.setPixelSize(kMinCaptionPixels);
    return f;
}

void TFloatingButtonSubtitle::paintEvent(QPaintEvent*)
{
    // The button's panel as the style draws it, without its caption; the
    // picture is a child part, the caption is drawn under it.
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);
    p.setFont(captionFont());
    p.setPen(opt.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(captionRect(), kCaptionFlags, caption);
}

void TFloatingButtonSubtitle::resizeEvent(QResizeEvent* event)
{
    TFloatingButtonImage::resizeEvent(event);
    fSVGImage->setGeometry((width() - kSubtitleImage) / 2, kSubtitleMargin, kSubtitleImage, kSubtitleImage);
}

// ---------------------------------------------------------------------------
// TTileButton

namespace {
QLabel* makePart(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

TTileButton::TTileButton(QSvgRenderer* defaultImage, const QString& style, QWidget* parent)
    : TFloatingButtonImage(defaultImage, style, parent)
    , fTTextText(makePart(this, "text"))
    , fTTextDescription(makePart(this, "description"))
    , fTTextPrice(makePart(this, "pricetext"))
    , fTLayoutResize(new QWidget(this))
{
    fTLayoutResize->setObjectName(QStringLiteral("layoutresize"));
    fTLayoutResize->setAttribute(Qt::WA_TransparentForMouseEvents);
    fTLayoutResize->lower();
    fSVGImage->setParent(fTLayoutResize);
    // A caption of one long word ("Speicherkarte") cannot wrap: it steps
    // down its font instead.
    CaptionFitKeep(fTTextText);
    resize(250, 250 / 5 * 4);
    setCaption(QString());
    descriptionUpdate();
    priceUpdate();
    layoutParts();
}

void TTileButton::setCaption(const QString& text)
{
    setText(text);
    fTTextText->setText(text);
    fTTextText->setVisible(!text.isEmpty());
    layoutParts();
}

void TTileButton::setDescription(const QString& text)
{
    fDescription = text;
    descriptionUpdate();
}

void TTileButton::setPriceTxt(const QString& text)
{
    fPriceTxt = text;
    priceUpdate();
}

void TTileButton::setDescriptionAlign(Qt::Alignment align)
{
    fTTextDescriptionAlign = align;
    fTTextDescription->setAlignment(align | Qt::AlignVCenter);
}

void TTileButton::descriptionUpdate()
{
    fTTextDescription->setText(fDescription);
    fTTextDescription->setVisible(!fDescription.isEmpty());
    layoutParts();
}

void TTileButton::priceUpdate()
{
    fTTextPrice->setText(fPriceTxt);
    fTTextPrice->setVisible(!fPriceTxt.isEmpty());
    layoutParts();
}

void TTileButton::applyTextMargins()
{
    layoutParts();
}

int TTileButton::getExternalHeight() const
{
    if (!fTLayoutResize)
        return 0;
    return qRound(double(height()) - fTLayoutResize->height());
}

void TTileButton::setTextAndDescMinWidth(int minWidth)
{
    const float m = minWidth > width() ? -float(minWidth - width()) / 2 : 0;
    if (m == fMargins)
        return;
    fMargins = m;
    applyTextMargins();
}

int TTileButton::captionHeightNeeded() const
{
    if (fTTextText->text().isEmpty())
        return 0;
    // A word-wrapped caption takes as many lines as its width asks for.
    const int textW = width() - 2 * (kTilePad + qRound(fMargins));
    return std::max({ fTTextText->sizeHint().height(), fTTextText->fontMetrics().height() + 4,
                      textW > 0 ? fTTextText->heightForWidth(textW) : 0 });
}

void TTileButton::setCaptionMinHeight(int height)
{
    if (height == fCaptionMinHeight)
        return;
    fCaptionMinHeight = height;
    layoutParts();
}

void TTileButton::layoutParts()
{
    // Picture above, caption, description and price below, each text line
    // as high as its font needs (the caption all its lines); the picture
    // takes what is left.
    const int w = width();
    const int h = height();
    const int pad = kTilePad;
    const int m = qRound(fMargins);
    int bottom = h - pad;
    auto textRect = [&](int lh) {
        bottom -= lh;
        return QRect(pad + m, bottom, w - 2 * (pad + m), lh);
    };
    auto placeText = [&](QLabel* l, int lh) {
        if (!l->isVisible() && l->text().isEmpty())
            return;
        l->setGeometry(textRect(lh));
    };
    auto lineHeight = [](QLabel* l) { return std::max(l->sizeHint().height(), l->fontMetrics().height() + 4); };
    placeText(fTTextPrice, lineHeight(fTTextPrice));
    placeText(fTTextDescription, lineHeight(fTTextDescription));
    const int needed = captionHeightNeeded();
    if (needed > 0 || fTTextText->isVisible() || !fTTextText->text().isEmpty())
        placeCaption(textRect(std::max(needed, fCaptionMinHeight)));
    fTLayoutResize->setGeometry(pad, pad, w - 2 * pad, std::max(0, bottom - 2 * pad));
    fSVGImage->setGeometry(fTLayoutResize->rect());
    // Told once every part is in place: the screen reads the new height.
    if (fOutsideHeightChangePending) {
        fOutsideHeightChangePending = false;
        if (fCtrlToResize)
            fCtrlToResize->CtrlResize(this);
    }
}

void TTileButton::placeCaption(const QRect& r)
{
    fTTextText->setGeometry(r);
}

void TTileButton::outsideHeightChanged()
{
    fOutsideHeightChangePending = true;
}

void TTileButton::paintEvent(QPaintEvent*)
{
    // The panel only: the caption shows in the "text" part.
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);
}

void TTileButton::resizeEvent(QResizeEvent* event)
{
    TFloatingButtonImage::resizeEvent(event);
    layoutParts();
}

void TTileButton::changeEvent(QEvent* event)
{
    TFloatingButtonImage::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        layoutParts();
        if (fCtrlToResize)
            fCtrlToResize->CtrlResize(this);
    }
}

bool TTileButton::event(QEvent* event)
{
    const bool r = TFloatingButtonImage::event(event);
    if (event->type() == QEvent::Polish && fCtrlToResize)
        fCtrlToResize->CtrlResize(this);
    return r;
}
