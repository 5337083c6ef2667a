#pragma once
// The serial entry points the program uses: the seven of a run, the port
// path the Port tab shows, and the two that keep an exchange in step with
// the line (none in a double that does not model the input queue).  Production code points them at libserlink.so;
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
    int (*scPurge)();
    int (*scDrain)(int gap, int limit);
};

// The entry points of the real library (linked at load time).
const SerialApi &RealSerialApi();
