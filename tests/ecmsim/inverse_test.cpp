// A profile's formula run backwards: the raw number whose value is nearest
// the one wanted, for any formula, over the raw range of the value's kind.
#include "Values.h"
#include "inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace ecmsim;

namespace {

// One value line, its table, and the definition's own scaling.
struct Formula {
    TValues values;
    explicit Formula(const std::string& line) { values.Compile({line}); }
    InverseTable table() const { return InverseTable(values, 0); }
};

}  // namespace

TEST(Inverse, NearestRawForEachKindAndFormula)
{
    struct Case {
        const char* line;
        double target;
        std::uint32_t raw;
        double value;
    };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"V=$01, 3, X-40", 87.3, 127, 87},
        {"V=$01, 3, X-40", 87.5, 127, 87},  // as near either way: the lower value
        {"V=$01, 3, X-40", 500, 255, 215},  // beyond the range: its end
        {"V=$01, 3, X-40", -90, 0, -40},
        {"V=$01, 3, X/2.55", 40, 102, 40},
        {"V=$01, 3, 100-X", 30.2, 70, 30},  // falling
        {"V=$01, 3, (X-128)^2", 4.4, 126, 4},  // two raws give 4: the lower
        {"V=$01, 3, 1/X", 10, 1, 1},         // raw 0 gives no number
        {"V=$01, 3, X*0.75-40", NaN, 53, -0.25},  // no number wanted: 0
        {"V=$01, 1-2, X/8", 780.06, 6240, 780},
        {"V=$01, 1-2, 2949120/X", 780, 3781, 2949120.0 / 3781},
        {"V=$01, 1-2, 2949120/X", 1e9, 1, 2949120},
        {"V=$01, 2-1, X", 70000, 65535, 65535},
        {"V=$01, 13.1", 0.7, 1, 1},
        {"V=$01, 13.1", 0.5, 0, 0},
        {"V=$01, 13.1, 1-X", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " for " + std::to_string(c.target));
        const Formula f(c.line);
        const InverseTable::Pick pick = f.table().nearest(c.target);
        EXPECT_EQ(pick.raw, c.raw);
        EXPECT_DOUBLE_EQ(pick.value, c.value);
        EXPECT_EQ(pick.value, f.values.Scale(0, pick.raw)) << "the value a reader computes from the raw";
    }
}

TEST(Inverse, NoRawIsNearerThanThePick)
{
    // A curve, a falling line and a bumpy one, against a brute-force search.
    for (const char* line : {"V=$01, 0-1, 2949120/X", "V=$01, 0-1, 5000-X/13", "V=$01, 0, sin(X/20)*100"}) {
        const Formula f(line);
        const InverseTable table = f.table();
        const std::uint32_t count = f.values.Defs()[0].Kind == TValueKind::Word ? 65536 : 256;
        for (double target : {-150.0, -3.3, 0.0, 45.5, 99.99, 780.0, 2200.4, 4999.0, 6000.0}) {
            const InverseTable::Pick pick = table.nearest(target);
            double best = std::numeric_limits<double>::infinity();
            for (std::uint32_t raw = 0; raw < count; ++raw) {
                const double v = f.values.Scale(0, raw);
                if (std::isfinite(v))
                    best = std::min(best, std::abs(v - target));
            }
            EXPECT_EQ(std::abs(pick.value - target), best) << line << " for " << target;
        }
    }
}

TEST(Inverse, AFormulaWithNoNumberAnywhereGivesNone)
{
    const Formula f("V=$01, 3, sqrt(-1-X)");
    const InverseTable table = f.table();
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(std::isnan(table.nearest(5).value));
}
