// The name counts agree with a plain map through any mix of additions and removals, also when
// many names share a slot or a whole hash, where removing one must not hide the names after it.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include <QHash>

#include "platform/rtl/NameCounts.h"

using platform::rtl::NameCounts;

namespace {

struct HashCase
{
    const char *what;
    size_t (*hash)(const QString &name);
};

const HashCase kHashes[] = {
    {"spread",
     [](const QString &n) {
         return qHash(n);
     }},
    // Every name on one of four homes: long runs of occupied slots to probe and to close up.
    {"four homes",
     [](const QString &n) {
         return size_t(qHash(n) % 4);
     }},
    // The same home and the same tag: only the text tells the names apart.
    {"one hash",
     [](const QString &) {
         return size_t(0x1234567800000007ULL);
     }},
};

} // namespace

TEST(NameCounts, AgreesWithAMapThroughAddsAndRemoves)
{
    for (const HashCase &h : kHashes) {
        SCOPED_TRACE(h.what);
        NameCounts counts;
        std::map<QString, int> reference;
        std::mt19937 random(7);
        for (int step = 0; step < 20000; ++step) {
            const QString name = QStringLiteral("n%1").arg(random() % 300);
            if (random() % 3 == 0) {
                counts.remove(name, h.hash(name));
                if (auto it = reference.find(name); it != reference.end() && --it->second == 0)
                    reference.erase(it);
            } else {
                counts.add(name, h.hash(name));
                ++reference[name];
            }
            if (step % 97 == 0) {
                ASSERT_EQ(counts.size(), reference.size()) << "step " << step;
                for (int i = 0; i < 300; ++i) {
                    const QString n = QStringLiteral("n%1").arg(i);
                    const auto it = reference.find(n);
                    ASSERT_EQ(counts.count(n, h.hash(n)), it == reference.end() ? 0 : it->second)
                        << n.toStdString() << " at step " << step;
                }
            }
        }
    }
}

TEST(NameCounts, ReserveClearAndAbsentNames)
{
    NameCounts counts;
    EXPECT_EQ(counts.count(u"x", 1), 0);
    counts.remove(u"x", 1); // absent: nothing happens
    counts.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        const QString n = QString::number(i);
        counts.add(n, qHash(n));
    }
    EXPECT_EQ(counts.size(), 100000u);
    EXPECT_EQ(counts.count(u"99999", qHash(QStringLiteral("99999"))), 1);
    EXPECT_EQ(counts.count(u"100000", qHash(QStringLiteral("100000"))), 0);
    counts.clear();
    EXPECT_EQ(counts.size(), 0u);
    EXPECT_EQ(counts.count(u"1", qHash(QStringLiteral("1"))), 0);
    counts.add(QStringLiteral("1"), qHash(QStringLiteral("1")));
    EXPECT_EQ(counts.count(u"1", qHash(QStringLiteral("1"))), 1);
}
