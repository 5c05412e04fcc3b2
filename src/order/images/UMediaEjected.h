#pragma once
// The removable medium being read was removed: a cancellation whose message
// asks the customer to put it back.
#include "UAppExceptions.h"

class TLangText;
struct TPhotoMedium;

// The words of the box that asks the customer for the medium of photos
// whose files cannot be read now: its title, for their number, and its
// message, which names the medium by its kind and label and says what the
// kiosk needs it for (a store's kiosk copies the photos from it; at home the
// program reads them there).
struct TMediumAsk {
    QString title;
    QString text;

    static TMediumAsk For(const TPhotoMedium& medium, int photos, bool store);
};

class EMediaEjected : public ECancel {
public:
    // label: the medium's name as the customer knows it; empty or "?" when
    // unknown. details: kept for the log entry.
    EMediaEjected(const QString& mediumLabel, const QString& details);
    EMediaEjected(const QString& mediumLabel, const TLangText& details);
    // The medium of photos the customer is asked for, in the box's words.
    EMediaEjected(const TMediumAsk& ask, const QString& details);
    KIOSK_EXCEPTION_CLASSNAME(EMediaEjected)

    QString MessageDetails() const override { return fMsgDetails; }

private:
    static QString messageFor(const QString& mediumLabel);

    QString fMsgDetails;
};
