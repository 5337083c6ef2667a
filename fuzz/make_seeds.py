#!/usr/bin/env python3
"""Writes the hand-made seeds of the two targets whose input is read through
libFuzzer's FuzzedDataProvider (fuzz_transact, fuzz_inifile): numbers are taken
from the end of the input, byte runs and strings from its front; and the
hand-made logs of fuzz_logs.

    fuzz/make_seeds.py            writes fuzz/corpus/{transact,inifile,logs}/hand-*

The seeds fuzz/corpus/logs/run-* are logs brivano-run wrote against the
simulator (a port map of their own: XDG_CONFIG_HOME set to an empty folder):

    brivano-ecmsim --port 7 --stream A100 --code 14 --code 32 \
        --fault bad-checksum:3 --fault short:5 --fault wrong-mode:7 &
    brivano-run --port 7 --stream A100 --macro Data_Stream --count 8 --hex --log run-a100-hex.alt

and so on: A100 in decimal (--fault no-echo:2, echo-diff:3, bad-length:4,
wrong-id:5), A274's messages in turn (--code 14 --code 33, bad-checksum:4),
both streams as .alb logs, chatter (--chatter 20; brivano-run --chatter
--count 3), and a 64-byte memory read (--command '$F4,$58,$02,$C0,$00,$F2')
in both radixes and as a .alb log.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Input:
    """Builds an input the way FuzzedDataProvider will take it apart."""

    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()   # in the order the provider consumes it

    def integer(self, value, lo, hi, bits=32):
        span = hi - lo
        v = value - lo
        assert 0 <= v <= span
        count = 0
        while count * 8 < bits and (span >> (count * 8)) > 0:
            count += 1
        for i in reversed(range(count)):   # the first byte taken is the most significant
            self.back.append((v >> (8 * i)) & 0xFF)
        return self

    def boolean(self, on):
        return self.integer(1 if on else 0, 0, 255, 8)

    def u8(self, v):
        return self.integer(v, 0, 255, 8)

    def bytes(self, data):
        self.front += bytes(data)
        return self

    def string(self, text):
        """ConsumeRandomLengthString: "\\\\" is one backslash, "\\" and another character end it."""
        data = text.encode('latin-1') if isinstance(text, str) else bytes(text)
        self.front += data.replace(b'\\', b'\\\\') + b'\\e'
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def checksum(frame):
    return (256 - sum(frame) % 256) % 256


def closed(frame):
    return bytes(frame) + bytes([checksum(frame)])


def exchange(request, chunks, echo=True, echo_back=True, fail_write=False, fail_read=0,
             msg_id=None, base=0x56, packet=12):
    i = Input()
    i.boolean(echo)
    i.integer(0 if fail_write else 1, 0, 31)
    i.integer(fail_read, 0, 12)
    if msg_id is None:
        i.boolean(True)
    else:
        i.boolean(False).integer(msg_id, -2**31, 2**31 - 1)
    if base == 0x56:
        i.u8(0)
    elif -4 <= base <= 300:
        i.u8(160).integer(base, -4, 300)
    else:
        i.u8(255).integer(base, -2**31, 2**31 - 1)
    i.integer(len(request), 0, 256)
    i.bytes(request)
    i.integer(packet, -2, 300)
    if echo:
        i.boolean(echo_back)
    for chunk in chunks:
        i.integer(len(chunk), 0, 300, 64)
        i.bytes(chunk)
    return i.data()


def transact_seeds():
    mode0 = closed([0xF4, 0x56, 0x00])
    read = closed([0xF4, 0x58, 0x02, 0xC0, 0x00])
    reply64 = closed([0xF4, 0x56 + 64, 0x02] + list(range(64)))
    return {
        'hand-mode0': exchange(mode0, [mode0]),
        'hand-read-64': exchange(read, [reply64[:10], reply64[10:]]),
        'hand-no-echo': exchange(mode0, [mode0], echo=False),
        'hand-short-echo': exchange(read, [read[:2], mode0], echo_back=False),
        'hand-echo-differs': exchange(mode0, [bytes([0xF4, 0x56, 0x01, 0xB6])], echo_back=False),
        'hand-wrong-id': exchange(mode0, [bytes([0xF0, 0x56, 0x00, 0xBA])]),
        'hand-wrong-mode': exchange(mode0, [closed([0xF4, 0x56, 0x01])]),
        'hand-short-length': exchange(mode0, [bytes([0xF4, 0x50, 0x00, 0xBC])]),
        'hand-reply-short': exchange(mode0, [bytes([0xF4, 0x5A, 0x00, 0x01])]),
        'hand-bad-checksum': exchange(mode0, [bytes([0xF4, 0x57, 0x00, 0x11, 0x00])]),
        'hand-no-checksum': exchange(mode0, [bytes([0xF4, 0x57, 0x00, 0x11])]),
        'hand-base-0': exchange(mode0, [bytes([0xF4, 0xFF, 0x00]) + bytes(253)], base=0),
        'hand-base-huge': exchange(mode0, [mode0], base=-2**31),
        'hand-write-fails': exchange(mode0, [mode0], fail_write=True),
        'hand-read-fails': exchange(read, [read, reply64], fail_read=3),
        'hand-chatter': exchange(b'', [bytes(280)], echo=False, packet=300),
    }


# Operations of fuzz_inifile, as its switch numbers them.
WRITE, WRITES, ERASE, READ, KEYS, LINES, REPLACE = 0, 1, 2, 3, 4, 5, 6
SECTIONS = ["ALDL", "aldl", " PORT\t", "WORDS", "MACROS", "FSetup", "", "[x", "a=b", "a]b", "x\ny", "MACROS "]
KEYS_ = ["MessageID", "messageid", " t1 ", "Echo", "[k", "=x", "", "a\rb", "Foo ", "foo", "\tK;1"]


def section(i, name):
    i.integer(SECTIONS.index(name), 0, len(SECTIONS), 64)


def key(i, name):
    if name in KEYS_:
        i.integer(KEYS_.index(name), 0, len(KEYS_), 64)
    else:
        i.integer(len(KEYS_), 0, len(KEYS_), 64)
        i.string(name)


def value(i, text):
    fixed = {"": 0, " $F4 ": 1, "v" * 2100: 2, "a]b": 3, "x\ny": 4}
    if text in fixed:
        i.integer(fixed[text], 0, 7)
    else:
        i.integer(5, 0, 7)
        i.string(text)


def ini_seed(file_text, ops):
    i = Input()
    i.string(file_text)
    for op in ops:
        kind, sec = op[0], op[1]
        section(i, sec)
        i.integer(kind, 0, 6)
        if kind == WRITE:
            key(i, op[2])
            value(i, op[3])
        elif kind in (WRITES, LINES, REPLACE):
            pairs = op[2]
            i.integer(len(pairs), 0, 5)
            for k, v, as_line in pairs:
                key(i, k)
                value(i, v)
                i.boolean(as_line)
            if kind == LINES:
                i.boolean(op[3])   # True: in one replacement of the file
        elif kind == READ:
            key(i, op[2])
            value(i, op[3])
            i.boolean(op[4])
    return i.data()


def inifile_seeds():
    profile = ("[ALDL]\r\nMessageID=$F4\r\nBaseLength=$56\r\nCommand=$F4,$56\r\n\r\n"
               "[WORDS]\r\nGetBus=$00\r\nBlockStart=$C000\r\n\r\n[MACROS]\r\nM=GetBus,(2,BlockStart+$40):3\r\n")
    settings = "[FSetup]\nLeft=10\nState=Maximized\n[ALDL]\nEcho=y\nHex=N\n[PORT]\nport=2\nbaud=8192\n"
    twice = "[aldl]\nMessageID=1\n[PORT]\nt1=5\n[ALDL]\nMessageID=2\nEcho=N\n"
    odd = "junk before\r[ ALDL ] tail\rmessageid = 7 \r=no key\r[MACROS]\rM=1"
    return {
        'hand-profile': ini_seed(profile, [
            (READ, "ALDL", "messageid", "", True), (WRITE, "ALDL", "MessageID", " $F4 "),
            (WRITE, "aldl", "Echo", "v" * 2100), (ERASE, "WORDS"), (KEYS, "MACROS"),
            (WRITES, "FSetup", [("Foo ", "1", True), ("foo", "2", True), ("[k", "a]b", True)]),
            (READ, "FSetup", "foo", "d", False)]),
        'hand-settings': ini_seed(settings, [
            (WRITE, " PORT\t", " t1 ", "20"), (WRITE, " PORT\t", "Echo", ""), (KEYS, " PORT\t"),
            (ERASE, "FSetup"), (WRITE, "FSetup", "MessageID", "x\ny"), (READ, "ALDL", "Echo", "", False)]),
        'hand-save-lines': ini_seed(profile, [
            (LINES, "WORDS", [("Foo ", "1", True), ("foo", "2", True), ("=x", "3", True), ("Echo", "", False)], True),
            (LINES, "MACROS", [("MessageID", "a]b", True), ("[k", "1", True)], True), (KEYS, "WORDS"),
            (LINES, "ALDL", [("Echo", "Y", True), ("echo", "N", True)], False),
            (REPLACE, "aldl", [("MessageID", "$F4", False), ("Echo", "x\ny", False)]),
            (REPLACE, "x\ny", []), (REPLACE, "FSetup", [])]),
        'hand-twice': ini_seed(twice, [
            (ERASE, "aldl"), (KEYS, "ALDL"), (ERASE, "ALDL"), (WRITE, "ALDL", "MessageID", "3"), (KEYS, "ALDL")]),
        'hand-twice-replaced': ini_seed(twice, [
            (REPLACE, "ALDL", [("Echo", "Y", False)]), (KEYS, "aldl"), (REPLACE, " PORT\t", []), (KEYS, " PORT\t")]),
        'hand-odd-lines': ini_seed(odd, [
            (READ, "ALDL", "MessageID", "", True), (WRITE, "MACROS", "N", " $F4 "), (WRITE, "", "Echo", "1"),
            (WRITE, "[x", "[k", "1"), (WRITE, "a=b", "foo", ""), (KEYS, "")]),
        'hand-empty': ini_seed("", [
            (WRITE, "a]b", "Echo", "1"), (WRITE, "x\ny", "Echo", "1"), (WRITE, "ALDL", "a\rb", "1"),
            (WRITE, "MACROS ", "Foo ", "x"), (READ, "MACROS", "foo", "", False)]),
    }


# ---- fuzz_logs: traces and .alb logs -----------------------------------------

def frame(mode, data, msg_id=0xF4, base=0x56):
    """A framed request or reply: ID, length, mode, data, checksum."""
    return closed([msg_id, (base + len(data)) & 0xFF, mode] + list(data))


def hex_list(b):
    return ','.join('$%02X' % x for x in b)


def dec_list(b):
    return ','.join(str(x) for x in b)


def passed(req, rep, radix=hex_list, eol='\r\n'):
    return 'Send: ' + radix(req) + eol + 'Recv: ' + radix(rep) + eol


def failed(req, error, echo=b'', head=b'', data=b'', csum=b'', radix=hex_list):
    lines = [('Sent', req), ('Error', None), ('Echo', echo), ('Head', head), ('Data', data), ('CSum', csum)]
    out = ''
    for label, b in lines:
        text = error if b is None else radix(b)
        out += label + ':' + (' ' + text if text or label != 'Error' else ' ') + '\r\n'
    return out


def logs_seeds():
    msg = lambda n: frame(0x01, [n])              # a mode-1 request for message n
    get_bus = frame(0x00, [])
    # Message 0: byte 0 bit 7 (code 14), a word in bytes 1-2, bit 3.2.
    m0 = frame(0x01, [0x80, 0x12, 0x34, 0x04] + list(range(59)))
    # Message 1: byte 0 zero (1/X gives no number), byte 2 bit 1 (code 32).
    m1 = frame(0x01, [0x00, 0x00, 0x02])
    text = lambda t: t.encode('latin-1')
    seeds = {
        'hand-both-radixes': passed(msg(0), m0) + passed(msg(1), m1, dec_list) + passed(get_bus, frame(0x00, [8]), dec_list),
        'hand-failures': failed(msg(0), 'Invalid Checksum', msg(0), m0[:3], m0[3:-1], [m0[-1] ^ 1]) +
                         failed(get_bus, 'Request was not echoed', radix=dec_list) +
                         failed(msg(1), 'Reply message is short by: 3 bytes', msg(1), m1[:3], m1[3:4]) +
                         passed(msg(1), m1),
        'hand-chatter-and-other-modes': 'Send: \r\nRecv: ' + hex_list(m1) + '\r\n' +
                                        passed(msg(0), frame(0x02, [1, 2])) + passed(msg(0), [1, 2, 3]) +
                                        passed(frame(0x0A, []), frame(0x0A, [])),
        'hand-line-feeds-lower-case': 'Send: $f4,$57,$1,$0,$b4\nRecv: 244,087,1,0,180\nSend:\nRecv: 9\n'
                                      'Sent:\nError:\nEcho:\nHead:\nData:\nCSum:\n',
        # A reply changed after it was written: framed, but its checksum is wrong.
        'hand-reply-changed': passed(msg(1), m1) + passed(msg(0), m0[:-1] + bytes([m0[-1] ^ 1])) + passed(msg(1), m1),
        'hand-cut-in-a-line': passed(msg(0), m0) + 'Send: $F4,$57\r\nRecv: $F4,$5',
        'hand-cut-after-send': passed(msg(0), m0) + 'Send: $F4\r\n',
        'hand-cut-in-a-failure': failed(msg(0), 'x')[:40],
        'hand-out-of-order': 'Sent: 1\r\nError: x\r\nHead: \r\nEcho: \r\nData: \r\nCSum: \r\n',
        'hand-recv-first': 'Recv: 1\r\n' + passed(msg(0), m1),
        'hand-bad-items': 'Send: $F4,$100,256,-1,1, 2,,$,$G1,3,\r\nRecv: 1\x1b[2J\xc2\x9b\r\n',
        'hand-longest-list': 'Send: \r\nRecv: ' + ','.join(['255'] * 256) + '\r\n',
        'hand-one-too-many': 'Send: ' + ','.join(['$00'] * 257) + '\r\nRecv: 1\r\n',
        'hand-error-text': 'Sent: 1\r\nError: Reply mode: $01 is different\x1b[31m\r\r\nEcho: 1\r\nHead: $F4,$56,$01\r\n'
                           'Data: \r\nCSum: \r\n',
    }
    out = {name: text(t) if isinstance(t, str) else bytes(t) for name, t in seeds.items()}
    alb = bytes(m0) + bytes(m1) + bytes(get_bus) + bytes(frame(0x0A, []))
    out['hand-replies.alb'] = alb
    out['hand-replies-bad-checksum.alb'] = alb + bytes(m1[:-1]) + bytes([m1[-1] ^ 0xFF])
    out['hand-replies-cut.alb'] = alb + bytes(m0[:10])
    out['hand-replies-other-id.alb'] = alb + bytes(frame(0x01, [5], msg_id=0xE4))
    out['hand-replies-low-length.alb'] = bytes([0xF4, 0x50, 0x01, 0x00])
    # Base length 0: the length byte counts every data byte, up to 255.
    out['hand-replies-base-0.alb'] = bytes(frame(0x02, list(range(255)), base=0)) + bytes(frame(0x01, [], base=0))
    return out


def main():
    for target, seeds in (('transact', transact_seeds()), ('inifile', inifile_seeds()), ('logs', logs_seeds())):
        folder = os.path.join(HERE, 'corpus', target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
