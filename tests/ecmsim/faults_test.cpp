/*
 * Checks fault injection at three levels: the text of a rule, the count that decides when a rule
 * falls due, and the bytes of a whole exchange. A rule is a kind with a count N, and for late
 * replies a hold in milliseconds. FaultScheduler moves on by one with each next() and returns the
 * FaultSet due then; a Module given rules shows their effect in the echo and reply of exchange().
 * Both keep their count between calls, so the order of requests within a test decides which one is
 * hit, and each test builds its own.
 */
#include "faults.h"
#include "module_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

using namespace ecmsim;
using namespace ecmsim::testing;

TEST(FaultRule, ReadsKindAndCount)
{
    struct Case {
        const char* text;
        std::optional<FaultRule> rule;
    };
    // The count must be at least 1 with nothing after its digits, and names are case-sensitive.
    // Late needs a third field from 1 to 600000, so both sides of the upper bound are tried; short
    // shows that a hold is refused where it has no meaning.
    const Case cases[] = {
        {"bad-checksum:1", FaultRule{FaultKind::BadChecksum, 1}},
        {"short:3", FaultRule{FaultKind::Short, 3}},
        {"wrong-id:10", FaultRule{FaultKind::WrongId, 10}},
        {"wrong-mode:2", FaultRule{FaultKind::WrongMode, 2}},
        {"no-echo:4", FaultRule{FaultKind::NoEcho, 4}},
        {"silence:5", FaultRule{FaultKind::Silence, 5}},
        {"bad-length:6", FaultRule{FaultKind::BadLength, 6}},
        {"echo-diff:7", FaultRule{FaultKind::EchoDiff, 7}},
        {"late:5:300", FaultRule{FaultKind::Late, 5, 300}},
        {"noise:4", FaultRule{FaultKind::Noise, 4}},
        {"stray:1", FaultRule{FaultKind::Stray, 1}},
        {"late:5:600000", FaultRule{FaultKind::Late, 5, 600000}},
        {"late:5:600001", std::nullopt},
        {"late:5:0", std::nullopt},
        {"late:5:", std::nullopt},
        {"late::300", std::nullopt},
        {"late:5:1s", std::nullopt},
        {"short:2:300", std::nullopt},
        {"short", std::nullopt},
        {"short:", std::nullopt},
        {"short:0", std::nullopt},
        {"short:-1", std::nullopt},
        {"short:2x", std::nullopt},
        {"Short:2", std::nullopt},
        {"late:2", std::nullopt},
        {":2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto rule = parseFaultRule(c.text, error);
        EXPECT_EQ(rule, c.rule);
        // A message must come with each refusal and with no accepted rule, so a caller may test
        // either one.
        EXPECT_EQ(error.empty(), c.rule.has_value());
    }
}

TEST(FaultScheduler, EveryNthCountedRequestGetsEachFaultDueOnIt)
{
    // Request 6 is the first that both 2 and 3 divide, so it carries both names; 1, 5 and 7 carry
    // none.
    FaultScheduler scheduler({{FaultKind::Short, 2}, {FaultKind::WrongId, 3}});
    const std::string expected[] = {"", "short", "wrong-id", "short", "", "short,wrong-id", ""};
    for (const std::string& names : expected)
        EXPECT_EQ(scheduler.next().names(), names);
}

TEST(FaultScheduler, LateRepliesAreHeldTheLongestHoldDueOnThem)
{
    // On request 6 both late rules are due: the hold is the larger, 250, not the sum 350, and the
    // name late appears once.
    FaultScheduler scheduler({{FaultKind::Late, 2, 100}, {FaultKind::Late, 3, 250}, {FaultKind::Noise, 3}});
    const std::uint32_t holds[] = {0, 100, 250, 100, 0, 250};
    const std::string names[] = {"", "late", "late,noise", "late", "", "late,noise"};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k + 1);
        const FaultSet faults = scheduler.next();
        EXPECT_EQ(faults.holdMs(), holds[k]);
        EXPECT_EQ(faults.names(), names[k]);
    }
}

TEST(FaultScheduler, OnlyRequestsThatGetAReplyAreCounted)
{
    // The three requests between the good ones must leave the count at 1. Were just one of them
    // counted, the next good request would be the third and come back unspoiled.
    Module module({}, {{FaultKind::BadChecksum, 2}});
    const Bytes good = {0xF4, 0x56, 0x00, 0xB6};
    EXPECT_EQ(module.exchange(good).reply, good);
    module.exchange({0xE4, 0x56, 0x00, 0xC6});     // another module's
    module.exchange({0xF4, 0x56, 0x00, 0xB7});     // bad checksum
    module.exchange(withChecksum({0xF4, 0x56, 0x05}));  // unknown mode
    EXPECT_EQ(module.exchange(good).reply, (Bytes{0xF4, 0x56, 0x00, 0xB7})) << "second reply is the faulty one";
    EXPECT_EQ(module.exchange(good).reply, good);
}

namespace {

const Bytes Mode3 = withChecksum({0xF4, 0x5A, 0x03, 0x12, 0x34, 0x00, 0x01});  // reply data $26,$01
const Bytes Mode0 = {0xF4, 0x56, 0x00, 0xB6};

// The cast wraps $FF to $00, so the frame's sum is off by one whatever the checksum was.
Bytes lastPlusOne(Bytes b)
{
    b.back() = static_cast<std::uint8_t>(b.back() + 1);
    return b;
}

// The fault on every reply.
ExchangeCase withFault(const char* name, FaultKind kind, Bytes request, Bytes echo, Bytes reply)
{
    // A count of 1 makes the fault due on the very first request, the only one a case sends.
    return {name, std::move(request), std::move(echo), std::move(reply), {}, {{kind, 1}}};
}

}  // namespace

// A fixture name of its own lets these cases be instantiated apart from others built on
// ExchangeCases.
class FaultCases : public ExchangeCases {};

TEST_P(FaultCases, SpoilsTheExchangeAsNamed)
{
    check();
}

// Wrong ID, mode and length come with a checksum made for the altered bytes, so only the field
// itself gives them away; the length $55 is $58 less 3. Short drops the last two bytes but never
// cuts into the three-byte header, so a reply without data loses its checksum alone. EchoDiff
// inverts the mode byte, $03 to $FC, and keeps the old checksum. Noise turns $01 into $03 and
// leaves $8A standing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultCases,
    ::testing::Values(
        withFault("BadChecksum", FaultKind::BadChecksum, Mode3, Mode3,
                  lastPlusOne(withChecksum({0xF4, 0x58, 0x03, 0x26, 0x01}))),
        withFault("Short", FaultKind::Short, Mode3, Mode3, {0xF4, 0x58, 0x03, 0x26}),
        withFault("ShortWithoutDataLeavesTheHeader", FaultKind::Short, Mode0, Mode0, {0xF4, 0x56, 0x00}),
        withFault("WrongId", FaultKind::WrongId, Mode3, Mode3, withChecksum({0xF5, 0x58, 0x03, 0x26, 0x01})),
        withFault("WrongMode", FaultKind::WrongMode, Mode3, Mode3, withChecksum({0xF4, 0x58, 0x04, 0x26, 0x01})),
        withFault("BadLength", FaultKind::BadLength, Mode3, Mode3, withChecksum({0xF4, 0x55, 0x03, 0x26, 0x01})),
        withFault("NoEcho", FaultKind::NoEcho, Mode3, {}, withChecksum({0xF4, 0x58, 0x03, 0x26, 0x01})),
        withFault("EchoDiff", FaultKind::EchoDiff, Mode3, {0xF4, 0x5A, 0xFC, 0x12, 0x34, 0x00, 0x01, Mode3.back()},
                  withChecksum({0xF4, 0x58, 0x03, 0x26, 0x01})),
        withFault("Silence", FaultKind::Silence, Mode3, {}, {}),
        // Request 1: bit 1 of byte 3 + 1 % 3, the second data byte.
        withFault("Noise", FaultKind::Noise, Mode3, Mode3, {0xF4, 0x58, 0x03, 0x26, 0x03, 0x8A}),
        // No data: the checksum's bit 1.
        withFault("NoiseWithoutDataHitsTheChecksum", FaultKind::Noise, Mode0, Mode0, {0xF4, 0x56, 0x00, 0xB4}),
        // The hold and the stray byte are the wire's: the bytes are the module's.
        withFault("Late", FaultKind::Late, Mode3, Mode3, withChecksum({0xF4, 0x58, 0x03, 0x26, 0x01})),
        withFault("Stray", FaultKind::Stray, Mode3, Mode3, withChecksum({0xF4, 0x58, 0x03, 0x26, 0x01}))),
    caseName);

TEST(Faults, SilencedRequestHasNoEffect)
{
    Module module({}, {{FaultKind::Silence, 1}});
    module.exchange(withChecksum({0xF4, 0x56, 0x08}));
    EXPECT_FALSE(module.responder().chatterSilenced());
}

TEST(Faults, OtherFaultsStillActOnTheRequest)
{
    // The module acts on the mode it received, $08; the $09 is put only into the reply.
    Module module({}, {{FaultKind::WrongMode, 1}});
    const Wire wire = module.exchange(withChecksum({0xF4, 0x56, 0x08}));
    EXPECT_EQ(wire.reply, withChecksum({0xF4, 0x56, 0x09}));
    EXPECT_TRUE(module.responder().chatterSilenced());
}

TEST(Faults, SeveralOnOneReplyAllShow)
{
    Module module({}, {{FaultKind::WrongId, 1}, {FaultKind::BadChecksum, 1}, {FaultKind::NoEcho, 1}});
    const Wire wire = module.exchange(Mode0);
    EXPECT_EQ(wire.echo, Bytes{});
    // The checksum is spoiled after it has been made for the wrong ID; the other order would give
    // a frame that checks.
    EXPECT_EQ(wire.reply, lastPlusOne(withChecksum({0xF5, 0x56, 0x00})));
    ASSERT_EQ(wire.responses.size(), 1u);
    // The names come in a fixed order, not in the order the rules were given.
    EXPECT_EQ(wire.responses[0].faults.names(), "bad-checksum,wrong-id,no-echo");
}

// Over many replies of both sizes: the same reply as without noise but for
// one bit, never in the header, and a frame that never checks, also where
// bad-checksum spoiled the same checksum that noise hits.
TEST(Faults, NoiseFlipsOneBitOfTheDataOrChecksumAndTheReplyNeverChecks)
{
    const std::vector<FaultRule> others[] = {{}, {{FaultKind::BadChecksum, 1}}};
    const Bytes requests[] = {withChecksum({0xF4, 0x56, 0x01}), Mode3};
    for (const auto& faults : others) {
        SCOPED_TRACE(faults.size());
        std::vector<FaultRule> withNoise = faults;
        withNoise.push_back({FaultKind::Noise, 1});
        // Both modules get the same requests at the same times, so noise is the only cause of a
        // difference between their replies.
        Module clean({}, faults), noisy({}, withNoise);
        std::set<std::size_t> bytesHit;
        for (int k = 1; k <= 300; ++k) {
            SCOPED_TRACE(k);
            const Bytes& request = requests[k % 3 == 0 ? 1 : 0];
            const Bytes sent = clean.exchange(request, k * 0.1).reply;
            const Bytes got = noisy.exchange(request, k * 0.1).reply;
            ASSERT_EQ(got.size(), sent.size());
            int bits = 0;
            for (std::size_t i = 0; i < got.size(); ++i)
                if (got[i] != sent[i]) {
                    bits += std::popcount(static_cast<unsigned>(got[i] ^ sent[i]));
                    bytesHit.insert(i);
                    EXPECT_GE(i, 3u) << "the header is never hit";
                }
            EXPECT_EQ(bits, 1) << byteList(got);
            // One flipped bit moves the sum by a power of two below 256, so alone it cannot bring
            // a good frame back to zero. After bad-checksum has added one, clearing a set bit 0
            // would: $B6 spoiled to $B7 would become $B6 again.
            EXPECT_FALSE(sumsToZero(got)) << byteList(got);
        }
        // The short replies only hit indexes the long ones have too, so the set's size is that of
        // the long reply without its header: 63 data bytes and the checksum.
        EXPECT_EQ(bytesHit.size(), 64u) << "every data byte and the checksum of the data stream";
    }
}

TEST(Faults, EchoFaultsDoNothingWithoutEcho)
{
    // The third setting turns the echo off. The fault is still due, but must not spill over into
    // the reply.
    Module module({0xF4, 0x56, false}, {{FaultKind::EchoDiff, 1}});
    const Wire wire = module.exchange(Mode0);
    EXPECT_EQ(wire.echo, Bytes{});
    EXPECT_EQ(wire.reply, Mode0);
}
