// Pictures from outside in the running program at home (the desktop
// program, on line, over the lab simulator's demonstration shop): the
// customer's files chosen in the picture open dialog of "Add Photos" of the
// print selection and of the book editor, and files dragged from the
// desktop onto the print selection, the book editor's picture strip and its
// page; a book kept, saved on a removable drive, loaded back and sent. The
// test plays the customer at the desktop: it answers the program's own
// dialog and drops files as a file window would.
#include "BookRoadSupport.h"
#include "BoxFrame.h"
#include "TextFit.h"
#include "TinyDisk.h"
#include "SendRoadSupport.h"
#include "PrintListSupport.h"

#include "UBrokenPhotosOut.h"
#include "UCtrlDesignAlbum.h"
#include "UCtrlImageEditor.h"
#include "UCtrlOverview.h"
#include "UCtrlPopupSaveOnDisk.h"
#include "UCtrlSelectImageCommon.h"
#include "UCtrlSelectImagePrint.h"
#include "UCustomizedFrame.h"
#include "UCtrlShoppingCart.h"
#include "UCustomizedPage.h"
#include "UImageSelectCommon.h"
#include "UMediaEjected.h"
#include "UPictureCheck.h"
#include "ULangTexts.h"
#include "UOrderingTexts.h"
#include "UOpenPictureDialog.h"
#include "UOrderImageFile.h"
#include "UQzguiVarSizeListViewImgCtrl.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UShoppingCartLines.h"
#include "UTemplateProduct.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWidgetTexts.h"

#include <QApplication>
#include <cerrno>
#include <cmath>
#include <functional>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFontInfo>
#include <QGroupBox>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QUrl>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class HomeDesignRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        bookroad::DemoShopTest::SetUp();
        // A customer's account: the desktop program at home.
        shopSetUp(fSim, *fCfg, "N");
        ASSERT_TRUE(fPictures.isValid());
        // Six photos in a folder of the customer's, and a text file.
        for (int i = 1; i <= 6; ++i) {
            QImage img(1200, 800, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 50, 200, 220));
            ASSERT_TRUE(img.save(picture(i), "JPG", 90));
        }
        QFile text(fPictures.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
    }

    QString picture(int i) const { return fPictures.filePath(QStringLiteral("HOME_%1.jpg").arg(i)); }
    // The first n photos of the folder: their paths and their file names.
    void pictures(int n, QStringList& files, QStringList& names) const
    {
        for (int i = 1; i <= n; ++i) {
            files << picture(i);
            names << QFileInfo(picture(i)).fileName();
        }
    }

    // The program's open dialog, once shown.
    static TOpenPictureDialog* dialogShown(TMainNavi& w)
    {
        for (auto* d : w.findChildren<TOpenPictureDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // The customer picks files in the dialog (typed as a file window takes
    // several names) and opens them.
    void dialogAnswer(TMainNavi& w, const QStringList& names)
    {
        TOpenPictureDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = dialogShown(w)) != nullptr; })) << "the open dialog is shown";
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_TRUE(dialog->nameFilters().join(QLatin1Char(';')).contains(QStringLiteral("*.jpg")));
        dialog->setDirectory(fPictures.path());
        QStringList quoted;
        for (const QString& n : names)
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(quoted.join(QLatin1Char(' ')));
        w.grab().save(QStringLiteral("/tmp/shots/app_home_open_dialog_window.png"));
        dialog->grab().save(QStringLiteral("/tmp/shots/app_home_open_dialog.png"));
        QPointer<TOpenPictureDialog> gone = dialog;
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return gone.isNull() || !gone->isVisible(); }));
    }

    // The customer picks files with the mouse in the dialog's file list
    // (the first one clicked, the others added with Ctrl held) and presses
    // Open.
    void dialogPickWithTheMouse(TMainNavi& w, const QStringList& names, QString* folderShown = nullptr)
    {
        TOpenPictureDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = dialogShown(w)) != nullptr; })) << "the open dialog is shown";
        if (folderShown)
            *folderShown = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        dialog->setDirectory(fPictures.path());
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // The folder's listing comes from the file system's watcher.
        ASSERT_TRUE(waitFor([&] {
            int found = 0;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                found += names.contains(view->model()->index(r, 0, view->rootIndex()).data().toString());
            return found == names.size();
        })) << "the dialog lists the customer's folder";
        bool first = true;
        for (const QString& name : names) {
            QModelIndex at;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                if (view->model()->index(r, 0, view->rootIndex()).data().toString() == name)
                    at = view->model()->index(r, 0, view->rootIndex());
            ASSERT_TRUE(at.isValid()) << name.toStdString();
            view->scrollTo(at);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              view->visualRect(at).center());
            first = false;
        }
        ASSERT_EQ(view->selectionModel()->selectedRows().size(), names.size());
        dialog->grab().save(QStringLiteral("/tmp/shots/app_home_open_dialog_several.png"));
        QPointer<TOpenPictureDialog> gone = dialog;
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return gone.isNull() || !gone->isVisible(); })) << "Open ends the dialog";
    }

    // Files dragged from a file window and dropped on a widget at pos; the
    // answer of the widget to the drop (false: refused at the door).
    static bool dropFiles(QWidget* target, QPoint pos, const QStringList& files)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return false;
        }
        QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // Prints from the home screen, the files of names chosen in the open
    // dialog of the print selection's "Add Photos"; the step and its
    // print product.
    void printsFromDialog(TMainNavi& w, const QStringList& names, TCtrlSelectImagePrint*& step, TTirageProduct*& prints)
    {
        ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
        step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
        ASSERT_NE(prints, nullptr);
        ASSERT_TRUE(waitFor([&] { return step->btnSelectImagePrintAddPhotos->isVisible(); })) << shown(w);
        QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(dialogAnswer(w, names));
    }

    // Camera photos in the customer's folder, IMG_<first + 1> to
    // IMG_<first + count>: their file names and paths.
    void cameraPhotosWrite(int first, QStringList& names, QStringList& files, int count = 30)
    {
        for (int i = 1; i <= count; ++i) {
            names << QStringLiteral("IMG_%1.jpg").arg(first + i, 4, 10, QLatin1Char('0'));
            files << fPictures.filePath(names.last());
            ASSERT_TRUE(printlist::cameraPhoto(files.last(), i));
        }
    }

    // The file a picture of the order reads.
    static QString fileOf(TOrderImageBase* img) { return printlist::fileOf(img); }
    // How many of these files the product holds as pictures.
    static int productHolds(TProduct* product, const QStringList& files)
    {
        int n = 0;
        // (a print product answers a list of its own, made for the call)
        const IArcList<TOrderImageBase*> available = product->ImgsAvailableList();
        for (const QString& f : files)
            for (TOrderImageBase* img : *available)
                if (fileOf(img) == QFileInfo(f).canonicalFilePath()) {
                    ++n;
                    break;
                }
        return n;
    }

    // The list's import of the chosen files is over: its last pass (the
    // order's change, and with it the step's one-time advice) has run.
    static bool importOver(TCtrlSelectImagePrint* step)
    {
        const IThreadTaskRef task = step->List() ? step->List()->importTask() : nullptr;
        return !task || task->IsDone();
    }

    // Thirty camera photos chosen in the open dialog; those of cutBefore
    // are cut in half before, those of cutAfter once they are in the order
    // (their numbers, 1 to 30). None is scrolled to. "Print All", then
    // straight to the cart and on: every cut photo is named before the
    // recap (by Print All or by the cart's Next, as far as the reads beside
    // the customer got), the recap prices the good ones, one send takes
    // them to the lab.
    void cutPhotosNeverShownRoad(const QList<int>& cutBefore, const QList<int>& cutAfter);

    // The message box on screen says what is expected and is closed with
    // its first button.
    static void boxAnswer(TMainNavi& w, const char* expected)
    {
        QPushButton* ok = nullptr;
        ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; })) << shown(w);
        EXPECT_NE(shown(w).find(expected), std::string::npos) << shown(w);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); })) << shown(w);
    }

    // The customer goes from where he is to the recap as he would: the
    // tool bar's cart, then its order button; there he accepts the terms.
    static void recapReach(TMainNavi& w)
    {
        QAction* cart = w.Action(QStringLiteral("ActionCart"));
        ASSERT_NE(cart, nullptr);
        ASSERT_TRUE(waitFor([&] { return cart->isVisible() && cart->isEnabled(); })) << shown(w);
        cart->trigger();
        QPushButton* order = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return currentTab(w) == S::TCtrlShoppingCart.TabName() && bookroad::settled(w)
                && (order = visibleButton(&w, "ButtonShoppingCartOrder")) != nullptr;
        }, 60000)) << shown(w);
        QTest::mouseClick(order, Qt::LeftButton);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlOrderRecap, 60000)) << shown(w);
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);
        auto* terms = w.findChild<QCheckBox*>(QStringLiteral("checkBoxCguAccept"));
        ASSERT_TRUE(terms && terms->isVisible());
        if (!terms->isChecked())
            QTest::mouseClick(terms, Qt::LeftButton);
        ASSERT_TRUE(terms->isChecked()) << "the customer accepts the terms";
    }

    // The save on a stick ends at home, with the order on the stick as one
    // archive.
    static void savedOnStick(TMainNavi& w, const QString& stick)
    {
        ASSERT_TRUE(waitFor([&] {
            return currentTab(w) == S::TCtrlTileChoiceHomeProducts.TabName() && !w.WebSvcQueue()->Busy()
                && !w.WebSvcQueue()->hasTasks() && bookroad::settled(w);
        }, 120000)) << shown(w);
        QStringList onStick;
        for (QDirIterator it(stick, { QStringLiteral("*.qzz") }, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            onStick << it.next();
        EXPECT_EQ(onStick.size(), 1) << "the order is saved on the stick as one archive";
    }

    // The photos chosen in the open dialog as prints, until the first 100
    // are in the order and laid out in the list and the check knows every
    // photo; what the import said is read.
    void hundredListedAndKnown(TMainNavi& w, const QStringList& names, const QStringList& files,
                               TCtrlSelectImagePrint*& step, TTirageProduct*& prints,
                               QPointer<TQzguiVarSizeListViewPrintImgSel>& list, TPictureCheck*& check);

    QTemporaryDir fPictures;
};

// The desktop program's tool bar holds more buttons than a kiosk's; in a
// long-worded language they share the bar on both screens without cutting
// a caption, in one size of their font, each caption inside its frame. Save
// comes on once the order holds something, and reads in the language too.
TEST_F(HomeDesignRoadTest, TheToolBarsCaptionsReadWholeInALongWordedLanguage)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.Zebdesign(), zebd_home);
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    // On the steps of a product, where the bar shares its row with more.
    ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    auto* bar = w.findChild<QWidget*>(QStringLiteral("TopToolBar"));
    ASSERT_NE(bar, nullptr);
    auto* row = bar->findChild<QWidget*>(QStringLiteral("LayoutToolBarButtons"));
    ASSERT_NE(row, nullptr);
    QAction* save = w.Action(QStringLiteral("ActionSaveOrder"));
    ASSERT_NE(save, nullptr);
    // Save comes on while the window keeps its size, as when the first
    // print is chosen: the bar makes room for it without squeezing another
    // button.
    for (const QSize screen : { QSize(1280, 800), QSize(1920, 1080) }) {
        w.resize(screen);
        for (const bool saveShown : { false, true }) {
            SCOPED_TRACE(std::to_string(screen.width()) + (saveShown ? " with Save" : ""));
            save->setVisible(saveShown);
            save->setEnabled(saveShown);
            ASSERT_TRUE(waitFor([&] { return w.size() == screen && bookroad::settled(w); }));
            // The bar re-fits its captions once the new size is laid out.
            waitFor([&] { return testsupport::textFitProblems(bar).isEmpty(); }, 10000);
            w.grab().save(QStringLiteral("/tmp/shots/app_home_toolbar_de_%1%2.png")
                              .arg(screen.width())
                              .arg(saveShown ? QStringLiteral("_save") : QString()));
            const QStringList cut = testsupport::textFitProblems(bar);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
            QSet<int> sizes;
            for (QPushButton* b : row->findChildren<QPushButton*>()) {
                if (!b->isVisible() || b->text().isEmpty())
                    continue;
                sizes.insert(QFontInfo(b->font()).pixelSize());
                QStyleOptionButton opt;
                opt.initFrom(b);
                opt.text = b->text();
                const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
                EXPECT_LE(QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text()).width(), room.width())
                    << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\" runs into its frame";
            }
            EXPECT_EQ(sizes.size(), 1u) << "the bar's captions are of one size";
        }
    }
    auto* saveButton = bar->findChild<QPushButton*>(QStringLiteral("ButtonToolBarSave"));
    ASSERT_NE(saveButton, nullptr);
    EXPECT_TRUE(saveButton->isVisible());
    EXPECT_EQ(saveButton->text().toStdString(), "Speichern");
}

// The tool bar's popups at home (the terms of service, the terms of sales,
// the "Save" message, "Load"), the recap and its "Save on a media" popup
// (without a drive, then with a stick in its list) in a long-worded language
// and in a CJK one: at both screen sizes every caption is whole and drawn
// without an empty box, and every drop-down box's frame is whole.
TEST_F(HomeDesignRoadTest, TheToolBarsPopupsReadWholeInALongWordedAndACjkLanguage)
{
    for (const char* code : { "de", "JA" }) {
        SCOPED_TRACE(code);
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QString::fromLatin1(code)));
        // What the customer reads now, at each screen size.
        auto read = [&](const char* where) {
            SCOPED_TRACE(where);
            for (const QSize screen : { QSize(1920, 1080), QSize(1280, 800) }) {
                w.resize(screen);
                ASSERT_TRUE(waitFor([&] { return w.size() == screen && bookroad::settled(w); }));
                QStringList cut;
                // The captions re-fit a few turns of the event loop after
                // the resize; the wait ends as soon as all fits.
                waitFor([&] { return (cut = testsupport::textFitProblems(&w)).isEmpty(); }, 10000);
                cut << testsupport::glyphProblems(&w) << testsupport::boxFrameProblems(&w);
                w.grab().save(QStringLiteral("/tmp/shots/app_home_popup_%1_%2_%3.png")
                                  .arg(QString::fromLatin1(code), QString::fromLatin1(where))
                                  .arg(screen.width()));
                EXPECT_TRUE(cut.isEmpty()) << screen.width() << ": " << cut.join(QLatin1Char('\n')).toStdString();
            }
        };
        // A popup opened with its button, read (and read again after what
        // changes it while it is open), closed with its own.
        auto popup = [&](const char* open, const char* close, const char* where,
                         const std::function<void()>& meanwhile = {}) {
            QPushButton* button = nullptr;
            ASSERT_TRUE(waitFor([&] { return (button = visibleButton(&w, open)) && button->isEnabled(); })) << open;
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return visibleButton(&w, close) && bookroad::settled(w); })) << shown(w);
            ASSERT_NO_FATAL_FAILURE(read(where));
            if (meanwhile) {
                ASSERT_NO_FATAL_FAILURE(meanwhile());
                ASSERT_NO_FATAL_FAILURE(read((std::string(where) + "_after").c_str()));
            }
            // The popup's buttons are whole on screen, frames too.
            for (QWidget* p = visibleButton(&w, close); p && p != &w; p = p->parentWidget())
                if (auto* box = qobject_cast<QGroupBox*>(p))
                    for (QPushButton* b : box->findChildren<QPushButton*>())
                        if (b->isVisible())
                            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect())
                                << where << ": " << b->objectName().toStdString() << " is cut off";
            QTest::mouseClick(visibleButton(&w, close), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return !visibleButton(&w, close) && bookroad::settled(w); })) << shown(w);
        };
        ASSERT_NO_FATAL_FAILURE(popup("ButtonToolBarCG", "ButtonPopUpCguAgree", "terms"));
        ASSERT_NO_FATAL_FAILURE(popup("ButtonToolBarCGV", "ButtonPopUpCgvAccept", "sales"));
        // A print of one photo, kept with "Save", then offered by "Load".
        ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
        auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        ASSERT_TRUE(waitFor([&] { return step->btnSelectImagePrintAddPhotos->isVisible(); })) << shown(w);
        QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(dialogAnswer(w, { QStringLiteral("HOME_1.jpg") }));
        TTirageProduct* prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
        ASSERT_NE(prints, nullptr);
        ASSERT_TRUE(waitFor([&] { return productHolds(prints, { picture(1) }) == 1 && bookroad::settled(w); }, 30000))
            << shown(w);
        // The one-time advice on the first photos (the first customer's).
        if (QPushButton* advice = visibleButton(&w, "ButtonPopupHelpInfoOk"))
            QTest::mouseClick(advice, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);
        ASSERT_NO_FATAL_FAILURE(popup("ButtonToolBarSave", "ButtonMsgBox1", "save"));
        ASSERT_NO_FATAL_FAILURE(popup("ButtonToolBarLoad", "ButtonPopupLoadOrderBackupCancel", "load"));
        // The recap, with its address box, and its "Save on a media" popup:
        // first without a drive, then with a stick plugged in while it is open.
        ASSERT_NO_FATAL_FAILURE(recapReach(w));
        auto* address = w.findChild<QComboBox*>(QStringLiteral("CbOrderRecapAddressChoose"));
        ASSERT_TRUE(address && address->isVisible());
        ASSERT_NO_FATAL_FAILURE(read("recap"));
        QTemporaryDir stick;
        ASSERT_TRUE(stick.isValid());
        ASSERT_NO_FATAL_FAILURE(popup("btnSaveOnMedia", "ButtonPopupSaveOnDiskCancel", "save_on_media", [&] {
            auto* drives = w.findChild<QComboBox*>(QStringLiteral("ComboBoxPopupSaveOnDisk"));
            ASSERT_NE(drives, nullptr);
            w.stickPlug(stick.path());
            ASSERT_TRUE(waitFor([&] { return drives->count() == 1 && drives->isEnabled(); }, 10000))
                << "the stick comes in";
        }));
    }
}

TEST_F(HomeDesignRoadTest, PrintsFromTheOpenDialogAndFromFilesDroppedOnTheSelection)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.Zebdesign(), zebd_home);
    ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
    ASSERT_NE(step, nullptr);
    TTirageProduct* prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
    ASSERT_NE(prints, nullptr);
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();

    // "Add Photos": two photos chosen in the dialog.
    ASSERT_TRUE(waitFor([&] { return step->btnSelectImagePrintAddPhotos->isVisible(); }))
        << (w.grab().save(QStringLiteral("/tmp/shots/app_home_failed.png")), shown(w));
    QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(dialogAnswer(w, { QStringLiteral("HOME_1.jpg"), QStringLiteral("HOME_2.jpg") }));
    ASSERT_TRUE(waitFor([&] { return productHolds(prints, { picture(1), picture(2) }) == 2 && bookroad::settled(w); },
                        30000))
        << shown(w);
    ASSERT_TRUE(waitFor([&] {
        return list && list->RootFolder()->GetCount() > 0 && !list->isLayoutPending() && !list->noItem();
    })) << "the list shows the chosen photos";

    // The one-time advice on the first photos, read and closed.
    ASSERT_TRUE(waitFor([&] { return MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk") != nullptr; })) << shown(w);
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);

    // A cancelled dialog adds nothing.
    ASSERT_TRUE(step->btnSelectImagePrintAddPhotos->isVisible() && step->btnSelectImagePrintAddPhotos->isEnabled())
        << shown(w);
    QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
    TOpenPictureDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = dialogShown(w)) != nullptr; })) << shown(w);
    dialog->reject();
    ASSERT_TRUE(waitFor([&] { return dialogShown(w) == nullptr && bookroad::settled(w); }));
    EXPECT_EQ(prints->ImgsAvailableList()->GetCount(), 2);

    ASSERT_TRUE(waitFor([&] {
        return list && !list->isLayoutPending() && !list->noItem() && list->missingThumbnails() == 0;
    }, 30000));
    list->viewport()->repaint();
    w.grab().save(QStringLiteral("/tmp/shots/app_home_print_selection_chosen.png"));

    // Files dropped on the list: the pictures join; a text file alone is
    // refused at the door.
    QWidget* target = list->viewport();
    const QPoint middle = target->rect().center();
    EXPECT_FALSE(dropFiles(target, middle, { fPictures.filePath(QStringLiteral("notes.txt")) }));
    EXPECT_TRUE(dropFiles(target, middle, { picture(3), picture(4), fPictures.filePath(QStringLiteral("notes.txt")) }));
    ASSERT_TRUE(waitFor([&] { return productHolds(prints, { picture(3), picture(4) }) == 2 && bookroad::settled(w); },
                        30000))
        << shown(w);
    EXPECT_EQ(prints->ImgsAvailableList()->GetCount(), 4);
    // The next drag is a new drop, not the last one again.
    EXPECT_TRUE(dropFiles(target, middle, { picture(5) }));
    ASSERT_TRUE(waitFor([&] { return productHolds(prints, { picture(5) }) == 1 && bookroad::settled(w); }, 30000));
    EXPECT_EQ(prints->ImgsAvailableList()->GetCount(), 5);
    ASSERT_TRUE(waitFor([&] {
        return list && !list->isLayoutPending() && !list->noItem() && list->missingThumbnails() == 0;
    }, 30000));
    EXPECT_TRUE(waitFor([&] { return list && bookroad::picturesDrawn(list) == 5; }, 30000))
        << "the list draws every print: " << (list ? bookroad::picturesDrawn(list) : -1);
    w.grab().save(QStringLiteral("/tmp/shots/app_home_print_selection_dropped.png"));
}

// The open dialog at home on a 1920 x 1080 screen, in German: it takes most
// of the screen (the folder bar, the side bar and the files' columns read
// whole) and names the files it shows in the customer's language.
TEST_F(HomeDesignRoadTest, TheOpenDialogTakesMostOfTheScreenAndNamesItsFilesInTheLanguage)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    w.resize(1920, 1080);
    ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(waitFor([&] { return step->btnSelectImagePrintAddPhotos->isVisible() && bookroad::settled(w); }))
        << shown(w);
    QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
    TOpenPictureDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = dialogShown(w)) != nullptr; })) << shown(w);
    const QRect inWindow(w.mapToGlobal(QPoint(0, 0)), w.size());
    const QRect at(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    EXPECT_GE(dialog->width(), 1400) << dialog->width() << "x" << dialog->height();
    EXPECT_GE(dialog->height(), 800) << dialog->width() << "x" << dialog->height();
    EXPECT_TRUE(inWindow.contains(at)) << "the dialog stands on the window";
    ASSERT_FALSE(dialog->nameFilters().isEmpty());
    EXPECT_TRUE(dialog->nameFilters().first().startsWith(QStringLiteral("Bilder ("))) << dialog->nameFilters().first().toStdString();
    EXPECT_TRUE(dialog->nameFilters().first().contains(QStringLiteral("*.jpg")));
    dialog->grab().save(QStringLiteral("/tmp/shots/app_home_open_dialog_1920_de.png"));
    dialog->reject();
    ASSERT_TRUE(waitFor([&] { return dialogShown(w) == nullptr && bookroad::settled(w); }));
}

TEST_F(HomeDesignRoadTest, TheBookEditorTakesPhotosFromTheDialogTheStripAndThePage)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoicesTake(w, book));
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);

    // "Add Photos" under the page: the dialog's photos join the book.
    ASSERT_TRUE(editor->buttonAddPhoto()->isVisible() && editor->buttonAddPhoto()->isEnabled());
    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(dialogAnswer(w, { QStringLiteral("HOME_1.jpg"), QStringLiteral("HOME_2.jpg") }));
    ASSERT_TRUE(waitFor([&] { return productHolds(book, { picture(1), picture(2) }) == 2 && bookroad::settled(w); },
                        30000))
        << shown(w);

    QPointer<TQzguiVarSizeListViewImgForCtrlDesign> strip = editor->listViewImages();
    ASSERT_TRUE(waitFor([&] {
        return strip && strip->RootFolder()->GetCount() == 2 && !strip->isLayoutPending() && !strip->noItem();
    }, 30000)) << "the strip shows the chosen photos";
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_home_book_editor_chosen.png"));

    // Files dropped on the strip join the book too.
    EXPECT_TRUE(dropFiles(strip->viewport(), strip->viewport()->rect().center(), { picture(3), picture(4) }));
    ASSERT_TRUE(waitFor([&] { return productHolds(book, { picture(3), picture(4) }) == 2 && bookroad::settled(w); },
                        30000))
        << shown(w);
    ASSERT_TRUE(waitFor([&] {
        return strip && strip->RootFolder()->GetCount() == 4 && !strip->isLayoutPending() && !strip->noItem();
    }, 30000)) << "the strip shows the dropped photos";

    // A file dropped on a photo frame of the page becomes its photo.
    TCustomizedPageBase* page = editor->PanelPageFrame()->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    TCustomizedFrame* target = nullptr;
    for (TCustomizedFrame* f : page->CustomizedFrameList())
        if (!target && f->isDroppable() && f->isImageCustomizable() && f->RotationAngle() == 0)
            target = f;
    ASSERT_NE(target, nullptr) << "the page has a photo frame";
    TZebguiCustomizedPage* canvas = editor->pageControlFromPage(page);
    ASSERT_NE(canvas, nullptr);
    const QPointF centreMm(target->PositionX() + target->Width() / 2, target->PositionY() + target->Height() / 2);
    const QPoint at = canvas->PointMmToPointPx(centreMm).toPoint();
    EXPECT_TRUE(dropFiles(canvas, at, { picture(6) }));
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    ASSERT_NE(target->Image(), nullptr);
    EXPECT_EQ(fileOf(target->Image()), QFileInfo(picture(6)).canonicalFilePath());
    EXPECT_EQ(productHolds(book, { picture(6) }), 1) << "the book holds the dropped photo";
    const int bookPhotos = book->ImgsAvailableList()->GetCount();
    EXPECT_TRUE(waitFor([&] { return strip && bookroad::picturesDrawn(strip) == bookPhotos; }, 30000))
        << "the strip draws every photo of the book: " << (strip ? bookroad::picturesDrawn(strip) : -1) << " of "
        << bookPhotos;
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_home_book_editor_dropped.png"));
}

// A customer filling a book at home picks several photos with the mouse in
// one trip through the dialog; the dialog opens in the pictures folder, and
// the next time where the customer last was.
TEST_F(HomeDesignRoadTest, SeveralPhotosPickedWithTheMouseJoinTheBookInOneTrip)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoicesTake(w, book));
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);

    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    QString firstFolder;
    const QStringList four { QStringLiteral("HOME_1.jpg"), QStringLiteral("HOME_2.jpg"), QStringLiteral("HOME_3.jpg"),
                             QStringLiteral("HOME_4.jpg") };
    ASSERT_NO_FATAL_FAILURE(dialogPickWithTheMouse(w, four, &firstFolder));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(firstFolder, QFileInfo(QDir(pictures).exists() ? pictures : QDir::homePath()).canonicalFilePath())
        << "the first trip starts in the pictures folder";
    ASSERT_TRUE(waitFor([&] {
        return productHolds(book, { picture(1), picture(2), picture(3), picture(4) }) == 4 && bookroad::settled(w);
    }, 30000)) << shown(w);
    QPointer<TQzguiVarSizeListViewImgForCtrlDesign> strip = editor->listViewImages();
    ASSERT_TRUE(waitFor([&] {
        return strip && strip->RootFolder()->GetCount() == 4 && !strip->isLayoutPending() && !strip->noItem()
            && bookroad::picturesDrawn(strip) == 4;
    }, 30000)) << "the strip shows the four photos";
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_home_book_several_photos.png"));

    // The next trip starts where the customer last was.
    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    QString nextFolder;
    ASSERT_NO_FATAL_FAILURE(dialogPickWithTheMouse(w, { QStringLiteral("HOME_5.jpg") }, &nextFolder));
    EXPECT_EQ(nextFolder, QFileInfo(fPictures.path()).canonicalFilePath());
    ASSERT_TRUE(waitFor([&] { return productHolds(book, { picture(5) }) == 1 && bookroad::settled(w); }, 30000))
        << shown(w);
}

// An order saved from the recap onto a stick that is full: the customer
// reads that the disk is full, nothing is said to be saved, no piece of the
// archive is left on the stick and the order stays; once the stick has
// room, the same order is saved on it.
TEST_F(HomeDesignRoadTest, AnOrderSavedOnAFullStickSaysSoAndStays)
{
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    // A stick of one page, taken by another file: no room left.
    testsupport::TinyDiskMount disk(stick.path(), 4096);
    if (!disk.Mounted())
        GTEST_SKIP() << "this machine lets no test mount a small disk of its own";
    ASSERT_TRUE(testsupport::writeAll(QDir(stick.path()).filePath(QStringLiteral("other.bin")), "x"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    QTemporaryDir pictures;
    picturesMake(QDir(pictures.path()));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(pictures.path())));
    TPrintOrder* order = w.GetOrder();
    const int images = order->ImageUsedCount();
    const int products = order->ProductUsedCount();
    ASSERT_GT(images, 0);
    w.stickPlug(stick.path());

    const auto saveOnStick = [&] {
        ASSERT_NO_FATAL_FAILURE(recapReach(w));
        QPushButton* onMedia = nullptr;
        ASSERT_TRUE(waitFor([&] { return (onMedia = visibleButton(&w, "btnSaveOnMedia")) != nullptr; })) << shown(w);
        QTest::mouseClick(onMedia, Qt::LeftButton);
        std::shared_ptr<TCtrlPopupSaveOnDisk> popup;
        int at = -1;
        ASSERT_TRUE(waitFor([&] {
            popup = std::dynamic_pointer_cast<TCtrlPopupSaveOnDisk>(w.popupShownGet(0));
            if (!popup || !popup->GroupBoxPanelPopupSaveOnDisk->isVisible())
                return false;
            for (int i = 0; i < popup->ComboBoxPopupSaveOnDisk->count(); ++i)
                if (QFileInfo(popup->ComboBoxPopupSaveOnDisk->itemData(i).toString()).canonicalFilePath()
                    == QFileInfo(stick.path()).canonicalFilePath())
                    at = i;
            return at >= 0;
        }, 10000)) << "the stick is offered: " << shown(w);
        popup->ComboBoxPopupSaveOnDisk->setCurrentIndex(at);
        QTest::mouseClick(popup->ButtonPopupSaveOnDiskSave.get(), Qt::LeftButton);
    };
    ASSERT_NO_FATAL_FAILURE(saveOnStick());
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; }, 120000)) << shown(w);
    QString said;
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            said = l->text();
    EXPECT_TRUE(said.contains(qt_error_string(ENOSPC))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1Char('/'))) << "no file nor operation for the customer: " << said.toStdString();
    if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
        w.grab().save(QStringLiteral("/tmp/shots/app_home_save_on_full_stick.png"));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return currentTab(w) == S::TCtrlOrderRecap.TabName() && !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks()
            && bookroad::settled(w);
    }, 60000)) << shown(w);
    EXPECT_EQ(visibleButton(&w, "ButtonPopupOrderSent"), nullptr) << "nothing is said to be saved";
    EXPECT_EQ(w.GetOrder(), order) << "the order stays";
    EXPECT_EQ(order->ImageUsedCount(), images);
    EXPECT_EQ(order->ProductUsedCount(), products);
    QStringList left;
    for (QDirIterator it(stick.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << QDir(stick.path()).relativeFilePath(it.next());
    EXPECT_EQ(left, QStringList({ QStringLiteral("other.bin") })) << "no piece of the archive is left on the stick";
    EXPECT_TRUE(storedOrders(fSim).isEmpty());

    // Room on the stick: the same order is saved there as one archive.
    disk.Unmount();
    ASSERT_NO_FATAL_FAILURE(saveOnStick());
    ASSERT_NO_FATAL_FAILURE(savedOnStick(w, stick.path()));
}

// A book made at home is kept with "Save", saved on a removable drive from
// the recap (first with none: the popup asks for one and Save stays off;
// then a stick plugged in while the popup is open comes into its list),
// brought back with "Load" into the cart and its editor, and sent to the
// lab.
TEST_F(HomeDesignRoadTest, ABookSavedOnAStickIsLoadedBackIntoItsEditorAndSent)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.QzConnectionMode(), 10);
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoicesTake(w, book));
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    // Enough photos for every frame of the book, chosen in one trip.
    QStringList names, chosen;
    for (int i = 1; i <= 40; ++i) {
        if (i > 6) {
            QImage img(1200, 800, QImage::Format_RGB32);
            img.fill(QColor::fromHsv((i * 37) % 360, 180, 210));
            ASSERT_TRUE(img.save(picture(i), "JPG", 85));
        }
        names << QFileInfo(picture(i)).fileName();
        chosen << picture(i);
    }
    const QStringList forPages = names.mid(0, 39);
    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(dialogAnswer(w, forPages));
    ASSERT_TRUE(waitFor([&] { return productHolds(book, chosen.mid(0, 39)) == 39 && bookroad::settled(w); }, 60000))
        << shown(w);

    // The front cover gets its photo: a file dropped on its photo frame.
    TCustomizedPageBase* cover = book->GetPagesList()->GetItem(0);
    ASSERT_EQ(editor->PanelPageFrame()->GetCurrentPage(), cover) << "the editor opens on the front cover";
    TCustomizedFrame* coverFrame = nullptr;
    for (TCustomizedFrame* f : cover->CustomizedFrameList())
        if (!coverFrame && f->isDroppable() && f->isImageCustomizable())
            coverFrame = f;
    ASSERT_NE(coverFrame, nullptr) << "the front cover has a photo frame";
    TZebguiCustomizedPage* canvas = editor->pageControlFromPage(cover);
    ASSERT_NE(canvas, nullptr);
    const QPoint at = canvas->PointMmToPointPx(QPointF(coverFrame->PositionX() + coverFrame->Width() / 2,
                                                       coverFrame->PositionY() + coverFrame->Height() / 2))
                          .toPoint();
    EXPECT_TRUE(dropFiles(canvas, at, { picture(40) }));
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    ASSERT_TRUE(coverFrame->Image() && coverFrame->Image()->IsImageValid());

    // The overview's Autofill puts the book's photos on its pages.
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewAlbum));
    QPushButton* autofill = nullptr;
    ASSERT_TRUE(waitFor([&] { return (autofill = visibleButton(&w, "ButtonAutofill")) != nullptr; })) << shown(w);
    QTest::mouseClick(autofill, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && bookroad::photosPlaced(book) > 1; }, 60000))
        << shown(w);
    ASSERT_TRUE(coverFrame->Image() && coverFrame->Image()->IsImageValid()) << "the cover keeps a photo";
    const int pages = book->GetPagesList()->GetCount();
    const int placed = bookroad::photosPlaced(book);
    const int photos = book->ImgsAvailableList()->GetCount();
    ASSERT_EQ(photos, 40);

    // "Save" keeps a copy of the order as it is now (the automatic backup's
    // timer has not run).
    QAction* save = w.Action(QStringLiteral("ActionSaveOrder"));
    ASSERT_TRUE(save && save->isVisible() && save->isEnabled());
    save->trigger();
    ASSERT_NO_FATAL_FAILURE(boxAnswer(w, "Your order is now saved as"));

    // The recap's "Save on a media" with no removable drive: the popup asks
    // for one and Save stays off.
    ASSERT_NO_FATAL_FAILURE(recapReach(w));
    QPushButton* onMedia = nullptr;
    ASSERT_TRUE(waitFor([&] { return (onMedia = visibleButton(&w, "btnSaveOnMedia")) != nullptr; })) << shown(w);
    QTest::mouseClick(onMedia, Qt::LeftButton);
    std::shared_ptr<TCtrlPopupSaveOnDisk> popup;
    ASSERT_TRUE(waitFor([&] {
        return (popup = std::dynamic_pointer_cast<TCtrlPopupSaveOnDisk>(w.popupShownGet(0))) != nullptr
            && popup->GroupBoxPanelPopupSaveOnDisk->isVisible();
    })) << shown(w);
    EXPECT_EQ(popup->ComboBoxPopupSaveOnDisk->count(), 0);
    EXPECT_FALSE(popup->ButtonPopupSaveOnDiskSave->isEnabled()) << "nothing to save on";
    EXPECT_TRUE(popup->LabelPopupSaveOnDiskInsert->isVisible());
    EXPECT_EQ(popup->LabelPopupSaveOnDiskInsert->text().trimmed(),
              QStringLiteral("Please insert removable disk and select it to copy your order"));
    // Both buttons are whole on screen, and Save looks off.
    for (QPushButton* b : { popup->ButtonPopupSaveOnDiskSave.get(), popup->ButtonPopupSaveOnDiskCancel.get() }) {
        EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << b->objectName().toStdString() << " is cut off";
    }
    const QImage saveOff = popup->ButtonPopupSaveOnDiskSave->grab().toImage();
    QTest::mouseClick(popup->ButtonPopupSaveOnDiskSave.get(), Qt::LeftButton);
    EXPECT_EQ(w.popupShownGet(0), popup) << "Save without a drive leaves the popup open";
    w.grab().save(QStringLiteral("/tmp/shots/app_home_save_on_media_no_drive.png"));

    // A stick plugged in while the popup is open comes into the list and is
    // chosen.
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    w.stickPlug(stick.path());
    ASSERT_TRUE(waitFor([&] { return popup->ComboBoxPopupSaveOnDisk->count() == 1; }, 10000)) << "the stick comes in";
    EXPECT_EQ(popup->ComboBoxPopupSaveOnDisk->currentIndex(), 0);
    EXPECT_TRUE(popup->ButtonPopupSaveOnDiskSave->isEnabled());
    EXPECT_NE(popup->ButtonPopupSaveOnDiskSave->grab().toImage(), saveOff) << "Save looks on once it is";
    w.grab().save(QStringLiteral("/tmp/shots/app_home_save_on_media_drive.png"));
    QTest::mouseClick(popup->ButtonPopupSaveOnDiskSave.get(), Qt::LeftButton);
    popup.reset();
    ASSERT_NO_FATAL_FAILURE(savedOnStick(w, stick.path()));
    EXPECT_TRUE(storedOrders(fSim).isEmpty()) << "a saved order is not sent";

    // "Load" brings the kept book back into the cart.
    QAction* load = w.Action(QStringLiteral("ActionLoadOrder"));
    ASSERT_TRUE(waitFor([&] { return load && load->isVisible() && load->isEnabled(); })) << "the kept order can be loaded";
    load->trigger();
    QPushButton* loadButton = nullptr;
    ASSERT_TRUE(waitFor([&] { return (loadButton = visibleButton(&w, "ButtonPopupLoadOrderBackupLoad")) != nullptr; }))
        << shown(w);
    auto* files = w.findChild<QComboBox*>(QStringLiteral("ComboBoxPopupLoadOrderBackup"));
    ASSERT_TRUE(files && files->count() == 1);
    // The customer picks the kept order in the list.
    files->setFocus();
    QTest::keyClick(files, Qt::Key_Down);
    ASSERT_EQ(files->currentIndex(), 0);
    w.grab().save(QStringLiteral("/tmp/shots/app_home_load_order.png"));
    QTest::mouseClick(loadButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlShoppingCart.TabName() && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << "the load reports nothing: " << shown(w);
    ASSERT_EQ(w.GetOrder()->AlbumsProducts().Count(), 1);
    TAlbumProduct* loaded = *w.GetOrder()->AlbumsProducts().begin();
    EXPECT_EQ(loaded->GetPagesList()->GetCount(), pages);
    EXPECT_EQ(bookroad::photosPlaced(loaded), placed);
    EXPECT_EQ(loaded->ImgsAvailableList()->GetCount(), photos) << "the book's photos come back with it";
    // Its line draws the loaded book's pages.
    TShoppingCartLineBase* line = nullptr;
    // (the line classes have no meta-object of their own)
    for (auto* f : w.TabControlMain()->currentWidget()->findChildren<QFrame*>())
        if (auto* l = dynamic_cast<TShoppingCartLineBase*>(f); l && l->isVisible() && l->product() == loaded)
            line = l;
    ASSERT_NE(line, nullptr) << shown(w);
    ASSERT_TRUE(waitFor([&] { return line->thumbnailsDrawn() > 0 && line->thumbnailsMissing() == 0; }, 30000))
        << "drawn " << line->thumbnailsDrawn() << ", missing " << line->thumbnailsMissing();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_home_loaded_cart.png"));

    // The cart's book opens its overview, and a page touched there its
    // editor.
    QTest::mouseClick(line->preview(), Qt::LeftButton, Qt::NoModifier, line->preview()->rect().center());
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlOverviewAlbum.TabName() && bookroad::settled(w); }, 60000))
        << shown(w);
    if (QPushButton* ok = visibleButton(&w, "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    auto* overview = dynamic_cast<TCtrlOverviewAlbum*>(w.ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    QPointer<TZebguiOverviewAlbumList> list = overview->AlbumOverviewList();
    ASSERT_TRUE(waitFor([&] { return !list || (!list->isLayoutPending() && !list->paintedElements().empty()); }, 60000));
    ASSERT_TRUE(list) << shown(w);
    auto spread = list->RootFolder()->itemByPath(QStringLiteral("05"), vf_required);
    ASSERT_TRUE(spread);
    const QRectF r = list->contentToViewport(spread->FinalViewRect(vrt_Item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPointF(r.left() + r.width() * 0.7, r.center().y()).toPoint());
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignAlbum, 60000)) << shown(w);
    auto* loadedEditor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(loadedEditor, nullptr);
    EXPECT_EQ(loadedEditor->pageSelected(), loaded->GetPagesList()->GetItem(4));
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << shown(w);
    // Its strip offers the book's photos again.
    QPointer<TQzguiVarSizeListViewImgForCtrlDesign> strip = loadedEditor->listViewImages();
    EXPECT_TRUE(waitFor([&] {
        return strip && strip->RootFolder()->GetCount() == photos && !strip->isLayoutPending() && !strip->noItem();
    }, 30000)) << "the strip shows " << (strip ? strip->RootFolder()->GetCount() : -1) << " of " << photos << " photos";
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_home_loaded_book_editor.png"));

    // Ordered with the recap's Place Order, it reaches the lab as a book;
    // the customer reads that it was sent and is back home.
    ASSERT_NO_FATAL_FAILURE(recapReach(w));
    QPushButton* place = visibleButton(&w, "btnPanelBottomRecapNext");
    ASSERT_TRUE(place && place->isEnabled()) << shown(w);
    QTest::mouseClick(place, Qt::LeftButton);
    QPushButton* sent = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sent = visibleButton(&w, "ButtonPopupOrderSent")) != nullptr; }, 180000))
        << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_home_loaded_book_sent.png"));
    QTest::mouseClick(sent, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return currentTab(w) == S::TCtrlTileChoiceHomeProducts.TabName() && w.Popups().Count() == 0
            && !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks() && bookroad::settled(w);
    }, 120000)) << shown(w);
    const QJsonObject orders = storedOrders(fSim);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.begin()->toObject().value(QStringLiteral("operation")).toString(), QStringLiteral("AddOrderAlbum"));
}

} // namespace

// Twelve files chosen in the open dialog, two of them drawings under a
// photo's name: the ten photos join the prints, the customer reads in his
// language how many files were left out and why, once for the trip, and
// the log names the two files.
TEST_F(HomeDesignRoadTest, FilesThatAreNoPhotoAreLeftOutAndTheCustomerIsTold)
{
    fCfg->SetLanguage(QStringLiteral("de"));
    QStringList photos;
    for (int i = 1; i <= 10; ++i) {
        if (i > 6) {
            QImage img(1200, 800, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 30, 180, 200));
            ASSERT_TRUE(img.save(picture(i), "JPG", 90));
        }
        photos << picture(i);
    }
    const QByteArray drawing("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"800\">"
                             "<rect width=\"1200\" height=\"800\" fill=\"#c33\"/></svg>\n");
    ASSERT_TRUE(testsupport::writeAll(fPictures.filePath(QStringLiteral("drawing.jpg")), drawing));
    ASSERT_TRUE(testsupport::writeAll(fPictures.filePath(QStringLiteral("sketch.png")), drawing));
    QStringList names;
    for (const QString& p : photos)
        names << QFileInfo(p).fileName();
    names.insert(3, QStringLiteral("drawing.jpg"));
    names << QStringLiteral("sketch.png");
    ASSERT_EQ(names.size(), 12);

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    ASSERT_TRUE(waitFor([&] { return productHolds(prints, photos) == 10 && bookroad::settled(w); }, 60000))
        << shown(w);

    const QString expected = WidgetTexts::FilesLeftOut().Text({ 2 });
    EXPECT_TRUE(expected.startsWith(QStringLiteral("Ausgelassene Dateien: 2."))) << expected.toStdString();
    ASSERT_TRUE(waitFor([&] { return shown(w).find(expected.toStdString()) != std::string::npos; })) << shown(w);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); })) << shown(w);
    // The message is the popup on top: nothing the screen pushed meanwhile
    // (its one-time advice) covers its text or its button.
    QLabel* message = nullptr;
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible() && l->text() == expected)
            message = l;
    ASSERT_NE(message, nullptr) << shown(w);
    const auto onTop = [&w](QWidget* widget) {
        QWidget* at = w.childAt(widget->mapTo(&w, widget->rect().center()));
        return at && (at == widget || widget->isAncestorOf(at));
    };
    EXPECT_TRUE(onTop(message)) << "the message is covered by " << shown(w);
    QPushButton* messageOk = visibleButton(&w, "ButtonMsgBox1");
    ASSERT_NE(messageOk, nullptr);
    EXPECT_TRUE(onTop(messageOk)) << "its button is covered";
    w.grab().save(QStringLiteral("/tmp/shots/app_home_files_left_out_on_top_de.png"));
    int boxes = 0;
    // The one-time advice on the first photos may come too; each box is
    // read and closed.
    while (QPushButton* ok = visibleButton(&w, "ButtonMsgBox1")) {
        if (shown(w).find(expected.toStdString()) != std::string::npos) {
            ++boxes;
            w.grab().save(QStringLiteral("/tmp/shots/app_home_files_left_out_de.png"));
        }
        QPointer<QPushButton> clicked = ok;
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !clicked || !clicked->isVisible(); })) << shown(w);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); })) << shown(w);
    }
    EXPECT_EQ(boxes, 1) << "one message for the trip";
    EXPECT_EQ(prints->ImgsAvailableList()->GetCount(), 10);
    const QString log = fLog.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("2 file(s) left out"))) << "the log says it";
    EXPECT_TRUE(log.contains(fPictures.filePath(QStringLiteral("drawing.jpg"))));
    EXPECT_TRUE(log.contains(fPictures.filePath(QStringLiteral("sketch.png"))));
}

namespace {

// The order's picture read from that file, printed by the product; one
// found broken too (the product's list of pictures to choose from leaves
// those out as soon as their thumbnail fails).
TOrderImageBase* pictureOf(TTirageProduct* product, const QString& file)
{
    const IArcList<TImageTirageData*> data = product->ImgsDataList();
    for (TImageTirageData* d : *data)
        if (auto* f = dynamic_cast<TOrderImageFile*>(d->Image());
            f && QFileInfo(f->ImagePath()).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
            return d->Image();
    return nullptr;
}

// The prints of the product made of the given files (broken ones too).
int printsOf(TTirageProduct* product, const QStringList& files)
{
    int n = 0;
    const IArcList<TImageTirageData*> data = product->ImgsDataList();
    for (TImageTirageData* d : *data)
        if (auto* f = dynamic_cast<TOrderImageFile*>(d->Image()))
            for (const QString& file : files)
                if (QFileInfo(f->ImagePath()).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
                    n += d->Quantity();
    return n;
}
int printsOf(TTirageProduct* product, const QString& file)
{
    return printsOf(product, QStringList{ file });
}

} // namespace

// A JPEG cut in half among the photos chosen in the open dialog: its header
// is sound, its picture is not. It comes in with the others at its header's
// word (no file is left out) and is found broken where its thumbnail is
// drawn: a tap on its tile says why it is no print. Two photos of the order
// cut on their medium afterwards show the placeholder when they are read
// again, on the list: there they leave the order by themselves and the
// customer reads their names; the cart's Next asks nothing, and the order
// goes to the lab with the photos that remain.
TEST_F(HomeDesignRoadTest, ACutJpegIsFoundWhereItIsDrawnAndBrokenPhotosLeaveTheOrderWhereTheyAreFound)
{
    const QString half = fPictures.filePath(QStringLiteral("half.jpg"));
    ASSERT_TRUE(QFile::copy(picture(6), half));
    ASSERT_TRUE(printlist::cutInHalf(half));
    QStringList photos;
    for (int i = 1; i <= 5; ++i)
        photos << picture(i);
    QStringList names;
    for (const QString& p : photos)
        names << QFileInfo(p).fileName();
    names.insert(2, QStringLiteral("half.jpg"));

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    ASSERT_TRUE(waitFor([&] { return productHolds(prints, photos) == 5 && importOver(step) && bookroad::settled(w); },
                        60000))
        << shown(w);
    // The cut photo is one of the order's pictures (with its print until it
    // is drawn).
    TOrderImageBase* halfPhoto = nullptr;
    for (TOrderImageBase* img : w.GetOrder()->usedImagesList())
        if (fileOf(img) == QFileInfo(half).canonicalFilePath())
            halfPhoto = img;
    ASSERT_NE(halfPhoto, nullptr);

    // The cut photo, drawn, shows the placeholder: it leaves its print
    // there and is named once (no file was left out at import); a tap on
    // its tile says why it is no print.
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] {
        return list && printlist::scrolledTo(*list, halfPhoto) && !halfPhoto->IsImageValid() && bookroad::settled(w);
    }, 60000)) << "the cut photo is found broken where it is drawn; " << shown(w);
    QStringList toldBefore;
    EXPECT_TRUE(waitFor([&] {
        toldBefore << printlist::boxesRead(w);
        return printsOf(prints, half) == 0 && !toldBefore.isEmpty();
    })) << shown(w);
    EXPECT_EQ(toldBefore, QStringList { QStringLiteral("half") }) << toldBefore.join(QStringLiteral(" | ")).toStdString();
    ASSERT_NO_FATAL_FAILURE(printlist::tap(w, list, halfPhoto));
    EXPECT_EQ(printlist::boxesRead(w), QStringList { WidgetTexts::PhotoCannotBePrinted().Text({ QStringLiteral("half") }) });
    EXPECT_EQ(printsOf(prints, half), 0) << "the cut photo is no print";
    EXPECT_EQ(printsOf(prints, photos), 5);

    // Photos 2 and 3 are cut on their medium. Shown larger, they are read
    // again and show the placeholder.
    TOrderImageBase* second = pictureOf(prints, picture(2));
    TOrderImageBase* third = pictureOf(prints, picture(3));
    ASSERT_TRUE(second && third);
    ASSERT_TRUE(printlist::cutInHalf(picture(2)));
    ASSERT_TRUE(printlist::cutInHalf(picture(3)));
    QSlider* slider = step->selectImagePrintTrackThumbSize;
    ASSERT_NE(slider, nullptr);
    slider->setValue(slider->maximum());
    // Larger thumbnails leave few photos on the screen: the customer
    // scrolls to each cut one, which is read again as it is shown.
    // The new size is laid out when the list gets to it, which on a busy
    // machine can be after a first look: each look scrolls to where the
    // photo's cell is now, as a customer scrolls to what is seen.
    for (TOrderImageBase* cut : { second, third }) {
        ASSERT_TRUE(waitFor([&] {
            return list && printlist::scrolledTo(*list, cut) && !cut->IsImageValid() && bookroad::settled(w);
        }, 60000)) << "the cut photo is read again when shown: " << cut->ImageLabel().toStdString() << "; " << shown(w);
    }
    w.grab().save(QStringLiteral("/tmp/shots/app_home_broken_photos.png"));

    // Found broken where they are drawn, on the list: each leaves the
    // order there (its cell drops its print), and the customer reads their
    // names, each once.
    ASSERT_TRUE(waitFor([&] {
        return printsOf(prints, picture(2)) == 0 && printsOf(prints, picture(3)) == 0 && bookroad::settled(w);
    }, 60000)) << shown(w);
    // (found at two moments, they may be named in one box or in two)
    const QStringList cutLabels { second->ImageLabel(), third->ImageLabel() };
    QStringList told;
    EXPECT_TRUE(waitFor([&] {
        told << printlist::boxesRead(w);
        return printlist::namedIn(told, cutLabels) == cutLabels;
    }, 30000)) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_LE(told.size(), 2) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(printlist::printCellOf(*list, second)->TirageData(), nullptr);
    EXPECT_EQ(printlist::printCellOf(*list, third)->TirageData(), nullptr);
    EXPECT_EQ(printsOf(prints, photos), 3);
    // The cart's Next then asks nothing.
    EXPECT_EQ(printlist::cartNextTold(w), QStringList());

    // The order now goes through to the lab, which holds one print of each
    // good photo, and nothing of the others.
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    const std::map<QString, int> atLab { { QStringLiteral("HOME_1"), 1 }, { QStringLiteral("HOME_4"), 1 },
                                         { QStringLiteral("HOME_5"), 1 } };
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

// The same at home through the open dialog: fourteen camera photos chosen,
// the eighth cut in half. All come in at their headers' word; the cut one
// is found broken where it is drawn, and "Print All" keeps one print of
// every good photo, takes the cut one's out and names it in one message.
// The lab gets each good photo once.
TEST_F(HomeDesignRoadTest, PrintAllOverChosenPhotosOrdersEveryGoodPhotoAndTellsTheCutOneOnce)
{
    QStringList names;
    QStringList files;
    for (int i = 1; i <= 14; ++i) {
        names << QStringLiteral("CAM_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        files << fPictures.filePath(names.last());
        QImage img(900, 600, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 25, 180, 210));
        ASSERT_TRUE(img.save(files.last(), "JPG", 90));
    }
    ASSERT_TRUE(printlist::cutInHalf(files[7]));

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    // (the cut photo, once drawn, may have left its print already)
    QStringList good = files;
    good.removeAt(7);
    ASSERT_TRUE(waitFor([&] { return printsOf(prints, good) == 13 && importOver(step) && bookroad::settled(w); }, 60000))
        << shown(w);
    // The cut photo is still one of the order's pictures, unless the check
    // beside the customer found it broken already and took it out of the
    // order (its print and its picture both).
    TOrderImageBase* cut = nullptr;
    for (TOrderImageBase* img : w.GetOrder()->usedImagesList())
        if (fileOf(img) == QFileInfo(files[7]).canonicalFilePath())
            cut = img;
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    ASSERT_TRUE(list);
    if (cut)
        ASSERT_TRUE(waitFor([&] {
            return list && printlist::scrolledTo(*list, cut) && !cut->IsImageValid() && bookroad::settled(w);
        }, 60000)) << "the cut photo is found broken where it is drawn; " << shown(w);

    // Found broken where it is drawn (or read by the check beside the
    // customer), it may have left the order and been named there already:
    // Print All then does not name it again. Either way it is named once,
    // and no file was left out at import.
    QStringList told = printlist::checkedAndTold(w);
    QTest::mouseClick(step->btnSelectImagePrintSelectAll, Qt::LeftButton);
    told << printlist::boxesRead(w, QStringLiteral("/tmp/shots/app_home_print_all_cut.png"));
    told << printlist::checkedAndTold(w);
    const QStringList named = told.filter(QStringLiteral("CAM_08"));
    EXPECT_EQ(named.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    std::map<QString, int> expected;
    std::map<QString, int> atLab;
    for (const QString& n : names)
        if (n != names[7]) {
            expected[n] = 1;
            atLab[QFileInfo(n).completeBaseName()] = 1;
        }
    EXPECT_EQ(printlist::printsByFile(prints), expected);
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

void HomeDesignRoadTest::cutPhotosNeverShownRoad(const QList<int>& cutBefore, const QList<int>& cutAfter)
{
    QStringList names;
    QStringList files;
    ASSERT_NO_FATAL_FAILURE(cameraPhotosWrite(100, names, files));
    QStringList cutLabels;
    for (int n : cutBefore) {
        ASSERT_TRUE(printlist::cutInHalf(files[n - 1]));
        cutLabels << QFileInfo(names[n - 1]).completeBaseName();
    }

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    // Every photo comes in at its header's word (a cut one may already be
    // found broken beside the customer, and have left the order).
    QStringList good;
    for (int i = 0; i < files.size(); ++i)
        if (!cutBefore.contains(i + 1))
            good << files[i];
    ASSERT_TRUE(waitFor([&] { return printsOf(prints, good) == good.size() && importOver(step) && bookroad::settled(w); },
                        60000))
        << shown(w);
    QStringList told = printlist::boxesRead(w);
    for (int n : cutAfter) {
        ASSERT_TRUE(printlist::cutInHalf(files[n - 1]));
        cutLabels << QFileInfo(names[n - 1]).completeBaseName();
    }

    ASSERT_NO_FATAL_FAILURE(printlist::printAllToLab(w, fSim, step->btnSelectImagePrintSelectAll, prints, names,
                                                      cutLabels, told,
                                                      QStringLiteral("/tmp/shots/app_home_print_all_unseen_cut.png")));
}

// Two cut photos among thirty, never drawn: both named before the recap,
// 28 priced and sent in one send.
TEST_F(HomeDesignRoadTest, TwoCutPhotosNeverShownAreToldBeforeTheRecapAndOneSendTakesTheOthers)
{
    cutPhotosNeverShownRoad({ 20, 28 }, {});
}

// A photo cut on disk once it is in the order, never drawn again: named
// before the recap, the 29 others sent in one send.
TEST_F(HomeDesignRoadTest, APhotoCutOnDiskAfterItIsInTheOrderIsToldBeforeTheRecap)
{
    cutPhotosNeverShownRoad({}, { 24 });
}

void HomeDesignRoadTest::hundredListedAndKnown(TMainNavi& w, const QStringList& names, const QStringList& files,
                                               TCtrlSelectImagePrint*& step, TTirageProduct*& prints,
                                               QPointer<TQzguiVarSizeListViewPrintImgSel>& list, TPictureCheck*& check)
{
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    list = step->List();
    ASSERT_TRUE(list);
    check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
    ASSERT_TRUE(waitFor([&] {
        return printsOf(prints, files) == 100 && importOver(step) && bookroad::settled(w) && list
            && printlist::photoCells(*list).size() == 100 && printlist::laidOut(*list) && check->AllKnown(false);
    }, 300000)) << shown(w);
    printlist::boxesRead(w);
    ASSERT_TRUE(list && printlist::laidOut(*list));
}

// At home, a hundred camera photos chosen in the open dialog, in German. One
// far from any screen shown (no list draws it) is cut in half on the medium
// once it is in the order, and the check beside the customer finds it
// broken on the print list (asked to look at the files again, as the cart's
// Next asks it). It leaves the order there: the print count, the cart's
// price in the tool bar and the cart itself count the 99 others before the
// customer opens the cart, and one box names it (looked at on both screen
// sizes). The cart's Next goes on without a word, the recap prices the 99
// and the lab gets them.
TEST_F(HomeDesignRoadTest, ACutPhotoTheCheckFindsLeavesTheCountAndThePriceBeforeTheCartAndIsToldOnce)
{
    QStringList names;
    QStringList files;
    ASSERT_NO_FATAL_FAILURE(cameraPhotosWrite(100, names, files, 100));

    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    QPointer<TQzguiVarSizeListViewPrintImgSel> list;
    TPictureCheck* check = nullptr;
    ASSERT_NO_FATAL_FAILURE(hundredListedAndKnown(w, names, files, step, prints, list, check));
    // The photo of a cell a screen away from the top (where the import
    // started) and from the screen shown now.
    const QSizeF screen(list->viewport()->size());
    const QRectF visible(QPointF(0, list->verticalScrollBar()->value()), screen);
    const QRectF nearShown = visible.adjusted(0, -screen.height(), 0, screen.height());
    const QRectF nearTop(QPointF(0, 0), QSizeF(screen.width(), 2 * screen.height()));
    int cut = -1;
    for (TQzguiVarSizePrintImg* cell : printlist::photoCells(*list)) {
        const QRectF rect = cell->FinalViewRect(vrt_Item);
        if (cut >= 0 || rect.intersects(nearShown) || rect.intersects(nearTop))
            continue;
        for (int i = 0; i < files.size(); ++i)
            if (QFileInfo(files[i]).canonicalFilePath() == QFileInfo(fileOf(cell->Image())).canonicalFilePath())
                cut = i;
    }
    ASSERT_GE(cut, 0) << "a photo far from any screen shown";
    const QString cutLabel = QFileInfo(names[cut]).completeBaseName();
    QStringList good = files;
    good.removeAt(cut);
    ASSERT_TRUE(printlist::cutInHalf(files[cut]));
    check->Start(true);

    // No list draws it: the check beside the customer finds it.
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&w);
    QStringList told;
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if (QPushButton* advice = visibleButton(&w, "ButtonPopupHelpInfoOk"))
            QTest::mouseClick(advice, Qt::LeftButton);
        ok = out->Box() ? visibleButton(&w, "ButtonMsgBox1") : nullptr;
        return ok && bookroad::settled(w);
    }, 120000)) << shown(w);
    EXPECT_EQ(bookroad::tab(w), S::TCtrlSelectImagePrint.TabName()) << "told where the customer is";
    // Out of the order before the box names it: the list's count, the
    // cart's price in the tool bar, the print product.
    EXPECT_EQ(printsOf(prints, files), 99);
    EXPECT_EQ(printsOf(prints, files[cut]), 0);
    EXPECT_EQ(step->topBarSubTitle(), TImageSelectRules::printCountText(99));
    if (step->TextSelectImagePrintCount && step->TextSelectImagePrintCount->isVisible())
        EXPECT_EQ(step->TextSelectImagePrintCount->text(), TImageSelectRules::printCountText(99));
    EXPECT_EQ(w.Action(QStringLiteral("ActionCart"))->text(), w.priceToStr(w.GetOrder()->totalPrice(), true));
    // One box: the sentence above, the name below, in German.
    const QString title = BrokenPhotosTakenOutTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Diese Fotos können nicht gelesen werden"))) << title.toStdString();
    auto* box = qobject_cast<QGroupBox*>(ok->parentWidget());
    ASSERT_NE(box, nullptr);
    auto* titleLabel = box->findChild<QLabel*>(QStringLiteral("LabelMsgBoxTitle"));
    auto* namesLabel = box->findChild<QLabel*>(QStringLiteral("LabelMsgBoxMsg"));
    ASSERT_TRUE(titleLabel && namesLabel);
    EXPECT_EQ(titleLabel->text(), title);
    EXPECT_EQ(namesLabel->text(), cutLabel);
    for (const QSize size : { QSize(1280, 800), QSize(1920, 1080) }) {
        w.resize(size);
        ASSERT_TRUE(waitFor([&] { return w.size() == size && bookroad::settled(w); }));
        QCoreApplication::processEvents();
        w.grab().save(QStringLiteral("/tmp/shots/app_home_check_cut_told_de_%1.png").arg(size.width()));
        const QRect onWindow(box->mapTo(&w, QPoint(0, 0)), box->size());
        EXPECT_TRUE(w.rect().contains(onWindow)) << "the box stands on the window at " << size.width();
    }
    told << printlist::boxesRead(w);
    EXPECT_EQ(told, QStringList { cutLabel }) << "one box, naming it once";
    EXPECT_TRUE(waitFor([&] { return check->AllKnown(false) && !out->Waiting() && bookroad::settled(w); }, 120000))
        << shown(w);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty()) << "told once";

    // The cart shows the 99 and their price.
    ASSERT_NE(printlist::cartOpened(w), nullptr);
    auto* cart = dynamic_cast<TCtrlShoppingCart*>(w.ActiveStep().get());
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->TextShoppingCartSubTotal->text(),
              OrderingText("Subtotal: %s").Text({ w.priceToStr(w.GetOrder()->totalPrice(), true) }));
    ASSERT_EQ(cart->Lines().size(), 1u);
    EXPECT_EQ(cart->Lines().front()->product(), prints);
    std::map<QString, int> expected;
    std::map<QString, int> atLab;
    for (const QString& n : names)
        if (n != names[cut]) {
            expected[n] = 1;
            atLab[QFileInfo(n).completeBaseName()] = 1;
        }
    EXPECT_EQ(printlist::printsByFile(prints), expected) << "what the recap prices";
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

// At home, six photos printed; the image editor is open on the third one's
// print when its file is cut on the medium and the check beside the customer
// finds it broken (asked to look at the files again, as the cart's Next asks
// it). The editor works on that very print: the photo stays in the order,
// untold, while it is open. Once it is closed, the photo leaves the order
// (its cell drops the print, the count says five) and one box names it.
TEST_F(HomeDesignRoadTest, APhotoFoundBrokenWhileItsPrintIsEditedLeavesTheOrderOnceTheEditorCloses)
{
    QStringList names;
    QStringList files;
    pictures(6, files, names);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&w);
    ASSERT_TRUE(waitFor([&] {
        return printsOf(prints, files) == 6 && importOver(step) && bookroad::settled(w) && check->AllKnown(false);
    }, 60000)) << shown(w);
    printlist::boxesRead(w);
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    ASSERT_TRUE(list);
    TOrderImageBase* third = pictureOf(prints, files[2]);
    ASSERT_NE(third, nullptr);
    const QString label = third->ImageLabel();
    ASSERT_TRUE(waitFor([&] { return list && printlist::scrolledTo(*list, third) && bookroad::settled(w); }, 60000))
        << shown(w);
    TQzguiVarSizePrintImg* cell = printlist::printCellOf(*list, third);
    ASSERT_TRUE(cell && cell->TirageData());
    // Opened on its print, as the cell's "show it large" button opens it.
    list->imageEditorOpen(*cell);
    std::shared_ptr<TCtrlImageEditor> editor;
    ASSERT_TRUE(waitFor([&] { return (editor = list->imageEditorOpened()) && bookroad::settled(w); }, 60000))
        << shown(w);
    ASSERT_EQ(step->getCurrentImage(), third);

    ASSERT_TRUE(printlist::cutInHalf(files[2]));
    check->Start(true);
    ASSERT_TRUE(waitFor([&] {
        return !check->Busy() && TPictureCheck::StateOf(third, false) == TPictureState::Broken && bookroad::settled(w);
    }, 60000)) << shown(w);
    // While the editor is open on it: still in the order, nothing told.
    EXPECT_TRUE(out->Waiting());
    EXPECT_EQ(printsOf(prints, files[2]), 1);
    EXPECT_NE(cell->TirageData(), nullptr);
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr);
    EXPECT_EQ(list->imageEditorOpened(), editor);

    QTest::mouseClick(editor->imageEditorBtnExit, Qt::LeftButton);
    editor.reset();
    ASSERT_TRUE(waitFor([&] { return out->Box() && visibleButton(&w, "ButtonMsgBox1") && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_EQ(printsOf(prints, files), 5);
    EXPECT_EQ(printsOf(prints, files[2]), 0);
    EXPECT_EQ(cell->TirageData(), nullptr) << "its cell let the print go";
    EXPECT_EQ(step->topBarSubTitle(), TImageSelectRules::printCountText(5));
    EXPECT_EQ(printlist::boxesRead(w), QStringList { label });
    EXPECT_TRUE(waitFor([&] { return !out->Waiting() && bookroad::settled(w); })) << shown(w);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty()) << "told once";
    list->viewport()->repaint();
}

// At home, one photo printed, found broken by the check beside the customer
// while he is on the print list (its file cut on the medium, the check asked
// to look at the files again, as the cart's Next asks it). It leaves the
// count and the price there and then, and one box names it: the list's print
// product, which it leaves without print, stays for the list to fill. The
// customer adds another photo: it joins that product, and the cart shows it
// alone.
TEST_F(HomeDesignRoadTest, APhotoFoundBrokenThatIsTheLastOfTheListsPrintsLeavesTheCountAndThePriceThere)
{
    const QString file = picture(1);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, { QFileInfo(file).fileName() }, step, prints));
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&w);
    ASSERT_TRUE(waitFor([&] {
        return printsOf(prints, file) == 1 && importOver(step) && bookroad::settled(w) && check->AllKnown(false);
    }, 60000)) << shown(w);
    printlist::boxesRead(w);
    TOrderImageBase* photo = pictureOf(prints, file);
    ASSERT_NE(photo, nullptr);
    const QString label = photo->ImageLabel();

    ASSERT_TRUE(printlist::cutInHalf(file));
    check->Start(true);
    ASSERT_TRUE(waitFor([&] {
        return !check->Busy() && TPictureCheck::StateOf(photo, false) == TPictureState::Broken && bookroad::settled(w);
    }, 60000)) << shown(w);
    // On the list that fills its only print product: still in the order.
    ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_EQ(printsOf(prints, file), 0);
    EXPECT_EQ(bookroad::tab(w), S::TCtrlSelectImagePrint.TabName());
    EXPECT_EQ(printlist::boxesRead(w), QStringList { label });
    EXPECT_FALSE(out->Waiting());
    ASSERT_EQ(w.GetOrder()->TirageProducts().Count(), 1) << "the list's product stays";
    EXPECT_EQ(w.GetOrder()->TirageProducts()[0], prints);
    EXPECT_EQ(w.GetOrder()->totalPrice().price, 0) << "nothing priced";

    // Another photo joins the same product.
    const QString other = picture(2);
    QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(dialogAnswer(w, { QFileInfo(other).fileName() }));
    ASSERT_TRUE(waitFor([&] { return printsOf(prints, other) == 1 && importOver(step) && bookroad::settled(w); }, 60000))
        << shown(w);
    printlist::boxesRead(w);
    EXPECT_GT(w.GetOrder()->totalPrice().price, 0);
    ASSERT_NE(printlist::cartOpened(w), nullptr);
    auto* cart = dynamic_cast<TCtrlShoppingCart*>(w.ActiveStep().get());
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->Lines().size(), 1u);
    EXPECT_EQ(printsOf(prints, other), 1);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty()) << "told once";
}

// At home, three photos printed; the second one is cut on the medium once
// the check read it whole. On the crop check its print cannot be made and
// shows the placeholder; the crop check shows the prints, so the photo stays
// while the customer is there. Back on the print list it leaves the count
// and the price at once, and one box names it; the cart counts the two
// others.
TEST_F(HomeDesignRoadTest, APhotoFoundBrokenOnTheCropCheckLeavesTheCountAndThePriceOnThePrintList)
{
    QStringList photos;
    QStringList names;
    pictures(3, photos, names);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
    ASSERT_TRUE(waitFor([&] {
        return productHolds(prints, photos) == 3 && importOver(step) && bookroad::settled(w) && check->AllKnown(false);
    }, 60000)) << shown(w);
    printlist::boxesRead(w);
    const qint64 before = w.GetOrder()->totalPrice().price;
    TOrderImageBase* cut = pictureOf(prints, picture(2));
    ASSERT_NE(cut, nullptr);
    const QString label = cut->ImageLabel();
    ASSERT_TRUE(printlist::cutInHalf(picture(2)));

    QPushButton* next = visibleButton(&w, "btnSelectImagePrintPlaceOrder");
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlPrintCropCheck)) << shown(w);
    if (QPushButton* ok = visibleButton(&w, "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    const auto printOfCut = [&]() -> TImageTirageData* {
        const IArcList<TImageTirageData*> data = prints->ImgsDataList();
        for (TImageTirageData* d : *data)
            if (d->Image() == cut)
                return d;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] {
        TImageTirageData* d = printOfCut();
        return d && (!d->IsImageValid() || !cut->IsImageValid()) && bookroad::settled(w);
    }, 60000)) << "its print shows the placeholder; " << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_home_crop_check_cut_photo.png"));
    EXPECT_EQ(prints->ImgsAvailableCount(), 3) << "it stays while the crop check shows it";
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr);

    // Back on the print list: it leaves the count and the price there.
    w.ActionPreviousStep()->trigger();
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_EQ(printsOf(prints, picture(2)), 0);
    EXPECT_EQ(prints->ImgsAvailableCount(), 2);
    EXPECT_EQ(w.GetOrder()->totalPrice().price, before / 3 * 2);
    w.grab().save(QStringLiteral("/tmp/shots/app_home_print_list_cut_photo_told.png"));
    EXPECT_EQ(printlist::boxesRead(w), QStringList { label });
    // The list shows the three photos, two of them printed.
    auto* back = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
    ASSERT_TRUE(back && back->List());
    ASSERT_TRUE(waitFor([&] {
        return printlist::photoCells(*back->List()).size() == 3u && printlist::laidOut(*back->List())
            && bookroad::settled(w);
    }, 60000)) << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_home_print_list_after_cut_photo.png"));
    ASSERT_NE(printlist::cartOpened(w), nullptr);
    auto* cart = dynamic_cast<TCtrlShoppingCart*>(w.ActiveStep().get());
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->Lines().size(), 1u);
    EXPECT_EQ(productHolds(prints, { picture(1), picture(3) }), 2);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty()) << "told once";
}

// A hundred camera photos chosen in the open dialog, most never on screen: the
// reads beside the customer make the very thumbnails the print list draws
// later, so that a cell scrolled to is drawn from the cache at once, its
// file not read a second time.
TEST_F(HomeDesignRoadTest, APhotoCheckedBesideTheCustomerIsDrawnFromItsReadWhenScrolledTo)
{
    QStringList names;
    QStringList files;
    ASSERT_NO_FATAL_FAILURE(cameraPhotosWrite(300, names, files, 100));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    QPointer<TQzguiVarSizeListViewPrintImgSel> list;
    TPictureCheck* check = nullptr;
    ASSERT_NO_FATAL_FAILURE(hundredListedAndKnown(w, names, files, step, prints, list, check));

    // Every cell a screen away from the top (where the import started) and
    // from the screen shown now: the bitmap its paint asks the cache for is
    // made already. (The cells next to a screen shown may have been read by
    // the list itself, without the print's bars the import gives them.)
    TQzguiVarSizeListViewImgCtrlBase* painter = list->itemPainter().get();
    ASSERT_NE(painter, nullptr);
    const auto made = [&](TOrderImageBase* img, const QRectF& content) {
        return w.BitmapCache(img, int(std::lround(content.width())), int(std::lround(content.height())),
                             TOrderBitmapMode::obm_sizeMax)
            ->IsBitmapLoaded();
    };
    const QSizeF screen(list->viewport()->size());
    const QRectF visible(QPointF(0, list->verticalScrollBar()->value()), screen);
    const QRectF nearShown = visible.adjusted(0, -screen.height(), 0, screen.height());
    const QRectF nearTop(QPointF(0, 0), QSizeF(screen.width(), 2 * screen.height()));
    std::vector<TQzguiVarSizePrintImg*> checked;
    QStringList notMade;
    for (TQzguiVarSizePrintImg* cell : printlist::photoCells(*list)) {
        ASSERT_TRUE(cell->HasRects());
        const QRectF rect = cell->FinalViewRect(vrt_Item);
        if (rect.intersects(nearShown) || rect.intersects(nearTop))
            continue;
        ASSERT_NE(cell->TirageData(), nullptr) << "the photo has its print";
        checked.push_back(cell);
        if (!made(cell->Image(), painter->contentRect(*list, *cell, rect)))
            notMade << cell->Image()->ImageLabel();
    }
    EXPECT_GE(checked.size(), 20u) << "photos far from any screen shown";
    EXPECT_TRUE(notMade.isEmpty()) << "cells whose thumbnail would be read again: "
                                   << notMade.join(QStringLiteral(", ")).toStdString();

    // Scrolled to the middle, where no photo was shown.
    ASSERT_FALSE(checked.empty());
    list->verticalScrollBar()->setValue(int(checked[checked.size() / 2]->FinalViewRect(vrt_Item).top()));
    list->viewport()->repaint();
    w.grab().save(QStringLiteral("/tmp/shots/app_home_checked_cells_scrolled_to.png"));
}

// At home, photos chosen from a folder whose medium goes away before the
// cart's Next: none of them is broken. The kiosk asks for the medium back in
// the customer's language, as for any medium it needs, and marks nothing;
// with the medium back, Retry reads the photos again and the order goes on
// with every print. Without it, Cancel offers to take the photos out, and
// the customer stays in the cart with his order as it was.
TEST_F(HomeDesignRoadTest, PhotosWhoseMediumIsOutAreAskedBackNotBroken)
{
    QStringList photos;
    QStringList names;
    pictures(5, photos, names);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
    ASSERT_TRUE(waitFor([&] { return productHolds(prints, photos) == 5 && importOver(step) && bookroad::settled(w); }, 60000))
        << shown(w);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty());

    // The order's photos and their prints, told by the photos themselves
    // (their files' paths lead nowhere while the medium is out).
    std::vector<TOrderImageBase*> chosen;
    for (const QString& p : photos)
        chosen.push_back(pictureOf(prints, p));
    ASSERT_EQ(std::count(chosen.begin(), chosen.end(), nullptr), 0);
    const auto printsOfChosen = [&] {
        int n = 0;
        const IArcList<TImageTirageData*> data = prints->ImgsDataList();
        for (TImageTirageData* d : *data)
            if (std::find(chosen.begin(), chosen.end(), d->Image()) != chosen.end())
                n += d->Quantity();
        return n;
    };
    ASSERT_EQ(printsOfChosen(), 5);

    // The medium goes.
    const QString away = fPictures.path() + QStringLiteral(".out");
    ASSERT_TRUE(QDir().rename(fPictures.path(), away));
    struct PutBack {
        QString from, to;
        ~PutBack()
        {
            if (QFileInfo::exists(from))
                QDir().rename(from, to);
        }
    } putBack { away, fPictures.path() };
    // The folder named, in the words of a program that reads the photos
    // where they are.
    const QString askedBack
        = TMediumAsk::For({ TMediumKind::mk_folder, QDir::toNativeSeparators(fPictures.path()) }, 5, false).text;
    auto askedForTheMedium = [&] {
        QPushButton* order = printlist::cartOpened(w);
        EXPECT_NE(order, nullptr);
        if (!order)
            return false;
        QTest::mouseClick(order, Qt::LeftButton);
        const bool asked = waitFor([&] {
            return visibleButton(&w, "ButtonMsgBox1") && shown(w).find(askedBack.toStdString()) != std::string::npos;
        }, 120000);
        EXPECT_TRUE(asked) << shown(w);
        return asked;
    };
    ASSERT_TRUE(askedForTheMedium());
    w.grab().save(QStringLiteral("/tmp/shots/app_home_medium_out_cart_de.png"));
    EXPECT_EQ(currentTab(w), S::TCtrlShoppingCart.TabName());
    for (TOrderImageBase* p : chosen)
        EXPECT_TRUE(p->IsImageValid()) << p->ImageLabel().toStdString() << " is not broken";

    // Cancel: the customer is offered to take them out; No keeps them.
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox2"), Qt::LeftButton);
    QPushButton* no = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (no = visibleButton(&w, "ButtonMsgBox2")) != nullptr
            && shown(w).find(OrderingText("Take these photos out of your order?").Text().toStdString()) != std::string::npos;
    })) << shown(w);
    QTest::mouseClick(no, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !visibleButton(&w, "ButtonMsgBox1") && bookroad::settled(w); })) << shown(w);
    EXPECT_EQ(printsOfChosen(), 5);
    EXPECT_EQ(currentTab(w), S::TCtrlShoppingCart.TabName());

    // Asked again; the medium comes back, Retry: every photo is read again
    // and the order goes on with its five prints.
    ASSERT_TRUE(askedForTheMedium());
    ASSERT_TRUE(QDir().rename(away, fPictures.path()));
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return (bookroad::tab(w) == S::TCtrlCustomerDetails.TabName() || bookroad::tab(w) == S::TCtrlOrderRecap.TabName())
            && bookroad::settled(w);
    }, 120000)) << shown(w);
    EXPECT_EQ(printsOfChosen(), 5);
    for (TOrderImageBase* p : chosen)
        EXPECT_TRUE(p->IsReadWhole(true)) << p->ImageLabel().toStdString();
}

// At home, five photos printed from a folder of the customer's. The program
// stops (its window gone after the timed backup) and starts again while the
// folder is away. The order comes back and the customer is asked at once for
// the folder, named by its path, in his language, in words of a program that
// reads the photos where they are (looked at on both screen sizes): none of
// them is called broken nor taken out, and the "images not found" message is
// not shown. Retry while the folder is away asks again; with the folder back,
// Retry brings the five back, priced as before, and the lab gets them.
TEST_F(HomeDesignRoadTest, AfterARestartWithoutTheirFolderPhotosAreAskedBackAndComeBackPriced)
{
    fCfg->SetLanguage(QStringLiteral("de"));
    QStringList photos;
    QStringList names;
    pictures(5, photos, names);
    qint64 price = 0;
    {
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        TCtrlSelectImagePrint* step = nullptr;
        TTirageProduct* prints = nullptr;
        ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
        ASSERT_TRUE(waitFor([&] { return productHolds(prints, photos) == 5 && importOver(step) && bookroad::settled(w); },
                            60000))
            << shown(w);
        printlist::boxesRead(w);
        price = w.GetOrder()->totalPrice().price;
        ASSERT_GT(price, 0);
        w.OnBackupAuto(true);
        ASSERT_TRUE(QFileInfo::exists(fCfg->GetFileOrderBackupPath()));
    }
    // The folder goes while the program is down.
    const QString away = fPictures.path() + QStringLiteral(".out");
    ASSERT_TRUE(QDir().rename(fPictures.path(), away));
    struct PutBack {
        QString from, to;
        ~PutBack()
        {
            if (QFileInfo::exists(from))
                QDir().rename(from, to);
        }
    } putBack { away, fPictures.path() };

    SendNavi w(fCfg.get(), World());
    const TMediumAsk asked
        = TMediumAsk::For({ TMediumKind::mk_folder, QDir::toNativeSeparators(fPictures.path()) }, 5, false);
    const auto askedBack = [&] {
        return visibleButton(&w, "ButtonMsgBox1") && printlist::boxTitle(w) == asked.title
            && printlist::boxText(w) == asked.text && bookroad::settled(w);
    };
    ASSERT_NO_FATAL_FAILURE(startKiosk(w, askedBack));
    ASSERT_TRUE(waitFor(askedBack, 60000)) << shown(w);
    EXPECT_TRUE(asked.title.startsWith(QStringLiteral("5 Fotos"))) << asked.title.toStdString();
    EXPECT_FALSE(shown(w).find("images not found") != std::string::npos
                 || shown(w).find("Bilder nicht gefunden") != std::string::npos)
        << shown(w);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
        w.resize(size);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        w.grab().save(QStringLiteral("/tmp/shots/app_home_restart_folder_away_de_%1.png").arg(size.width()));
    }
    TPrintOrder* order = w.GetOrder();
    ASSERT_EQ(order->TirageProducts().Count(), 1);
    TTirageProduct* prints = order->TirageProducts()[0];
    EXPECT_EQ(prints->ImgsAvailableCount(), 5) << "nothing taken out";
    EXPECT_EQ(order->totalPrice().price, price);
    for (TOrderImageBase* img : order->usedImagesList())
        EXPECT_EQ(TPictureCheck::StateOf(img, false), TPictureState::Away) << img->ImageID().toStdString();

    // Retry while the folder is still away: asked again, nothing taken out.
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor(askedBack)) << shown(w);
    EXPECT_EQ(prints->ImgsAvailableCount(), 5);

    // The folder back, Retry: the photos are found again, priced as before.
    ASSERT_TRUE(QDir().rename(away, fPictures.path()));
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !visibleButton(&w, "ButtonMsgBox1") && bookroad::settled(w); })) << shown(w);
    EXPECT_EQ(productHolds(prints, photos), 5);
    for (TOrderImageBase* img : order->usedImagesList())
        EXPECT_FALSE(img->IsStandIn()) << img->ImageID().toStdString();
    EXPECT_EQ(order->totalPrice().price, price);
    // The cart's Next reads them and goes on, nothing asked; the lab gets
    // the five.
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    std::map<QString, int> atLab;
    for (int i = 1; i <= 5; ++i)
        atLab[QStringLiteral("HOME_%1").arg(i)] = 1;
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

// Forty photos printed from a folder of the customer's; the program starts
// again while the folder is away, and the customer, asked for it, takes the
// photos out of his order. They are gone from it: from its prints and from
// its photos, so that the backup no longer names them; the two starts after
// that say nothing of them (no "images not found", no medium asked for) and
// show none of them.
TEST_F(HomeDesignRoadTest, PhotosTakenOutAfterARestartAreGoneFromTheNextStarts)
{
    QStringList names;
    QStringList files;
    ASSERT_NO_FATAL_FAILURE(cameraPhotosWrite(500, names, files, 40));
    {
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        TCtrlSelectImagePrint* step = nullptr;
        TTirageProduct* prints = nullptr;
        ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, names, step, prints));
        ASSERT_TRUE(waitFor([&] { return productHolds(prints, files) == 40 && importOver(step) && bookroad::settled(w); },
                            120000))
            << shown(w);
        printlist::boxesRead(w);
        w.OnBackupAuto(true);
    }
    const QString away = fPictures.path() + QStringLiteral(".out");
    ASSERT_TRUE(QDir().rename(fPictures.path(), away));
    struct PutBack {
        QString from, to;
        ~PutBack()
        {
            if (QFileInfo::exists(from))
                QDir().rename(from, to);
        }
    } putBack { away, fPictures.path() };
    const auto backupNames = [&] {
        QFile f(fCfg->GetFileOrderBackupPath());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = f.readAll();
        int n = 0;
        for (const QString& name : names)
            n += text.contains(name.toUtf8());
        return n;
    };
    ASSERT_EQ(backupNames(), 40) << "the backup names the forty photos";
    // (by the file's name, or the label a photo reloaded without its file
    // keeps: a file whose folder is away has no canonical path)
    QStringList labels;
    for (const QString& name : names)
        labels << QFileInfo(name).completeBaseName();
    const auto photosOfTheFolder = [&](TMainNavi& w) {
        int n = 0;
        for (TOrderImageBase* img : w.GetOrder()->usedImagesList()) {
            auto* file = dynamic_cast<TOrderImageFile*>(img);
            n += (file && names.contains(QFileInfo(file->ImagePath()).fileName()))
                || (img->IsStandIn() && labels.contains(img->ImageLabel()));
        }
        return n;
    };
    {
        SendNavi w(fCfg.get(), World());
        const auto asked = [&] { return visibleButton(&w, "ButtonMsgBox2") && bookroad::settled(w); };
        ASSERT_NO_FATAL_FAILURE(startKiosk(w, asked));
        ASSERT_TRUE(waitFor(asked, 60000)) << shown(w);
        EXPECT_EQ(photosOfTheFolder(w), 40);
        // Cancel: taking them out is offered; Yes.
        QTest::mouseClick(visibleButton(&w, "ButtonMsgBox2"), Qt::LeftButton);
        QPushButton* yes = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (yes = visibleButton(&w, "ButtonMsgBox1")) != nullptr
                && shown(w).find(OrderingText("Take these photos out of your order?").Text().toStdString())
                != std::string::npos;
        })) << shown(w);
        QTest::mouseClick(yes, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return photosOfTheFolder(w) == 0 && bookroad::settled(w); }, 60000)) << shown(w);
        w.OnBackupAuto(true);
        EXPECT_EQ(backupNames(), 0) << "the backup no longer names them";
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }, 60000));
        EXPECT_EQ(shown(w).find("images not found"), std::string::npos) << shown(w);
        EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << "nothing asked: " << shown(w);
        EXPECT_EQ(photosOfTheFolder(w), 0) << "no photo of the folder, no red cross";
        w.OnBackupAuto(true);
    }
}
