// The customer account popup of the desktop program against the lab
// simulator: the customer's edits of the account and of the addresses reach
// the lab in one save, a new address keeps the id the lab gives it, and a
// change the lab refuses is told to the customer with nothing lost.
#include "SendRoadSupport.h"
#include "account/UCtrlPopupMyAccount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using namespace sendroads;
using testsupport::waitFor;

namespace {

class MyAccountTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        // The desktop program of a customer on line: the account is his.
        shopSetUp(fSim, *fCfg, "N");
        // An address the e-mail check takes (".invalid" is longer than the
        // six letters a top-level domain has there).
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "consumer" },
                                               { "values", QJsonObject { { "Email", "kiosk@example.org" } } } });
    }

    template <class W>
    W* child(SendNavi& w, const char* name)
    {
        return w.findChild<W*>(QString::fromLatin1(name));
    }

    void open(SendNavi& w)
    {
        QAction* account = w.Action(QStringLiteral("ActionMyAccount"));
        ASSERT_TRUE(account && account->isEnabled());
        account->trigger();
        ASSERT_TRUE(waitFor([&] {
            auto* box = child<QGroupBox>(w, "GroupBoxMyAccount");
            return box && box->isVisible() && box->isEnabled();
        })) << shown(w);
    }

    // Types text into the edit as the customer does, over what it holds.
    void type(SendNavi& w, const char* edit, const QString& text)
    {
        auto* e = child<QLineEdit>(w, edit);
        ASSERT_NE(e, nullptr) << edit;
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    void click(SendNavi& w, const char* button)
    {
        auto* b = child<QPushButton>(w, button);
        ASSERT_TRUE(b && b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QStringList recipients(SendNavi& w)
    {
        QStringList items;
        auto* combo = child<QComboBox>(w, "ComboBoxPopupMyAccountlRecipient");
        for (int i = 0; combo && i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // The save is over: the web-service queue is idle. (The window's own
    // queue may hold work that waits for the popups to close.)
    void settle(SendNavi& w)
    {
        ASSERT_TRUE(waitFor([&] { return !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks(); })) << shown(w);
    }

    QJsonObject labData()
    {
        return testsupport::labServiceControl(fSim, { { "cmd", "data" } }).value(QStringLiteral("data")).toObject();
    }
    QJsonObject labAddress(qint32 id)
    {
        return labData().value(QStringLiteral("addresses")).toObject().value(QString::number(id)).toObject();
    }

    testsupport::LabSim fSim;
};

TEST_F(MyAccountTest, EditsAndANewAddressReachTheLabInOneSave)
{
    SendNavi w(fCfg.get(), World());
    windowStart(w);
    open(w);
    ASSERT_FALSE(HasFatalFailure());
    // The delivery address without a title is listed as "1"; the invoicing
    // address on file ticks the billing box; the home address comes last
    // and is shown.
    EXPECT_EQ(recipients(w), QStringList({ "1", "Invoicing address", "Main address" }));
    EXPECT_TRUE(child<QCheckBox>(w, "CheckBoxPopupMyAccountBillingDifferent")->isChecked());
    EXPECT_EQ(child<QLineEdit>(w, "EditPopupMyAccountCity")->text(), QStringLiteral("Lyon"));
    EXPECT_EQ(child<QLineEdit>(w, "EditPopupMyAccountLastName")->text(), QStringLiteral("Kiosk"));
    if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        w.grab().save(QStringLiteral("/tmp/shots/my-account.png"));
    }

    // The delivery address moves to Aix; the customer's name changes.
    child<QComboBox>(w, "ComboBoxPopupMyAccountlRecipient")->setCurrentIndex(0);
    EXPECT_EQ(child<QLineEdit>(w, "EditPopupMyAccountCity")->text(), QStringLiteral("Marseille"));
    type(w, "EditPopupMyAccountCity", QStringLiteral("Aix"));
    type(w, "EditPopupMyAccountLastName", QStringLiteral("Durand"));

    // A new delivery address: "+" empties the fields, OK reads "Add".
    click(w, "ButtonPopupMyAccountAdd");
    EXPECT_EQ(child<QPushButton>(w, "ButtonPanelPopupMyAccount")->text(), QStringLiteral("Add"));
    EXPECT_TRUE(child<QLineEdit>(w, "EditPopupMyAccountStreet")->text().isEmpty());
    // Incomplete, it is not added.
    type(w, "EditPopupMyAccountStreet", QStringLiteral("5 rue Neuve"));
    click(w, "ButtonPanelPopupMyAccount");
    EXPECT_EQ(child<QPushButton>(w, "ButtonPanelPopupMyAccount")->text(), QStringLiteral("Add")) << "still adding";
    type(w, "EditPopupMyAccountPostCode", QStringLiteral("31000"));
    type(w, "EditPopupMyAccountCity", QStringLiteral("Toulouse"));
    type(w, "EditPopupMyAccountCountry", QStringLiteral("France"));
    type(w, "EditPopupMyAccountTitle", QStringLiteral("Work"));
    click(w, "ButtonPanelPopupMyAccount");
    EXPECT_EQ(recipients(w), QStringList({ "1", "Invoicing address", "Main address", "Work" }));
    EXPECT_EQ(child<QComboBox>(w, "ComboBoxPopupMyAccountlRecipient")->currentText(), QStringLiteral("Work"));

    click(w, "ButtonPanelPopupMyAccount");
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    settle(w);

    // The lab holds the changes: the moved address, the new one in the
    // customer's delivery list, the new name.
    EXPECT_EQ(labAddress(504).value(QStringLiteral("Ville")).toString(), QStringLiteral("Aix"));
    const QJsonArray shipping = labData().value(QStringLiteral("shipping")).toObject().value(QStringLiteral("345")).toArray();
    ASSERT_EQ(shipping.size(), 2);
    const int newId = shipping.at(1).toInt();
    EXPECT_EQ(labAddress(newId).value(QStringLiteral("Libelle")).toString(), QStringLiteral("Work"));
    EXPECT_EQ(labAddress(newId).value(QStringLiteral("Identite")).toString(), QStringLiteral("Durand 1"));
    EXPECT_EQ(labData().value(QStringLiteral("consumer")).toObject().value(QStringLiteral("Nom")).toString(),
              QStringLiteral("Durand"));
    // The kiosk's copy knows the new address under the lab's id.
    TAdresseList* delivery = w.GetWebSvcAddressesDelivery();
    ASSERT_NE(delivery, nullptr);
    ASSERT_NE(delivery->findById(newId), nullptr);
    EXPECT_EQ(delivery->findById(newId)->Ville(), QStringLiteral("Toulouse"));
    EXPECT_EQ(delivery->findById(504)->Ville(), QStringLiteral("Aix"));

    // Opened again, nothing changed: OK closes it without a lab call and
    // says so.
    const int calls = fSim.journal().size();
    open(w);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(recipients(w).contains(QStringLiteral("Work")));
    click(w, "ButtonPanelPopupMyAccount");
    QPushButton* told = nullptr;
    ASSERT_TRUE(waitFor([&] { return (told = visibleButton(&w, "ButtonMsgBox1")) != nullptr; })) << shown(w);
    EXPECT_NE(shown(w).find("Nothing was changed in your account."), std::string::npos) << shown(w);
    QTest::mouseClick(told, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    settle(w);
    int modifies = 0;
    const QJsonArray journal = fSim.journal();
    for (int i = calls; i < journal.size(); ++i)
        if (journal.at(i).toObject().value(QStringLiteral("soap_action")).toString().contains(QStringLiteral("Modify")))
            ++modifies;
    EXPECT_EQ(modifies, 0);
}

// A change the lab refuses: the customer reads why, the popup stays open,
// and what the kiosk holds is what the lab holds.
// OK on an account the customer did not change sends nothing to the lab,
// closes, and says that nothing changed; a change made next reaches the lab.
TEST_F(MyAccountTest, OKWithoutAChangeSaysSoAndAChangeReachesTheLab)
{
    SendNavi w(fCfg.get(), World());
    windowStart(w);
    open(w);
    ASSERT_FALSE(HasFatalFailure());
    fSim.clearJournal();
    click(w, "ButtonPanelPopupMyAccount");
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; })) << shown(w);
    EXPECT_NE(shown(w).find("Nothing was changed in your account."), std::string::npos) << shown(w);
    EXPECT_FALSE(child<QGroupBox>(w, "GroupBoxMyAccount")->isVisible()) << "the popup closed";
    w.grab().save(QStringLiteral("/tmp/shots/my-account-nothing-changed.png"));
    QTest::mouseClick(ok, Qt::LeftButton);
    settle(w);
    for (const QJsonValue& e : fSim.journal()) {
        const QString op = e.toObject().value(QStringLiteral("operation")).toString();
        EXPECT_FALSE(op.startsWith(QStringLiteral("Modify")) || op.startsWith(QStringLiteral("Add"))) << op.toStdString();
    }

    open(w);
    ASSERT_FALSE(HasFatalFailure());
    type(w, "EditPopupMyAccountFirstName", QStringLiteral("Camille"));
    w.grab().save(QStringLiteral("/tmp/shots/my-account-changed.png"));
    click(w, "ButtonPanelPopupMyAccount");
    settle(w);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << "a save says nothing: " << shown(w);
    EXPECT_EQ(labData().value(QStringLiteral("consumer")).toObject().value(QStringLiteral("Prenom")).toString(),
              QStringLiteral("Camille"));
}

TEST_F(MyAccountTest, ARefusedChangeIsToldAndNothingIsTakenAsSaved)
{
    struct Case {
        const char* operation;
        const char* edit;
        const char* value;
    } cases[] = {
        { "ModifyAddress", "EditPopupMyAccountCity", "Aix" },
        { "ModifyConsumer", "EditPopupMyAccountLastName", "Durand" },
    };
    SendNavi w(fCfg.get(), World());
    windowStart(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        open(w);
        ASSERT_FALSE(HasFatalFailure());
        child<QComboBox>(w, "ComboBoxPopupMyAccountlRecipient")->setCurrentIndex(0);
        type(w, c.edit, QString::fromLatin1(c.value));
        testsupport::labServiceControl(
            fSim, { { "cmd", "answer" }, { "answer", "refused" }, { "operation", QString::fromLatin1(c.operation) } });
        click(w, "ButtonPanelPopupMyAccount");
        QPushButton* ok = nullptr;
        ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; })) << shown(w);
        EXPECT_NE(shown(w).find("did not accept"), std::string::npos) << shown(w);
        QTest::mouseClick(ok, Qt::LeftButton);
        settle(w);
        auto* box = child<QGroupBox>(w, "GroupBoxMyAccount");
        ASSERT_TRUE(waitFor([&] { return box->isVisible() && box->isEnabled(); })) << "the popup stays open";
        EXPECT_EQ(labAddress(504).value(QStringLiteral("Ville")).toString(), QStringLiteral("Marseille"));
        EXPECT_EQ(w.GetWebSvcAddressesDelivery()->findById(504)->Ville(), QStringLiteral("Marseille"));
        EXPECT_EQ(w.GetWebSvcConsumerFull()->Nom(), QStringLiteral("Kiosk"));
        click(w, "ButtonPanelPopupMyAccountCancel");
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    }
}

// An e-mail address the check refuses: OK keeps the popup open, sends
// nothing to the lab, and brings the marked field into view with the cursor
// in it; mended, OK saves.
TEST_F(MyAccountTest, OKWithARefusedEmailShowsTheFieldToMend)
{
    testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "consumer" },
                                           { "values", QJsonObject { { "Email", "kiosk@example" } } } });
    SendNavi w(fCfg.get(), World());
    windowStart(w);
    open(w);
    ASSERT_FALSE(HasFatalFailure());
    auto* email = child<QLineEdit>(w, "EditPopupMyAccountEmail");
    auto* emailLabel = child<QLabel>(w, "LabelPopupMyAccountEmail");
    ASSERT_TRUE(email && emailLabel);
    EXPECT_EQ(emailLabel->property("styleLookup").toString(), QStringLiteral("lblFieldRequiredStyle"))
        << "marked from the start";
    // The customer scrolls down to the delivery address and changes the city.
    child<QComboBox>(w, "ComboBoxPopupMyAccountlRecipient")->setCurrentIndex(0);
    auto* scroll = child<QScrollArea>(w, "VertScrollBoxMyAccount");
    scroll->ensureWidgetVisible(child<QLineEdit>(w, "EditPopupMyAccountPhone"));
    type(w, "EditPopupMyAccountCity", QStringLiteral("Aix"));
    const int calls = fSim.journal().size();
    click(w, "ButtonPanelPopupMyAccount");
    settle(w);
    EXPECT_EQ(w.Popups().Count(), 1) << "the popup stays open";
    EXPECT_EQ(fSim.journal().size(), calls) << "nothing goes to the lab";
    EXPECT_TRUE(email->hasFocus());
    EXPECT_FALSE(email->visibleRegion().isEmpty()) << "the field to mend is in view";
    EXPECT_EQ(email->property("styleLookup").toString(), QStringLiteral("editFieldRequiredStyle"));

    type(w, "EditPopupMyAccountEmail", QStringLiteral("kiosk@example.org"));
    EXPECT_EQ(emailLabel->property("styleLookup").toString(), QStringLiteral("lblFieldStyle")) << "taken as typed";
    click(w, "ButtonPanelPopupMyAccount");
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    settle(w);
    EXPECT_EQ(labData().value(QStringLiteral("consumer")).toObject().value(QStringLiteral("Email")).toString(),
              QStringLiteral("kiosk@example.org"));
}

// The e-mail address is checked whole and whatever its letter case.
TEST(MyAccountEmail, CheckedWholeIgnoringCase)
{
    struct Case {
        const char* email;
        bool valid;
    } cases[] = {
        { "jean.dupont@example.fr", true },
        { "Jean.Dupont@Example.FR", true },
        { "JEAN+photos@mail.example.com", true },
        { "jean dupont@example.fr", false },
        { "<b>jean@example.fr", false },
        { "jean@example", false },
        { "jean@example.fr and more", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(TCtrlCommonBase::fieldValueValid(QString::fromLatin1(c.email), 50, 1,
                                                   QString::fromLatin1(TCtrlPopupMyAccount::kEmailFormat)),
                  c.valid);
    }
}

} // namespace
