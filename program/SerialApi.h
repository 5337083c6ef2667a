#pragma once
// The serial entry points the program uses: the seven of a run, and the port
// path the Port tab shows.  Production code points them at libserlink.so;
// tests hand TAldl a scripted double instead.

struct SerialApi {
    int (*scInit)(int port, const char *mode);
    int (*scDone)();
    int (*scTimeOut)(int interval, int multiplier, int constant);
    int (*scRead)(unsigned char *buf, int count);
    int (*scWrite)(const unsigned char *buf, int count);
    int (*scErrCode)();
    char *(*scErrText)();
    int (*scPortPath)(int port, char *buf, int size);
};

// The entry points of the real library (linked at load time).
const SerialApi &RealSerialApi();
