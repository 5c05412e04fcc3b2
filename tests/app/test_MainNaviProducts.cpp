// The main window's part in the product screens: the placeholder pictures
// of empty frames.
#include "AppTestSupport.h"

#include "UOrderImageFile.h"

#include "LabSim.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UPrintOrder.h"
#include "UQzguiButton.h"
#include "UWorkflowSteps.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <iostream>
#include <gtest/gtest.h>

TEST_F(MainNaviTest, EmptyFramesGetThePlaceholderOfTheirShape)
{
    TMainNavi w(fCfg.get());
    struct Case {
        const char* name;
        float width, height;
        const char* resource;
    };
    const Case cases[] = {
        { "square", 100.0f, 100.0f, "drop_img_ex_square" },
        { "a hair wider than high", 100.0f, 99.99f, "drop_img_ex_landscape" },
        { "higher than wide", 99.0f, 100.0f, "drop_img_ex_portrait" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOrderImageBase* img = w.GetDropImgExample(c.width, c.height);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img, w.GetResImg(QString::fromLatin1(c.resource), QStringLiteral("jpg")));
        EXPECT_EQ(w.GetDropImgExample(c.width, c.height), img) << "kept once loaded";
        EXPECT_FALSE(img->IsImageValid()) << "a placeholder is no picture of the customer";
        // The picture itself has the frame's shape.
        auto* file = dynamic_cast<TOrderImageFile*>(img);
        ASSERT_NE(file, nullptr);
        const QImage picture(file->ImagePath());
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width() > picture.height(), c.width > c.height);
        EXPECT_EQ(picture.width() == picture.height(), c.width == c.height);
    }
}

// The running kiosk against the lab simulator's demonstration shop: each
// product family of the home step chosen through its choice screens.
class ProductsLabTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        fCfg->SetServerUrl(fSim.baseUrl() + QLatin1Char('/'));
        fCfg->SetLogin(QStringLiteral("kiosk-demo"));
        fCfg->SetPassword(QStringLiteral("secret"));
        QDir().mkpath(QStringLiteral("/tmp/shots"));
    }
    void TearDown() override
    {
        fWin.reset();
        MainNaviTest::TearDown();
    }

    // The kiosk on its home step with the whole catalogue; the kiosk-use
    // conditions count as accepted (their popup is the home step's test).
    void start()
    {
        fWin = std::make_unique<TMainNavi>(fCfg.get());
        fWin->resize(1280, 800);
        fWin->show();
        ASSERT_TRUE(waitTab(WorkflowSteps::TCtrlTileChoiceHomeProducts, 60000)) << tab().toStdString();
        ASSERT_TRUE(testsupport::waitFor([&] { return fWin->getProductVisibility(pvt_all) == pvm_visible; }, 60000));
        ASSERT_NE(fWin->GetOrder(), nullptr);
        fWin->GetOrder()->SetAcceptedCgv(true);
    }

    QString tab() const { return fWin->TabControlMain()->currentWidget()->objectName(); }
    bool waitTab(const TWorkflowStepClass& step, int ms = 30000)
    {
        return testsupport::waitFor([&] { return tab() == step.TabName() && settled(); }, ms);
    }
    // Nothing left to do on the GUI queue, no navigation pending.
    bool settled() const { return !fWin->GuiTaskQueue()->hasTasks(); }

    // The visible tiles of the current step, in reading order.
    std::vector<TTileButton*> tiles() const
    {
        std::vector<TTileButton*> out;
        QWidget* page = fWin->TabControlMain()->currentWidget();
        for (TTileButton* b : page->findChildren<TTileButton*>())
            if (b->isVisible())
                out.push_back(b);
        std::sort(out.begin(), out.end(), [page](TTileButton* a, TTileButton* b) {
            const QPoint pa = a->mapTo(page, QPoint());
            const QPoint pb = b->mapTo(page, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    }
    static QString texts(const std::vector<TTileButton*>& list)
    {
        QStringList out;
        for (TTileButton* b : list)
            out << QString(b->caption() + QLatin1Char('|') + b->description() + QLatin1Char('|') + b->priceTxt())
                       .replace(QLatin1Char('\n'), QLatin1Char(' '));
        return out.join(QStringLiteral(" / "));
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    void shot(const QString& name) { fWin->grab().save(QStringLiteral("/tmp/shots/kiosk_%1.png").arg(name)); }
    // From the home step into a family; the photo-source steps that may
    // come first are not this test's: it goes on to the family's first
    // choice step.
    void startFamily(THomeButton* tile, TWorkflowStepClass& firstChoice)
    {
        ASSERT_NE(tile, nullptr);
        click(tile);
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return tab() != WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName() && settled(); }))
            << "the home step moves on";
        if (tab() != firstChoice.TabName())
            fWin->goWorkflowStep(&firstChoice, false, true);
        ASSERT_TRUE(waitTab(firstChoice)) << tab().toStdString();
    }
    TCtrlTileChoiceHomeProducts* homeStep() const
    {
        return dynamic_cast<TCtrlTileChoiceHomeProducts*>(fWin->ActiveStep().get());
    }

    testsupport::LabSim fSim;
    std::unique_ptr<TMainNavi> fWin;
};

TEST_F(ProductsLabTest, Explore)
{
    start();
    struct Fam {
        const char* name;
        THomeButton* TCtrlTileChoiceHomeProducts::*tile;
        TWorkflowStepClass* first;
    };
    const Fam fams[] = {
        { "prints", &TCtrlTileChoiceHomeProducts::ButtonHomePrints, &WorkflowSteps::TCtrlProductChoicePrintGroup },
        { "cards", &TCtrlTileChoiceHomeProducts::ButtonHomeCards, &WorkflowSteps::TCtrlProductChoiceCardGroups },
        { "designer", &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints, &WorkflowSteps::TCtrlProductChoiceCardGroups },
        { "calendars", &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars, &WorkflowSteps::TCtrlTileChoiceCalendarTypes },
        { "books", &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks, &WorkflowSteps::TCtrlTileChoiceAlbumTypes },
    };
    // Reports and closes a message box, answering Yes to a question.
    auto dismiss = [&] {
        for (int n = 0; n < 3 && fWin->popupShownGet(0); ++n) {
            for (auto* l : fWin->findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
                if (l->isVisible())
                    std::cout << "  box: " << l->text().toStdString() << std::endl;
            for (auto* b : fWin->findChildren<QPushButton*>())
                if (b->isVisible() && (b->text() == QStringLiteral("OK") || b->text() == QStringLiteral("Yes"))) {
                    click(b);
                    break;
                }
            testsupport::waitFor([&] { return settled(); }, 3000);
            QTest::qWait(200);
        }
    };
    for (const Fam& f : fams) {
        dismiss();
        fWin->goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceHomeProducts, false, false);
        ASSERT_TRUE(waitTab(WorkflowSteps::TCtrlTileChoiceHomeProducts));
        std::cout << "=== " << f.name << " home -> ";
        click(homeStep()->*(f.tile));
        testsupport::waitFor([&] { return tab() != WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName() && settled(); });
        std::cout << tab().toStdString() << std::endl;
        if (tab() != f.first->TabName())
            fWin->goWorkflowStep(f.first, false, true);
        for (int i = 0; i < 7; ++i) {
            testsupport::waitFor([&] { return settled(); });
            QTest::qWait(300);
            const QString here = tab();
            auto t = tiles();
            std::cout << "  " << here.toStdString() << ": " << t.size() << " tiles: " << texts(t).toStdString()
                      << " popups=" << (fWin->popupShownGet(0) ? 1 : 0) << std::endl;
            shot(QStringLiteral("%1_%2").arg(QString::fromLatin1(f.name)).arg(i));
            if (fWin->popupShownGet(0))
                dismiss();
            if (t.empty())
                break;
            click(t.back());
            testsupport::waitFor([&] { return tab() != here && settled(); }, 5000);
        }
        TPrintOrder* o = fWin->GetOrder();
        std::cout << "  order: prints " << o->TirageProducts().Count() << " templates " << o->TemplatesProducts().Count()
                  << " books " << o->AlbumsProducts().Count() << std::endl;
    }
}
