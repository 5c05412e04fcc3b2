/*
 * Runs the popup in which a customer edits names, email and addresses, and saves them to the lab.
 * OnOpen fills the form from the account and hooks the handlers; edits of the shown address go
 * into its object and into a list of pending actions when another address is selected or OK is
 * pressed. OK takes a snapshot of the form and queues Save, which sends the pending changes from
 * the worker; saveEnd then runs on the main thread to merge what was accepted and close the popup.
 * The list of addresses stores an id or a negative tag per item, which RecipientChange uses to
 * find the object. Adding an address is a mode of the same form, in which OK and Cancel act on the
 * new address alone.
 */
#include "UCtrlPopupMyAccount.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UDebug.h"
#include "UAppExceptions.h"
#include "UlangDico.h"
#include "UOrderingForms.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UShopCommonInfo.h"
#include "UShopInfo.h"
#include "UThreadTaskQueue.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kDesignWidth = 522;
constexpr int kDesignHeight = 602;
constexpr int kButtonRowWidth = 350;
// These tags share the item data of the address list with real address ids, so they are negative.
// New addresses get other negative tags until the lab gives them an id.
constexpr qint32 kTagInvoice = -1;
constexpr qint32 kTagMain = -3;

// The address members the nine address edits show, in the edits' order.
struct AddressMember {
    const char* edit;
    QString (*get)(const Adresse2&);
    void (*set)(Adresse2&, const QString&);
};

// Makes one entry from a member name: Rue yields a.Rue() to read and a.setRue(v) to write. The
// lambdas capture nothing, so they convert to the plain function pointers of AddressMember.
#define KIOSK_ADDRESS_MEMBER(Edit, Member)                                       \
    AddressMember                                                                \
    {                                                                            \
        Edit, [](const Adresse2& a) { return a.Member(); },                      \
            [](Adresse2& a, const QString& v) { a.set##Member(v); }              \
    }

const std::vector<AddressMember>& addressMembers()
{
    // addressEdits must list its edits in this same order: the fields and the members are paired
    // by index, so a change in one place alone would put a city into the wrong member.
    static const std::vector<AddressMember> members {
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountStreet", Rue),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountAddress1", ComplementAdresse1),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountAddress2", ComplementAdresse2),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountPostBox", BoitePostale),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountPostCode", CodePostal),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountCity", Ville),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountCountry", Pays),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountTitle", Libelle),
        KIOSK_ADDRESS_MEMBER("EditPopupMyAccountPhone", Telephone),
    };
    return members;
}

#undef KIOSK_ADDRESS_MEMBER

// Copies the postal members, the title, phone, type and id; the identity
// comes from the names.
void AddressCopy(const Adresse2* from, Adresse2* to, const QString& identite)
{
    // A null on either side leaves the target as it was.
    if (!from || !to)
        return;
    for (const AddressMember& m : addressMembers())
        m.set(*to, m.get(*from));
    // With the id copied too, the copy stands for the same address in searches by id.
    to->setType_(from->Type_());
    to->setId(from->Id());
    to->setIdentite(identite);
}

std::unique_ptr<Adresse2> AddressClone(const Adresse2* from)
{
    // The source must not be null, as its identity is read before AddressCopy can test it. Members
    // that AddressCopy leaves out keep their default values.
    auto to = std::make_unique<Adresse2>();
    AddressCopy(from, to.get(), from->Identite());
    return to;
}

} // namespace

// The letters are given in upper case, so a lower-case address matches only when the check ignores
// case. The last part must have 2 to 6 letters.
const char* const TCtrlPopupMyAccount::kEmailFormat = "^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,6}$";

const std::vector<TMyAccountFieldRule>& TCtrlPopupMyAccount::FieldRules()
{
    // Each row holds the edit, its label, the longest and shortest length and a format. A shortest
    // length of 1 makes a field mandatory. The first three rows are the customer's and the rest
    // the address's; BuildForm and FieldsCheck both split the table at 3, so a new row must go on
    // the right side of it.
    static const std::vector<TMyAccountFieldRule> rules {
        { "EditPopupMyAccountLastName", "Last Name *", 50, 1, "" },
        { "EditPopupMyAccountFirstName", "First Name *", 50, 1, "" },
        { "EditPopupMyAccountEmail", "Email Address *", 50, 1, kEmailFormat },
        { "EditPopupMyAccountStreet", "Street *", 38, 1, "" },
        { "EditPopupMyAccountAddress1", "Address 1", 38, 0, "" },
        { "EditPopupMyAccountAddress2", "Address 2", 38, 0, "" },
        { "EditPopupMyAccountPostBox", "Post Box", 38, 0, "" },
        { "EditPopupMyAccountPostCode", "Post Code *", 20, 1, "" },
        { "EditPopupMyAccountCity", "City *", 32, 1, "" },
        { "EditPopupMyAccountCountry", "Country *", 38, 1, "" },
        { "EditPopupMyAccountTitle", "Address Title *", 38, 1, "" },
        { "EditPopupMyAccountPhone", "Phone number", 20, 0, "" },
    };
    return rules;
}

TCtrlPopupMyAccount::TCtrlPopupMyAccount(IMainFrame* main, TPopupPanel* bg, TShopInfoProvider shopInfo)
    : TCtrlPopupHard(main, bg)
    , fShopInfo(std::move(shopInfo))
    , fAddressList(std::make_unique<TAdresseList>(true))
{
    fOriginalWidth = kDesignWidth;
    fOriginalHeight = kDesignHeight;
    // Without a panel no widgets are made, and the form fields must not be used.
    if (bg)
        BuildForm(bg);
}

TCtrlPopupMyAccount::~TCtrlPopupMyAccount()
{
    // The handlers capture this, so they must be cut before the object goes.
    for (const auto& c : fConns)
        QObject::disconnect(c);
    QObject::disconnect(fRecipientConn);
}

void TCtrlPopupMyAccount::BuildForm(TPopupPanel* bg)
{
    // A panel that already holds the box keeps it, so opening the popup again does not build a
    // second form.
    if (bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxMyAccount")))
        return;
    auto* box = named(new QGroupBox(OrderingText("My Account").Text(), bg), "GroupBoxMyAccount");
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(kDesignWidth, kDesignHeight);
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(16, 56, 16, 16);
    outer->setSpacing(10);
    auto* scroll = named(new QScrollArea(box), "VertScrollBoxMyAccount");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = named(new QWidget(scroll), "LayoutMyAccount");
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(8, 4, 8, 4);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label's name is derived from the edit's: EditPopupMyAccountCity gives
    // LabelPopupMyAccountCity. FieldsCheck finds labels by the same replacement.
    auto label = [&](const char* text, const char* editName) {
        auto* l = new QLabel(OrderingText(text).Text(), fields);
        l->setObjectName(QString::fromLatin1(editName).replace(QLatin1String("Edit"), QLatin1String("Label")));
        KioskSetStyleLookup(l, QStringLiteral("lblFieldStyle"));
        return l;
    };
    auto edit = [&](const char* name, int maxLen) {
        auto* e = named(new QLineEdit(fields), name);
        e->setMaxLength(maxLen);
        e->setMinimumHeight(34);
        KioskSetStyleLookup(e, QStringLiteral("editFieldStyle"));
        return e;
    };
    auto* civility = named(new QComboBox(fields), "ComboBoxPopupMyAccountCivility");
    civility->setMinimumHeight(34);
    form->addRow(civility);
    const auto& rules = FieldRules();
    // The three customer fields stand above the choice of address, and the loop from 3 further
    // down puts the address fields below it.
    for (int i = 0; i < 3; ++i)
        form->addRow(label(rules[size_t(i)].label, rules[size_t(i)].edit), edit(rules[size_t(i)].edit, rules[size_t(i)].maxLen));

    auto* recipientRow = named(new QWidget(fields), "LayoutPopupMyAccountRecipient");
    auto* rh = new QHBoxLayout(recipientRow);
    rh->setContentsMargins(0, 0, 0, 0);
    auto* recipient = named(new QComboBox(recipientRow), "ComboBoxPopupMyAccountlRecipient");
    recipient->setMinimumHeight(34);
    // Takes the place of the address list while a new address is typed; AddressAddStart and
    // AddressAddEnd swap the two.
    auto* adding = named(new QLabel(OrderingText("Adding address").Text(), recipientRow), "LabelPopupMyAccountAddAddress");
    adding->hide();
    auto* add = named(new QPushButton(QStringLiteral("+"), recipientRow), "ButtonPopupMyAccountAdd");
    KioskSetStyleLookup(add, QStringLiteral("btnfloatinglow"));
    add->setFixedSize(40, 34);
    rh->addWidget(recipient, 1);
    rh->addWidget(adding, 1);
    rh->addWidget(add);
    form->addRow(label("My Addresses", "EditPopupMyAccountRecipient"), recipientRow);
    auto* billing = named(new QCheckBox(OrderingText("My billing address is different from my main address").Text(), fields),
                          "CheckBoxPopupMyAccountBillingDifferent");
    form->addRow(billing);
    for (size_t i = 3; i < rules.size(); ++i)
        form->addRow(label(rules[i].label, rules[i].edit), edit(rules[i].edit, rules[i].maxLen));
    scroll->setWidget(fields);
    outer->addWidget(scroll, 1);

    auto* buttons = named(new QWidget(box), "LayoutButtonMyAccount");
    auto* bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    auto* cancel = named(new QPushButton(OrderingText("Cancel").Text(), buttons), "ButtonPanelPopupMyAccountCancel");
    KioskSetStyleLookup(cancel, QStringLiteral("btnfloatinglow"));
    auto* ok = named(new QPushButton(OrderingText("OK").Text(), buttons), "ButtonPanelPopupMyAccount");
    KioskSetStyleLookup(ok, QStringLiteral("btnfloatingblack"));
    ok->setProperty("primary", true);
    for (QPushButton* b : { cancel, ok })
        b->setMinimumSize(140, 44);
    bh->addWidget(cancel);
    bh->addStretch(1);
    bh->addWidget(ok);
    outer->addWidget(buttons);
    box->hide();
}

QList<QLineEdit*> TCtrlPopupMyAccount::addressEdits() const
{
    return { EditPopupMyAccountStreet.get(), EditPopupMyAccountAddress1.get(), EditPopupMyAccountAddress2.get(),
             EditPopupMyAccountPostBox.get(), EditPopupMyAccountPostCode.get(), EditPopupMyAccountCity.get(),
             EditPopupMyAccountCountry.get(), EditPopupMyAccountTitle.get(), EditPopupMyAccountPhone.get() };
}

void TCtrlPopupMyAccount::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    GroupBoxMyAccount->show();
    GroupBoxMyAccount->raise();
    // Gender: "Miss" only where it differs from "Mrs".
    const QString mrs = OrderingText("Mrs").Text();
    const QString miss = OrderingText("Miss").Text();
    // In a language with one word for both, or none for "Miss", the list has two entries instead
    // of three.
    fMissShown = !(TLangTools::trEqual(mrs, miss) || TLangTools::trEmpty(miss));
    {
        const QSignalBlocker block(ComboBoxPopupMyAccountCivility.get());
        ComboBoxPopupMyAccountCivility->clear();
        ComboBoxPopupMyAccountCivility->addItem(mrs);
        ComboBoxPopupMyAccountCivility->addItem(OrderingText("Mr").Text());
        if (fMissShown)
            ComboBoxPopupMyAccountCivility->addItem(miss);
    }
    {
        // Starts unticked so that ticking it later in this method is a change and fires the
        // handler, which adds the invoicing item.
        const QSignalBlocker block(CheckBoxPopupMyAccountBillingDifferent.get());
        CheckBoxPopupMyAccountBillingDifferent->setChecked(false);
    }
    // Must come before the address list is filled, as that reads fAddressList.
    AddressListMerge();

    Consommateur2* consumer = main->GetWebSvcConsumerFull();
    if (!consumer)
        throw Exception(QStringLiteral("TCtrlPopupMyAccount: no consumer"));
    // With two entries, 3 would be clamped to index 1 below and show "Mr". Turning it into 1 first
    // shows "Mrs".
    if (!fMissShown && consumer->Civilite() == 3)
        consumer->setCivilite(1);
    {
        const QSignalBlocker block(ComboBoxPopupMyAccountCivility.get());
        ComboBoxPopupMyAccountCivility->setCurrentIndex(
            std::clamp(consumer->Civilite() - 1, 0, ComboBoxPopupMyAccountCivility->count() - 1));
    }
    EditPopupMyAccountLastName->setText(consumer->Nom());
    EditPopupMyAccountFirstName->setText(consumer->Prenom());
    EditPopupMyAccountEmail->setText(consumer->Email());

    {
        const QSignalBlocker block(ComboBoxPopupMyAccountlRecipient.get());
        ComboBoxPopupMyAccountlRecipient->clear();
        int n = 0;
        for (Adresse2* a : *fAddressList) {
            ++n;
            // An address without a title is named by its position, so an untitled second one
            // becomes "2". The title is written into the popup's copy and not just shown.
            if (a->Libelle().trimmed().isEmpty())
                a->setLibelle(QString::number(n));
            ComboBoxPopupMyAccountlRecipient->addItem(a->Libelle(), a->Id());
        }
        // The main address goes in last, so the selection of the last item further down opens the
        // form on it.
        if (main->GetWebSvcAddressHome())
            ComboBoxPopupMyAccountlRecipient->addItem(OrderingText("Main address").Text(), kTagMain);
    }
    ComboBoxPopupMyAccountlRecipient->show();
    LabelPopupMyAccountAddAddress->hide();
    fBillingAddressId = -1;
    // Hooked after the lists are filled, so filling does not run the handlers, but before the
    // billing box is ticked, because BillingDifferentChange has to run for that.
    handlersHook();
    if (ComboBoxPopupMyAccountlRecipient->count() > 0) {
        AddressFieldsEnable(true);
        CheckBoxPopupMyAccountBillingDifferent->setChecked(main->GetWebSvcAddressInvoice() != nullptr);
        recipientSelect(ComboBoxPopupMyAccountlRecipient->count() - 1);
    } else {
        // With no address to show, the fields stay disabled until the customer starts adding one.
        AddressFieldsEnable(false);
        for (QLineEdit* e : addressEdits())
            e->clear();
        ButtonPopupMyAccountAdd->show();
    }
    // Cleared last, so the form starts as unmodified even if an earlier opening left a flag set.
    fModifyAddress = false;
    fModifyConsumer = false;
}

void TCtrlPopupMyAccount::handlersHook()
{
    // The address list has a connection of its own, because BillingDifferentChange cuts and
    // remakes it while the others stay.
    recipientHandlerHook();
    fConns << QObject::connect(ButtonPanelPopupMyAccountCancel.get(), &QPushButton::clicked, [this] {
        // An exception must not leave a slot and pass through Qt's event loop, so the handlers
        // that can raise show it here.
        try {
            ButtonPanelPopupMyAccountCancelClick();
        } catch (const std::exception& e) {
            fMain->ShowEx(e, nullptr);
        }
    });
    fConns << QObject::connect(ButtonPanelPopupMyAccount.get(), &QPushButton::clicked, [this] {
        try {
            ButtonPanelPopupMyAccountClick();
        } catch (const std::exception& e) {
            fMain->ShowEx(e, nullptr);
        }
    });
    fConns << QObject::connect(CheckBoxPopupMyAccountBillingDifferent.get(), &QCheckBox::toggled, [this](bool) {
        try {
            BillingDifferentChange();
        } catch (const std::exception& e) {
            fMain->ShowEx(e, nullptr);
        }
    });
    fConns << QObject::connect(ButtonPopupMyAccountAdd.get(), &QPushButton::clicked, [this] { AddressAddStart(); });
    // Each field shows whether it is taken while the customer types.
    for (QLineEdit* e : addressEdits())
        fConns << QObject::connect(e, &QLineEdit::textEdited, [this](const QString&) {
            // textEdited fires for typing and not for setText, so showing another address does not
            // mark it as modified.
            fModifyAddress = true;
            FieldsCheck(false);
        });
    for (QLineEdit* e : { EditPopupMyAccountLastName.get(), EditPopupMyAccountFirstName.get(), EditPopupMyAccountEmail.get() })
        fConns << QObject::connect(e, &QLineEdit::textEdited, [this](const QString&) {
            fModifyConsumer = true;
            // While the address is untouched, just the three customer fields are checked. Once it
            // has been edited or a new one begun, all are, so faults in the address keep being
            // reported.
            FieldsCheck(!fModifyAddress && !fNewAddressInProgress);
        });
    fConns << QObject::connect(ComboBoxPopupMyAccountCivility.get(), &QComboBox::currentIndexChanged,
                               [this](int) { fModifyConsumer = true; });
}

void TCtrlPopupMyAccount::recipientHandlerHook()
{
    // Cutting the old connection first keeps a second call from making RecipientChange run twice
    // per selection.
    QObject::disconnect(fRecipientConn);
    fRecipientConn = QObject::connect(ComboBoxPopupMyAccountlRecipient.get(), &QComboBox::currentIndexChanged, [this](int) {
        try {
            RecipientChange();
        } catch (const std::exception& e) {
            fMain->ShowEx(e, nullptr);
        }
    });
}

void TCtrlPopupMyAccount::OnClose()
{
    TCtrlPopupHard::OnClose();
    // OnOpen hooks the handlers again at each opening; connections left here would run them twice.
    for (const auto& c : fConns)
        QObject::disconnect(c);
    fConns.clear();
    QObject::disconnect(fRecipientConn);
    if (GroupBoxMyAccount)
        GroupBoxMyAccount->hide();
}

void TCtrlPopupMyAccount::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    // A box narrower than its design keeps its buttons and fields inside
    // by shrinking them with it.
    const int w = GroupBoxMyAccount->width();
    // A width of 400 caps the fields at 400 and leaves the button row free; a width of 300 caps
    // both. QWIDGETSIZE_MAX lifts an earlier cap.
    LayoutButtonMyAccount->setMaximumWidth(w < kButtonRowWidth ? w : QWIDGETSIZE_MAX);
    LayoutMyAccount->setMaximumWidth(w < kDesignWidth ? w : QWIDGETSIZE_MAX);
}

void TCtrlPopupMyAccount::waitShow()
{
    TCtrlPopupHard::waitShow();
    // The box takes no input during the wait, so the fields do not change the addresses while Save
    // sends them.
    GroupBoxMyAccount->setEnabled(false);
}

void TCtrlPopupMyAccount::waitHide()
{
    TCtrlPopupHard::waitHide();
    GroupBoxMyAccount->setEnabled(true);
}

void TCtrlPopupMyAccount::AddressListMerge()
{
    TAdresseList* delivery = fMain->GetWebSvcAddressesDelivery();
    // Without a delivery list the popup keeps the addresses it has.
    if (!delivery)
        return;
    // The popup edits clones, so typing in a delivery address does not touch the shop's own object
    // before the lab accepts it. An id already present is skipped, which keeps the popup's version
    // when it opens again.
    for (Adresse2* a : *delivery)
        if (a && !fAddressList->AddressExist(a->Id()))
            fAddressList->Add(AddressClone(a).release());
}

void TCtrlPopupMyAccount::AddressFieldsEnable(bool on)
{
    for (QLineEdit* e : addressEdits())
        e->setEnabled(on);
    ComboBoxPopupMyAccountlRecipient->setEnabled(on);
    // The billing box is hidden, not just disabled, while there is no address to bill to.
    CheckBoxPopupMyAccountBillingDifferent->setVisible(on);
}

void TCtrlPopupMyAccount::AddressFromFields(Adresse2& addr) const
{
    const QList<QLineEdit*> edits = addressEdits();
    for (size_t i = 0; i < addressMembers().size(); ++i)
        addressMembers()[i].set(addr, edits[int(i)]->text());
    // The identity comes from the name fields of the form. The id and type of the address are left
    // alone; callers that make a new address set them afterwards.
    addr.setIdentite(formRead().Identite());
}

void TCtrlPopupMyAccount::AddressToFields(const Adresse2* addr)
{
    const QList<QLineEdit*> edits = addressEdits();
    // A null address empties the fields.
    for (size_t i = 0; i < addressMembers().size(); ++i)
        edits[int(i)]->setText(addr ? addressMembers()[i].get(*addr) : QString());
}

void TCtrlPopupMyAccount::AddressAddStart()
{
    // The edits of the address shown are kept before the fields empty.
    shownAddressStore();
    // Needed when the form opened without an address and its fields are disabled. It also shows
    // the billing box, so the hide at the end must come after it.
    AddressFieldsEnable(true);
    for (QLineEdit* e : addressEdits())
        e->clear();
    // From here OK adds the address instead of saving the account, and Cancel can leave this mode
    // without closing the popup.
    fNewAddressInProgress = true;
    ButtonPopupMyAccountAdd->hide();
    ComboBoxPopupMyAccountlRecipient->hide();
    LabelPopupMyAccountAddAddress->show();
    ButtonPanelPopupMyAccount->setText(OrderingText("Add").Text());
    CheckBoxPopupMyAccountBillingDifferent->hide();
}

// Brings back the normal form but neither fills the fields nor selects an address: the callers
// follow with recipientSelect, which does. Both flags are reset, so a caller must test for the
// billing case before calling it.
void TCtrlPopupMyAccount::AddressAddEnd()
{
    ComboBoxPopupMyAccountlRecipient->show();
    fNewAddressInProgress = false;
    fNewAddressFacturationInProgress = false;
    ButtonPopupMyAccountAdd->show();
    LabelPopupMyAccountAddAddress->hide();
    ButtonPanelPopupMyAccount->setText(OrderingText("OK").Text());
    CheckBoxPopupMyAccountBillingDifferent->show();
}

bool TCtrlPopupMyAccount::FieldsCheck(bool consumerOnly, bool showFirstFault)
{
    fieldCheckStart();
    const auto& rules = FieldRules();
    // The first three rules are the customer's; the address rules follow them.
    const size_t count = consumerOnly ? 3 : rules.size();
    QLineEdit* firstFault = nullptr;
    for (size_t i = 0; i < count; ++i) {
        auto* edit = GroupBoxMyAccount->findChild<QLineEdit*>(QString::fromLatin1(rules[i].edit));
        auto* label = GroupBoxMyAccount->findChild<QLabel*>(
            QString::fromLatin1(rules[i].edit).replace(QLatin1String("Edit"), QLatin1String("Label")));
        // fieldCheck stands before the test of firstFault, so it still runs for the fields after
        // the first fault and each one gets its mark. Swapping the two would stop the checks at
        // the first fault.
        if (edit && !fieldCheck(label, edit, rules[i].maxLen, rules[i].minLen, QString::fromLatin1(rules[i].format), false)
            && !firstFault)
            firstFault = edit;
    }
    // OK refused: the field to mend comes into view with the cursor in it,
    // even when the form is scrolled elsewhere.
    if (showFirstFault && firstFault) {
        firstFault->setFocus();
        VertScrollBoxMyAccount->ensureWidgetVisible(firstFault);
    }
    return FieldCheckOk();
}

// Searches the pending additions only. Once the lab has accepted an address its action is erased,
// and it has to be found by its new id in fAddressList.
Adresse2* TCtrlPopupMyAccount::NewAddressFind(qint32 id) const
{
    for (const auto& a : fAddressesToModify)
        if (a->Action == TActionAddress::New && a->Addr->Id() == id)
            return a->Addr;
    return nullptr;
}

void TCtrlPopupMyAccount::recipientSelect(int index)
{
    // Qt sends no change signal when the index stays the same, so in that case the handler is
    // called directly. Otherwise the new index triggers it.
    if (ComboBoxPopupMyAccountlRecipient->currentIndex() == index)
        RecipientChange();
    else
        ComboBoxPopupMyAccountlRecipient->setCurrentIndex(index);
}

void TCtrlPopupMyAccount::shownAddressStore()
{
    // Nothing to keep when the customer typed nothing or when no address is shown, as after an
    // addition.
    if (!fModifyAddress || !fCurrentAddress)
        return;
    // Writes into the shown object itself. For the main and invoicing addresses that is the shop's
    // object, not a clone.
    AddressFromFields(*fCurrentAddress);
    const qint32 id = fCurrentAddress->Id();
    // A new address stays new with its edits; a known one is updated.
    if (!NewAddressFind(id)) {
        // An earlier update of the same address is replaced, so the lab gets one call with the
        // latest values.
        std::erase_if(fAddressesToModify, [id](const auto& a) { return a->Addr->Id() == id; });
        fAddressesToModify.push_back(std::make_unique<TAddressAction>(fCurrentAddress, TActionAddress::Update));
    }
    fModifyAddress = false;
}

void TCtrlPopupMyAccount::RecipientChange()
{
    QComboBox* combo = ComboBoxPopupMyAccountlRecipient.get();
    if (combo->count() == 0)
        return;
    if (combo->currentIndex() < 0)
        throw Exception(QStringLiteral("No address selected"));
    // The fields still hold the previous address here, and AddressToFields below overwrites them,
    // so its edits must be stored first.
    shownAddressStore();
    // The tag decides where to look: -3 is the main address, -1 the invoicing one, other values
    // from -2 down a new address, and the rest an id in the popup's list. The test for -3 must
    // come before the one for -2 and below, which would take it too.
    const qint32 tag = combo->currentData().toInt();
    Adresse2* addr = nullptr;
    if (tag == kTagMain)
        addr = fMain->GetWebSvcAddressHome();
    else if (tag == kTagInvoice)
        addr = fMain->GetWebSvcAddressInvoice() ? fMain->GetWebSvcAddressInvoice() : fAddressBilling;
    else if (tag <= -2)
        addr = NewAddressFind(tag);
    else
        addr = fAddressList->byId(tag);
    if (!addr)
        throw Exception(QStringLiteral(" Adress not found"));
    AddressToFields(addr);
    // The next shownAddressStore writes the fields into this object, so it must be the one now
    // shown.
    fCurrentAddress = addr;
    fModifyAddress = false;
    if (!fNewAddressInProgress)
        FieldsCheck(false);
}

void TCtrlPopupMyAccount::BillingDifferentChange()
{
    QComboBox* combo = ComboBoxPopupMyAccountlRecipient.get();
    if (combo->count() == 0)
        return;
    if (CheckBoxPopupMyAccountBillingDifferent->isChecked()) {
        {
            // Blocked so that inserting the item cannot start RecipientChange before the invoicing
            // address is ready.
            const QSignalBlocker block(combo);
            combo->insertItem(1, OrderingText("Invoicing address").Text(), kTagInvoice);
        }
        if (Adresse2* invoice = fMain->GetWebSvcAddressInvoice()) {
            // Edits go straight into the shop's invoicing address, so this copy is what Cancel or
            // a failed save puts back.
            fAddressBillingInit = AddressClone(invoice);
            if (combo->currentIndex() == 1) {
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(0);
            }
            recipientSelect(1);
        } else {
            // There is no invoicing address yet, so the customer types one. The flag set next
            // tells OK to keep it as the billing address and not as a delivery one.
            AddressAddStart();
            fNewAddressFacturationInProgress = true;
        }
        return;
    }
    QObject::disconnect(fRecipientConn);
    // Removing the item at 1 moves the later ones up: with index 3 selected the same address is
    // then at 2, and if the invoicing item itself was shown, the selection goes to 0.
    const int index = combo->currentIndex() > 0 ? combo->currentIndex() - 1 : 0;
    {
        const QSignalBlocker block(combo);
        const int at = combo->findData(kTagInvoice);
        combo->removeItem(at >= 0 ? at : 1);
        combo->setCurrentIndex(std::min(index, combo->count() - 1));
    }
    recipientHandlerHook();
    // The list was changed without signals, so the shown address is refreshed once by hand. This
    // also stores edits of the address shown before.
    RecipientChange();
}

TMyAccountForm TCtrlPopupMyAccount::formRead() const
{
    TMyAccountForm f;
    const int index = ComboBoxPopupMyAccountCivility->currentIndex();
    // The account counts from 1 and the list from 0: index 1 gives 2. No selection counts as 1.
    f.civilite = index < 0 ? 1 : index + 1;
    f.nom = EditPopupMyAccountLastName->text();
    f.prenom = EditPopupMyAccountFirstName->text();
    f.email = EditPopupMyAccountEmail->text();
    f.billingTicked = CheckBoxPopupMyAccountBillingDifferent->isChecked();
    return f;
}

void TCtrlPopupMyAccount::ButtonPanelPopupMyAccountClick()
{
    QComboBox* combo = ComboBoxPopupMyAccountlRecipient.get();
    if (fNewAddressInProgress) {
        if (!FieldsCheck(false, true))
            return;
        // The typed fields belong to the new address. With the flag still set, the selection below
        // would store them in the address shown before.
        fModifyAddress = false;
        auto addr = std::make_unique<Adresse2>();
        AddressFromFields(*addr);
        Adresse2* raw = addr.get();
        // fNewAddresses owns the object; fAddressBilling and the pending action hold its raw
        // pointer, which the move does not change.
        fNewAddresses.push_back(std::move(addr));
        if (fNewAddressFacturationInProgress) {
            // The tag serves as id until the lab gives one: Save sends a billing address whose id
            // is below 1.
            raw->setId(kTagInvoice);
            raw->setType_(QStringLiteral("FACT"));
            fAddressBilling = raw;
            AddressAddEnd();
            if (combo->currentIndex() == 1) {
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(0);
            }
            fCurrentAddress = nullptr;
            recipientSelect(1);
        } else {
            // -3 is the main address's tag: new addresses go -2, -4, -5...
            if (fTagNew == kTagMain)
                --fTagNew;
            raw->setId(fTagNew);
            raw->setType_(QStringLiteral("LIVR"));
            fAddressesToModify.push_back(std::make_unique<TAddressAction>(raw, TActionAddress::New));
            {
                const QSignalBlocker block(combo);
                // Added without a signal while the add mode is still on; recipientSelect shows the
                // new item after AddressAddEnd.
                combo->addItem(raw->Libelle(), fTagNew);
            }
            --fTagNew;
            AddressAddEnd();
            fCurrentAddress = nullptr;
            recipientSelect(combo->count() - 1);
        }
        return;
    }
    // An account with no changes passes unchecked, so old data that breaks a rule does not keep
    // the customer from closing with OK. An untouched address is left out of the check.
    if ((fModifyConsumer || fModifyAddress) && !FieldsCheck(!fModifyAddress, true))
        return;
    // Puts the edits of the shown address into the pending list, which is what Save sends; without
    // it the last address edited would be missed.
    RecipientChange();
    // The form as it stands now: the save on the worker reads nothing of it.
    const TMyAccountForm form = formRead();
    waitStart();
    // The popup may be gone by the time the worker takes the call; the weak pointer lets the call
    // end quietly then, and self keeps the popup alive while it runs.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    try {
        fMain->WebSvcAddCall([weak, form] {
            auto self = std::dynamic_pointer_cast<TCtrlPopupMyAccount>(weak.lock());
            if (!self)
                return;
            TThreadTaskQueueWithoutThread* queue = TThreadTaskQueueWithoutThread::Current();
            IMainFrame* q = queue ? queue->mainFrame() : self->fMain;
            try {
                self->Save(q, form);
                TThreadTaskQueueWithoutThread::MainThreadSynchro([self] { self->saveEnd(true); });
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TCtrlPopupMyAccount.Save"), e);
                // What the lab accepted before the failure is merged before the wait ends, so the
                // customer returns to a form with up-to-date ids.
                TThreadTaskQueueWithoutThread::MainThreadSynchro([self] { self->saveEnd(false); });
                self->waitEndEx(e, nullptr);
            }
        });
    } catch (const std::exception& e) {
        // The call could not be queued, so no worker will end the wait.
        waitEndEx(e, nullptr);
    }
}

void TCtrlPopupMyAccount::Save(IMainFrame* q, const TMyAccountForm& form)
{
    ILumLabServiceRef lab = q->GetWebSvcLum();
    Consommateur2* consumer = q->GetWebSvcConsumerFull();
    if (!lab || !consumer)
        throw Exception(QStringLiteral("TCtrlPopupMyAccount.Save: not connected"));
    // The old values are kept because the shared consumer object is changed before the lab has
    // answered; a refusal puts them back.
    const QString email = consumer->Email();
    const QString nom = consumer->Nom();
    const QString prenom = consumer->Prenom();
    const qint32 billingId = consumer->AdresseFacturationId();
    const qint32 civilite = consumer->Civilite();
    bool modifyConsumer = fModifyConsumer;
    const Demandeur2* asker = q->GetWebSvcAsker();
    // True so far when no address is pending. A billing or account change below clears it, and
    // saveEnd uses it to choose its message.
    fNothingSaved = fAddressesToModify.empty();

    // Each change the lab accepts leaves the pending list at once: a retry
    // after a later refusal sends only what is left.
    while (!fAddressesToModify.empty()) {
        TAddressAction& action = *fAddressesToModify.front();
        // The names may have been edited after the address was stored, so the identity is taken
        // from the snapshot again.
        action.Addr->setIdentite(form.Identite());
        if (action.Action == TActionAddress::New) {
            const qint32 id = lab->AddConsumerAddress(asker, consumer->Id(), action.Addr);
            // An id below 1 is a refusal. The action is still at the front of the list, so the
            // next OK sends it again.
            if (id < 1)
                throw EUser(OrderingText("The lab did not accept the new address \"%s\".").Text({ action.Addr->Libelle() }));
            // The address keeps the id the lab gave it.
            action.Addr->setId(id);
            fAccepted.push_back(action.Addr);
        } else if (action.Action == TActionAddress::Update) {
            if (!lab->ModifyAddress(asker, action.Addr))
                throw EUser(
                    OrderingText("The lab did not accept the change of the address \"%s\".").Text({ action.Addr->Libelle() }));
            fUpdated.push_back(action.Addr);
        }
        // action refers to the element erased here, so this must stay the last step of the loop.
        fAddressesToModify.erase(fAddressesToModify.begin());
    }
    // Sent when the box is ticked and the address still has its tag; after a success its id is
    // positive, so a retry does not add it again.
    if (fAddressBilling && form.billingTicked && fAddressBilling->Id() < 1) {
        fAddressBilling->setIdentite(form.Identite());
        const qint32 id = lab->AddAddress(asker, fAddressBilling);
        if (id > 0) {
            fBillingNewId = id;
            fAddressBilling->setId(id);
            // The address must exist at the lab first, since the account refers to it by id. The
            // account then has to be sent too, even if no name was changed.
            consumer->setAdresseFacturationId(id);
            modifyConsumer = true;
        }
        fNothingSaved = false;
    }
    if (!form.billingTicked && q->GetWebSvcAddressInvoice()) {
        // Unticking the box takes the link to the invoicing address off the account.
        consumer->setAdresseFacturationId(-1);
        modifyConsumer = true;
    }
    if (!modifyConsumer)
        return;
    fNothingSaved = false;
    consumer->setEmail(form.email);
    consumer->setNom(form.nom);
    consumer->setPrenom(form.prenom);
    consumer->setCivilite(form.civilite);
    bool accepted = false;
    // The lab can fail in two ways, by raising or by answering false; both restore the old values,
    // and fModifyConsumer stays set so the next OK tries again.
    try {
        accepted = lab->ModifyConsumer(asker, consumer);
    } catch (...) {
        accepted = false;
        consumer->setEmail(email);
        consumer->setNom(nom);
        consumer->setPrenom(prenom);
        consumer->setAdresseFacturationId(billingId);
        consumer->setCivilite(civilite);
        throw;
    }
    if (!accepted) {
        consumer->setEmail(email);
        consumer->setNom(nom);
        consumer->setPrenom(prenom);
        consumer->setAdresseFacturationId(billingId);
        consumer->setCivilite(civilite);
        throw EUser(OrderingText("The lab did not accept the change of your account.").Text());
    }
    fModifyConsumer = false;
}

void TCtrlPopupMyAccount::saveEnd(bool ok)
{
    // Without shop information, or before its common part is loaded, the merge into the shop and
    // its saving are skipped, while the popup's own lists are still updated.
    TShopInfo* info = fShopInfo ? fShopInfo() : nullptr;
    TShopCommonInfo* common = info && info->CommonLoaded() ? info->Common() : nullptr;
    // What the lab accepted is the shop's now, whether the rest went
    // through or not.
    if (TAdresseList* delivery = common ? common->AddressesDeliveryList() : nullptr) {
        for (Adresse2* a : fAccepted)
            if (!delivery->AddressExist(a->Id()))
                delivery->Add(AddressClone(a).release());
        for (Adresse2* a : fUpdated)
            if (Adresse2* kept = delivery->findById(a->Id()))
                AddressCopy(a, kept, a->Identite());
    }
    QComboBox* combo = ComboBoxPopupMyAccountlRecipient.get();
    // A new address listed with tag -2 that the lab numbered 57 gets 57 as its item data.
    // NewAddressFind no longer knows it, so RecipientChange must find it in fAddressList by that
    // id.
    for (Adresse2* a : fAccepted) {
        if (!fAddressList->AddressExist(a->Id()))
            fAddressList->Add(AddressClone(a).release());
        // The list item of a new address follows its new id.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i) == a->Libelle() && combo->itemData(i).toInt() <= -2)
                combo->setItemData(i, a->Id());
    }
    // Emptied on failure as well, so a second OK merges just what it sent itself.
    fAccepted.clear();
    fUpdated.clear();
    if (!ok) {
        // After a failure the shop's invoicing address gets its old content back, and the popup
        // stays open.
        if (Adresse2* invoice = fMain->GetWebSvcAddressInvoice(); invoice && fAddressBillingInit)
            AddressCopy(fAddressBillingInit.get(), invoice, fAddressBillingInit->Identite());
        return;
    }
    try {
        if (common) {
            const bool ticked = CheckBoxPopupMyAccountBillingDifferent->isChecked();
            // The shop gets a clone, as the popup owns the original through fNewAddresses. An
            // unticked box removes the shop's invoicing address instead.
            if (fAddressBilling && ticked)
                common->SetAddressInvoice(AddressClone(fAddressBilling));
            else if (!ticked && common->AddressInvoice())
                common->SetAddressInvoice(nullptr);
            common->SetDirty();
            common->Save(fMain->Config());
        }
    } catch (const std::exception& e) {
        // The lab has the changes, but storing them on the kiosk failed: the error is shown and
        // the popup stays open.
        waitEndEx(e, nullptr);
        return;
    }
    waitEnd();
    // OK without a change closes too, and the customer is told that his
    // account stays as it was (an OK that closes in silence reads as a
    // save).
    IMainFrame* main = fMain;
    // Copied before Close, like fMain, so the message afterwards does not depend on the popup's
    // state.
    const bool nothing = fNothingSaved;
    Close();
    if (nothing && main)
        main->ShowInfo(OrderingText("Nothing was changed in your account.").Text(), nullptr);
}

void TCtrlPopupMyAccount::ButtonPanelPopupMyAccountCancelClick()
{
    // Drops what was typed; otherwise the selection below would store it in the shown address.
    fModifyAddress = false;
    if (fNewAddressFacturationInProgress) {
        // Blocked because unticking would run BillingDifferentChange; the invoicing item is taken
        // out by hand instead.
        const QSignalBlocker block(CheckBoxPopupMyAccountBillingDifferent.get());
        CheckBoxPopupMyAccountBillingDifferent->setChecked(false);
        const int at = ComboBoxPopupMyAccountlRecipient->findData(kTagInvoice);
        if (at >= 0) {
            const QSignalBlocker blockCombo(ComboBoxPopupMyAccountlRecipient.get());
            ComboBoxPopupMyAccountlRecipient->removeItem(at);
        }
    }
    // The edits went into the shop's object itself, so cancelling has to restore it from the copy
    // made when the box was ticked.
    if (Adresse2* invoice = fMain->GetWebSvcAddressInvoice(); invoice && fAddressBillingInit)
        AddressCopy(fAddressBillingInit.get(), invoice, fAddressBillingInit->Identite());
    // During an addition, Cancel goes back to the last address in the list and a further Cancel
    // closes the popup. With no address to go back to it closes at once.
    if (fNewAddressInProgress && ComboBoxPopupMyAccountlRecipient->count() > 0) {
        AddressAddEnd();
        fCurrentAddress = nullptr;
        recipientSelect(ComboBoxPopupMyAccountlRecipient->count() - 1);
        FieldsCheck(false);
        return;
    }
    Close();
}
