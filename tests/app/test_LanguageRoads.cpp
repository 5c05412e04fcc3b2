// The kiosk in each of the languages it offers, walked by a customer along
// the print road to the order recap, the photo-book road to the cart, and the
// card, calendar and designer-print roads through their editors (the card on
// to the lab), with the popups met on the way: no text on screen is the
// English text of a dictionary entry that the language translates (a lab's
// own texts aside), numbers carry the language's decimal separator, the window
// stays within its 1280-pixel screen, and at 1280 x 800 and 1920 x 1080 every
// caption fits its widget, runs into no other, and is drawn without an empty
// box.
#include "BookRoadSupport.h"
#include "TextFit.h"
#include "ULanguages.h"
#include "UlangDico.h"
#include "UCtrlDesignBase.h"
#include "UCtrlImageEditor.h"
#include "UCtrlPopupEditText.h"
#include "UCtrlPrintCropCheck.h"
#include "history/UCtrlMyOrders.h"
#include "UPopupPanel.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UWorkflowDataProductPrint.h"
#include "UZebguiBreadcrumb.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

namespace {

namespace S = WorkflowSteps;
using bookroad::settled;
using bookroad::tab;
using testsupport::waitFor;

// Texts a lab may give that happen to be the English text of an entry: they
// are the lab's, not the kiosk's, and stay as the lab wrote them.
const QStringList kLabTexts = {};

// The only exceptions to the fit check: captions found cut or crowded on a
// screen whose layout another change is mending, each named by the widget
// path the report gives and with the reason. They are printed on every run,
// and fail it no more.
struct KnownCut {
    const char* widget;
    const char* reason;
};
const std::vector<KnownCut> kKnownCutsMendedElsewhere = {};

// The kiosk's built-in dictionaries of one language: English text as shown
// -> its entry, and entry -> the language's text; formatted texts are
// matched by pattern.
class DictionaryCheck {
public:
    explicit DictionaryCheck(const QString& code)
    {
        for (int kind : { int(TLangTools::KindApp), int(TLangTools::KindCommon) }) {
            const auto english = load(QStringLiteral("en"), kind);
            const auto local = load(code, kind);
            for (const TLangTranslation& t : local->Translations)
                if (!t.TranslatedString.isEmpty()) {
                    fLocal.insert(t.InitialString, clean(t.TranslatedString));
                    fLocalTexts.insert(clean(t.TranslatedString));
                }
            for (const TLangTranslation& t : english->Translations) {
                const QString shown = clean(t.TranslatedString.isEmpty() ? t.InitialString : t.TranslatedString);
                if (shown.trimmed().isEmpty() || !shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
                    continue;
                fEnglish.insert(shown, t.InitialString);
                if (const QString pattern = patternOf(shown); !pattern.isEmpty())
                    fEnglishPatterns.push_back({ QRegularExpression(pattern), t.InitialString });
            }
        }
    }

    // Why the text shown is English under this language; empty when it is not.
    QString englishOnly(const QString& rawText) const
    {
        const QString text = clean(rawText);
        if (text.isEmpty() || fLocalTexts.contains(text) || kLabTexts.contains(text))
            return {};
        if (auto it = fEnglish.constFind(text); it != fEnglish.constEnd()) {
            const QString local = fLocal.value(*it);
            if (!local.isEmpty() && local != text)
                return QStringLiteral("the English of \"%1\" (here \"%2\")").arg(*it, local);
        }
        for (const auto& [re, key] : fEnglishPatterns) {
            if (!re.match(text).hasMatch())
                continue;
            const QString local = fLocal.value(key);
            const QString localPattern = patternOf(local);
            if (!local.isEmpty() && local != key && !(localPattern.isEmpty() ? local == text
                                                                             : QRegularExpression(localPattern).match(text).hasMatch()))
                return QStringLiteral("the English of \"%1\" (here \"%2\")").arg(key, local);
        }
        return {};
    }

private:
    static std::unique_ptr<TLangDico> load(const QString& code, int kind)
    {
        const QString path = TLangTools::ResourcePath(TLangTools::GetLangFileID(code, kind));
        EXPECT_FALSE(path.isEmpty()) << code.toStdString();
        return path.isEmpty() ? std::make_unique<TLangDico>() : TLangTools::XmlLoadLang(path);
    }
    // As the dictionaries compare texts, without the marker that keeps two
    // equal translations apart.
    static QString clean(QString text)
    {
        text.remove(TLangTools::DupMarker);
        return TLangTools::trPrepare(text);
    }
    // The text with its format placeholders as wildcards; empty without any,
    // or when too little of it is words to tell it apart.
    static QString patternOf(const QString& text)
    {
        static const QRegularExpression placeholder(
            QStringLiteral("%(?:\\d+:)?-?\\d*(?:\\.\\d+)?[dusefgnmpx]"), QRegularExpression::CaseInsensitiveOption);
        if (!text.contains(placeholder))
            return {};
        QString literal = text;
        literal.remove(placeholder);
        if (literal.count(QRegularExpression(QStringLiteral("[A-Za-z]"))) < 4)
            return {};
        QString out;
        int from = 0;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out += QRegularExpression::escape(text.mid(from, m.capturedStart() - from)) + QStringLiteral(".+?");
            from = m.capturedEnd();
        }
        out += QRegularExpression::escape(text.mid(from));
        return QStringLiteral("^") + out + QStringLiteral("$");
    }

    QHash<QString, QString> fEnglish; // English text shown -> entry
    QHash<QString, QString> fLocal;   // entry -> the language's text
    QSet<QString> fLocalTexts;
    std::vector<std::pair<QRegularExpression, QString>> fEnglishPatterns;
};

// The texts a customer reads on the window: captions, labels, titles, the
// chosen item of a list, the hint of an empty field.
QList<std::pair<QWidget*, QString>> visibleTexts(QWidget* window)
{
    QList<std::pair<QWidget*, QString>> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->property("noTranslate").toBool())
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            text = c->currentText();
        else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->text().isEmpty())
            text = e->placeholderText();
        if (!text.trimmed().isEmpty())
            out.push_back({ w, text });
    }
    return out;
}

class LanguageRoadTest : public bookroad::DemoShopTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString code() const { return QString::fromLatin1(GetParam()); }

    // The texts and number formats of the process go back to English for
    // the tests that follow in it.
    void TearDown() override
    {
        TLangSwitch::Restore({});
        QLocale::setDefault(fLocaleBefore);
        bookroad::DemoShopTest::TearDown();
    }

    // The language chosen as a customer chooses it: the tool bar's language
    // button, then the language's own button.
    void languageChoose(sendroads::SendNavi& w)
    {
        QAction* lang = w.Action(QStringLiteral("ActionLang"));
        ASSERT_TRUE(lang && lang->isEnabled());
        lang->trigger();
        QPushButton* button = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QPushButton* b : w.findChildren<QPushButton*>())
                if (b->isVisible() && b->objectName().compare(QStringLiteral("btnLang_") + code(), Qt::CaseInsensitive) == 0)
                    button = b;
            return button != nullptr;
        })) << "the kiosk offers " << GetParam();
        // The list names every language in its own script.
        ASSERT_TRUE(waitFor([&] { return settled(w); }));
        fitCheck(w, "language popup");
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            return w.Lang().compare(code(), Qt::CaseInsensitive) == 0 && w.popupShownGet(0) == nullptr && settled(w)
                && !w.languageTasksPending();
        }, 60000)) << w.Lang().toStdString();
    }

    // What the customer reads now: every English-only text, a number with
    // the wrong decimal separator, a window wider than its screen.
    void check(sendroads::SendNavi& w, const char* where)
    {
        SCOPED_TRACE(std::string(where) + " on " + tab(w).toStdString());
        ++fChecked;
        const QChar point = QLocale().decimalPoint().at(0);
        static const QRegularExpression dotAmount(QStringLiteral("\\d\\.\\d\\d\\s*€|€\\s*\\d+\\.\\d\\d"));
        for (const auto& [widget, text] : visibleTexts(&w)) {
            const QString why = fDictionaries->englishOnly(text);
            EXPECT_TRUE(why.isEmpty()) << widget->objectName().toStdString() << " shows \"" << text.toStdString()
                                       << "\": " << why.toStdString();
            if (point != QLatin1Char('.'))
                EXPECT_FALSE(text.contains(dotAmount)) << widget->objectName().toStdString() << " shows \""
                                                       << text.toStdString() << "\" with a point";
        }
        // A number the customer sets (a border's width, a font's size) is
        // written as the language writes it too.
        static const QRegularExpression dotNumber(QStringLiteral("\\d\\.\\d"));
        if (point != QLatin1Char('.'))
            for (auto* spin : w.findChildren<QAbstractSpinBox*>())
                if (spin->isVisible())
                    EXPECT_FALSE(spin->text().contains(dotNumber))
                        << spin->objectName().toStdString() << " shows \"" << spin->text().toStdString() << "\" with a point";
        EXPECT_LE(w.width(), 1280) << "the window grew past its screen";
        fitCheck(w, where);
        // The widgets that reach past the screen's right edge, to tell why.
        if (w.width() > 1280)
            for (QWidget* c : w.findChildren<QWidget*>())
                if (c->isVisible() && c->mapTo(&w, QPoint(c->width(), 0)).x() > 1280
                    && c->mapTo(&w, QPoint(0, 0)).x() < 1280 && c->minimumSizeHint().width() > 0)
                    ADD_FAILURE() << "past the edge: " << c->objectName().toStdString() << " ("
                                  << c->metaObject()->className() << ", needs " << c->minimumSizeHint().width() << ")";
    }

    // The captions that do not fit or show an empty box, at both screen
    // sizes, kept for the end of the customer's road; the window is left at
    // the size it had.
    void fitCheck(sendroads::SendNavi& w, const char* where)
    {
        const QSize before = w.size();
        // What is on screen is drawn first (a caption changed is fitted at
        // its first paint); then the window is laid out at each size
        // without being drawn: the check reads geometry and fonts, and
        // drawing the whole window at both sizes was most of its time.
        QCoreApplication::processEvents();
        w.setUpdatesEnabled(false);
        const auto drawAgain = qScopeGuard([&] { w.setUpdatesEnabled(true); });
        for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
            w.resize(size);
            QCoreApplication::processEvents();
            waitFor([&] { return settled(w); }, 10000);
            QCoreApplication::processEvents();
            // A caption takes its smaller font step a turn of the event
            // loop after its resize, and its neighbours may move then: a
            // cut that lasts past that is a cut. On a busy machine those
            // turns take their time: the wait ends as soon as all fits.
            QStringList cut;
            waitFor([&] { return (cut = testsupport::textFitProblems(&w)).isEmpty(); }, 10000);
            const QString at = QStringLiteral("%1 %2 on %3 at %4x%5: ")
                                   .arg(code(), QString::fromLatin1(where), tab(w))
                                   .arg(size.width())
                                   .arg(size.height());
            for (const QString& problem : testsupport::glyphProblems(&w))
                fBoxes << at + problem;
            for (const QString& problem : std::as_const(cut)) {
                const auto known = std::find_if(kKnownCutsMendedElsewhere.begin(), kKnownCutsMendedElsewhere.end(),
                                                [&](const KnownCut& k) { return problem.startsWith(QLatin1String(k.widget)); });
                if (known == kKnownCutsMendedElsewhere.end())
                    fCut << at + problem;
                else
                    std::cout << "known (" << known->reason << "): " << (at + problem).toStdString() << '\n';
            }
            if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
                w.setUpdatesEnabled(true);
                w.grab().save(QStringLiteral("/tmp/shots/fit_%1_%2_%3.png").arg(code()).arg(++fShots).arg(size.width()));
                w.setUpdatesEnabled(false);
            }
        }
        if (w.size() != before) {
            w.resize(before);
            QCoreApplication::processEvents();
            waitFor([&] { return settled(w); }, 10000);
        }
    }

    // Touches the visible button of that name once it shows.
    void click(sendroads::SendNavi& w, const char* name)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(waitFor([&] {
            b = nullptr;
            for (auto* c : w.findChildren<QAbstractButton*>(QString::fromLatin1(name)))
                if (c->isVisible() && c->isEnabled())
                    b = c;
            return b != nullptr;
        })) << name << " on " << tab(w).toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The step's one-time advice, read, then closed as the customer does.
    void adviceClose(sendroads::SendNavi& w, const char* where)
    {
        if (QPushButton* ok = visibleButton(&w, "ButtonPopupHelpInfoOk")) {
            check(w, where);
            QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return settled(w) && !visibleButton(&w, "ButtonPopupHelpInfoOk"); }));
        }
    }

    // From the cart to the recap: the customer's details on the way.
    void cartToRecap(sendroads::SendNavi& w)
    {
        for (int step = 0; step < 6 && tab(w) != S::TCtrlOrderRecap.TabName(); ++step) {
            ASSERT_TRUE(waitFor([&] { return settled(w); }));
            ASSERT_NO_FATAL_FAILURE(adviceClose(w, "advice"));
            check(w, "checkout");
            const QString here = tab(w);
            if (here == S::TCtrlShoppingCart.TabName()) {
                ASSERT_NO_FATAL_FAILURE(click(w, "ButtonShoppingCartOrder"));
            } else if (here == S::TCtrlCustomerDetails.TabName()) {
                for (const char* edit : { "EditCustomerDetailsName", "EditCustomerDetailsPhone" })
                    if (auto* e = w.findChild<QLineEdit*>(QString::fromLatin1(edit)); e && e->isVisible())
                        QTest::keyClicks(e, QStringLiteral("0612345678"));
                if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
                    w.grab().save(QStringLiteral("/tmp/shots/lang_%1_checkout%2.png").arg(code()).arg(++fShots));
                ASSERT_NO_FATAL_FAILURE(click(w, "ButtonCustomerDetailsPlaceOrder"));
            } else {
                w.goWorkflowNext(true);
            }
            ASSERT_TRUE(waitFor([&] { return tab(w) != here && settled(w); })) << "stuck on " << here.toStdString();
        }
        ASSERT_EQ(tab(w), S::TCtrlOrderRecap.TabName());
        check(w, "recap");
        if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
            w.grab().save(QStringLiteral("/tmp/shots/lang_%1_recap%2.png").arg(code()).arg(++fShots));
        ASSERT_NO_FATAL_FAILURE(popupCheck(w, "ButtonToolBarMenu", "ButtonPopUpHelpClose", "more"));
    }

    // A popup the customer opens with the button of that name, read, then
    // closed with its own button.
    void popupCheck(sendroads::SendNavi& w, const char* open, const char* close, const char* where)
    {
        ASSERT_NO_FATAL_FAILURE(click(w, open));
        ASSERT_TRUE(waitFor([&] { return visibleButton(&w, close) && settled(w); })) << where;
        check(w, where);
        ASSERT_NO_FATAL_FAILURE(click(w, close));
        ASSERT_TRUE(waitFor([&] { return !visibleButton(&w, close) && settled(w); })) << where;
    }

    // The crop check's first print shown large, as the customer opens it
    // (the cell, then its "show it large" button): the image editor with its
    // actions, the print's formats and its information, read, then left.
    void imageEditorCheck(sendroads::SendNavi& w)
    {
        auto* crop = dynamic_cast<TCtrlPrintCropCheck*>(w.ActiveStep().get());
        ASSERT_NE(crop, nullptr);
        QPointer<TQzguiVarSizeListViewPrintImgCrop> list = crop->List();
        ASSERT_TRUE(list);
        // The first cell in list order that shows a print.
        auto firstPrint = [&]() -> TQzguiVarSizePrintImg* {
            std::function<TQzguiVarSizePrintImg*(TQzguiVarSizeFolderBase&)> walk =
                [&](TQzguiVarSizeFolderBase& folder) -> TQzguiVarSizePrintImg* {
                for (int i = 0; i < folder.GetCount(); ++i) {
                    const IQzguiVarSizeItemBase e = folder.GetItem(i);
                    if (auto* f = dynamic_cast<TQzguiVarSizeFolderBase*>(e.get())) {
                        if (TQzguiVarSizePrintImg* c = walk(*f))
                            return c;
                    } else if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && c->TirageData()) {
                        return c;
                    }
                }
                return nullptr;
            };
            return list && list->RootFolder() ? walk(*list->RootFolder()) : nullptr;
        };
        auto laidOut = [&] {
            return list && !list->isFeedInProgress() && !list->isLayoutPending() && w.Popups().Count() == 0 && settled(w);
        };
        TQzguiVarSizePrintImg* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return laidOut() && (cell = firstPrint()) != nullptr; }, 60000))
            << "the crop check's prints: " << sendroads::shown(w);
        auto tap = [&](const QRectF& content) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->contentToViewport(content).center().toPoint());
        };
        if (!cell->GetCurrent()) {
            tap(cell->FinalViewRect(vrt_Item));
            ASSERT_TRUE(waitFor([&] { return laidOut() && (cell = firstPrint()) && cell->GetCurrent(); }, 30000));
        }
        list->viewport()->repaint();
        auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(list->itemPainter().get());
        tap(TQzguiVarSizeListViewPrintCtrlImg::fullScreenRect(
            painter->contentRect(*list, *cell, cell->FinalViewRect(vrt_Item))));
        std::shared_ptr<TCtrlImageEditor> editor;
        ASSERT_TRUE(waitFor([&] { return (editor = list->imageEditorOpened()) && settled(w); }, 60000))
            << sendroads::shown(w);
        const QWidget* parts[] = { editor->imageEditorBtnMoreActions.data(), editor->imageEditorImageInfo.data(),
                                   w.findChild<QWidget*>(QStringLiteral("imageEditorPrintsActions")) };
        for (const QWidget* part : parts)
            EXPECT_TRUE(part && part->isVisible()) << (part ? part->objectName().toStdString() : "a part") << " shows";
        check(w, "image editor");
        if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
            w.grab().save(QStringLiteral("/tmp/shots/lang_%1_image_editor%2.png").arg(code()).arg(++fShots));
        QTest::mouseClick(editor->imageEditorBtnExit, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && settled(w); }, 60000)) << sendroads::shown(w);
    }

    // Home, the prints tile, the demonstration set, the first choice of
    // each option step, every photo printed once, on to the recap.
    void printRoad(sendroads::SendNavi& w)
    {
        check(w, "home");
        ASSERT_NO_FATAL_FAILURE(click(w, "ButtonHomePrints"));
        for (int step = 0; step < 12 && tab(w) != S::TCtrlShoppingCart.TabName(); ++step) {
            const QString here = tab(w);
            ASSERT_TRUE(waitFor([&] {
                return (tab(w) != S::TCtrlTileChoiceHomeProducts.TabName() && settled(w))
                    || visibleButton(&w, "ButtonPopupHelpInfoOk") || visibleButton(&w, "ButtonPopUpCondKioskUseAgree");
            })) << "after " << here.toStdString() << ": " << sendroads::shown(w);
            // A new customer's order asks for the shop's conditions first.
            if (QPushButton* agree = visibleButton(&w, "ButtonPopUpCondKioskUseAgree")) {
                check(w, "conditions");
                QTest::mouseClick(agree, Qt::LeftButton);
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(adviceClose(w, "advice"));
            const QString now = tab(w);
            check(w, "print road");
            if (now == S::TCtrlTileChoiceSourceMedia.TabName()) {
                ASSERT_NO_FATAL_FAILURE(click(w, "ButtonSourceMediaDemoImages"));
            } else if (now == S::TCtrlSelectImagePrint.TabName()) {
                QPushButton* all = visibleButton(&w, "btnSelectImagePrintSelectAll");
                ASSERT_NE(all, nullptr);
                auto* count = w.findChild<QLabel*>(QStringLiteral("TextSelectImagePrintCount"));
                ASSERT_TRUE(waitFor([&] {
                    QTest::mouseClick(all, Qt::LeftButton);
                    return count && !count->text().isEmpty();
                }, 30000)) << "the demonstration photos to print";
                check(w, "photos chosen");
                // The thumbnails' size can be set in every language, at
                // both screen sizes (a long caption gives way, the slider
                // stays).
                if (auto* slider = w.findChild<QSlider*>(QStringLiteral("selectImagePrintTrackThumbSize"))) {
                    const QSize before = w.size();
                    for (const QSize size : { QSize(1280, 800), QSize(1920, 1080) }) {
                        w.resize(size);
                        QCoreApplication::processEvents();
                        EXPECT_TRUE(waitFor([&] { return slider->isVisible(); }, 3000))
                            << code().toStdString() << ": no thumbnail-size slider at " << size.width() << "x"
                            << size.height();
                    }
                    w.resize(before);
                    QCoreApplication::processEvents();
                } else {
                    ADD_FAILURE() << "the photo list has no thumbnail-size slider";
                }
                ASSERT_NO_FATAL_FAILURE(click(w, "btnSelectImagePrintPlaceOrder"));
            } else if (now == S::TCtrlPrintCropCheck.TabName()) {
                ASSERT_NO_FATAL_FAILURE(imageEditorCheck(w));
                ASSERT_NO_FATAL_FAILURE(click(w, "btnPrintCropNext"));
            } else {
                TTileButton* tile = bookroad::firstTile(w);
                ASSERT_NE(tile, nullptr) << "a choice on " << now.toStdString();
                QTest::mouseClick(tile, Qt::LeftButton);
            }
            ASSERT_TRUE(waitFor([&] { return tab(w) != now && settled(w); }, 30000)) << "stuck on " << now.toStdString();
        }
        ASSERT_EQ(tab(w), S::TCtrlShoppingCart.TabName());
        ASSERT_NO_FATAL_FAILURE(cartToRecap(w));
    }

    // A photo book of the first kind, size, theme and layout, its overview,
    // then the cart.
    void bookRoad(sendroads::SendNavi& w)
    {
        TAlbumProduct* book = nullptr;
        ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book, [&] { check(w, "book road"); }));
        w.goWorkflowStep(&S::TCtrlOverviewAlbum, true, true);
        ASSERT_TRUE(waitFor([&] { return tab(w) == S::TCtrlOverviewAlbum.TabName() && (settled(w) || visibleButton(&w, "ButtonPopupHelpInfoOk")); }));
        ASSERT_NO_FATAL_FAILURE(adviceClose(w, "overview advice"));
        check(w, "book overview");
        // The book's editor, its tools and popups, as on the other roads.
        ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
        auto* editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        pageButtonsCheck(w);
        ASSERT_NO_FATAL_FAILURE(editorVisit(w, *editor, "book road"));
        w.goWorkflowStep(&S::TCtrlShoppingCart, true, true);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlShoppingCart));
        check(w, "book in the cart");
        // Home with an order in progress: the kiosk asks what to do with it.
        ASSERT_NO_FATAL_FAILURE(popupCheck(w, "btnHome", "ButtonPopupBackHomeContinue", "back home"));
    }

    // The book editor's page buttons beside its page strip ("+ Add Page",
    // "− Remove Page") stand whole in their column, frame and caption, at
    // both screen sizes; the window is left at the size it had.
    void pageButtonsCheck(sendroads::SendNavi& w)
    {
        ASSERT_TRUE(waitFor([&] { return settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
        const QSize before = w.size();
        for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
            w.resize(size);
            QCoreApplication::processEvents();
            waitFor([&] { return settled(w); }, 10000);
            for (const char* name : { "ButtonPageAdd", "ButtonPageRemove" }) {
                QPushButton* b = visibleButton(&w, name);
                const QString at = QStringLiteral("%1 book editor at %2x%3: %4")
                                       .arg(code())
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(QLatin1String(name));
                if (!b) {
                    fCut << at + QStringLiteral(" is not shown");
                    continue;
                }
                const QRect whole = b->rect().translated(b->mapTo(&w, QPoint(0, 0)));
                const QRect seen = testsupport::textfit_detail::seenRect(b, &w);
                if (seen != whole)
                    fCut << at
                            + QStringLiteral(" \"%1\" shows %2x%3 of its %4x%5")
                                  .arg(b->text())
                                  .arg(seen.width())
                                  .arg(seen.height())
                                  .arg(whole.width())
                                  .arg(whole.height());
                QStringList cut;
                testsupport::textfit_detail::buttonCheck(b, cut);
                for (const QString& c : std::as_const(cut))
                    fCut << at + QStringLiteral(": ") + c;
            }
            if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
                w.grab().save(QStringLiteral("/tmp/shots/book_pages_%1_%2.png").arg(code()).arg(size.width()));
        }
        w.resize(before);
        QCoreApplication::processEvents();
        waitFor([&] { return settled(w); }, 10000);
    }

    // The product of a family from its home tile to the cart, as a customer
    // goes: the demonstration photos, the first tile of each choice, every
    // photo chosen, the start date offered, the editor and its tools, and
    // "Complete" (a calendar's overview leads to its editor first, then on
    // to the cart through the tool bar's cart).
    void designRoad(sendroads::SendNavi& w, THomeButton* TCtrlTileChoiceHomeProducts::*family, const char* road,
                    bool tools = true)
    {
        check(w, "home");
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        ASSERT_NE(home, nullptr);
        QTest::mouseClick(home->*family, Qt::LeftButton);
        bool edited = false;
        for (int step = 0; step < 16 && tab(w) != S::TCtrlShoppingCart.TabName(); ++step) {
            ASSERT_TRUE(waitFor([&] {
                return (tab(w) != S::TCtrlTileChoiceHomeProducts.TabName() && settled(w))
                    || visibleButton(&w, "ButtonPopupHelpInfoOk");
            }, 30000)) << road << " on " << tab(w).toStdString();
            ASSERT_NO_FATAL_FAILURE(adviceClose(w, "advice"));
            const QString now = tab(w);
            check(w, road);
            if (now == S::TCtrlTileChoiceSourceMedia.TabName()) {
                ASSERT_NO_FATAL_FAILURE(click(w, "ButtonSourceMediaDemoImages"));
            } else if (now == S::TCtrlSelectImageCommon.TabName()) {
                QPushButton* all = visibleButton(&w, "btnSelectImageCommonSelectAll");
                ASSERT_NE(all, nullptr);
                ASSERT_TRUE(waitFor([&] {
                    QTest::mouseClick(all, Qt::LeftButton);
                    int chosen = 0;
                    for (TTemplateProduct* p : w.GetOrder()->TemplatesProducts())
                        chosen = std::max(chosen, p->ImgsAvailableList()->GetCount());
                    return chosen > 0;
                }, 30000)) << "photos chosen";
                check(w, "photos chosen");
                ASSERT_NO_FATAL_FAILURE(click(w, "btnSelectImageCommonPlaceOrder"));
            } else if (now == S::TCtrlStartDate.TabName()) {
                ASSERT_NO_FATAL_FAILURE(click(w, "ButtonStartDateContinue"));
            } else if (now == S::TCtrlOverviewCalendar.TabName()) {
                // The breadcrumb's editor step, or, once designed, the cart.
                if (edited)
                    w.Action(QStringLiteral("ActionCart"))->trigger();
                else
                    w.goWorkflowStep(&S::TCtrlDesignCalendar, true, true);
            } else if (auto* editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get())) {
                if (tools) {
                    ASSERT_NO_FATAL_FAILURE(editorVisit(w, *editor, road));
                }
                edited = true;
                QTest::mouseClick(editor->buttonCompleteProduct(), Qt::LeftButton);
            } else {
                TTileButton* tile = bookroad::firstTile(w);
                ASSERT_NE(tile, nullptr) << "a choice on " << now.toStdString();
                QTest::mouseClick(tile, Qt::LeftButton);
            }
            ASSERT_TRUE(waitFor([&] {
                return (tab(w) != now && settled(w)) || visibleButton(&w, "ButtonPopupHelpInfoOk")
                    || visibleButton(&w, "ButtonMsgBox1");
            }, 60000)) << "stuck on " << now.toStdString();
            // A question on the way (the editor's before it lets the product
            // go), read and answered with its first button.
            if (QPushButton* yes = visibleButton(&w, "ButtonMsgBox1")) {
                check(w, "question");
                QTest::mouseClick(yes, Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] {
                    return (tab(w) != now && settled(w)) || visibleButton(&w, "ButtonPopupHelpInfoOk");
                }, 60000)) << "stuck on " << now.toStdString() << " after the question";
            }
        }
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlShoppingCart)) << road << " reaches the cart";
        ASSERT_NO_FATAL_FAILURE(adviceClose(w, "advice"));
        check(w, road);
    }

    // An editor as its customer meets it: the page, each tool category of
    // the right column, the text popup of a text frame, the "More…" popup,
    // and the countdown of an idle kiosk over it.
    void editorVisit(sendroads::SendNavi& w, TCtrlDesignBase& editor, const char* road)
    {
        ASSERT_TRUE(waitFor([&] { return settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
        const std::string where = std::string(road) + " editor";
        check(w, where.c_str());
        QWidget* page = w.TabControlMain()->currentWidget();
        for (const char* category : { "ButtonOptionsCategoryPageModel", "ButtonOptionsCategoryBackground",
                                      "ButtonOptionsCategoryBorder", "ButtonOptionsCategoryClipart",
                                      "ButtonOptionsCategoryText" }) {
            auto* b = page->findChild<QPushButton*>(QString::fromLatin1(category));
            if (!b || !b->isVisible() || !b->isEnabled())
                continue;
            QTest::mouseClick(b, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return settled(w); }, 30000)) << category;
            check(w, (where + " " + category).c_str());
        }
        // The text popup of the text frame the text tools added.
        if (TCustomizedFrame* frame = editor.frameSelected(); frame && frame->isText()) {
            editor.popupEditFrame(editor.pageControlFromPage(frame->Page()), frame);
            ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonOK") && settled(w); })) << "the text popup";
            check(w, (where + " text popup").c_str());
            ASSERT_NO_FATAL_FAILURE(click(w, "ButtonOK"));
            ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && settled(w); }));
        }
        ASSERT_NO_FATAL_FAILURE(popupCheck(w, "ButtonToolBarMenu", "ButtonPopUpHelpClose", (where + " more").c_str()));
        // The kiosk left alone (the test is the clock): the countdown, read,
        // then touched away.
        w.onUserIdleTimer();
        TPopupPanel* idle = w.PopupPanel(QStringLiteral("PanelPopupUserIdle"));
        ASSERT_TRUE(waitFor([&] { return idle && idle->isVisible(); })) << "the idle countdown";
        check(w, (where + " idle").c_str());
        QTest::mouseClick(idle, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(waitFor([&] { return !idle->isVisible() && settled(w); })) << "a touch ends the countdown";
    }

    // From the recap, "Place Order": the send screen and the order-sent
    // popup, read; the kiosk goes home.
    void send(sendroads::SendNavi& w)
    {
        ASSERT_NO_FATAL_FAILURE(click(w, "btnPanelBottomRecapNext"));
        QPushButton* sent = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sent = visibleButton(&w, "ButtonPopupOrderSent")) != nullptr && settled(w); },
                            300000))
            << "the order is sent";
        check(w, "sent");
        // (the popup may be built anew at a resize of the check, or have
        // closed by itself)
        if ((sent = visibleButton(&w, "ButtonPopupOrderSent")))
            QTest::mouseClick(sent, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            return tab(w) == S::TCtrlTileChoiceHomeProducts.TabName() && w.Popups().Count() == 0 && settled(w)
                && !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks();
        }, 120000)) << "home after the send";
    }

    // At the end of the roads: at least that many screens were read, none
    // showed an empty box, and no caption was cut in this language at
    // either screen size.
    void verdict(int screens)
    {
        EXPECT_GE(fChecked, screens);
        fBoxes.removeDuplicates();
        EXPECT_TRUE(fBoxes.isEmpty()) << fBoxes.size() << " texts show empty boxes:\n" << fBoxes.join(u'\n').toStdString();
        fCut.removeDuplicates();
        EXPECT_TRUE(fCut.isEmpty()) << fCut.size() << " texts do not fit:\n" << fCut.join(u'\n').toStdString();
    }

    std::unique_ptr<DictionaryCheck> fDictionaries;
    QStringList fBoxes; // characters drawn as empty boxes
    QStringList fCut;   // captions cut
    int fChecked = 0;
    int fShots = 0;
    const QLocale fLocaleBefore;
};

TEST_P(LanguageRoadTest, EveryTextOnThePrintAndBookRoadsIsInTheLanguage)
{
    fDictionaries = std::make_unique<DictionaryCheck>(code());
    // Two customers: one orders prints, the next one a photo book.
    const std::function<void(sendroads::SendNavi&)> roads[] = { [this](sendroads::SendNavi& w) { printRoad(w); },
                                                                [this](sendroads::SendNavi& w) { bookRoad(w); } };
    for (const auto& road : roads) {
        sendroads::SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_NO_FATAL_FAILURE(languageChoose(w));
        EXPECT_EQ(QLocale(), TLangTools::LocaleOf(code())) << "numbers and dates follow the language";
        ASSERT_NO_FATAL_FAILURE(road(w));
    }
    ASSERT_NO_FATAL_FAILURE(verdict(10));
}

// The calendar's steps named in the bar at the top of its screens ("Choose a
// Start Date" and the like), in each language at 1280 x 800 and 1920 x 1080:
// each name stands whole in its step's button, on two lines where it needs
// them, and ends clear of the bar's lower edge (two lines ran down onto it);
// the names read in one size.
TEST_P(LanguageRoadTest, TheCalendarsStepNamesStandClearOfTheBarsEdge)
{
    sendroads::SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(languageChoose(w));
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->ButtonHomeCalendars, Qt::LeftButton);
    // (the bar has no meta-object of its own)
    TZebguiBreadcrumb* bar = nullptr;
    ASSERT_TRUE(waitFor([&] {
        bar = dynamic_cast<TZebguiBreadcrumb*>(w.findChild<QFrame*>(QStringLiteral("ZebguiBreadcrumb")));
        return tab(w) != S::TCtrlTileChoiceHomeProducts.TabName() && bar && bar->isVisible() && !bar->Buttons().empty()
            && (settled(w) || visibleButton(&w, "ButtonPopupHelpInfoOk"));
    }, 30000)) << tab(w).toStdString();
    ASSERT_TRUE(w.getWorkflowType() == TWorkflowCalendarMonthly || w.getWorkflowType() == TWorkflowCalendarAnnual);
    // (the bar's border is its lowest pixel; a name keeps this far from it)
    constexpr int kClear = 3;
    auto problems = [&] {
        QStringList out;
        QSet<int> sizes;
        for (TZebguiBreadcrumbButtonStep* b : bar->Buttons()) {
            QLabel* name = b->TextPart();
            sizes.insert(QFontInfo(name->font()).pixelSize());
            QSize need;
            const QRect text = testsupport::textfit_detail::labelTextRect(name, &need);
            const int bottom = name->mapTo(bar, QPoint(0, text.top())).y() + need.height();
            if (bottom > bar->height() - 1 - kClear)
                out << QStringLiteral("\"%1\" ends at %2 in a bar %3 high").arg(name->text()).arg(bottom).arg(bar->height());
        }
        // The names side by side read in one size.
        if (sizes.size() > 1)
            out << QStringLiteral("the names are in %1 sizes").arg(sizes.size());
        return out + testsupport::textFitProblems(bar);
    };
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
        SCOPED_TRACE(std::to_string(size.width()));
        w.resize(size);
        QCoreApplication::processEvents();
        waitFor([&] { return settled(w); }, 10000);
        // A name takes its smaller font step a turn of the event loop after
        // its resize.
        QStringList found;
        waitFor([&] { return (found = problems()).isEmpty(); }, 2000);
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        bar->grab().save(QStringLiteral("/tmp/shots/calendar_steps_%1_%2.png").arg(code()).arg(size.width()));
    }
}

// The card, calendar and designer-print roads.
class DesignRoadsLanguageTest : public LanguageRoadTest {};

enum DesignRoad { kRoadCard = 1, kRoadCalendar = 2, kRoadDesignerPrint = 4 };

// The design roads each language walks: all three in the languages whose
// captions run longest or differ most (English for the keys, German,
// French, Spanish, Malay), one in each of the others, so that every road
// meets a Latin, a CJK and a Cyrillic or Greek script, and the fifteen
// languages keep within the CI's time (all three roads in every language
// take about three minutes of CPU more).
int designRoadsOf(const QString& code)
{
    static const QHash<QString, int> roads = {
        { QStringLiteral("gr"), kRoadCard },           { QStringLiteral("JA"), kRoadCard },
        { QStringLiteral("nl"), kRoadCard },           { QStringLiteral("PT"), kRoadCard },
        { QStringLiteral("KO"), kRoadCalendar },       { QStringLiteral("DK"), kRoadCalendar },
        { QStringLiteral("zh-TW"), kRoadCalendar },    { QStringLiteral("RU"), kRoadDesignerPrint },
        { QStringLiteral("zh-CN"), kRoadDesignerPrint }, { QStringLiteral("IT"), kRoadDesignerPrint },
    };
    return roads.value(code, kRoadCard | kRoadCalendar | kRoadDesignerPrint);
}

TEST_P(DesignRoadsLanguageTest, EveryTextOnTheCardCalendarAndDesignerRoadsIsInTheLanguage)
{
    fDictionaries = std::make_unique<DictionaryCheck>(code());
    // Up to three customers: a card sent to the lab, a calendar and a
    // designer print put in the cart.
    const std::pair<int, std::function<void(sendroads::SendNavi&)>> roads[] = {
        { kRoadCard,
          [this](sendroads::SendNavi& w) {
              ASSERT_NO_FATAL_FAILURE(designRoad(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCards, "card road"));
              ASSERT_NO_FATAL_FAILURE(cartToRecap(w));
              ASSERT_NO_FATAL_FAILURE(send(w));
          } },
        { kRoadCalendar,
          [this](sendroads::SendNavi& w) {
              ASSERT_NO_FATAL_FAILURE(
                  designRoad(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars, "calendar road"));
          } },
        { kRoadDesignerPrint,
          [this](sendroads::SendNavi& w) {
              ASSERT_NO_FATAL_FAILURE(
                  designRoad(w, &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints, "designer-print road"));
          } },
    };
    int walked = 0;
    for (const auto& [road, walk] : roads) {
        if (!(designRoadsOf(code()) & road))
            continue;
        ++walked;
        sendroads::SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_NO_FATAL_FAILURE(languageChoose(w));
        ASSERT_NO_FATAL_FAILURE(walk(w));
    }
    ASSERT_GE(walked, 1);
    ASSERT_NO_FATAL_FAILURE(verdict(7 * walked));
}

// Two customers on one kiosk: the first orders prints in English and writes
// a comment; the next one chooses another language, walks the same road,
// and places the order. The recap (whose fields belong to the window) shows
// the second customer nothing of the first one's: the withdrawal date is
// written anew in the second language's format and the order goes through.
class CheckoutAfterEnglishTest : public LanguageRoadTest {};

TEST_P(CheckoutAfterEnglishTest, TheNextCustomerChecksOutInHisLanguage)
{
    sendroads::SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.Lang().toLower(), QStringLiteral("en"));
    fDictionaries = std::make_unique<DictionaryCheck>(QStringLiteral("en"));
    ASSERT_NO_FATAL_FAILURE(printRoad(w));
    auto* date = w.findChild<QLineEdit*>(QStringLiteral("editPanelOrderRecapConsDate"));
    auto* comment = w.findChild<QPlainTextEdit*>(QStringLiteral("memoPanelOrderRecapConsComment"));
    auto* reference = w.findChild<QLineEdit*>(QStringLiteral("editPanelOrderRecapConsRef"));
    ASSERT_TRUE(date && comment && reference);
    const QString firstDate = date->text();
    EXPECT_TRUE(firstDate.contains(QString::number(QDate::currentDate().year()))) << firstDate.toStdString();
    comment->setPlainText(QStringLiteral("First customer's comment"));
    reference->setText(QStringLiteral("FIRST-REF"));
    ASSERT_NO_FATAL_FAILURE(send(w));

    fDictionaries = std::make_unique<DictionaryCheck>(code());
    ASSERT_NO_FATAL_FAILURE(languageChoose(w));
    ASSERT_NO_FATAL_FAILURE(printRoad(w));
    EXPECT_EQ(comment->toPlainText(), QString());
    EXPECT_EQ(reference->text(), QString());
    const QDate withdrawal = w.GetOrder()->DateWithdrawal().date();
    EXPECT_EQ(withdrawal, QDate::currentDate());
    // (today's date, written as the language writes dates)
    EXPECT_NE(date->text(), firstDate);
    EXPECT_TRUE(date->text().contains(QString::number(withdrawal.year()))) << date->text().toStdString();
    w.grab().save(QStringLiteral("/tmp/shots/checkout_after_en_%1.png").arg(code()));
    ASSERT_NO_FATAL_FAILURE(send(w));
    ASSERT_NO_FATAL_FAILURE(verdict(10));
}

// The store's order history on the desktop program, in each language, at
// both screen sizes: every heading and every "Load Order" button reads
// whole, and the headings read in one size (a long one set smaller than
// its neighbours reads as another kind of text).
class StoreToolsLanguageTest : public LanguageRoadTest {};

TEST_P(StoreToolsLanguageTest, TheOrderHistoryReadsWholeInTheLanguage)
{
    sendroads::shopSetUp(fSim, *fCfg, "N");
    fDictionaries = std::make_unique<DictionaryCheck>(code());
    sendroads::SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(languageChoose(w));
    auto open = [&] {
        w.Action(QStringLiteral("ActionMyOrders"))->trigger();
        TCtrlMyOrders* popup = nullptr;
        EXPECT_TRUE(waitFor([&] {
            popup = dynamic_cast<TCtrlMyOrders*>(w.Popups().popupShownGet(0).get());
            return popup && popup->RowCount() > 0 && settled(w) && !w.WebSvcQueue()->hasTasks()
                && !w.LayoutWaiting()->isVisible();
        })) << sendroads::shown(w);
        return popup;
    };
    TCtrlMyOrders* popup = open();
    ASSERT_NE(popup, nullptr);
    // Two of the lab's orders were sent from this computer before: their
    // archives are here, and they can be ordered again.
    ASSERT_TRUE(QDir().mkpath(fCfg->CalcOrderArchivePath()));
    for (int row = 0; row < std::min(2, popup->RowCount()); ++row) {
        auto* number = w.findChild<QLabel*>(QStringLiteral("TextMyOrders1_%1").arg(row));
        ASSERT_NE(number, nullptr);
        testsupport::writeAll(QDir(fCfg->CalcOrderArchivePath()).filePath(number->text() + QStringLiteral(".qzo")), "<Order/>");
    }
    QTest::mouseClick(popup->ButtonMyOrdersClose.get(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && settled(w); }));
    popup = open();
    ASSERT_NE(popup, nullptr);
    ASSERT_FALSE(popup->LoadButtons().isEmpty());
    check(w, "my orders");
    const QSize before = w.size();
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
        w.resize(size);
        QCoreApplication::processEvents();
        QStringList sizes;
        std::set<int> pixels;
        waitFor([&] {
            QCoreApplication::processEvents();
            sizes.clear();
            pixels.clear();
            for (QLabel* h : popup->LayoutMyOrdersContent->findChildren<QLabel*>())
                if (h->objectName().endsWith(QLatin1String("Header")) && h->isVisible() && !h->text().isEmpty()) {
                    const int px = QFontInfo(h->font()).pixelSize();
                    pixels.insert(px);
                    sizes << QStringLiteral("\"%1\" %2 px").arg(h->text()).arg(px);
                }
            return pixels.size() == 1;
        }, 3000);
        EXPECT_EQ(pixels.size(), 1u) << code().toStdString() << " at " << size.width() << ": " << sizes.join(QStringLiteral(", ")).toStdString();
        if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
            w.grab().save(QStringLiteral("/tmp/shots/my_orders_%1_%2.png").arg(code()).arg(size.width()));
    }
    w.resize(before);
    ASSERT_NO_FATAL_FAILURE(verdict(1));
}

INSTANTIATE_TEST_SUITE_P(Languages, StoreToolsLanguageTest,
                         ::testing::Values("en", "de", "JA", "nl", "fr", "ES", "zh-CN", "RU", "gr", "DK", "PT", "IT", "KO",
                                           "zh-TW", "MS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char('-')).toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(Languages, CheckoutAfterEnglishTest, ::testing::Values("JA", "RU", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Every language of the kiosk's built-in list; English (whose texts are the
// dictionaries' keys) for the captions' fit.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageRoadTest,
                         ::testing::Values("en", "de", "JA", "nl", "fr", "ES", "zh-CN", "RU", "gr", "DK", "PT", "IT", "KO",
                                           "zh-TW", "MS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char('-')).toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(Languages, DesignRoadsLanguageTest,
                         ::testing::Values("en", "de", "JA", "nl", "fr", "ES", "zh-CN", "RU", "gr", "DK", "PT", "IT", "KO",
                                           "zh-TW", "MS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
