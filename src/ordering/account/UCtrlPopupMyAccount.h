#pragma once
// TCtrlPopupMyAccount: the customer account popup of the "My Account"
// action. The customer the program is logged in as sees and changes the
// account: gender, names, e-mail, the delivery addresses and a separate
// invoicing address. Changes are collected in the popup and written to the
// lab in one save on the web-service queue; the shop information kept on
// disk follows on the main thread.
#include "UCtrlPopupBase.h"
#include "UCatalogueLists.h"
#include "ULabPartyContracts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

class TShopInfo;

enum class TActionAddress { New, Update, Delete };

// One pending change of an address (the address is not owned).
class TAddressAction {
public:
    TAddressAction(Adresse2* addr, TActionAddress action)
        : Addr(addr)
        , Action(action)
    {
    }
    Adresse2* Addr;
    TActionAddress Action;
};

// The values of the consumer fields as the form holds them when OK is
// pressed, read on the main thread for the save on the worker.
struct TMyAccountForm {
    int civilite = 1; // 1 Mrs, 2 Mr, 3 Miss
    QString nom;
    QString prenom;
    QString email;
    bool billingTicked = false;
    QString Identite() const { return nom + QLatin1Char(' ') + prenom; }
};

// The checks of the popup's fields: maximum and minimum length and format.
struct TMyAccountFieldRule {
    const char* edit;
    const char* label;
    int maxLen;
    int minLen;
    const char* format;
};

class TCtrlPopupMyAccount : public TCtrlPopupHard {
public:
    // The e-mail address, whole, ignoring letter case.
    static const char* const kEmailFormat;
    // The consumer's three fields, then the nine of the address.
    static const std::vector<TMyAccountFieldRule>& FieldRules();
    // The shop information whose common part the save updates and writes.
    using TShopInfoProvider = std::function<TShopInfo*()>;

    TCtrlPopupMyAccount(IMainFrame* main, TPopupPanel* bg, TShopInfoProvider shopInfo);
    ~TCtrlPopupMyAccount() override;

    static void BuildForm(TPopupPanel* bg);

    KIOSK_PUBLISHED(QGroupBox, GroupBoxMyAccount);
    KIOSK_PUBLISHED(QScrollArea, VertScrollBoxMyAccount);
    KIOSK_PUBLISHED(QWidget, LayoutMyAccount);
    KIOSK_PUBLISHED(QWidget, LayoutButtonMyAccount);
    KIOSK_PUBLISHED(QPushButton, ButtonPanelPopupMyAccount);
    KIOSK_PUBLISHED(QPushButton, ButtonPanelPopupMyAccountCancel);
    KIOSK_PUBLISHED(QComboBox, ComboBoxPopupMyAccountCivility);
    KIOSK_PUBLISHED(QComboBox, ComboBoxPopupMyAccountlRecipient);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupMyAccountAdd);
    KIOSK_PUBLISHED(QCheckBox, CheckBoxPopupMyAccountBillingDifferent);
    KIOSK_PUBLISHED(QLabel, LabelPopupMyAccountAddAddress);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountLastName);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountFirstName);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountEmail);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountStreet);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountAddress1);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountAddress2);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountPostBox);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountPostCode);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountCity);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountCountry);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountTitle);
    KIOSK_PUBLISHED(QLineEdit, EditPopupMyAccountPhone);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    void OnBackgroundClick() override { }
    QGroupBox* popupGroupBox() override { return GroupBoxMyAccount.get(); }

    void RecipientChange();
    void BillingDifferentChange();
    void AddressAddStart();
    // Marks each field taken or required; with showFirstFault the first
    // refused field is scrolled into view and takes the cursor.
    bool FieldsCheck(bool consumerOnly, bool showFirstFault = false);
    void ButtonPanelPopupMyAccountClick();
    void ButtonPanelPopupMyAccountCancelClick();

    bool NewAddressInProgress() const { return fNewAddressInProgress; }
    int PendingActionCount() const { return int(fAddressesToModify.size()); }

protected:
    void waitShow() override;
    void waitHide() override;

private:
    QList<QLineEdit*> addressEdits() const;
    void AddressListMerge();
    void AddressFieldsEnable(bool on);
    void AddressFromFields(Adresse2& addr) const;
    void AddressToFields(const Adresse2* addr);
    void AddressAddEnd();
    // The address fields, when edited, into the address they show.
    void shownAddressStore();
    Adresse2* NewAddressFind(qint32 id) const;
    void recipientSelect(int index);
    void handlersHook();
    void recipientHandlerHook();
    TMyAccountForm formRead() const;
    // The save, on the web-service queue's worker.
    void Save(IMainFrame* q, const TMyAccountForm& form);
    // Its end on the main thread: the shop information takes what the lab
    // accepted; ok tells whether everything was.
    void saveEnd(bool ok);

    TShopInfoProvider fShopInfo;
    qint32 fTagNew = -2;
    std::unique_ptr<TAdresseList> fAddressList;
    // Addresses entered here (new delivery addresses, a new invoicing one).
    std::vector<std::unique_ptr<Adresse2>> fNewAddresses;
    Adresse2* fAddressBilling = nullptr;
    std::unique_ptr<Adresse2> fAddressBillingInit;
    std::vector<std::unique_ptr<TAddressAction>> fAddressesToModify;
    Adresse2* fCurrentAddress = nullptr;
    bool fModifyAddress = false;
    bool fModifyConsumer = false;
    // The last save had nothing to send: the customer changed nothing.
    bool fNothingSaved = false;
    bool fNewAddressInProgress = false;
    bool fNewAddressFacturationInProgress = false;
    qint32 fBillingAddressId = -1;
    bool fMissShown = true;
    // What the worker's save got the lab to accept, applied on the main
    // thread: new delivery addresses (with the lab's ids), changed ones,
    // and the id of a new invoicing address.
    std::vector<Adresse2*> fAccepted;
    std::vector<Adresse2*> fUpdated;
    qint32 fBillingNewId = 0;
    QList<QMetaObject::Connection> fConns;
    QMetaObject::Connection fRecipientConn;
};
