// The text-fit check of the screen tests finds two captions drawn over each
// other, and only those: a caption inside its own tile and a screen under a
// popup's layer are no overlap.
#include "TextFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    const char* name;
    std::function<void(QWidget&)> build;
    int overlaps;
};

QLabel* labelAt(QWidget& parent, const QString& text, const QRect& where)
{
    auto* l = new QLabel(text, &parent);
    l->setGeometry(where);
    return l;
}

} // namespace

TEST(TextFitCheck, ACaptionRunningIntoASiblingIsFound)
{
    const Case cases[] = {
        { "two labels over each other",
          [](QWidget& w) {
              labelAt(w, QStringLiteral("Remove Page"), QRect(10, 10, 200, 30));
              labelAt(w, QStringLiteral("Next Photo"), QRect(60, 20, 200, 30));
          },
          1 },
        { "a button's caption under a label",
          [](QWidget& w) {
              (new QPushButton(QStringLiteral("Add to order"), &w))->setGeometry(10, 10, 200, 40);
              labelAt(w, QStringLiteral("From 19,50 €"), QRect(10, 15, 200, 30));
          },
          1 },
        { "a clean row",
          [](QWidget& w) {
              auto* row = new QHBoxLayout(&w);
              row->addWidget(new QLabel(QStringLiteral("Thumbnail size:")));
              row->addWidget(new QPushButton(QStringLiteral("Next")));
              row->addWidget(new QLabel(QStringLiteral("48 prints")));
          },
          0 },
        { "a tile's caption in its tile",
          [](QWidget& w) {
              auto* tile = new QPushButton(&w);
              tile->setGeometry(10, 10, 200, 100);
              labelAt(*tile, QStringLiteral("Demo pictures"), QRect(0, 60, 200, 30));
          },
          0 },
        { "a screen under a popup's layer",
          [](QWidget& w) {
              labelAt(w, QStringLiteral("Choose a size"), QRect(10, 10, 200, 30));
              auto* layer = new QWidget(&w);
              layer->setGeometry(w.rect());
              labelAt(*layer, QStringLiteral("Are you still there?"), QRect(20, 15, 200, 30));
          },
          0 },
        { "a label scrolled out of its view",
          [](QWidget& w) {
              auto* view = new QScrollArea(&w);
              view->setGeometry(0, 0, 300, 40);
              auto* list = new QWidget;
              list->resize(280, 200);
              labelAt(*list, QStringLiteral("Hidden below"), QRect(10, 45, 200, 30));
              view->setWidget(list);
              labelAt(w, QStringLiteral("Next Photo"), QRect(10, 50, 200, 30));
          },
          0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 200);
        c.build(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QStringList found = testsupport::textOverlapProblems(&window);
        EXPECT_EQ(found.size(), c.overlaps) << found.join(u'\n').toStdString();
        EXPECT_EQ(testsupport::textFitProblems(&window).size(), c.overlaps) << "the fit check reports it";
    }
}
