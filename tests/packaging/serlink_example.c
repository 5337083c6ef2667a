/* A program built against an installed serlink: sends one frame, checksum
 * added, through port 1 and reads it back from a far end that echoes. */
#include <serlink.h>
#include <stdio.h>
#include <string.h>

static int failed(const char *call)
{
    fprintf(stderr, "%s failed: %d %s\n", call, scErrCode(), scErrText());
    return 1;
}

int main(void)
{
    char path[256];
    unsigned char frame[5] = {0xF4, 0x57, 0x01, 0x00};
    unsigned char echo[5] = {0};
    int length;

    if (scPortPath(1, path, (int)sizeof path) < 0)
        return failed("scPortPath");
    if (scInit(1, "baud=9600 parity=N data=8 stop=1") != 0)
        return failed("scInit");
    /* Up to 5 s for the whole echo: a bound against a hang, not a speed check. */
    if (scTimeOut(0, 0, 5000) != 0)
        return failed("scTimeOut");
    length = scAddChkSum(frame, 4);
    if (scWrite(frame, length) != length)
        return failed("scWrite");
    if (scRead(echo, length) != length)
        return failed("scRead");
    if (memcmp(frame, echo, (size_t)length) != 0 || !scChkSum(echo, (unsigned)length)) {
        fprintf(stderr, "the echo differs from the frame sent\n");
        return 1;
    }
    if (scDone() != 0)
        return failed("scDone");
    printf("%s: %d bytes sent and read back\n", path, length);
    return 0;
}
