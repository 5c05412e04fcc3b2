// Replays the layout-text fuzz target's seed corpus through the same entry as
// the fuzzer, so that the normal build keeps the target's invariants.
#include "LayoutTextFuzzEntry.h"

#include <QDir>
#include <QFile>
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(LayoutTextFuzzSeeds, CorpusKeepsTheInvariants)
{
    const auto corpus = testsupport::fuzzCorpus(QStringLiteral("layout_text"));
    ASSERT_FALSE(corpus.isEmpty());
    for (const auto& [name, bytes] : corpus) {
        SCOPED_TRACE(name.toStdString());
        LayoutTextFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}
