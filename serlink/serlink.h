/*
 * serlink - one serial port for one process.
 *
 * Every function returns a 32-bit signed integer: 0 or a count on success,
 * -1 on failure.  A failure records its number in errCode and its text in
 * errText; a success leaves both as they were, so they always describe the
 * last failure however long ago.  The library never stops the process and
 * prints nothing, except one line on standard output when scInit cannot set
 * the default time-outs.
 *
 * Failure numbers:
 *   20000 no port is open          20005 reading the line settings failed
 *   20001 a read failed            20006 applying the line settings failed
 *   20002 a write failed           20007 the mode text cannot be read
 *   20003 the device cannot open   20008 reading the time-outs failed
 *   20004 setting buffers failed   20009 applying the time-outs failed
 */
#ifndef SERLINK_H
#define SERLINK_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SERLINK_API __attribute__((visibility("default")))
#else
#define SERLINK_API
#endif

/* Capacity of errText, terminator included. */
#define SERLINK_ERRTEXT_SIZE 512

/* Number of the last failure; 0 until the first one. */
SERLINK_API extern int errCode;
/* Text of the last failure; empty until the first one. */
SERLINK_API extern char errText[SERLINK_ERRTEXT_SIZE];

/*
 * Opens port `port` ("COM<port>:", resolved to a device through the port map)
 * and applies `mode`, a Win32 mode-command text such as
 * "Baud=8192 Parity=N Data=8 Stop=1" (shorter than 128 characters).
 * Flow control is switched off and DTR and RTS are dropped; the time-outs are
 * set to (5, 1, 10).  Returns 0, or -1 with 20003..20009.  After a failure
 * past the open itself the port stays open; scDone closes it.
 */
SERLINK_API int scInit(int port, const char *mode);

/* Closes the port.  Returns 0, or -1 with 20000 when no port is open. */
SERLINK_API int scDone(void);

/*
 * Sets the read time-outs in milliseconds: `interval` between two bytes once
 * one has arrived (0: off), and a total of multiplier * n + constant for a
 * read of n bytes (both 0: off).  Writes end after 10 * n + 100 ms at most.
 * Returns 0, or -1 with 20000, 20008 or 20009.
 */
SERLINK_API int scTimeOut(int interval, int multiplier, int constant);

/*
 * Reads up to `count` bytes into `buf` under the time-outs.  Returns the
 * number read (0 when a time-out ended the read with nothing), or -1 with
 * 20000 or 20001.
 */
SERLINK_API int scRead(unsigned char *buf, int count);

/* Writes up to `count` bytes of `buf`.  Returns the number written, or -1 with 20000 or 20002. */
SERLINK_API int scWrite(const unsigned char *buf, int count);

/* Stores the checksum of the `count` bytes at buf[count]; returns count + 1. */
SERLINK_API int scAddChkSum(unsigned char *buf, unsigned int count);

/* Returns 1 when the `count` bytes sum to 0 modulo 256, else 0. */
SERLINK_API int scChkSum(const unsigned char *buf, unsigned int count);

/* The value of errCode. */
SERLINK_API int scErrCode(void);

/* The address of errText. */
SERLINK_API char *scErrText(void);

/*
 * Writes into `buf` (capacity `size`) the device path port `port` resolves
 * to: the entry com<port> of the port map ($XDG_CONFIG_HOME/brivano/ports,
 * else ~/.config/brivano/ports) when it exists, else /dev/ttyUSB<port-1>
 * when that exists, else /dev/ttyS<port-1>.  Returns the path's length, or
 * -1 when it does not fit or the port number is below 1.  Records nothing.
 */
SERLINK_API int scPortPath(int port, char *buf, int size);

#ifdef __cplusplus
}
#endif

#endif
