// The desktop's on-screen keyboard in the running kiosk (under Xvfb, at
// 1280 x 800 and at 1920 x 1080): a touch-only customer who touches the
// name field of the customer-details screen finds the keyboard's window on
// the screen; where the keyboard program cannot run, the kiosk logs why and
// carries on. With a keyboard program that stands in for the desktop's
// (tests/app/web/keyboard/onboard: its window of keys, its close key, its
// service on the session bus), the customer fills the details by taps on
// the screen alone.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"
#include "SessionBus.h"

#include "TestWebView.h"
#include "UCtrlDesignBase.h"
#include "UCtrlPopupWebBrowserFacebook.h"
#include "UVirtualKeyboard.h"
#include "UWorkflowDataProductCard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

QString xwininfo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The windows of the X server's screen, one line each.
QString windowsShown()
{
    return xwininfo({ QStringLiteral("-root"), QStringLiteral("-tree") });
}

// The keyboard's window as the X server stacks it: its place on the screen,
// and whether it lies above the kiosk's window.
struct KeyboardWindow {
    QRect rect;
    bool aboveKiosk = false;
};

// The viewable window named "Onboard", if any. The root's children are
// listed from the top of the stacking order down.
std::optional<KeyboardWindow> keyboardWindow(WId kiosk, const QRect& at = QRect())
{
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"Onboard\".*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s"));
    const QString kioskId = QStringLiteral("0x%1 ").arg(kiosk, 0, 16);
    bool kioskSeen = false;
    for (const QString& l : xwininfo({ QStringLiteral("-root"), QStringLiteral("-children") }).split(QLatin1Char('\n'))) {
        if (l.trimmed().startsWith(kioskId))
            kioskSeen = true;
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // Only the one the kiosk placed there, when told where.
        if ((at.isEmpty() || r == at) && xwininfo({ QStringLiteral("-id"), m.captured(1) }).contains(QStringLiteral("IsViewable")))
            return KeyboardWindow { r, !kioskSeen };
    }
    return std::nullopt;
}

// Share of the pixels of the rectangle in which the screen shows something
// else than the kiosk's own window: the keyboard drawn over it.
double shareNotKiosk(QWidget& kiosk, const QRect& rect)
{
    const QImage screen = kiosk.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = kiosk.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = rect & screen.rect() & own.rect().translated(kiosk.geometry().topLeft());
    if (r.isEmpty())
        return 0;
    const QPoint at = kiosk.geometry().topLeft();
    qint64 differ = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            differ += screen.pixel(x, y) != own.pixel(x - at.x(), y - at.y());
    return double(differ) / (((r.width() + 1) / 2) * ((r.height() + 1) / 2));
}

class KeyboardRoadTest : public bookroad::DemoShopTest {
protected:
    void TearDown() override
    {
        TVirtualKeyboardService::Instance().setVirtualKeyboardToDefault();
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
        DemoShopTest::TearDown();
    }
    SessionBus fBus;
};

TEST_F(KeyboardRoadTest, TheNameFieldOfTheCustomerDetailsBringsTheKeyboardOnTheScreen)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) << "x11-utils";
    // The machine's keyboard program, where the program finds it.
    TKioskWorld world = World();
    world.keyboardFolder.clear();
    SendNavi w(fCfg.get(), world);
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.QzUseMode(), TQzUseMode::Kiosk);
    ASSERT_EQ(TVirtualKeyboardService::AutoShowMode(), TVKAutoShowMode::Always);
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();

    w.goWorkflowStep(&S::TCtrlCustomerDetails, true, true);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCustomerDetails)) << shown(w);
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsName"));
    auto* next = w.findChild<QPushButton*>(QStringLiteral("ButtonCustomerDetailsPlaceOrder"));
    // The customer taps the field once the step is on the screen whole: its
    // button is shown after its fields, and the form is placed again then.
    ASSERT_TRUE(name && next && waitFor([&] { return name->isVisible() && next->isVisible(); }));
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }));

    // The keyboard's window comes above the kiosk's full-screen window and
    // is drawn there (mapped is not yet seen: a window under the kiosk's, or
    // not yet painted, leaves the customer without keys), or the program
    // could not run: then the kiosk said so in its log, and the customer
    // still types.
    const QString program = vk.Program();
    bool onScreen = false;
    bool failed = false;
    std::optional<KeyboardWindow> kb;
    double drawn = 0;
    ASSERT_TRUE(waitFor([&] {
        kb = vk.VirtualKeyboardState() == TvkbState::Shown ? keyboardWindow(w.winId()) : std::nullopt;
        drawn = kb && kb->aboveKiosk ? shareNotKiosk(w, kb->rect) : 0;
        onScreen = drawn > 0.5;
        failed = fLog.Text().contains(QStringLiteral("TVirtualKeyboardWin: keyboard program ") + program);
        return onScreen || failed;
    }, 60000)) << "neither a keyboard drawn above the kiosk nor a logged error: keyboard window "
               << (kb ? (kb->aboveKiosk ? "above" : "UNDER") : "none") << " the kiosk's, "
               << int(drawn * 100) << "% of its place not the kiosk's; " << windowsShown().toStdString();
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.screen()->grabWindow(0).save(QStringLiteral("/tmp/shots/app_keyboard_details.png"));
    if (!onScreen) {
        EXPECT_TRUE(fLog.Text().contains(QStringLiteral("ERROR"))) << fLog.Text().toStdString();
        std::cerr << "The keyboard program could not run here; the kiosk logged it.\n";
    }
    QTest::keyClicks(name, QStringLiteral("Martin"));
    EXPECT_EQ(name->text(), QStringLiteral("Martin"));

    // Where the program put the keyboard (its place arguments): clear of
    // the field typed into and of "Next" (on the kiosk's 1280 x 800 screen
    // neither edge clears both: the window's content moves up).
    const QStringList args = vk.LastArguments();
    const int x = args.indexOf(QStringLiteral("-x")), y = args.indexOf(QStringLiteral("-y"));
    ASSERT_TRUE(x >= 0 && y >= 0) << args.join(u' ').toStdString();
    const QRect keys(args.at(x + 1).toInt(), args.at(y + 1).toInt(), TVirtualKeyboardService::kWidth,
                     TVirtualKeyboardService::kHeight);
    auto onScreenRect = [](QWidget* wd) { return QRect(wd->mapToGlobal(QPoint(0, 0)), wd->size()); };
    ASSERT_TRUE(next->isVisible());
    EXPECT_FALSE(keys.intersects(onScreenRect(name))) << "the keyboard covers the name field: keys at " << keys.y()
                                                      << ", Next at " << onScreenRect(next).y() << ", the field at "
                                                      << onScreenRect(name).y();
    EXPECT_FALSE(keys.intersects(onScreenRect(next))) << "the keyboard covers Next: keys at " << keys.y() << ", Next at "
                                                       << onScreenRect(next).y() << ", the field at "
                                                       << onScreenRect(name).y();
}

// The stand-in for the desktop's keyboard, in a folder of the test's where
// the kiosk finds it (or in the one given: an earlier life's of the kiosk),
// and a finger on the screen.
class KeyboardStandIn {
public:
    explicit KeyboardStandIn(const QString& folder = QString())
        : fFolder(folder)
    {
    }
    bool Install()
    {
        if (QFileInfo(Program()).isExecutable())
            return true;
        const QString from = testsupport::sourceDir() + QStringLiteral("/tests/app/web/keyboard/onboard");
        return fDir.isValid() && QFile::copy(from, Program())
            && QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Folder() const { return fFolder.isEmpty() ? fDir.path() : fFolder; }
    QString Program() const { return QDir(Folder()).filePath(QStringLiteral("onboard")); }
    int Starts() const
    {
        QFile f(QDir(Folder()).filePath(QStringLiteral("args.txt")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    // The keys of the last start on the screen.
    QHash<QString, QRect> Keys() const
    {
        QFile f(QDir(Folder()).filePath(QStringLiteral("keys.json")));
        QHash<QString, QRect> keys;
        if (!f.open(QIODevice::ReadOnly))
            return keys;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonArray r = it.value().toArray();
            keys.insert(it.key(), QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt()));
        }
        return keys;
    }
    // A tap at that place of the screen, on whatever window lies there.
    static bool Tap(const QPoint& at)
    {
        QProcess p;
        p.start(testsupport::sourceDir() + QStringLiteral("/tests/app/web/keyboard/tap"),
                { QString::number(at.x()), QString::number(at.y()) });
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private:
    QString fFolder;
    QTemporaryDir fDir;
};

// The earlier life of the kiosk (a process of its own, killed by the road)
// runs with the stand-in of the road's folder named here.
const char* const kFirstLifeVar = "KIOSK_KEYBOARD_FIRST_LIFE";

QRect onScreen(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A customer who only touches the screen: the kiosk with the stand-in
// keyboard, full screen on the X server's screen, whatever its size.
class KeyboardTapRoadTest : public KeyboardRoadTest {
protected:
    void kioskStart(SendNavi& w)
    {
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_EQ(TVirtualKeyboardService::AutoShowMode(), TVKAutoShowMode::Always);
        fScreen = w.screen()->geometry();
        ASSERT_TRUE(waitFor([&] { return w.isFullScreen() && w.geometry() == fScreen; }, 10000));
        fWindow = &w;
    }
    TKioskWorld world()
    {
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "the keyboard and the kiosk share an X server";
        EXPECT_TRUE(fKeyboard.Install());
        TKioskWorld world = World();
        world.keyboardFolder = fKeyboard.Folder();
        return world;
    }
    // The keyboard's window up and drawn above the kiosk's: where it is.
    bool keyboardUp()
    {
        std::optional<KeyboardWindow> kb;
        TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
        EXPECT_TRUE(waitFor([&] {
            kb = vk.VirtualKeyboardState() == TvkbState::Shown ? keyboardWindow(fWindow->winId(), vk.KeyboardOnScreen())
                                                               : std::nullopt;
            return kb && kb->aboveKiosk && !fKeyboard.Keys().isEmpty();
        }, 30000)) << "no keyboard above the kiosk; " << fLog.Text().toStdString();
        fKeys = kb ? kb->rect : QRect();
        return kb.has_value();
    }
    // The widgets stand on the screen, clear of the keyboard: a tap on any
    // of them reaches it.
    void clearOfKeyboard(const QList<QWidget*>& widgets, const char* when)
    {
        SCOPED_TRACE(when);
        for (QWidget* f : widgets) {
            EXPECT_TRUE(fScreen.contains(onScreen(f))) << f->objectName().toStdString() << " off the screen";
            EXPECT_FALSE(fKeys.intersects(onScreen(f))) << f->objectName().toStdString() << " under the keyboard: keys at "
                                                        << fKeys.y() << ", it at " << onScreen(f).y();
        }
    }
    // A tap the kiosk takes: while its wait spinner blocks taps (the next
    // step being made), the customer's finger waits for it to go.
    bool tapOn(QWidget* f)
    {
        const bool free = waitFor([&] {
            QWidget* waiting = fWindow->LayoutWaiting();
            return !waiting->isVisible() || waiting->testAttribute(Qt::WA_TransparentForMouseEvents);
        }, 30000);
        EXPECT_TRUE(free) << "the kiosk's wait spinner kept blocking taps";
        return free && KeyboardStandIn::Tap(onScreen(f).center());
    }
    // A tap on the field gives it the focus; where it does not, the road
    // says what lay under the finger and where the focus is.
    bool tapFocuses(QWidget* f)
    {
        const QRect at = onScreen(f);
        if (!tapOn(f))
            return false;
        if (waitFor([&] { return f->hasFocus(); }))
            return true;
        QWidget* under = QApplication::widgetAt(at.center());
        QWidget* focus = QApplication::focusWidget();
        auto name = [](QWidget* w) {
            return w ? (w->objectName() + u' ' + QString::fromLatin1(w->metaObject()->className())).toStdString()
                     : std::string("nothing");
        };
        shot("tap_missed");
        ADD_FAILURE() << "the tap at " << at.center().x() << "," << at.center().y() << " on "
                      << f->objectName().toStdString() << " (now at " << onScreen(f).y() << ", then at " << at.y()
                      << ") did not focus it: under it " << name(under) << ", the focus on " << name(focus)
                      << ", the kiosk's window " << (QApplication::activeWindow() == fWindow ? "active" : "NOT active")
                      << "; " << shown(*fWindow) << "; " << windowsShown().toStdString() << fLog.Text().toStdString();
        return false;
    }
    // Each letter a tap on its key, seen in the text before the next.
    bool typeByKeys(const std::function<QString()>& text, const QString& typed)
    {
        for (const QChar c : typed) {
            const QString key = c == u' ' ? QStringLiteral("space") : QString(c);
            const QRect k = fKeyboard.Keys().value(key);
            EXPECT_FALSE(k.isEmpty()) << "no key " << key.toStdString();
            const QString before = text();
            if (k.isEmpty() || !KeyboardStandIn::Tap(k.center()))
                return false;
            if (!waitFor([&] { return text() == before + c; }, 10000)) {
                ADD_FAILURE() << "the key " << key.toStdString() << " typed " << text().toStdString() << " after "
                              << before.toStdString();
                return false;
            }
        }
        return true;
    }
    // The keyboard's own close key: its window goes, the program runs on.
    bool closeByItsKey()
    {
        TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
        if (!KeyboardStandIn::Tap(fKeyboard.Keys().value(QStringLiteral("close")).center()))
            return false;
        const bool closed = waitFor([&] {
            return vk.VirtualKeyboardState() == TvkbState::Hidden && !keyboardWindow(fWindow->winId(), fKeys);
        });
        EXPECT_TRUE(closed) << "the keyboard's state " << int(vk.VirtualKeyboardState()) << ", its window "
                            << (keyboardWindow(fWindow->winId(), fKeys) ? "shown" : "gone") << "; "
                            << fLog.Text().toStdString();
        return closed;
    }
    void shot(const char* what)
    {
        // What changed (a scroll) is on the screen before it is taken.
        fWindow->repaint();
        QCoreApplication::processEvents();
        fWindow->screen()->grabWindow(0).save(
            QStringLiteral("/tmp/shots/app_keyboard_%1x%2_%3.png").arg(fScreen.width()).arg(fScreen.height()).arg(what));
    }

    KeyboardStandIn fKeyboard { qEnvironmentVariable(kFirstLifeVar) };
    QRect fScreen;
    QRect fKeys;
    SendNavi* fWindow = nullptr;
};

TEST_F(KeyboardTapRoadTest, TheCustomerDetailsAreFilledByTapsOnTheKeysAloneTheKeyboardClosedOnTheWay)
{
    // The store asks for every detail.
    fCfg->SetShowScreenNameRef(true);
    fCfg->SetShowScreenTel(true);
    SendNavi w(fCfg.get(), world());
    ASSERT_NO_FATAL_FAILURE(kioskStart(w));
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();

    QTemporaryDir pictures;
    ASSERT_NO_FATAL_FAILURE(picturesMake(QDir(pictures.path())));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(pictures.path())));
    w.GetOrder()->SetConsumerName(QString());
    w.goWorkflowStep(&S::TCtrlCustomerDetails, true, true);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCustomerDetails)) << shown(w);
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsName"));
    auto* phone = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsPhone"));
    auto* notes = w.findChild<QPlainTextEdit*>(QStringLiteral("MemoCustomerDetailsNotes"));
    auto* next = w.findChild<QPushButton*>(QStringLiteral("ButtonCustomerDetailsPlaceOrder"));
    ASSERT_TRUE(name && phone && notes && next);
    ASSERT_TRUE(waitFor([&] { return name->isVisible() && phone->isVisible() && notes->isVisible() && next->isVisible(); }));
    ASSERT_FALSE(next->isEnabled());
    const QList<QWidget*> form = { name, phone, notes, next };

    // The name: the keyboard comes, the whole form and Next stay free.
    ASSERT_TRUE(tapFocuses(name));
    ASSERT_TRUE(keyboardUp());
    clearOfKeyboard(form, "typing the name");
    shot("details_name");
    // What the content's move takes off the screen (the step's Previous)
    // is scrolled back into sight by the bar over the content's edge, not
    // cut off.
    auto* previous = w.findChild<QPushButton*>(QStringLiteral("btnCustomerDetailsPrevious"));
    auto* bar = w.findChild<QScrollBar*>(QStringLiteral("KeyboardRoomScrollBar"));
    ASSERT_TRUE(previous && bar);
    if (!fScreen.contains(onScreen(previous))) {
        ASSERT_TRUE(bar->isVisible()) << "Previous off the screen, nothing to scroll";
        const int was = bar->value();
        bar->setValue(was == bar->minimum() ? bar->maximum() : bar->minimum());
        clearOfKeyboard({ previous }, "scrolled to Previous");
        shot("details_scrolled");
        bar->setValue(was);
        clearOfKeyboard(form, "scrolled back");
    }
    ASSERT_TRUE(typeByKeys([&] { return name->text(); }, QStringLiteral("chaos kunde")));

    // Closed with its own key; the content goes back in place, and a tap
    // on the phone field brings the keyboard back (the same program, shown
    // again).
    ASSERT_TRUE(closeByItsKey());
    EXPECT_TRUE(waitFor([&] { return w.KeyboardOffset() == 0; }));
    shot("details_closed");
    ASSERT_TRUE(tapFocuses(phone));
    ASSERT_TRUE(keyboardUp());
    EXPECT_EQ(fKeyboard.Starts(), 1) << "shown again, not started anew";
    clearOfKeyboard(form, "typing the phone number");
    ASSERT_TRUE(typeByKeys([&] { return phone->text(); }, QStringLiteral("0301234567")));
    EXPECT_TRUE(next->isEnabled());

    // The notes: closed there and the memo tapped again, the keyboard
    // comes back for it.
    ASSERT_TRUE(tapFocuses(notes));
    ASSERT_TRUE(keyboardUp());
    clearOfKeyboard(form, "typing the notes");
    ASSERT_TRUE(closeByItsKey());
    ASSERT_TRUE(tapOn(notes));
    ASSERT_TRUE(keyboardUp());
    clearOfKeyboard(form, "typing the notes again");
    shot("details_notes");
    ASSERT_TRUE(typeByKeys([&] { return notes->toPlainText(); }, QStringLiteral("zwei alben")));

    EXPECT_EQ(name->text(), QStringLiteral("chaos kunde"));
    EXPECT_EQ(phone->text(), QStringLiteral("0301234567"));
    ASSERT_TRUE(next->isEnabled());
    ASSERT_TRUE(tapOn(next));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlOrderRecap)) << shown(w);
    EXPECT_EQ(w.GetOrder()->ConsumerName(), QStringLiteral("chaos kunde"));
    EXPECT_EQ(w.GetOrder()->ConsumerPhone(), QStringLiteral("0301234567"));
    EXPECT_EQ(w.GetOrder()->ConsumerReference(), QStringLiteral("zwei alben"));
    EXPECT_FALSE(fLog.Text().contains(QStringLiteral("TVirtualKeyboardWin: keyboard program"))) << fLog.Text().toStdString();
    EXPECT_EQ(vk.Error(), false);
}

// The store's operator code, asked before prints at the kiosk (a kiosk in
// local mode): the staff taps the code's field, and the popup's title, its
// field and its buttons stay clear of the keyboard, OK too once it shows.
TEST_F(KeyboardTapRoadTest, TheOperatorCodePopupsTitleAndButtonsStandClearOfTheKeyboard)
{
    operatorCodeSet(fSim);
    SendNavi w(fCfg.get(), world());
    ASSERT_NO_FATAL_FAILURE(kioskStart(w));
    QTemporaryDir pictures;
    ASSERT_NO_FATAL_FAILURE(picturesMake(QDir(pictures.path())));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(pictures.path()), { QStringLiteral("IMG_0001.jpg") }, PrintsAt::kioskPrinter));
    w.goWorkflowStep(&S::TCtrlImgSend, false, true);
    QLineEdit* code = nullptr;
    ASSERT_TRUE(waitFor([&] {
        code = w.findChild<QLineEdit*>(QStringLiteral("EditPassWordImpBorne"));
        return code && code->isVisible();
    }, 60000)) << shown(w);
    auto* box = w.findChild<QWidget*>(QStringLiteral("GroupBoxPopupPwdImpBorne"));
    auto* hint = w.findChild<QWidget*>(QStringLiteral("LabelPopupPwdImpBorne"));
    auto* ok = w.findChild<QPushButton*>(QStringLiteral("ButtonPopupPwdImPBorneOK"));
    auto* cancel = w.findChild<QPushButton*>(QStringLiteral("ButtonPopupPwdImpBorneCancel"));
    ASSERT_TRUE(box && hint && ok && cancel);
    ASSERT_TRUE(tapFocuses(code));
    ASSERT_TRUE(keyboardUp());
    shot("operator_code");
    // The box's title: the band of the box above its first line of text.
    const auto titleClear = [&](const char* when) {
        SCOPED_TRACE(when);
        const QRect title(onScreen(box).topLeft(), QSize(box->width(), hint->mapTo(box, QPoint(0, 0)).y()));
        EXPECT_TRUE(fScreen.contains(title)) << "the title off the screen, at " << title.y();
        EXPECT_FALSE(fKeys.intersects(title)) << "the title under the keyboard: keys at " << fKeys.y() << " to "
                                              << fKeys.bottom() << ", the title at " << title.y() << " to "
                                              << title.bottom();
    };
    titleClear("the code's field tapped");
    clearOfKeyboard({ hint, code, cancel }, "the code's field tapped");
    // The right code shows OK.
    QTest::keyClicks(code, kOperatorCode);
    ASSERT_TRUE(waitFor([&] { return ok->isVisible(); }));
    titleClear("the code typed");
    clearOfKeyboard({ code, ok, cancel }, "the code typed");
    shot("operator_code_typed");
    ASSERT_TRUE(tapOn(cancel));
    ASSERT_TRUE(waitFor([&] { return !code->isVisible(); })) << shown(w);
}

// The text typed into a card's text frame: the frame's editor stays clear
// of the keyboard, and a tap on it brings the keyboard back after its
// close.
TEST_F(KeyboardTapRoadTest, ACardsTextFrameIsTypedByTapsTheKeyboardClosedOnTheWay)
{
    SendNavi w(fCfg.get(), world());
    ASSERT_NO_FATAL_FAILURE(kioskStart(w));
    TTemplateProduct* card = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::cardChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCards, card));
    ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, card, fDemoFiles));
    TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->autofillUserFramesToDo();
    w.orderChanged();
    QPushButton* next = nullptr;
    ASSERT_TRUE(waitFor([&] { return (next = visibleButton(&w, "btnSelectImageCommonPlaceOrder")) != nullptr; }));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCard)) << shown(w);
    auto* editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }));
    auto* text = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryText"));
    ASSERT_TRUE(text && text->isVisible() && text->isEnabled()) << shown(w);
    QTest::mouseClick(text, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    QTextEdit* memo = nullptr;
    ASSERT_TRUE(waitFor([&] {
        memo = w.findChild<QTextEdit*>(QStringLiteral("MemoFrameText"));
        return memo && memo->isVisible();
    }));
    memo->clear();

    // The step's way on stays free with the frame's text.
    auto* stepNext = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonBreadcrumbNext"));
    ASSERT_TRUE(stepNext && stepNext->isVisible());
    ASSERT_TRUE(tapFocuses(memo));
    ASSERT_TRUE(keyboardUp());
    clearOfKeyboard({ memo, stepNext }, "typing in the frame");
    shot("card_text");
    ASSERT_TRUE(typeByKeys([&] { return memo->toPlainText(); }, QStringLiteral("sommer")));
    ASSERT_TRUE(closeByItsKey());
    ASSERT_TRUE(tapOn(memo));
    ASSERT_TRUE(keyboardUp());
    clearOfKeyboard({ memo, stepNext }, "typing in the frame again");
    memo->moveCursor(QTextCursor::End);
    ASSERT_TRUE(typeByKeys([&] { return memo->toPlainText(); }, QStringLiteral(" 24")));
    shot("card_text_again");
}

// The social network's log-in page: the keyboard comes with the page, and
// after its close a tap on a field of the page brings it back, clear of
// the field.
TEST_F(KeyboardTapRoadTest, ATapOnTheSocialLogInBringsTheClosedKeyboardBack)
{
    testsupport::labServiceControl(
        fSim, { { "cmd", "set" }, { "record", "photographer" },
                { "values", QJsonObject { { "FacebookAppID", QStringLiteral("4711") },
                                          { "FacebookAppSecret", QStringLiteral("simsecret") },
                                          { "ZebfeaturesDisabled", QJsonArray() } } } });
    fCfg->SetFacebookGraphUrl(fSim.baseUrl() + QStringLiteral("/graph"));
    fCfg->SetFacebookDialogUrl(fSim.baseUrl());
    SendNavi w(fCfg.get(), world());
    ASSERT_NO_FATAL_FAILURE(kioskStart(w));
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->ButtonHomePrints, Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlTileChoiceSourceMedia)) << shown(w);
    auto* tile = w.TabControlMain()->currentWidget()->findChild<QAbstractButton*>(QStringLiteral("ButtonSourceMediaFacebook"));
    ASSERT_TRUE(waitFor([&] { return tile && tile->isVisible(); }));
    QTest::mouseClick(tile, Qt::LeftButton);
    std::shared_ptr<TCtrlPopupWebBrowserFacebook> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupWebBrowserFacebook>(w.popupShownGet(0));
        return popup && popup->Browser() && WebView(*popup)->title() == QStringLiteral("Log in");
    }, 60000)) << shown(w);
    QWebEngineView* view = WebView(*popup);
    // A field of the page on the screen, and what it holds.
    // The answer is kept where a late one still finds it: on a loaded
    // machine the page may answer after the wait gave up.
    auto js = [&](const QString& script) {
        struct Answer {
            QVariant value;
            bool done = false;
        };
        auto answer = std::make_shared<Answer>();
        view->page()->runJavaScript(script, [answer](const QVariant& v) {
            answer->value = v;
            answer->done = true;
        });
        EXPECT_TRUE(waitFor([&] { return answer->done; }, 60000)) << script.toStdString();
        return answer->value;
    };
    auto fieldAt = [&](const char* id) {
        const QVariantList r = js(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                                 "return [r.left,r.top,r.width,r.height];})()")
                                      .arg(QLatin1String(id)))
                                   .toList();
        const qreal zoom = view->zoomFactor();
        return r.size() == 4 ? QRect(view->mapToGlobal(QPoint(int(r[0].toDouble() * zoom), int(r[1].toDouble() * zoom))),
                                     QSize(int(r[2].toDouble() * zoom), int(r[3].toDouble() * zoom)))
                             : QRect();
    };

    ASSERT_TRUE(keyboardUp()) << "the keyboard comes with the log-in page";
    ASSERT_TRUE(closeByItsKey());
    const QRect login = fieldAt("email");
    ASSERT_FALSE(login.isEmpty());
    ASSERT_TRUE(KeyboardStandIn::Tap(login.center()));
    ASSERT_TRUE(keyboardUp()) << "a tap on the page's field brings the keyboard back";
    EXPECT_FALSE(fKeys.intersects(login)) << "the log-in field under the keyboard";
    shot("social_login");
}

// ------------------------------------------------- a kiosk killed and started again

// Keyboard windows drawn on the screen (viewable, whoever placed them).
int keyboardsShown()
{
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Onboard\""));
    int shown = 0;
    for (const QString& l : xwininfo({ QStringLiteral("-root"), QStringLiteral("-children") }).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
            shown += xwininfo({ QStringLiteral("-id"), m.captured(1) }).contains(QStringLiteral("IsViewable"));
    return shown;
}

// The process runs (neither gone nor ended and waiting to be reaped).
bool processRuns(qint64 pid)
{
    const QByteArray stat = testsupport::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

// A variable of a process's environment.
QByteArray environmentOf(qint64 pid, const QString& name)
{
    const QByteArray prefix = name.toLatin1() + '=';
    for (const QByteArray& v : testsupport::readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
        if (v.startsWith(prefix))
            return v.mid(prefix.size());
    return {};
}

// The earlier life: the kiosk on the customer details, its keyboard up for
// the name, until the road kills it. It tells the road its keyboard's
// process in "up.txt" beside the stand-in.
class KeyboardFirstLife : public KeyboardTapRoadTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kFirstLifeVar))
            GTEST_SKIP() << "a life of the kiosk that KeyboardRestartRoadTest kills";
        KeyboardTapRoadTest::SetUp();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            KeyboardTapRoadTest::TearDown();
    }
};

TEST_F(KeyboardFirstLife, TheKeyboardUpForTheName)
{
    SendNavi w(fCfg.get(), world());
    ASSERT_NO_FATAL_FAILURE(kioskStart(w));
    w.goWorkflowStep(&S::TCtrlCustomerDetails, true, true);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCustomerDetails)) << shown(w);
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsName"));
    auto* next = w.findChild<QPushButton*>(QStringLiteral("ButtonCustomerDetailsPlaceOrder"));
    // The step on the screen whole: its button comes after its fields.
    ASSERT_TRUE(name && next && waitFor([&] { return name->isVisible() && next->isVisible(); }));
    ASSERT_TRUE(tapFocuses(name));
    ASSERT_TRUE(keyboardUp());
    QFile up(QDir(fKeyboard.Folder()).filePath(QStringLiteral("up.txt")));
    ASSERT_TRUE(up.open(QIODevice::WriteOnly));
    up.write(QByteArray::number(TVirtualKeyboardService::Instance().KeyboardProcessId()));
    up.close();
    ASSERT_TRUE(waitFor([] { return false; }, 600000)) << "not killed";
}

// The kiosk killed (SIGKILL) while its keyboard is up for the customer,
// and started again: its keyboard went with it, and whatever holds the
// desktop keyboard's name on the session bus at the next start, the
// customer's first tap on a field brings one keyboard, the kiosk's own,
// placed with its room made, and the details are typed on its keys.
class KeyboardRestartRoadTest : public KeyboardTapRoadTest { };

TEST_F(KeyboardRestartRoadTest, AKioskKilledWithItsKeyboardUpTypesOnItsOwnAtTheNextStart)
{
    ASSERT_TRUE(fKeyboard.Install());
    const QString upFile = QDir(fKeyboard.Folder()).filePath(QStringLiteral("up.txt"));
    const QString lifeLog = QDir(fKeyboard.Folder()).filePath(QStringLiteral("first-life.log"));
    QProcess life;
    QProcessEnvironment env = testsupport::childProcessEnvironment();
    env.insert(QString::fromLatin1(kFirstLifeVar), fKeyboard.Folder());
    life.setProcessEnvironment(env);
    life.setProcessChannelMode(QProcess::MergedChannels);
    life.setStandardOutputFile(lifeLog);
    life.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=KeyboardFirstLife.*") });
    ASSERT_TRUE(waitFor([&] { return !testsupport::readAll(upFile).isEmpty() || life.state() == QProcess::NotRunning; },
                        240000));
    const qint64 killedKeyboard = testsupport::readAll(upFile).toLongLong();
    ASSERT_GT(killedKeyboard, 0) << testsupport::readAll(lifeLog).right(8000).toStdString();
    // What the earlier kiosk marked its keyboard with.
    const QByteArray mark = environmentOf(killedKeyboard, TVirtualKeyboardService::StartedByVariable());
    ::kill(pid_t(life.processId()), SIGKILL);
    ASSERT_TRUE(life.waitForFinished(30000));
    EXPECT_TRUE(waitFor([&] { return !processRuns(killedKeyboard); }, 30000)) << "the keyboard outlived the killed kiosk";
    EXPECT_TRUE(waitFor([&] { return keyboardsShown() == 0; }, 30000)) << windowsShown().toStdString();
    EXPECT_FALSE(mark.isEmpty());

    enum class Other { None, LeftByTheKilledKiosk, TheDesktops };
    struct Case {
        const char* name;
        Other other;
        int shownAtHome;    // keyboards on the screen over the home screen, before a tap
        const char* logged; // the kiosk's word on the other keyboard
    } cases[] = {
        { "only the killed kiosk's keyboard, ended with it", Other::None, 0, nullptr },
        { "a keyboard the killed kiosk left running", Other::LeftByTheKilledKiosk, 0, "left running by an earlier kiosk ended" },
        { "the desktop's own keyboard, shown", Other::TheDesktops, 1, "another keyboard is on the session bus" },
    };
    fCfg->SetShowScreenTel(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logFrom = fLog.Text().size();
        // The other keyboard, on the screen's top left corner.
        KeyboardStandIn otherKeyboard;
        QProcess other;
        if (c.other != Other::None) {
            ASSERT_TRUE(otherKeyboard.Install());
            QProcessEnvironment otherEnv = QProcessEnvironment::systemEnvironment();
            if (c.other == Other::LeftByTheKilledKiosk)
                otherEnv.insert(TVirtualKeyboardService::StartedByVariable(), QString::fromLatin1(mark));
            other.setProcessEnvironment(otherEnv);
            other.start(otherKeyboard.Program(), { QStringLiteral("-x"), QStringLiteral("0"), QStringLiteral("-y"),
                                                   QStringLiteral("0"), QStringLiteral("-s"), QStringLiteral("1024x300") });
            ASSERT_TRUE(waitFor([&] { return !otherKeyboard.Keys().isEmpty() && keyboardsShown() == 1; }, 60000))
                << windowsShown().toStdString();
        }
        const int starts = fKeyboard.Starts();
        {
            SendNavi w(fCfg.get(), world());
            ASSERT_NO_FATAL_FAILURE(kioskStart(w));
            TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
            // The home screen as the customer finds it: the keyboard the
            // killed kiosk left is gone before anyone taps.
            ASSERT_TRUE(waitFor([&] { return keyboardsShown() == c.shownAtHome; }, 30000))
                << keyboardsShown() << " keyboards over the home screen: " << windowsShown().toStdString()
                << fLog.Text().mid(logFrom).toStdString();
            if (c.other == Other::LeftByTheKilledKiosk)
                shot("restart_home");
            w.goWorkflowStep(&S::TCtrlCustomerDetails, true, true);
            ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCustomerDetails)) << shown(w);
            auto* name = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsName"));
            auto* phone = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsPhone"));
            auto* next = w.findChild<QPushButton*>(QStringLiteral("ButtonCustomerDetailsPlaceOrder"));
            ASSERT_TRUE(name && phone && next);
            ASSERT_TRUE(waitFor([&] { return name->isVisible() && phone->isVisible() && next->isVisible(); }));
            name->clear();
            phone->clear();

            ASSERT_TRUE(tapFocuses(name));
            ASSERT_TRUE(keyboardUp());
            EXPECT_EQ(keyboardsShown(), 1) << "one keyboard on the screen: " << windowsShown().toStdString();
            EXPECT_EQ(fKeyboard.Starts(), starts + 1) << "the kiosk's own keyboard";
            EXPECT_TRUE(processRuns(vk.KeyboardProcessId()));
            clearOfKeyboard({ name, phone, next }, "typing the name");
            shot("restart_name");
            ASSERT_TRUE(typeByKeys([&] { return name->text(); }, QStringLiteral("neu da")));
            ASSERT_TRUE(closeByItsKey());
            ASSERT_TRUE(waitFor([&] { return w.KeyboardOffset() == 0; }));
            ASSERT_TRUE(tapFocuses(phone));
            ASSERT_TRUE(keyboardUp());
            EXPECT_EQ(keyboardsShown(), 1) << windowsShown().toStdString();
            clearOfKeyboard({ name, phone, next }, "typing the phone number");
            ASSERT_TRUE(typeByKeys([&] { return phone->text(); }, QStringLiteral("0301234567")));
            EXPECT_EQ(name->text(), QStringLiteral("neu da"));
            EXPECT_EQ(fKeyboard.Starts(), starts + 1) << "shown again, not started anew";
            const QString logged = fLog.Text().mid(logFrom);
            EXPECT_FALSE(logged.contains(QStringLiteral("handed over"))) << logged.toStdString();
            if (c.logged)
                EXPECT_TRUE(logged.contains(QString::fromLatin1(c.logged))) << logged.toStdString();
            // This life of the kiosk ends; its keyboard with it.
            vk.setVirtualKeyboardToDefault();
        }
        if (c.other == Other::LeftByTheKilledKiosk)
            EXPECT_TRUE(waitFor([&] { return other.state() == QProcess::NotRunning; }, 10000)) << "the left keyboard runs on";
        if (other.state() != QProcess::NotRunning) {
            other.terminate();
            ASSERT_TRUE(other.waitForFinished(30000));
        }
    }
}

} // namespace
