#pragma once
// The store's contact details as the customer sees them (the home screen's
// shop box, the shop-information popup of the phone-sized design): read
// from the lab's records the main window holds.
#include <QString>

class IMainFrame;

struct TShopContact {
    QString shopName;
    QString contact;
    QString email;
    QString street;
    QString city;
    QString zipCode;
    QString phone;
    QString message;       // the store's message to its customers ("" for none)
    bool packsTariff = false; // the customer pays with packs
    int packBalance = 0;

    // What the window's records hold; a failing record is logged and its
    // fields stay empty.
    static TShopContact Read(IMainFrame* main);
};
