// The dashboard's layout model: picks by meaning on the shipped streams,
// units and decimals, warning bands, and the layout's settings entries.
#include "GaugeModel.h"

#include "Definition.h"
#include "Streams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds the values straight from profile lines, with no file involved. A line reads
// name=message,byte,formula,unit, and its position in the list is the index the tests below use in
// Defs().
TValues Compile(const Lines &lines)
{
    TValues values;
    values.Compile(lines);
    return values;
}

TValues Stream(const std::string &name)
{
    const std::optional<TStreamProfile> found = FindStream(name, StreamFolders());
    EXPECT_TRUE(found) << name;
    // A shipped profile goes through the same ReadValueLines and Compile as a profile under test,
    // so the picks are judged on the real entries.
    return Compile(ReadValueLines(LoadProfileFile(found->Path).Ini()));
}

// An empty index becomes the text "(none)", so a table row can expect that nothing was found just
// as it expects a name.
std::string NameOf(const TValues &values, std::optional<std::size_t> index)
{
    return index ? values.Defs()[*index].Name : std::string("(none)");
}

} // namespace

// Each shipped stream's values found by meaning, whatever its names: the
// truck's A217 has EngineSpeedV8 and no EngineSpeed, its PROM id first.
TEST(GaugeModel, RolesOfTheShippedStreams)
{
    struct Case {
        const char *Stream;
        TValueRole Role;
        const char *Expected;
    } cases[] = {
        {"A274", TValueRole::EngineSpeed, "EngineSpeed"},   {"A274", TValueRole::Coolant, "Coolant"},
        {"A274", TValueRole::Map, "MAP"},                   {"A274", TValueRole::Throttle, "Throttle"},
        {"A274", TValueRole::O2, "LeftO2"},                 {"A274", TValueRole::Battery, "IgnitionVoltage"},
        {"A274", TValueRole::VehicleSpeed, "VehicleSpeed"}, {"A217", TValueRole::EngineSpeed, "EngineSpeedV8"},
        {"A217", TValueRole::Coolant, "Coolant"},           {"A217", TValueRole::Throttle, "Throttle"},
        {"A217", TValueRole::Battery, "Battery"},           {"A217", TValueRole::O2, "O2"},
        {"A100", TValueRole::EngineSpeed, "EngineSpeed"},   {"A100", TValueRole::Coolant, "Coolant"},
        {"A100", TValueRole::Map, "(none)"},                {"A218", TValueRole::EngineSpeed, "EngineSpeed"},
    };
    for (const Case &c : cases) {
        const TValues values = Stream(c.Stream);
        EXPECT_EQ(NameOf(values, FindRole(values, c.Role)), c.Expected) << c.Stream << " role " << int(c.Role);
    }
}

TEST(GaugeModel, NamesOfOtherProfilesAndWhatIsNotTheValue)
{
    // Near misses surround the right answers. DesiredIdle stands first and is in rpm, yet Rpm
    // wins; CoolantSwitch is a single bit; ThrottleVolts is in V where TPS is in %. The order of
    // the lines therefore must not decide the pick.
    const TValues values = Compile({"DesiredIdle=1,0,X*12.5,rpm", "Rpm=1,1,X*25,rpm", "CoolantSwitch=1,2.0",
                                    "Coolant_Temp=1,3,X-40,°F", "ThrottleVolts=1,4,X/51,V", "TPS=1,5,X/2.55,%",
                                    "Engine Speed Filtered=1,6,X*25,rpm"});
    EXPECT_EQ(NameOf(values, FindRole(values, TValueRole::EngineSpeed)), "Rpm");
    EXPECT_EQ(NameOf(values, FindRole(values, TValueRole::Coolant)), "Coolant_Temp");
    EXPECT_EQ(NameOf(values, FindRole(values, TValueRole::Throttle)), "TPS");
    // ThrottleVolts is the one value in V, and the unit alone must not make it the battery.
    EXPECT_EQ(NameOf(values, FindRole(values, TValueRole::Battery)), "(none)");
    // An rpm in another unit is not the engine speed.
    const TValues odd = Compile({"EngineSpeed=1,0,X,ms"});
    EXPECT_FALSE(FindRole(odd, TValueRole::EngineSpeed));
}

TEST(GaugeModel, DefaultPlotsByMeaning)
{
    const TValues a217 = Stream("A217");
    // A pick is a list of plots, and a plot is a list of indices into Defs(), not names. Hence the
    // lookups below.
    const auto plots = DefaultPlotPicks(a217);
    ASSERT_EQ(plots.size(), 2u);
    ASSERT_EQ(plots[0].size(), 2u);
    EXPECT_EQ(a217.Defs()[plots[0][0]].Name, "EngineSpeedV8");
    EXPECT_EQ(a217.Defs()[plots[0][1]].Name, "Throttle");
    EXPECT_EQ(a217.Defs()[plots[1][0]].Name, "Coolant");
    EXPECT_EQ(a217.Defs()[plots[1][1]].Name, "MAP");
    // Nothing known: the first numbers, never the PROM id.
    const TValues plain = Compile({"PromId=1,0-1", "A=1,2", "B=1,3", "Bit=1,4.0", "C=1,5"});
    // The indices here are PromId 0, A 1, B 2, Bit 3 and C 4. The numbers A and B fill the first
    // plot; the second takes C and then falls back on the bit, which is why 4 comes before 3.
    const auto first = DefaultPlotPicks(plain);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(first[1], (std::vector<std::size_t>{4, 3}));
    EXPECT_TRUE(DefaultPlotPicks(Compile({})).empty());
    // Two known values share one plot instead of getting a plot apiece, and a profile with no
    // values gives no plots at all.
    EXPECT_EQ(DefaultPlotPicks(Compile({"Rpm=1,0-1,,rpm", "Coolant=1,2,X-40,°C"})),
              (std::vector<std::vector<std::size_t>>{{0, 1}}));
}

TEST(GaugeModel, UnitsConvertBothWays)
{
    const TUnitChoice metric{TTemperatureUnit::Celsius, TSpeedUnit::Kmh};
    const TUnitChoice imperial{TTemperatureUnit::Fahrenheit, TSpeedUnit::Mph};
    struct Case {
        const char *Unit;
        TUnitChoice Choice;
        // In is in the profile's unit and Out in the chosen one: 100 °C gives 100 * 1.8 + 32 = 212
        // °F, and 60 mph gives 60 * 1.609344 = 96.56064 km/h. A unit without a counterpart, such
        // as kPa or an empty one, passes through unchanged.
        double In, Out;
        const char *Shown;
    } cases[] = {
        {"°C", imperial, 100, 212, "°F"},   {"°C", metric, 100, 100, "°C"},  {"°F", metric, 212, 100, "°C"},
        {"°C", imperial, -40, -40, "°F"},   {"mph", metric, 60, 96.56064, "km/h"}, {"mph", imperial, 60, 60, "mph"},
        {"km/h", imperial, 100, 62.137119, "mph"}, {"mi", metric, 1, 1.609344, "km"}, {"kPa", imperial, 95, 95, "kPa"},
        {"", imperial, 7, 7, ""},
    };
    for (const Case &c : cases) {
        const TUnitConversion conv = ConvertUnit(c.Unit, c.Choice);
        // The tolerance is wide because the table holds rounded figures, such as 62.137119 for 100
        // km/h.
        EXPECT_NEAR(conv.To(c.In), c.Out, 1e-5) << c.Unit;
        EXPECT_EQ(conv.Unit, c.Shown) << c.Unit;
        // From has to undo To. No rounded figure from the table enters here, so the tolerance can
        // be much tighter.
        EXPECT_NEAR(conv.From(conv.To(c.In)), c.In, 1e-9) << c.Unit;
    }
}

// What the new user saw: "1096.73 rpm", "448.44 mV", bits and the PROM id
// as large numbers.
TEST(GaugeModel, ShownValuesByUnit)
{
    // Index in the table below counts these entries from 0, so a line added in the middle shifts
    // every row after it.
    const TValues values = Compile({"EngineSpeed=1,0-1,2949120/X,rpm", "LeftO2=1,2,X*4.44,mV", "Coolant=1,3,X*0.75-40,°C",
                                    "Battery=1,4,X/10,V", "MAP=1,5,X*0.369+10.354,kPa", "ClosedLoop=1,6.7",
                                    "PromId=1,7-8", "Spark=1,9,X*0.351-45,°", "Count=1,10", "Ratio=1,11,X/3"});
    // A default choice leaves °C as it is, which the row 89.26 shown as 89.3 °C relies on.
    const TUnitChoice metric;
    const TUnitChoice imperial{TTemperatureUnit::Fahrenheit, TSpeedUnit::Mph};
    struct Case {
        std::size_t Index;
        double Value;
        TUnitChoice Units;
        const char *Text;
        const char *Unit;
    } cases[] = {
        {0, 1096.73, metric, "1097", "rpm"}, {1, 448.44, metric, "448", "mV"}, {2, 89.26, metric, "89.3", "°C"},
        {2, 89.26, imperial, "192.7", "°F"}, {3, 13.8, metric, "13.80", "V"}, {4, 95.6, metric, "96", "kPa"},
        {5, 1, metric, "on", ""},            {5, 0, metric, "off", ""},       {6, 4660, metric, "4660 ($1234)", ""},
        {7, -0.01, metric, "0.0", "°"},      {8, 17, metric, "17", ""},       {9, 1.0 / 3, metric, "0.33", ""},
    };
    for (const Case &c : cases) {
        // The text is rounded after the conversion: 89.26 °C is 192.668 °F and shows as 192.7. A
        // tiny negative such as -0.01 loses its sign and shows as 0.0, and 4660 is followed by its
        // hexadecimal form, $1234.
        const TGauge gauge = DefaultGauge(values, c.Index);
        const TShownValue shown = ShowValue(values.Defs()[c.Index], gauge, c.Units, c.Value);
        EXPECT_EQ(shown.Text, c.Text) << values.Defs()[c.Index].Name;
        EXPECT_EQ(shown.Unit, c.Unit) << values.Defs()[c.Index].Name;
    }
    // The default style follows the kind of value: a bit becomes a lamp, the two-byte id a text,
    // and the engine speed a dial.
    EXPECT_EQ(DefaultGauge(values, 5).Style, TGaugeStyle::Lamp);
    EXPECT_EQ(DefaultGauge(values, 6).Style, TGaugeStyle::Text);
    EXPECT_EQ(DefaultGauge(values, 0).Style, TGaugeStyle::Dial);
    // A missing reading and one that is not a number look the same to the user, so neither can
    // pass for a real 0.
    EXPECT_EQ(ShowValue(values.Defs()[0], DefaultGauge(values, 0), metric, std::nullopt).Text, "--");
    EXPECT_EQ(ShowValue(values.Defs()[0], DefaultGauge(values, 0), metric, NAN).Text, "--");
    TGauge exact = DefaultGauge(values, 0);
    // Decimals set on the gauge override those that the unit would give: the same value shows none
    // by default.
    exact.Decimals = 2;
    EXPECT_EQ(ShowValue(values.Defs()[0], exact, metric, 1096.734).Text, "1096.73");
    // Rounding -0.4 to no decimals must not leave "-0". A magnitude too long to write out turns to
    // an exponent, with no plus sign in it.
    EXPECT_EQ(FixedText(-0.4, 0), "0");
    EXPECT_EQ(FixedText(-1.5e20, 1), "-1.5e20");
}

// The band is kept in the profile's unit: °F shown, °C checked.
TEST(GaugeModel, WarningBands)
{
    TGauge g;
    g.Low = 11.5;
    g.High = 15.5;
    struct Case {
        double V;
        TBand Band;
    } cases[] = {{11.4, TBand::Low}, {11.5, TBand::Normal}, {14, TBand::Normal}, {15.5, TBand::Normal}, {15.6, TBand::High}};
    // The limits themselves still count as normal: 11.5 and 15.5 raise nothing, while 11.4 and
    // 15.6 do.
    for (const Case &c : cases)
        EXPECT_EQ(CheckBand(g, c.V), c.Band) << c.V;
    // Without limits the answer is None, not Normal, however large the value. One limit is enough
    // for Normal, and the side left open never warns.
    EXPECT_EQ(CheckBand(TGauge{}, 1e9), TBand::None);
    TGauge highOnly;
    highOnly.High = 110;
    EXPECT_EQ(CheckBand(highOnly, -1e9), TBand::Normal);

    const TValues values = Compile({"Coolant=1,0,X-40,°C", "Fan=1,1.0"});
    const TGauge coolant = DefaultGauge(values, 0);
    ASSERT_TRUE(coolant.High);
    const TUnitChoice imperial{TTemperatureUnit::Fahrenheit, TSpeedUnit::Mph};
    // 111 °C shows as 231.8 °F and 109 °C as 228.2 °F. A check made on the shown number would find
    // both far above the limit, so the Normal for 109 proves that the comparison comes before the
    // conversion.
    EXPECT_EQ(ShowValue(values.Defs()[0], coolant, imperial, 111).Band, TBand::High);
    EXPECT_EQ(ShowValue(values.Defs()[0], coolant, imperial, 109).Band, TBand::Normal);
    TGauge lamp = DefaultGauge(values, 1);
    // A bit reads 0 or 1 and has no limits by default, so it raises no band until a limit between
    // the two is set.
    EXPECT_EQ(ShowValue(values.Defs()[1], lamp, imperial, 1).Band, TBand::None);
    lamp.High = 0.5;   // warns while on
    EXPECT_EQ(ShowValue(values.Defs()[1], lamp, imperial, 1).Band, TBand::High);
    EXPECT_EQ(ShowValue(values.Defs()[1], lamp, imperial, 0).Band, TBand::Normal);

    // One beep per warning, again after it ended.
    TBandWatch watch;
    // The watch remembers the last band for key 3, so the order matters. The second High is silent
    // because the warning still lasts, Low after Normal beeps again, and going from Low straight
    // to High counts as the same warning.
    const TBand seq[] = {TBand::Normal, TBand::High, TBand::High, TBand::Normal, TBand::Low, TBand::High};
    const bool beeps[] = {false, true, false, false, true, false};
    for (std::size_t k = 0; k < std::size(seq); ++k)
        EXPECT_EQ(watch.Entered(3, seq[k]), beeps[k]) << k;
}

TEST(GaugeModel, LayoutEntriesReadBack)
{
    // The second name holds "|", which also separates the fields of an entry, so it has to be
    // written in a form that does not split.
    const TValues values = Compile({"EngineSpeed=1,0,X*25,rpm", "Odd|Name%=1,1", "Coolant=1,2,X-40,°C"});
    TDashLayout layout;
    TGauge a;
    a.Name = "Coolant";
    a.Style = TGaugeStyle::Bar;
    a.Size = 2;
    a.Decimals = 0;
    a.Low = -0.1;
    // A third has no finite decimal form, so it reads back equal only if enough digits were
    // written.
    a.High = 1.0 / 3;
    a.Colour = "#ff8800";
    a.Sound = true;
    TGauge b;
    b.Name = "Odd|Name%";
    b.Style = TGaugeStyle::Text;
    layout.Gauges = {a, b};
    const IniEntries entries = LayoutEntries(layout);
    EXPECT_EQ(LayoutFromEntries(entries, values), layout);

    // Through a settings file: the section holds any profile's key.
    const std::string path = ::testing::TempDir() + "/gauge-layout.ini";
    std::remove(path.c_str());
    TIniFile ini(path);
    // The path holds "]", which would end a section header early, as well as "=" and "%".
    // LayoutSection has to turn it into a name that survives the file.
    const std::string section = LayoutSection("/home/me/cars/[old]=1%.ald");
    ASSERT_TRUE(ini.ReplaceSection(section, entries));
    // A second TIniFile opens the path afresh, so the comparison covers what reached the disk and
    // not what the first object holds in memory.
    EXPECT_EQ(LayoutFromEntries(TIniFile(path).ReadSectionValues(section), values), layout);
    EXPECT_EQ(section.find(']'), std::string::npos);

    // An empty choice stays empty; nothing saved means the defaults.
    EXPECT_TRUE(LayoutFromEntries(LayoutEntries(TDashLayout{}), values).Gauges.empty());
    // No entries at all means the defaults, so an empty layout has to leave some entry behind or
    // it would come back as the default one.
    EXPECT_EQ(LayoutFromEntries({}, values), DefaultLayout(values));

    // Entries of another profile's values, misread or repeated are dropped;
    // numbered entries in their numbers' order; case of the name as the profile has it.
    const IniEntries edited = {{"Gauge10", "engineSPEED|dial|2||||#000|"},
                               {"Gauge2", "Gone|bar|1||||#000|"},
                               {"Gauge3", "Coolant|sparkle|1||||#000|"},
                               {"Gauge1", "Coolant|bar|1|9|x|120|#000|"},
                               {"Gauge11", "Coolant|bar|1||||#000|"},
                               {"Gauge4", "short|line"}};
    // Read by number, Gauge1 gives Coolant, Gauge2 names no value, Gauge3 has an unknown style,
    // Gauge4 lacks fields, Gauge10 gives EngineSpeed and Gauge11 repeats Coolant. Two gauges
    // remain.
    const TDashLayout read = LayoutFromEntries(edited, values);
    ASSERT_EQ(read.Gauges.size(), 2u);
    EXPECT_EQ(read.Gauges[0].Name, "Coolant");
    // The 9 is a number but is not accepted as a count of decimals. That costs the field and not
    // the gauge.
    EXPECT_FALSE(read.Gauges[0].Decimals);
    // The high limit 120 reads well, but the "x" before it spoils the low one, and the two are
    // dropped together.
    EXPECT_FALSE(read.Gauges[0].High) << "a band with a misread number is no band";
    EXPECT_EQ(read.Gauges[1].Name, "EngineSpeed");
    EXPECT_EQ(read.Gauges[1].Size, 2);
}

TEST(GaugeModel, DefaultLayoutOfTheLt1)
{
    const TValues a274 = Stream("A274");
    const TDashLayout layout = DefaultLayout(a274);
    std::vector<std::string> names;
    for (const TGauge &g : layout.Gauges)
        names.push_back(g.Name);
    // The first seven are the picks by role, the same names RolesOfTheShippedStreams expects for
    // A274; further values follow. The comparison covers the order too.
    EXPECT_EQ(names, (std::vector<std::string>{"EngineSpeed", "VehicleSpeed", "Coolant", "MAP", "Throttle", "LeftO2",
                                               "IgnitionVoltage", "IntakeAir", "RightO2"}));
    EXPECT_EQ(layout.Gauges[0].Style, TGaugeStyle::Dial);
    // With both optional arguments empty, the ends of the scale come from the value alone.
    const std::pair<double, double> rpm = GaugeScale(a274, *FindRole(a274, TValueRole::EngineSpeed), std::nullopt, std::nullopt);
    EXPECT_EQ(rpm, std::pair(0.0, 7000.0));
}
