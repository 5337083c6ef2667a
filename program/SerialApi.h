#pragma once
// The seven serial entry points the program uses.  Production code points them
// at libserlink.so; tests hand TAldl a scripted double instead.

struct SerialApi {
    int (*scInit)(int port, const char *mode);
    int (*scDone)();
    int (*scTimeOut)(int interval, int multiplier, int constant);
    int (*scRead)(unsigned char *buf, int count);
    int (*scWrite)(const unsigned char *buf, int count);
    int (*scErrCode)();
    char *(*scErrText)();
};

// The entry points of the real library (linked at load time).
const SerialApi &RealSerialApi();
