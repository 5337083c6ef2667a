/*
 * serlink - one serial port for one process: libserlink.so.1 on Linux,
 * serlink.dll on Windows, with the same interface and behaviour.
 *
 * Every function returns a 32-bit signed integer: 0 or a count on success,
 * -1 on failure.  A failure records its number in errCode and its text in
 * errText; a success leaves both as they were, so they always describe the
 * last failure however long ago.  The text is the number's table text, then
 * "\nWindows error: " and the system's text (strerror on Linux; FormatMessage
 * on Windows, in UTF-8 and without its line end) for the error (errno,
 * GetLastError) the calling thread had where the failure happened.  The library never stops
 * the process and prints nothing, except one line on standard output when
 * scInit cannot set the default time-outs.
 *
 * Failure numbers:
 *   20000 no port is open          20005 reading the line settings failed
 *   20001 a read failed            20006 applying the line settings failed
 *   20002 a write failed           20007 the mode text cannot be read
 *   20003 the device cannot open   20008 reading the time-outs failed
 *   20004 setting buffers failed   20009 applying the time-outs failed
 *
 * One port and one failure record serve the whole process; nothing is
 * locked, so calls must come from one thread at a time (scCancel aside).  Loading and
 * unloading the library run no code of its own.
 */
#ifndef SERLINK_H
#define SERLINK_H

#ifdef __cplusplus
extern "C" {
#endif

/* serlink.dll exports the interface; programs import it, and the static
 * build of the library's objects (SERLINK_STATIC) has nothing to import. */
#if defined(_WIN32) && defined(SERLINK_BUILDING)
#define SERLINK_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(SERLINK_STATIC)
#define SERLINK_API __declspec(dllimport)
#elif defined(__GNUC__)
#define SERLINK_API __attribute__((visibility("default")))
#else
#define SERLINK_API
#endif

/* Capacity of errText, terminator included.  A system text too long for
 * the space left is cut; the buffer never overflows. */
#define SERLINK_ERRTEXT_SIZE 512

/* Number of the last failure; 0 until the first one. */
SERLINK_API extern int errCode;
/* Text of the last failure; empty until the first one. */
SERLINK_API extern char errText[SERLINK_ERRTEXT_SIZE];

/*
 * Opens port `port` and applies `mode`.
 *
 * On Windows the device is \\.\COM<port>, opened for this process alone
 * (CreateFileW without sharing) with empty queues of 1024 bytes each
 * (SetupComm, PurgeComm); the mode text below is put into its device control
 * block (SetCommState) with the same rules as on Linux; transfers are
 * ReadFile and WriteFile under SetCommTimeouts, started overlapped and waited
 * for, so that scCancel can end a read at once.  Every number Windows
 * gives a port (COM1 to COM256) opens; there is no map.  The rest of this
 * comment is Linux's side.
 *
 * On Linux the name "COM<port>:" is resolved through the port map
 * (see scPortPath).  A map entry is followed only when it and every folder
 * on the way to it belong to the caller (the effective user) or to root, and
 * the map folder and the folder holding it are real folders, not links;
 * else the open is refused (20003, EACCES).  The device is opened for
 * reading and writing, not as the controlling terminal, and for this
 * process alone: the tty's exclusive mode and an advisory lock (flock) keep
 * out other openers, root included; a device someone else holds in either
 * way is refused (20003, EBUSY).
 *
 * The mode text (shorter than 128 characters) is a Win32 mode-command text:
 *   [COMn[:]] [baud=b] [parity=p] [data=d] [stop=s] [to=on|off] [xon=on|off]
 *             [odsr=on|off] [octs=on|off] [dtr=on|off|hs] [rts=on|off|hs|tg]
 *             [idsr=on|off]
 * keys in any case, separated by blanks, each value directly after "=";
 * b any rate in bits per second (11 15 30 60 12 24 48 96 19 stand for
 * 110 ... 19200), p one of N O E M S, d 5 to 8, s 1, 1.5 or 2; a repeated
 * key counts with its last value.  Or the old form b[,p[,d[,s[,x|p]]]], in
 * which blanks may stand around each field ("96, n, 8, 1") and an empty
 * field keeps the setting.  A key not given keeps the
 * device's setting; rate 110 without stop bits means two.  An empty text,
 * a leading blank, an unknown key, an empty or unknown value or anything
 * but blanks after a value make the whole text unreadable (20007) and
 * change nothing.  The keys to, xon, odsr, octs, dtr, rts and idsr are read
 * but change nothing in the end: flow control is always switched off.
 *
 * The driver is asked for low-latency mode (a USB serial adapter then passes
 * received bytes on at once instead of after its latency timer); scDone
 * switches it off again if scInit switched it on.  A driver without the mode
 * or refusing it is no failure and changes nothing else.
 *
 * Then the line is put in raw mode (receiver on, modem-control lines
 * ignored, no hang-up on close), flow control is switched off, DTR and RTS
 * are dropped, and the time-outs are set to (5, 1, 10).
 *
 * Returns 0, or -1 with:
 *   20007  mode is NULL or 128 characters or longer: refused before
 *          anything is opened, so no port is open afterwards;
 *   20003  the device cannot be opened or is not a terminal; no port is open;
 *   20005  the device's settings cannot be read;
 *   20007  the mode text cannot be read;
 *   20006  the settings cannot be applied, or the device does not take the
 *          rate (it reports one more than 2 % away);
 *   20008/20009 from setting the time-outs, after printing
 *          "Error <errCode>: <errText>" on standard output.
 * After 20005 to 20009 (but the refused text) the port stays open and held;
 * scDone closes it.  20004 (SetupComm failed) happens on Windows only: Linux
 * has fixed tty buffers and no call to size them, so there is nothing to set.  Called while a port is
 * open, scInit closes that port first.
 */
SERLINK_API int scInit(int port, const char *mode);

/* Closes the port, switching low-latency mode off again when scInit switched
 * it on.  Returns 0, or -1 with 20000 when no port is open. */
SERLINK_API int scDone(void);

/*
 * Sets the read time-outs in milliseconds: `interval` between two bytes once
 * one has arrived (0: off), and a total of multiplier * n + constant for a
 * read of n bytes (both 0: off; with the interval also off a read waits for
 * all n bytes).  Writes end after 10 * n + 100 ms at most.
 * Returns 0, or -1 with 20000 when no port is open, 20008 when the port's
 * descriptor is no longer valid, or 20009 when any value is negative (the
 * time-outs in force stay).
 */
SERLINK_API int scTimeOut(int interval, int multiplier, int constant);

/*
 * Reads up to `count` bytes into `buf` under the time-outs.  Returns the
 * number read (0 when a time-out ended the read with nothing, or at once when
 * count <= 0), or -1 with 20000 when no port is open, or 20001 when buf is
 * NULL or the device fails or hangs up, even after some bytes arrived (those
 * stay in buf; the count is lost with the failure).
 */
SERLINK_API int scRead(unsigned char *buf, int count);

/*
 * Writes up to `count` bytes of `buf` within 10 * count + 100 ms.  Returns
 * the number written (fewer when the time-out ended the write; 0 at once when
 * count <= 0), or -1 with 20000 when no port is open, or 20002 when buf is
 * NULL or the device fails, even after some bytes went out.
 */
SERLINK_API int scWrite(const unsigned char *buf, int count);

/*
 * Ends a scRead in progress, and makes every later one end as soon as no
 * byte is waiting, until the next scInit: each returns the bytes read so far,
 * as a time-out would (no failure).  Writes are not affected (their time-out
 * is short).  For a caller that must not wait on a read without time-outs:
 * safe to call from a signal handler, or from another thread while a read is
 * under way (the one exception to the one-thread rule).  Returns 0, or -1
 * when reads cannot be cancelled (no port was opened yet, or no descriptor
 * was left to make them cancellable).  Records nothing; errno is kept.
 */
SERLINK_API int scCancel(void);

/*
 * Discards every received byte waiting to be read; bytes on their way out
 * are not touched.  Called just before a request, so that nothing left over
 * from an earlier reply, or noise, can pass for the new request's echo or
 * reply.  On Windows PurgeComm(PURGE_RXCLEAR), on Linux tcflush(TCIFLUSH).
 * Returns 0, or -1 with 20000 when no port is open, or 20001 when the
 * device fails.
 */
SERLINK_API int scPurge(void);

/*
 * Lets the line go quiet: reads and discards bytes until none has arrived
 * for `gap` milliseconds, or until `limit` milliseconds have passed since
 * the call, whichever comes first (a line that never goes quiet ends at the
 * limit).  The time-outs of scTimeOut are in force again afterwards; a
 * pending scCancel ends it as soon as no byte is waiting.  Returns the
 * number of bytes discarded, or -1 with 20000 when no port is open, or
 * 20001 when gap or limit is not above 0 or the device fails.
 */
SERLINK_API int scDrain(int gap, int limit);

/*
 * Stores (256 - sum of the `count` bytes) mod 256 at buf[count], so buf
 * needs room for count + 1 bytes; returns count + 1.  Returns -1 and stores
 * nothing when buf is NULL or count + 1 does not fit the result.
 */
SERLINK_API int scAddChkSum(unsigned char *buf, unsigned int count);

/* Returns 1 when the `count` bytes sum to 0 modulo 256 (count 0 included), else 0. */
SERLINK_API int scChkSum(const unsigned char *buf, unsigned int count);

/* The value of errCode. */
SERLINK_API int scErrCode(void);

/* The address of errText. */
SERLINK_API char *scErrText(void);

/*
 * Writes into `buf` (capacity `size`) the device path port `port` resolves
 * to: \\.\COM<port> on Windows; on Linux the entry com<port> of the port map ($XDG_CONFIG_HOME/brivano/ports
 * when that variable holds an absolute path, else ~/.config/brivano/ports)
 * when it exists, even as a link to nothing, else /dev/ttyUSB<port-1>
 * when that exists, else /dev/ttyACM<port-1> when that exists, else
 * /dev/ttyS<port-1>.  Returns the path's length, or
 * -1 when it does not fit or the port number is below 1.  Records nothing.
 */
SERLINK_API int scPortPath(int port, char *buf, int size);

#ifdef __cplusplus
}
#endif

#endif
