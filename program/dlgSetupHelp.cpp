// The Help page's text: the macro language with worked examples.
#include "dlgSetup.h"

namespace {

// 147 lines, the last one empty; none longer than 89 characters.
const char HelpLines[] = R"help(The Dashmere macro language has been designed to allow the user to define a set of
automated ALDL commands: requests that are sent to the ECM/PCM one after the other, with
a single press of a button, and whose replies are checked and shown as they arrive.

The commands of a macro can be iterated, that is executed many times over, and they can
modify themselves on each iteration. This is most useful when the ECM/PCM supports
memory access modes: the macro processor can then step the requested address through
a range of addresses, one request after the other.

In this way large blocks of EPROM/FLASH memory can be read with very little effort,
without an EPROM reader and without removing the EPROM from the ECM/PCM. The Debug tab
shows what a macro would send before it is sent, and the ALDL tab sends it and shows
the replies.

-----------------------------------------------------------------------------------------

A brief description of Dashmere's macro language:

- A Macro may consists of:
    One Item
      Example: Macro=$00
    OR
    More than one Item separated by commas
      Example: Macro=$00,$01,$02

- An Item may consists of:
    One Word
      Example: Macro=$01,$02,$03
    OR
    More than one Word separated by commas enclosed in parenthesis
      Example: Macro=$01,($02,$03)
    AND
    Optionally followed by :Iters
      Example: Macro=$01,($02,$03):5
           or: Macro=$01:5,($02,$03)
    Note: Iters must be a positive number greater than zero or an asterisk: *.
          With an asterisk the Item is iterated infinitely, and it is the user's
          responsibility to terminate the macro, which is usually done with the
          Stop button.

- A Word may consists of:
    A Value
    AND
    Optionally followed by +Offset
      Example: $C0
           or: $C0+4
    Note: Offset must be a positive number greater than or equal to zero.
          Each Word with an Offset is modified on every iteration: the Offset is
          multiplied by the iteration count, and the result is added to the Value
          the Word started from.

- A Value is either:
    An Identifier
      Example: ClrMalf
    OR
    A decimal number
      Example: 10
    OR
    A hex number
      Example: $0a
    Note: A Value must lie between 0 and 65535. A Value written with more than three
          characters ($00FF, 1000, or an Identifier defined as $C000) is sent as two
          bytes, high byte first; a shorter one is sent as a single byte.

- An Identifier is:
    A definition of the form: name=number
      Example: ClrMalf=$0a

-----------------------------------------------------------------------------------------

Some example macros:

Assuming the following Identifiers have been defined:

  GetBus=$00
  ALDL=$01
  Format_0=$00
  ClrMalf=$0a
  BlockMode=$02
  BlockStart=$C000
  BlockLength=$40
  BlockIters=3
  Dump=$03

Then the following Macros behave like this:

  Macro: ALDL_0=GetBus,(ALDL,Format_0):3
  Sends: Item:1  Iter:1   $F4,$56,$00,$B6
         Item:2  Iter:1   $F4,$57,$01,$00,$B4
         Item:2  Iter:2   $F4,$57,$01,$00,$B4
         Item:2  Iter:3   $F4,$57,$01,$00,$B4

  Macro: Clear_Malf_Codes=GetBus,ClrMalf
  Sends: Item:1  Iter:1   $F4,$56,$00,$B6
         Item:2  Iter:1   $F4,$56,$0A,$AC

  Macro: Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters
  Sends: Item:1  Iter:1   $F4,$56,$00,$B6
         Item:2  Iter:1   $F4,$58,$02,$C0,$00,$F2
         Item:2  Iter:2   $F4,$58,$02,$C0,$40,$B2
         Item:2  Iter:3   $F4,$58,$02,$C0,$80,$72

  Macro: Dump_Bytes=GetBus,(Dump,$0000+6,$0001+6,$0002+6,$0003+6,$0004+6,$0005+6):3
  Sends: Item:1  Iter:1   $F4,$56,$00,$B6
         Item:2  Iter:1   $F4,$62,$03,$00,$00,$00,$01,$00,$02,$00,$03,$00,$04,$00,$05,$98
         Item:2  Iter:2   $F4,$62,$03,$00,$06,$00,$07,$00,$08,$00,$09,$00,$0A,$00,$0B,$74
         Item:2  Iter:3   $F4,$62,$03,$00,$0C,$00,$0D,$00,$0E,$00,$0F,$00,$10,$00,$11,$50

-----------------------------------------------------------------------------------------

Macro syntax specification:

For those whoe prefer a rigorous language definition here it is....

- Material enclosed between < and > refers to another rule of the definition,
  which stands in its place.
- Material enclosed between [ and ] is optional: it may occur once or not at
  all.
- Material enclosed between { and } may occur many times over, once, or not
  at all.
- R1..Rn denotes a range bounded by R1 and Rn: any character from R1 up to
  and including Rn.
- O1 | O2 permits either of the two: the material may be O1, or it may
  be O2.

Basic character set:
--------------------
Letter:      'A'..'Z' 'a'..'z'
UnderScore:  '_'
Digit:       '0'..'9'
HexDigit:    '0'..'9' 'A'..F' 'a'..'f'

Tokens:
-------
Identifier:  <Letter>|<Underscore>{<Letter>|<Digit>|<Underscore>}
Hex:         ${HexDigit}
Decimal:     {Digit}
Value:       {<Identifier>|<Hex>|<Decimal>}
Offset:      <Value>
Iters:       <Value> | '*'

Language:
---------
Word:        <Value>[+<Offset>]
Item:        <Word>|(<Word>[{,<Word>}])[:Iters]
Macro:       <Item>[{,<Item>}]
)help";

} // namespace

// The worked examples are literal text and nothing computes them, so a change to one has to be
// carried through by hand. In the requests shown, the second byte is $55 plus the number of bytes
// between it and the last one, and the last byte brings the sum of all of them to a multiple of
// 256: $F4+$56+$00+$B6 is $200. An Offset is multiplied by the iterations already done, so the
// first request carries the plain Value: BlockStart+BlockLength goes out as $C000, $C040 and
// $C080.
QString TFSetup::HelpText()
{
    // The raw string keeps its line breaks and quotes exactly as typed and ends only at the
    // closing parenthesis followed by the word help and a quote, so the parentheses in the
    // examples need no escaping. fromLatin1 turns each byte into one character and stops at the
    // terminating zero. The text therefore has to stay plain ASCII: in a UTF-8 source an accented
    // letter or a curly quote takes several bytes and would show as several wrong characters. Each
    // call builds a new QString, which the caller owns.
    return QString::fromLatin1(HelpLines);
}
