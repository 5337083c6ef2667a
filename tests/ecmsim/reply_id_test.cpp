// A module that answers from another ID than it is asked at, and device IDs
// it does not use: every mode's reply carries the reply ID; requests to any
// other ID (the reply ID itself included) are echoed and never answered.
#include "module_fixture.h"

#include <gtest/gtest.h>

using namespace ecmsim;
using namespace ecmsim::testing;

TEST(ReplyId, EveryModeAnswersFromTheReplyId)
{
    const ModuleConfig northstar{0xF4, 0x56, true, 0xE4};
    struct Case {
        const char* name;
        Bytes request;
        bool answered;
    } cases[] = {
        {"mode 0", withChecksum({0xF4, 0x56, 0x00}), true},
        {"mode 1, message 0", withChecksum({0xF4, 0x57, 0x01, 0x00}), true},
        {"mode 1 without a message number", withChecksum({0xF4, 0x56, 0x01}), true},
        {"mode 2", withChecksum({0xF4, 0x58, 0x02, 0xC0, 0x00}), true},
        {"mode 3", withChecksum({0xF4, 0x58, 0x03, 0x12, 0x34}), true},
        {"mode 8", withChecksum({0xF4, 0x56, 0x08}), true},
        {"mode $0A", withChecksum({0xF4, 0x56, 0x0A}), true},
        {"at the reply ID", withChecksum({0xE4, 0x57, 0x01, 0x00}), false},
        {"at $F0", withChecksum({0xF0, 0x56, 0x01}), false},
        {"at $F1", withChecksum({0xF1, 0x56, 0x01}), false},
        {"at $80", withChecksum({0x80, 0x56, 0x01}), false},
        {"at $F5", withChecksum({0xF5, 0x57, 0x01, 0x00}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module module(northstar);
        const Wire wire = module.exchange(c.request);
        EXPECT_EQ(wire.echo, c.request) << "the wire carries every request back";
        ASSERT_EQ(!wire.reply.empty(), c.answered);
        if (!c.answered)
            continue;
        EXPECT_EQ(wire.reply[0], 0xE4);
        EXPECT_EQ(wire.reply[2], c.request[2]);
        EXPECT_TRUE(sumsToZero(wire.reply));
    }

    // Without a reply ID, the request's own (every profile as before).
    Module plain(ModuleConfig{0x80, 0x56, true});
    const Bytes request = withChecksum({0x80, 0x56, 0x01});
    const Wire wire = plain.exchange(request);
    ASSERT_FALSE(wire.reply.empty());
    EXPECT_EQ(wire.reply[0], 0x80);
    EXPECT_EQ(wire.reply[1], 0x56 + 63);
    EXPECT_EQ(plain.exchange(withChecksum({0x00, 0x56, 0x00})).echo, withChecksum({0x00, 0x56, 0x00}));
    EXPECT_TRUE(plain.exchange(withChecksum({0xF4, 0x56, 0x00})).reply.empty());
}
