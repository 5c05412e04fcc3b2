/*
 * Builds the texts shown when the medium holding the photos is gone. TMediumAsk::For puts together
 * the title and the message of the box, and the EMediaEjected constructors take either those
 * finished words or a bare label, which messageFor turns into a sentence. The details stay apart
 * from the customer's text.
 */
#include "UMediaEjected.h"

#include "ULangTexts.h"
#include "UOrderImage.h"

namespace {

// A label the kiosk could read.
bool labelKnown(const QString& label)
{
    // A label of blanks counts as unknown too, so the message never quotes an empty name.
    return !label.trimmed().isEmpty() && label != QLatin1String("?");
}

} // namespace

TMediumAsk TMediumAsk::For(const TPhotoMedium& medium, int photos, bool store)
{
    using namespace LangTexts::Order;
    TMediumAsk ask;
    // Only exactly 1 takes the singular wording; 0 photos would read as a plural. The same choice
    // serves the title and the last sentence.
    const bool one = photos == 1;
    ask.title = one ? PhotoOfOrderCannotBeReadNow.Text() : PhotosOfOrderCannotBeReadNow.Text({ photos });
    const QString label = medium.label.trimmed();
    if (!labelKnown(label))
        ask.text = MediumBackUnknown.Text();
    else if (medium.kind == TMediumKind::mk_stick)
        ask.text = MediumBackStick.Text({ label });
    else if (medium.kind == TMediumKind::mk_card)
        ask.text = MediumBackCard.Text({ label });
    else if (medium.kind == TMediumKind::mk_drive)
        ask.text = MediumBackDrive.Text({ label });
    else if (medium.kind == TMediumKind::mk_phone)
        ask.text = MediumBackPhone.Text({ label });
    else if (medium.kind == TMediumKind::mk_folder)
        ask.text = MediumBackFolder.Text({ label });
    else
        ask.text = MediumBackDevice.Text({ label });
    // The message has two lines: what to bring back, then why it is needed.
    ask.text += QStringLiteral("\r\n");
    if (store)
        ask.text += (one ? MediumNeededToCopyPhoto : MediumNeededToCopyPhotos).Text();
    else
        ask.text += (one ? MediumReadForPhoto : MediumReadForPhotos).Text();
    return ask;
}

EMediaEjected::EMediaEjected(const TMediumAsk& ask, const QString& details)
    : ECancel(ask.text)
    , fMsgDetails(details)
{
}

EMediaEjected::EMediaEjected(const QString& mediumLabel, const QString& details)
    : ECancel(messageFor(mediumLabel))
    , fMsgDetails(details)
{
}

EMediaEjected::EMediaEjected(const QString& mediumLabel, const TLangText& details)
    : ECancel(messageFor(mediumLabel))
    , fMsgDetails(details.Text())
{
}

QString EMediaEjected::messageFor(const QString& mediumLabel)
{
    if (!mediumLabel.isEmpty() && mediumLabel != QLatin1String("?"))
        return LangTexts::Order::PleaseReinsertReconnectDeviceNamed.Text({ mediumLabel });
    return LangTexts::Order::PleaseReinsertReconnectUsbKey.Text();
}
